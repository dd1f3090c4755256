// The home-screen picture chooser and its cropping dialog on the screen
// host's test fixture: the grey conversion of a crop, the scaling of large
// source pictures, the tiles and their selection, the saves and their change
// codes (the saver records the request, the fixture answers the re-read),
// a crop made through the dialog (a JPEG written by the test, chosen through
// the scripted file dialog), the failures that keep the previous picture,
// and snapshots of the tiles and the dialog in English and German.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/screens/home_screen_picture.h"
#include "app/screens/meter_screens.h"
#include "app/screens/picture_cropping.h"
#include "app/screens/tests/screens_test_support.h"
#include "controls/tx_library.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"

namespace {

namespace fs = std::filesystem;

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// A colourful test picture: four coloured quarters and a dark diagonal, so
// that a crop, a zoom and the grey levels show in the snapshots.
ui::Image TestPicture(int w, int h) {
  ui::ImagePainter p(w, h);
  p.FillSolidRect(ui::Rect(0, 0, w / 2, h / 2), ui::RGB(230, 80, 40));
  p.FillSolidRect(ui::Rect(w / 2, 0, w, h / 2), ui::RGB(40, 140, 230));
  p.FillSolidRect(ui::Rect(0, h / 2, w / 2, h), ui::RGB(250, 220, 60));
  p.FillSolidRect(ui::Rect(w / 2, h / 2, w, h), ui::RGB(60, 180, 90));
  p.Line(ui::Point {0, 0}, ui::Point {w, h}, ui::Pen(ui::PS_SOLID, std::max(2, w / 60), ui::RGB(20, 20, 20)));
  p.FillSolidRect(ui::Rect(w / 2 - w / 10, h / 2 - h / 10, w / 2 + w / 10, h / 2 + h / 10), ui::RGB(255, 255, 255));
  return p.GetImage();
}

class HomeScreen : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    Language("EN_US");
    RegisterMeterScreens();
    CreateHost();
    host_->meterPresent = 1;
    DeviceObject& r = host_->meterData;
    r.setupDone = 1;
    r.theme = 5;
    r.customPictureSize = 0;
  }
  void TearDown() override {
    screenstest::UnregisterMeterScreens();
    HostTest::TearDown();
    ReleaseStaticInstances();
  }
  void Language(const std::string& code) {
    SetDLLLanguageFile(AssetsFolder() + "lang/" + code + "_App_Strings.xml");
    SetAppLanguage(code);
    ClearLocalizationMap();
    LoadAssetLanguage(code);
  }
  CMeterExtrasHomeScreenView* Show() {
    host_->currentMenuCode = kNavHomeScreen;
    screenstest::ShowMeterScreen(host_, ui_, kMeterExtrasHomeScreen);
    auto* view = dynamic_cast<CMeterExtrasHomeScreenView*>(host_->homeScreenView);
    meterTheme_ = host_->meterData.theme;
    if (view) view->SetSaver([this](DeviceObject* r, CUIRenderer*) {
      saved_.push_back(std::make_unique<DeviceObject>(*r));
      // After a refusal the record is the meter's again (the link reads the
      // meter); a save that went through is what the meter now has.
      if (saveAnswer_)
        meterTheme_ = r->theme;
      else
        r->theme = meterTheme_;
      return saveAnswer_;
    });
    return view;
  }
  // The tiles that show as selected.
  std::vector<ui::UINT> Selected(CMeterExtrasHomeScreenView* v) {
    std::vector<ui::UINT> ids;
    for (ui::UINT id = kHomeTileBase; id < kHomeTileBase + kHomePictureCount; ++id)
      if (v->Tile(id) && v->Tile(id)->GetState()) ids.push_back(id);
    return ids;
  }
  // A click on a tile.
  void ClickTile(CMeterExtrasHomeScreenView* v, ui::UINT id) { ui_.Click(*v->Tile(id)); }
  // A click on a tile as the tile reports it (its state flipped, then the
  // notification), without pumping first: the tasks queued for the cropping
  // dialog run in its modal loop.
  void ReportTileClick(CMeterExtrasHomeScreenView* v, ui::UINT id) {
    CTxPersonalizationImage* tile = v->Tile(id);
    tile->SetState(tile->GetState() ? 0 : 1);
    v->SendMessage(WM_TX_IMAGEBTNCLICKED, id, static_cast<ui::LPARAM>(tile->GetState()));
  }
  std::string Shared(const std::string& name) const { return GetCommonDataFolder() + name; }
  // A JPEG of the size in the scratch folder.
  std::string Jpeg(int w, int h, const std::string& name = "photo.jpg") {
    const std::string path = dataDir_.file(name);
    EXPECT_TRUE(TestPicture(w, h).Save(path, ui::ImageFileFormat::Jpeg, nullptr, 92));
    return path;
  }
  // A small JPEG (a few hundred bytes) whose frame header claims w x h.
  std::string JpegClaiming(int w, int h, const std::string& name = "claim.jpg") {
    std::string b = ReadBinaryFile(Jpeg(16, 16, name));
    const size_t sof = b.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    if (sof == std::string::npos) return dataDir_.file(name);
    b[sof + 5] = static_cast<char>(h >> 8), b[sof + 6] = static_cast<char>(h & 0xFF);
    b[sof + 7] = static_cast<char>(w >> 8), b[sof + 8] = static_cast<char>(w & 0xFF);
    WriteTextFile(dataDir_.file(name), b);
    return dataDir_.file(name);
  }
  // The record of a stored crop: a grey bitmap of the meter's size.
  void StoredCustomPicture(int theme) {
    const std::string file = dataDir_.file("stored.bmp");
    ASSERT_TRUE(TestPicture(kCropFrameWidth, kCropFrameHeight).Save(file, ui::ImageFileFormat::Bmp4Grey));
    const std::string bytes = ReadBinaryFile(file);
    DeviceObject& r = host_->meterData;
    r.theme = theme;
    r.customPictureSize = static_cast<int32_t>(bytes.size());
    std::memcpy(r.customPicture, bytes.data(), bytes.size());
  }
  // Runs act inside the cropping dialog that the next action opens (a task
  // that waits for the dialog to stand and be active).
  void InCroppingDialog(std::function<void(CHomeScreenCroppingDlg&)> act, int tries = 200) {
    ui::PostTask([this, act, tries] {
      auto* dlg = dynamic_cast<CHomeScreenCroppingDlg*>(ui::GetActiveWindow());
      if (!dlg) {
        ASSERT_GT(tries, 0) << "no cropping dialog";
        InCroppingDialog(act, tries - 1);
        return;
      }
      ++cropDialogs_;
      act(*dlg);
    });
  }

  // Runs the cropping dialog on a 160 x 165 bitmap of the test picture;
  // its answer.
  intptr_t RunCroppingDialog() {
    const std::string first = dataDir_.file("first.bmp");
    EXPECT_TRUE(TestPicture(160, 165).Save(first, ui::ImageFileFormat::Bmp32));
    CHomeScreenCroppingDlg dlg(first, 0, &main_);
    return dlg.DoModal();
  }

  // Moves the dialog's slider to a position; its paint reports it.
  void MoveSlider(CHomeScreenCroppingDlg& dlg, int position) {
    dlg.slider()->position = position;
    dlg.slider()->Invalidate();
    dlg.slider()->UpdateWindow();
  }

  std::vector<std::unique_ptr<DeviceObject>> saved_;
  int saveAnswer_ = 1;
  int meterTheme_ = 0;  // the picture the meter holds
  int cropDialogs_ = 0;
};

// ---------------------------------------------------------------------------
// Pictures and files

TEST_F(HomeScreen, TheGreyBitmapOfACropFollowsTheLumaFormula) {
  // Luma, 0.3 red + 0.59 green + 0.11 blue: pure red is grey 76 (index 4),
  // pure green 150 (index 9), pure blue 28 (index 1), white 254 (index 15),
  // black 0; an odd width ends its rows with one high nibble.
  struct Case {
    ui::ImageFileFormat format;
    const char* name;
  } cases[] = {{ui::ImageFileFormat::Bmp24, "24-bit"}, {ui::ImageFileFormat::Bmp32, "32-bit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Image crop = ui::Image::Create(3, 2, 0xFFFFFFFF);
    {
      ui::ImagePainter p(3, 2);
      p.FillSolidRect(ui::Rect(0, 0, 3, 2), ui::RGB(255, 255, 255));
      p.SetPixel(ui::Point {0, 0}, ui::RGB(0, 0, 255));
      p.SetPixel(ui::Point {2, 0}, ui::RGB(0, 0, 0));
      p.SetPixel(ui::Point {0, 1}, ui::RGB(0, 255, 0));
      p.SetPixel(ui::Point {1, 1}, ui::RGB(255, 0, 0));
      crop = p.GetImage();
    }
    const std::string source = Shared("hs17.bmp");
    const std::string grey = Shared("hs19.bmp");
    ASSERT_TRUE(crop.Save(source, c.format));
    ASSERT_TRUE(ReencodeAsBitmap(source, grey));
    const std::string b = ReadBinaryFile(grey);
    ASSERT_EQ(b.size(), 118u + 4u * 2u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 10), 118u);
    EXPECT_EQ(Le32(b, 18), 3u);
    EXPECT_EQ(Le32(b, 22), 2u);
    EXPECT_EQ(Le16(b, 28), 4u);
    EXPECT_EQ(Le32(b, 46), 16u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(Le32(b, 54 + 4 * i), 17u * i * 0x010101u);
    // Bottom-up: the file's first row is the picture's lower one.
    EXPECT_EQ(static_cast<uint8_t>(b[118]), 0x94);  // green, red
    EXPECT_EQ(static_cast<uint8_t>(b[119]), 0xF0);  // white, padding
    EXPECT_EQ(static_cast<uint8_t>(b[122]), 0x1F);  // blue, white
    EXPECT_EQ(static_cast<uint8_t>(b[123]), 0x00);  // black, padding
  }
  // A file that is no picture is not converted, and nothing is written.
  WriteTextFile(Shared("hs17.bmp"), "not a bitmap");
  fs::remove(Shared("hs19.bmp"));
  EXPECT_FALSE(ReencodeAsBitmap(Shared("hs17.bmp"), Shared("hs19.bmp")));
  EXPECT_FALSE(fs::exists(Shared("hs19.bmp")));
  // Only 24- and 32-bit bitmaps are converted; others stay as they are.
  ASSERT_TRUE(ui::Image::Create(4, 4, 0xFF808080).Save(Shared("grey.bmp"), ui::ImageFileFormat::Bmp4Grey));
  const std::string grey = ReadBinaryFile(Shared("grey.bmp"));
  EXPECT_EQ(ConvertToGrayBitmap(Shared("grey.bmp")), 0);
  EXPECT_EQ(ReadBinaryFile(Shared("grey.bmp")), grey);
  EXPECT_EQ(ConvertToGrayBitmap(Shared("missing.bmp")), 0);
}

TEST_F(HomeScreen, LargeSourcePicturesAreScaledToSixHundredOnTheirLongerSide) {
  struct Case {
    int w, h;
    bool scaled;
    int sw, sh;
  } cases[] = {
      {1200, 800, true, 600, 400}, {599, 599, false, 599, 599}, {600, 300, true, 600, 300},
      {800, 1200, true, 400, 600}, {700, 700, true, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string path = Jpeg(c.w, c.h);
    CPreviewContainer container;
    const std::string shown = container.PrepareSourcePicture(path);
    EXPECT_EQ(shown, c.scaled ? Shared("tmp.jpg") : path);
    const ui::Image picture = ui::Image::Load(shown);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture.Width(), c.sw);
    EXPECT_EQ(picture.Height(), c.sh);
  }
  EXPECT_TRUE(IsJpegFileName("/a/b.JPEG"));
  EXPECT_TRUE(IsJpegFileName("c.jpg"));
  EXPECT_FALSE(IsJpegFileName("c.png"));
  EXPECT_FALSE(IsJpegFileName("folder.jpg/c"));
}

TEST_F(HomeScreen, BuiltInPicturesAreLookedUpInTheImageFolder) {
  EXPECT_EQ(PictureFileExists(1), 1);
  EXPECT_EQ(PictureFileExists(16), 1);
  EXPECT_EQ(PictureFileExists(99), 0);
}

// ---------------------------------------------------------------------------
// The chooser

TEST_F(HomeScreen, TheRecordsPictureIsSelected) {
  struct Case {
    int theme;
    bool stored;
    ui::UINT selected;
  } cases[] = {{5, false, 900028}, {17, false, kHomeDefaultTile}, {0, true, kHomeCustomTile}, {10, true, 900033}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    host_->meterData.theme = c.theme;
    host_->meterData.customPictureSize = 0;
    if (c.stored) StoredCustomPicture(c.theme);
    CMeterExtrasHomeScreenView* v = Show();
    ASSERT_NE(v, nullptr);
    for (ui::UINT id = kHomeTileBase; id < kHomeTileBase + kHomePictureCount; ++id) EXPECT_NE(v->Tile(id), nullptr);
    EXPECT_EQ(v->selection(), c.selected);
    EXPECT_EQ(Selected(v), std::vector<ui::UINT>({c.selected}));
    EXPECT_EQ(v->noCustomPicture(), c.stored ? 0 : 1);
    EXPECT_EQ(v->dirty(), 0);
    // The custom picture file holds the record's picture, else the default.
    const std::string file = ReadBinaryFile(Shared("hs17.bmp"));
    if (c.stored)
      EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(host_->meterData.customPicture),
                                  static_cast<size_t>(host_->meterData.customPictureSize)));
    else
      EXPECT_EQ(file, ReadBinaryFile(GetAppConfigPath("imagePath") + "hs.JPG"));
  }
  // Without meter data nothing is selected.
  host_->meterPresent = 0;
  host_->meterData.theme = 5;
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->selection(), 0u);
  EXPECT_TRUE(Selected(v).empty());
}

TEST_F(HomeScreen, ABuiltInPictureSendsOnlyTheTheme) {
  StoredCustomPicture(5);
  const int storedSize = host_->meterData.customPictureSize;
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  ClickTile(v, 900033);
  EXPECT_EQ(v->dirty(), 1);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({900033}));
  EXPECT_EQ(host_->meterData.theme, 5);  // the record changes only when stored
  EXPECT_EQ(v->SaveFromStatusBar(), 1);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->theme, 10);
  EXPECT_EQ(saved_[0]->changeCount, 1);
  EXPECT_EQ(saved_[0]->changeCodes[0], 18);
  EXPECT_EQ(saved_[0]->customPictureSize, storedSize);
  // The meter is read again afterwards with the no-write codes.
  EXPECT_EQ(services_.writes, 1);
  EXPECT_EQ(host_->meterData.changeCodes[0], 19);
  EXPECT_EQ(host_->meterData.changeCodes[1], 17);
  EXPECT_EQ(host_->settingsSaved, 1);
  EXPECT_EQ(v->dirty(), 0);

  // A refused save keeps the user on the screen, which shows the meter's
  // picture again: no change is left behind.
  saveAnswer_ = 0;
  ClickTile(v, kHomeDefaultTile);
  EXPECT_EQ(v->dirty(), 1);
  EXPECT_EQ(v->CanLeave(1, 0), 0);
  ASSERT_EQ(saved_.size(), 2u);
  EXPECT_EQ(saved_[1]->theme, 17);
  EXPECT_EQ(v->dirty(), 0);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({900033}));
  EXPECT_EQ(v->CanLeave(0, 0), 1);

  // Choosing the meter's own picture again is no change.
  ClickTile(v, kHomeDefaultTile);
  ClickTile(v, 900033);
  EXPECT_EQ(v->dirty(), 0);
}

TEST_F(HomeScreen, DiscardRewritesTheCustomPictureAndSelectsTheMetersPicture) {
  StoredCustomPicture(3);
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  const std::string stored = ReadBinaryFile(Shared("hs17.bmp"));
  ClickTile(v, 900030);
  WriteTextFile(Shared("hs17.bmp"), "changed");
  EXPECT_EQ(v->CanLeave(0, 1), 0);
  EXPECT_EQ(v->dirty(), 0);
  EXPECT_EQ(ReadBinaryFile(Shared("hs17.bmp")), stored);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({900026}));
  EXPECT_TRUE(saved_.empty());
}

TEST_F(HomeScreen, ACropMadeInTheDialogIsSavedAsTheMetersGreyPicture) {
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->noCustomPicture(), 1);
  const std::string photo = Jpeg(1200, 800);
  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    // The default picture with the hint; Save waits for a JPEG.
    EXPECT_EQ(dlg.button(kCropSaveId).GetBtnState(), 0);
    EXPECT_EQ(dlg.container()->shownPath(), Shared("hs18.bmp"));
    ui_.Dialogs().QueueFile(photo);
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    EXPECT_EQ(dlg.button(kCropSaveId).GetBtnState(), 1);
    // The 1200 x 800 photo works as its 600 x 400 copy.
    EXPECT_EQ(dlg.container()->shownPath(), Shared("tmp.jpg"));
    ASSERT_NE(dlg.container()->pictureWindow(), nullptr);
    EXPECT_EQ(dlg.container()->pictureWindow()->picture().Width(), 600);
    EXPECT_EQ(dlg.container()->pictureWindow()->picture().Height(), 400);
    // The crop goes into its place in one step: a place that cannot take it
    // (here a folder) is left as it was, and nothing is left beside it.
    fs::create_directories(Shared("blocked.bmp"));
    EXPECT_FALSE(dlg.container()->pictureWindow()->WriteCrop(Shared("blocked.bmp")));
    EXPECT_TRUE(fs::is_directory(Shared("blocked.bmp")));
    fs::remove(Shared("blocked.bmp"));
    dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
  });
  ReportTileClick(v, kHomeCustomTile);
  EXPECT_EQ(cropDialogs_, 1);
  EXPECT_FALSE(fs::exists(Shared("hs19.bmp")));
  for (const auto& entry : fs::directory_iterator(GetCommonDataFolder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind(".hs17.bmp.", 0) != 0 && name.rfind(".blocked.bmp.", 0) != 0) << "left behind: " << name;
  }
  const std::string grey = ReadBinaryFile(Shared("hs17.bmp"));
  ASSERT_EQ(grey.size(), 13318u);
  EXPECT_EQ(Le16(grey, 28), 4u);
  EXPECT_EQ(v->noCustomPicture(), 0);
  EXPECT_EQ(v->selection(), kHomeCustomTile);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({kHomeCustomTile}));

  EXPECT_EQ(v->SaveFromStatusBar(), 1);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0]->theme, 0);
  EXPECT_EQ(saved_[0]->changeCount, 2);
  EXPECT_EQ(saved_[0]->changeCodes[0], 20);
  EXPECT_EQ(saved_[0]->changeCodes[1], 18);
  ASSERT_EQ(saved_[0]->customPictureSize, 13318);
  EXPECT_EQ(std::memcmp(saved_[0]->customPicture, grey.data(), grey.size()), 0);
  // The copy the dialog opened with stays.
  EXPECT_TRUE(fs::exists(Shared("hs18.bmp")));
}

TEST_F(HomeScreen, CancellingTheDialogSelectsThePreviousTileAgain) {
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  const std::string before = ReadBinaryFile(Shared("hs17.bmp"));
  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    // A file that is no JPEG changes nothing.
    ui_.Dialogs().QueueFile(dataDir_.file("picture.png"));
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    EXPECT_EQ(dlg.button(kCropSaveId).GetBtnState(), 0);
    EXPECT_EQ(dlg.container()->shownPath(), Shared("hs18.bmp"));
    dlg.SendMessage(WM_TX_CLICKED, kCropCancelId, 0);
  });
  ReportTileClick(v, kHomeCustomTile);
  EXPECT_EQ(cropDialogs_, 1);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({900028}));
  EXPECT_EQ(v->selection(), 900028u);
  EXPECT_EQ(v->noCustomPicture(), 1);
  EXPECT_EQ(ReadBinaryFile(Shared("hs17.bmp")), before);
  // Nothing changed: nothing to save.
  EXPECT_EQ(v->dirty(), 0);
  EXPECT_EQ(v->SaveFromStatusBar(), 1);
  EXPECT_TRUE(saved_.empty());
}

TEST_F(HomeScreen, AFailedConversionKeepsThePreviousPictureAndTellsTheUser) {
  StoredCustomPicture(0);
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  const std::string before = ReadBinaryFile(Shared("hs17.bmp"));
  // The scratch file cannot be written: a folder stands in its place.
  fs::create_directories(Shared("hs19.bmp"));
  const std::string photo = Jpeg(400, 300);
  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    ui_.Dialogs().QueueFile(photo);
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
  });
  {
    hosttest::AlertAnswerer alerts;
    v->SendMessage(WM_TX_CLICKEDITHOMESCREEN, kHomeCustomTile, 0);
    EXPECT_EQ(alerts.Alerts(), std::vector<std::string>({GetLocalizedString(1122) + " | " + GetLocalizedString(2151)}));
  }
  EXPECT_EQ(cropDialogs_, 1);
  EXPECT_EQ(ReadBinaryFile(Shared("hs17.bmp")), before);
  EXPECT_EQ(v->noCustomPicture(), 0);
  EXPECT_EQ(v->selection(), kHomeCustomTile);
}

TEST_F(HomeScreen, AFailedPictureStoreSendsNothingAndKeepsTheChange) {
  StoredCustomPicture(4);
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  ClickTile(v, kHomeCustomTile);  // the stored picture: no dialog
  EXPECT_EQ(v->selection(), kHomeCustomTile);
  EXPECT_EQ(v->dirty(), 1);
  const DeviceObject before = host_->meterData;
  struct Case {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"missing", [&] { fs::remove(Shared("hs17.bmp")); }},
      {"too large", [&] { WriteTextFile(Shared("hs17.bmp"), "BM" + std::string(14336, '\0')); }},
      {"not a bitmap", [&] { fs::copy_file(GetAppConfigPath("imagePath") + "hs.JPG", Shared("hs17.bmp"),
                                           fs::copy_options::overwrite_existing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    hosttest::AlertAnswerer alerts;
    EXPECT_EQ(v->SaveFromStatusBar(), 0);
    EXPECT_EQ(v->CanLeave(1, 0), 0);
    EXPECT_EQ(alerts.Alerts().size(), 2u);
    EXPECT_TRUE(saved_.empty());
    EXPECT_EQ(services_.writes, 0);
    EXPECT_EQ(v->dirty(), 1);
    EXPECT_EQ(host_->meterData.theme, before.theme);
    EXPECT_EQ(host_->meterData.customPictureSize, before.customPictureSize);
  }
}

TEST_F(HomeScreen, LeavingTheScreenWhileTheDialogIsOpenTouchesNothingAfterwards) {
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  const std::string photo = Jpeg(300, 300);
  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    ui_.Dialogs().QueueFile(photo);
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    // The meter pulled out: the host builds another screen meanwhile.
    host_->DestroyViews(1);
    dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
  });
  ReportTileClick(v, kHomeCustomTile);
  ui_.Pump();
  EXPECT_EQ(cropDialogs_, 1);
  EXPECT_EQ(host_->homeScreenView, nullptr);
  // The crop was written, but the chooser did not go on with it.
  EXPECT_FALSE(fs::exists(Shared("hs19.bmp")));
  EXPECT_TRUE(saved_.empty());
}

// ---------------------------------------------------------------------------
// The cropping dialog

TEST_F(HomeScreen, TheDialogZoomsFromTheSliderAndCropsSmallPicturesAtTheirSize) {
  CHomeScreenCroppingDlg* seen = nullptr;
  const std::string small = Jpeg(100, 120, "small.jpg");
  const std::string large = Jpeg(500, 350, "large.jpg");
  InCroppingDialog([&](CHomeScreenCroppingDlg& d) {
    CHomeScreenCroppingDlg* dlg = &d;
    seen = dlg;
    // 500 x 600, the caption's text.
    EXPECT_EQ(dlg->GetWindowRect().Width(), 500);
    EXPECT_EQ(dlg->GetWindowRect().Height(), 600);
    EXPECT_EQ(dlg->GetWindowText(), GetLocalizedString(1187));
    dlg->UsePicture(large);
    CPreviewContainer* c = dlg->container();
    ASSERT_NE(c->pictureWindow(), nullptr);
    const ui::Rect fitted = c->pictureRect();
    EXPECT_EQ(fitted.Width(), c->GetClientRect().Width());
    // Step 10 zooms; step 10 again does not.
    MoveSlider(*dlg, 10);
    EXPECT_EQ(dlg->lastStep(), 10);
    const ui::Rect zoomed = c->pictureRect();
    EXPECT_GT(zoomed.Width(), fitted.Width());
    EXPECT_EQ(zoomed.CenterPoint().x, fitted.CenterPoint().x);
    MoveSlider(*dlg, 10);
    EXPECT_EQ(c->pictureRect(), zoomed);
    // A change that rounds to no pixels keeps the step it counts from.
    ASSERT_LT(c->zoomStep(), 2.0);
    MoveSlider(*dlg, 11);
    EXPECT_EQ(dlg->lastStep(), 10);
    MoveSlider(*dlg, 12);
    EXPECT_EQ(dlg->lastStep(), 12);
    // Dragging the picture moves it with the pointer.
    const ui::Rect before = c->pictureRect();
    c->DragPicture(-30, 12, 1);
    EXPECT_EQ(c->pictureRect(), before.Offsetted(-30, 12));
    Snapshot(*dlg, "home-crop-zoomed");
    // A new picture starts at step 0; a small one crops at its own size.
    dlg->UsePicture(small);
    EXPECT_EQ(dlg->lastStep(), 0);
    EXPECT_EQ(dlg->slider()->position, 0);
    dlg->SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
  });
  EXPECT_EQ(RunCroppingDialog(), ui::IDOK);
  EXPECT_NE(seen, nullptr);
  const ui::Image crop = ui::Image::Load(Shared("hs17.bmp"));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop.Width(), 100);
  EXPECT_EQ(crop.Height(), 120);
}

// A picture that claims a size no camera makes (20,000 x 20,000 pixels in a
// few hundred bytes) is refused before it is decoded: chosen in the dialog
// it leaves the frame empty and Save writes nothing; as the meter's custom
// picture its tile has no picture and the shared image cache stays within
// its budget.
TEST_F(HomeScreen, APictureClaimingAHugeSizeIsRefusedBeforeItIsDecoded) {
  const std::string huge = JpegClaiming(20000, 20000);
  ASSERT_LT(fs::file_size(huge), 2000u);
  CPreviewContainer container;
  EXPECT_EQ(container.PrepareSourcePicture(huge), huge);
  EXPECT_FALSE(fs::exists(Shared("tmp.jpg")));

  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    ui_.Dialogs().QueueFile(huge);
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    EXPECT_EQ(dlg.container()->pictureWindow(), nullptr);
    Snapshot(dlg, "home-crop-refused");
    dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
    dlg.SendMessage(WM_TX_CLICKED, kCropCancelId, 0);
  });
  EXPECT_EQ(RunCroppingDialog(), ui::IDCANCEL);
  EXPECT_FALSE(fs::exists(Shared("hs17.bmp")));

  // The meter's record holding such a picture.
  const std::string bytes = ReadBinaryFile(huge);
  DeviceObject& r = host_->meterData;
  r.theme = 0;
  r.customPictureSize = static_cast<int32_t>(bytes.size());
  std::memcpy(r.customPicture, bytes.data(), bytes.size());
  ui::ImageCache::Shared().Clear();
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(ReadBinaryFile(Shared("hs17.bmp")), bytes);
  EXPECT_FALSE(ui::LoadImageCached(Shared("hs17.bmp")));
  EXPECT_LE(ui::ImageCache::Shared().Bytes(), size_t {64} << 20);
}

// Pictures chosen in the dialog that claim 10,950 x 10,950 pixels in a few
// hundred bytes (the dialog takes JPEG names; a PNG or a bitmap under such a
// name is read as what it is): each is decoded at the preview's size, never
// whole, or refused; a refused one leaves the frame empty and Save writes
// nothing.
TEST_F(HomeScreen, ChosenPicturesClaimingAHugeSizeComeAtThePreviewsSizeOrNotAtAll) {
  namespace pf = picturefixtures;
  struct Case {
    const char* name;
    std::string bytes;
    bool shown;
  } cases[] = {
      // Its coefficients alone would take 360 MB.
      {"progressive", pf::ProgressiveJpegClaiming(10950, 10950), false},
      {"png", pf::PngClaiming(10950, 10950), false},
      // 86 runs of pixels and the end code: the rest is transparent.
      {"rle8", pf::RleBitmapClaiming(10950, 10950), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string claim = dataDir_.file(std::string(c.name) + ".jpg");
    ASSERT_TRUE(pf::WriteBytes(claim, c.bytes));
    fs::remove(Shared("hs17.bmp"));
    InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
      ui_.Dialogs().QueueFile(claim);
      dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
      CImagePreviewStatic* picture = dlg.container()->pictureWindow();
      Snapshot(dlg, std::string("home-crop-claim-") + c.name);
      if (c.shown) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->picture().GetSize(), ui::Size(600, 600));
        EXPECT_EQ(dlg.container()->shownPath(), Shared("tmp.jpg"));
        dlg.SendMessage(WM_TX_CLICKED, kCropCancelId, 0);
      } else {
        EXPECT_EQ(picture, nullptr);
        dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
        dlg.SendMessage(WM_TX_CLICKED, kCropCancelId, 0);
      }
    });
    EXPECT_EQ(RunCroppingDialog(), ui::IDCANCEL);
    EXPECT_FALSE(fs::exists(Shared("hs17.bmp")));
  }
}

// ---------------------------------------------------------------------------
// Snapshots in both languages

class HomeScreenLanguages : public HomeScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(HomeScreenLanguages, TheTilesAndTheCroppingDialog) {
  Language(GetParam());
  const std::string lang = GetParam();
  CMeterExtrasHomeScreenView* v = Show();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->title().GetText(), GetLocalizedString(1122));
  ClickTile(v, 900031);
  // The picture shows the clicked tile chosen and not yet stored.
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({900031}));
  EXPECT_EQ(v->dirty(), 1);
  Snapshot(*host_, "home-screen-tiles-" + lang);
  const std::string photo = Jpeg(1200, 800);
  InCroppingDialog([&](CHomeScreenCroppingDlg& dlg) {
    Snapshot(dlg, "home-crop-empty-" + lang);
    ui_.Dialogs().QueueFile(photo);
    dlg.SendMessage(WM_TX_CLICKED, kCropBrowseId, 0);
    MoveSlider(dlg, 30);
    dlg.container()->DragPicture(-60, -20, 1);
    Snapshot(dlg, "home-crop-picture-" + lang);
    dlg.SendMessage(WM_TX_CLICKED, kCropSaveId, 0);
  });
  ReportTileClick(v, kHomeCustomTile);
  Snapshot(*host_, "home-screen-custom-" + lang);
  EXPECT_EQ(Selected(v), std::vector<ui::UINT>({kHomeCustomTile}));
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeScreenLanguages, ::testing::Values("EN_US", "DE_DE"));

}  // namespace
