// The report-creation dialog on the headless screen: the set reaches the GUI
// thread and the dialog closes by itself; Escape only records the cancel and
// the dialog closes when the set is built; the butterfly flies (and the
// dialog works without it); a snapshot in the build output.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "shell/app_config.h"
#include "platform/ui/backends/headless_backend.h"
#include "platform/ui/core/message_loop.h"
#include "reports/report_creation_dialog.h"
#include "reports/tests/drawing_test_support.h"

std::shared_ptr<CModel> MakeTestModel();

namespace {

// The request holds one snapshot item of one page. DoModal runs the GUI loop while a worker calls
// the fake builder, so a test can hold the build at a chosen moment through duringBuild and look
// at the open dialog meanwhile.
class ReportCreationDialog : public DrawingTest {
 protected:
  ui::HeadlessSession session;
  CReportSettings settings;
  REPORT_BUILD_REQUEST request;
  // Runs on the worker, before the builder returns its report; while it blocks, the set cannot be
  // finished. The empty default keeps the call valid, since calling an empty std::function throws.
  std::function<void()> duringBuild = [] {};
  int cancel = 0;
  bool builtOnGuiThread = false;
  std::optional<REPORT_SET> built;

  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
    settings.dateRange.start = {0, 3, 1, 2025};
    settings.dateRange.end = {0, 3, 14, 2025};
    settings.items[0] = REPORT_ITEM {kReportSnapshot};
    request.settings = &settings;
    request.builderFor = [this](int) -> ReportItemBuilder {
      return [this](int, const REPORT_ITEM&, const REPORT_BUILD_INPUTS&) {
        duringBuild();
        return BUILT_REPORT {MakeTestModel(), "Snapshot", 1};
      };
    };
  }

  intptr_t run(CReportCreationDlg& dlg) { return dlg.DoModal(); }
  CReportCreationDlg::BuiltHandler handler() {
    return [this](std::optional<REPORT_SET> set, ReportBuildFailure) {
      builtOnGuiThread = ui::IsGuiThread();
      built = std::move(set);
    };
  }
  // From the worker: waits through the GUI thread until the bar has moved.
  static void waitForProgress(CReportCreationDlg& dlg, int atLeast) {
    // The bar is read on the GUI thread, and InvokeSync returns after the read, so capturing p by
    // reference is sound. There is no time limit: the modal loop must be running and the bar must
    // reach atLeast, or the worker stays here.
    for (int p = 0; p < atLeast;) {
      ui::InvokeSync([&] { p = dlg.progress(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void writeButterfly() {
    const std::string folder = programDir_.file("images/");
    std::filesystem::create_directories(folder);
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 50);
    cairo_t* cr = cairo_create(png);
    cairo_set_source_rgb(cr, 0.8, 0.2, 0.6);
    // 44/7 is about 6.286, just over a full turn of 6.283, so the circle closes. With radius 20 in
    // a 50 pixel square the corners stay transparent.
    cairo_arc(cr, 25, 25, 20, 0, 44.0 / 7);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(png, (folder + "butterfly.png").c_str());
    cairo_surface_destroy(png);
    LoadConfig({{"imagePath", "images/"}});
  }
};

TEST_F(ReportCreationDialog, HandsTheSetToTheGuiThreadAndClosesWithOrWithoutPicture) {
  // The pass without a picture has to come first, because writeButterfly leaves the file and the
  // image path in place for later dialogs.
  for (bool picture : {false, true}) {
    SCOPED_TRACE(picture);
    if (picture) writeButterfly();
    built.reset();
    CReportCreationDlg dlg(nullptr, request, &cancel, handler());
    EXPECT_EQ(run(dlg), ui::IDOK);
    EXPECT_EQ(dlg.hasPicture(), picture);
    EXPECT_TRUE(builtOnGuiThread);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->totalPages, 1);
    EXPECT_EQ(cancel, 0);
  }
}

TEST_F(ReportCreationDialog, EscapeRecordsTheCancelAndTheDialogWaitsForTheSet) {
  CReportCreationDlg* open = nullptr;
  std::atomic<bool> release {false};
  duringBuild = [&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  CReportCreationDlg dlg(nullptr, request, &cancel, handler());
  open = &dlg;
  // Posted before DoModal, so it runs once the modal loop does. The checks sit in a second task
  // queued after the key press, while the builder is still blocked; release must be set there, or
  // the worker would wait for ever and the dialog would never close.
  ui::PostTask([&] {
    session->PressKey(ui::VK_ESCAPE);
    ui::PostTask([&] {
      EXPECT_EQ(cancel, 1);
      EXPECT_TRUE(open->IsWindowVisible());
      release.store(true);
    });
  });
  // The result is IDOK even after Escape, because the finished set closes the dialog, not the key.
  EXPECT_EQ(run(dlg), ui::IDOK);
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(built);  // the set was built to its end
}

TEST_F(ReportCreationDialog, TheButterflyFliesOverTheRoundedPanel) {
  writeButterfly();
  CReportCreationDlg dlg(nullptr, request, &cancel, handler());
  ui::Rect seen;
  duringBuild = [&] {
    waitForProgress(dlg, 60);
    // One GUI-thread task takes the rectangle, the snapshot and the pixels, so they belong to the
    // same position of the picture. The middle of the picture lies inside the painted circle and
    // so cannot be white.
    ui::InvokeSync([&] {
      seen = dlg.pictureRect();
      const std::string folder = std::string(QEL_REPORT_SAMPLES_DIR) + "/";
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(session->SaveSnapshot(dlg, folder + "report-creation-dialog.png"));
      const ui::Rect client = dlg.GetClientRect();
      EXPECT_EQ(session->ProbePixel(dlg, {client.Width() / 2, 8}), 0xFFFFFFFFu);
      const ui::Point middle {(seen.left + seen.right) / 2, (seen.top + seen.bottom) / 2};
      EXPECT_NE(session->ProbePixel(dlg, middle), 0xFFFFFFFFu);
    });
  };
  EXPECT_EQ(run(dlg), ui::IDOK);
  const ui::Rect client = dlg.GetClientRect();
  // p = 60 or more: the picture has moved right and up from its start.
  EXPECT_GE(seen.left, client.Width() - 180 + 60);
  EXPECT_EQ(seen.Width(), 50);
}

}  // namespace
