// The splash and the About box headless: the picture at its own size with
// the version line, the splash's 3-second close, the About box's controls,
// notice and OK, and both without their picture (snapshots
// "dialogs-splash*.png", "dialogs-about*.png").

#include "app/dialogs/splash.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "shell/app_config.h"

namespace {

using namespace dialogtest;

class SplashTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
  }
  void fill(CTxSplash& s) {
    s.picturePath = GetAppConfigPath("imagePath") + "splash.png";
    s.notice = GetLocalizedString(1624);
    s.versionLine = "Clarivane Trevant Version " + ProgramVersionText(false);
  }
  int run(CTxSplash& s, const std::function<void(CTxSplash&)>& inside) {
    ui::PostTask([&] { inside(s); });
    return static_cast<int>(s.DoModal());
  }
  int count(CTxSplash& s, ui::Rect area, ui::COLORREF color) {
    const ui::Image shot = ui_.Snapshot(s);
    return CountNear(shot.Cropped(area), color, 40);
  }
};

TEST_F(SplashTest, TheSplashShowsThePictureAndVersionWithoutControlsAndClosesAfterThreeSeconds) {
  CTxSplash splash(1);
  fill(splash);
  const int64_t start = ui_.NowMs();
  run(splash, [&](CTxSplash& s) {
    Snapshot(s, "splash");
    EXPECT_EQ(s.GetClientRect().GetSize(), ui::Size(620, 400));
    EXPECT_FALSE(s.OkButton().IsWindowVisible());
    EXPECT_FALSE(s.LicenceLink().IsWindowVisible());
    EXPECT_FALSE(s.PrivacyLink().IsWindowVisible());
    EXPECT_GT(count(s, ui::Rect(53, 235, 328, 257), 0x832929), 20);
  });
  EXPECT_EQ(ui_.NowMs() - start, 3000);
  EXPECT_EQ(ProgramVersionText(true), std::to_string(QEL_PRODUCT_VERSION_MAJOR) + "." +
                                          std::to_string(QEL_PRODUCT_VERSION_MINOR));
}

// The version line shows the file version's four numbers; the splash cuts
// it before its second dot.
TEST(ProgramVersion, TheAboutBoxShowsAllFourNumbersTheSplashTwo) {
  EXPECT_EQ(FormatFileVersion(2, 1, 3, 0, false), "2.1.3.0");
  EXPECT_EQ(FormatFileVersion(2, 1, 3, 0, true), "2.1");
  EXPECT_EQ(FormatFileVersion(10, 12, 7, 45, false), "10.12.7.45");
  EXPECT_EQ(FormatFileVersion(10, 12, 7, 45, true), "10.12");
  EXPECT_EQ(ProgramVersionText(false),
            std::to_string(QEL_PRODUCT_VERSION_MAJOR) + "." + std::to_string(QEL_PRODUCT_VERSION_MINOR) + "." +
                std::to_string(QEL_PRODUCT_VERSION_PATCH) + "." + std::to_string(QEL_PRODUCT_VERSION_TWEAK));
}

TEST_F(SplashTest, TheAboutBoxShowsItsNoticeAndControlsUntilOk) {
  for (const char* language : {"EN_US", "DE_DE"}) {
    SCOPED_TRACE(language);
    LoadAssetLanguage(language);
    CTxSplash about(0);
    fill(about);
    const int result = run(about, [&](CTxSplash& s) {
      Snapshot(s, std::string("about-") + language);
      EXPECT_TRUE(s.OkButton().IsWindowVisible());
      EXPECT_EQ(s.OkButton().GetWindowText(), GetLocalizedString(1202));
      EXPECT_EQ(s.LicenceLink().GetWindowText(), GetLocalizedString(2029));
      EXPECT_TRUE(s.PrivacyLink().IsWindowVisible());
      // OK closes the row of the links, at its right end, level with the
      // notice's right edge; the links start under the version line.
      const ui::Rect ok = s.OkButton().GetRectInParent();
      const ui::Rect licence = s.LicenceLink().GetRectInParent(), privacy = s.PrivacyLink().GetRectInParent();
      EXPECT_EQ(ok.right, s.NoticeRect().right);
      EXPECT_GT(ok.left, privacy.right);
      EXPECT_GT(privacy.left, licence.right);
      EXPECT_EQ(licence.left, 53);
      EXPECT_LT(ok.top, licence.top + 16);
      EXPECT_GT(ok.bottom, licence.top);
      EXPECT_EQ(s.NoticeRect().left, std::string(language) == "DE_DE" ? 240 : 255);
      EXPECT_GT(count(s, s.NoticeRect(), 0x201F23), 20);
      ui_.AdvanceClock(5000);  // the About box does not close by itself
      EXPECT_TRUE(s.IsWindowVisible());
      ui_.Click(s.OkButton());
    });
    EXPECT_EQ(result, ui::IDOK);
  }
}

TEST_F(SplashTest, WithoutItsPictureItKeepsItsSizeAndStillEnds) {
  UseFolderWithoutPictures();
  CTxSplash splash(1);
  fill(splash);
  const int64_t start = ui_.NowMs();
  run(splash, [&](CTxSplash& s) { EXPECT_GT(s.GetClientRect().Width(), 400); });
  EXPECT_EQ(ui_.NowMs() - start, 3000);

  CTxSplash about(0);
  fill(about);
  EXPECT_EQ(run(about,
                [&](CTxSplash& s) {
                  Snapshot(s, "about-no-picture");
                  ui_.PressKey(ui::VK_ESCAPE);
                }),
            ui::IDCANCEL);
  EXPECT_NE(LogText().find("splash.png"), std::string::npos);
}

}  // namespace
