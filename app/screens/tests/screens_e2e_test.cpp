// The meter screens in the main program's window: the main frame on the
// program's screen host with the meter screens and the report viewer
// registered, the server program of this build and the bundled sample meter
// (a ".qel" file put into the meters folder is a meter plugged in). The
// meter tab shows the background panel and the meter pane; the pane's edit
// button leads to the profile editor; the status bar's Save, Cancel and
// report buttons reach what they stand for through the real main view.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/renderer_host.h"
#include "app/frame/tab_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/placeholder_screen.h"
#include "app/host/screen_plugs.h"
#include "app/link/tv_qel_client.h"
#include "app/screens/meter_screens.h"
#include "app/screens/meter_view.h"
#include "app/screens/ready_screen.h"
#include "app/wizard/report_viewer_screen.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;

namespace {

constexpr int kLongWaitMs = 60000;

// An editor of the meter menu that records what the host asks of it.
class RecordingEditor : public CPlaceholderScreen, public CEditorLeave {
 public:
  RecordingEditor(std::vector<std::string>* calls) : CPlaceholderScreen(kGroupMeter, kMeterProfile, "MeterProfile"),
                                                      calls_(calls) {}
  int CanLeave(int saveNoAsk, int discard) override {
    calls_->push_back("CanLeave " + std::to_string(saveNoAsk) + " " + std::to_string(discard));
    return discard ? 0 : 1;
  }
  int SaveFromStatusBar() override {
    calls_->push_back("Save");
    return 1;
  }

 private:
  std::vector<std::string>* calls_;
};

class ScreensWithServer : public dialogtest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    UseProgramFolder();
    InitStaticInstances();
    SetDLLLanguageFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    SetAppLanguage("EN_US");
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
    RegisterMeterScreens();
    RegisterReportViewerScreen();
  }
  void TearDown() override {
    if (client_) client_->stopClient();
    frame_.reset();
    server_.stop();
    // A host's destruction keeps the semaphore; the next test's host needs it.
    if (hostSemaphore) {
      (void)hostSemaphore->try_acquire();
      hostSemaphore->release();
    }
    unsetenv(kSimulatedMetersVariable);
    for (const std::string& name : MeterScreenNames()) RegisterScreenBuilder(kGroupMeter, name, nullptr);
    RegisterScreenBuilder(kGroupReport, "ReportViewer", nullptr);
    ReleaseStaticInstances();
    DialogsTest::TearDown();
  }

  void start() {
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    frame_ = std::make_unique<CMainFrame>(host_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame([this] {
      client_->setProgramFolder(folder_.folder());
      client_->setEvents(frame_.get());
      client_->setMultiAttachDelay(300);
      client_->startClient(0);
      return client_.get();
    }));
    frame_->ShowWindow(ui::SW_SHOW);
  }

  // Runs the program's loop until the meter timer has seen the meter.
  void unplug(const std::string& name) { fs::remove(meters_ / (name + ".qel")); }
  bool runUntilMeter(int present) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      ui_.AdvanceClock(100);
      if (frame_->MainView()->LastMeterData() == present && host_.Flag(HostFlag::MeterData) == present) {
        ui_.AdvanceClock(1000);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A sample meter whose clock is the computer's now, plugged in.
  void plugMeterOfNow(const std::string& name, uint64_t seed) {
    SampleOptions o;
    o.seed = seed;
    o.maxResults = 60;
    MeterCollectionPtr set = makeSampleMeter(o);
    ASSERT_TRUE(set);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    set->top->year = static_cast<uint16_t>(local.tm_year + 1900 - 2000);
    set->top->month = static_cast<uint8_t>(local.tm_mon + 1);
    set->top->day = static_cast<uint8_t>(local.tm_mday);
    set->top->hour = static_cast<uint8_t>(local.tm_hour);
    set->top->minute = static_cast<uint8_t>(local.tm_min);
    const fs::path scratch = folder_.path() / (name + ".tmp");
    ASSERT_TRUE(writeQelFileTo(set.get(), scratch.c_str()));
    fs::rename(scratch, meters_ / (name + ".qel"));
  }
  // Runs the program's loop for a while (virtual clock, real threads).
  void runFor(int ms) {
    for (int t = 0; t < ms; t += 20) {
      ui_.AdvanceClock(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The status bar's button that reports id now (null when none).
  ui::Window* BarButton(ui::UINT id) {
    std::vector<ui::Window*> todo {frame_->MainView()->StatusBar()};
    while (!todo.empty()) {
      ui::Window* w = todo.back();
      todo.pop_back();
      if (w != frame_->MainView()->StatusBar() && w->GetDlgCtrlID() == id) return w;
      for (ui::Window* c : w->GetChildren()) todo.push_back(c);
    }
    return nullptr;
  }
  void Picture(const std::string& name) {
    ui_.Pump();
    ui_.SaveSnapshot(*frame_, "screens-" + name + ".png");
  }

  ProgramFolder folder_ {"screens_e2e"};
  ServerProcess server_ {folder_};
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<TVQELClient> client_ = std::make_unique<TVQELClient>(record_.get());
  RendererHost host_;
  FrameHooks hooks_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ScreensWithServer, SampleMeterPaneEditButtonAndStatusBarButtons) {
  fs::copy_file(std::string(QEL_SOURCE_DIR) + "/assets/sample/sample-meter.qel", meters_ / "sample.qel");
  start();
  ASSERT_TRUE(runUntilMeter(1));
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->meterData.setupDone, 1);

  // The meter tab shows a status screen: the panel on the right with the
  // meter pane filled from the meter's record, the meter menu on the left.
  if (frame_->MainView()->TabBar()->CurrentTab() != kMeterTab)
    frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  ui_.Pump();
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  ASSERT_NE(h->backgroundPanel, nullptr);
  auto* pane = dynamic_cast<CMeterView*>(h->meterPane);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetParent(), h->backgroundPanel);
  ASSERT_NE(pane->panel(), nullptr);
  ASSERT_NE(h->navigationView, nullptr);
  EXPECT_NE(h->navigationView->pane()->FindLink(kNavProfile), nullptr);
  Picture("e2e-meter-tab");

  // A follow-up request through the host's service: the clock is read again
  // behind the saving dialog, and the answer lands in the host's record.
  DeviceObject& record = h->meterData;
  record.changeCount = 2;
  record.changeCodes[0] = 1;
  record.changeCodes[1] = 3;
  record.changeResults[0] = record.changeResults[1] = 0;
  ASSERT_NE(h->viewServices(), nullptr);
  EXPECT_EQ(h->viewServices()->WriteMeterDataAndWait(record), 1);
  EXPECT_EQ(h->meterData.state, kStateResultReady);
  EXPECT_EQ(h->meterData.year, 25);

  // The pane's edit button: the profile editor with its menu item marked.
  ui_.Click(pane->panel()->EditProfileButton());
  ui_.Pump();
  EXPECT_EQ(h->currentScreen, kMeterProfile);
  EXPECT_EQ(h->currentMenuCode, kNavProfile);
  EXPECT_EQ(h->meterPane, nullptr);
  ASSERT_NE(h->navigationView, nullptr);
  EXPECT_EQ(h->navigationView->pane()->GetSelLabel(), static_cast<ui::UINT>(kNavProfile));
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kMeterTab);
  ui::Window* save = BarButton(kStatusSave);
  ui::Window* cancel = BarButton(kStatusCancel);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(save->IsWindowVisible());
  EXPECT_TRUE(cancel->IsWindowVisible());
  Picture("e2e-profile");

  // Save and Cancel on the real status bar reach the profile editor.
  std::vector<std::string> calls;
  auto* editor = new RecordingEditor(&calls);
  ASSERT_TRUE(editor->Create("", "MeterProfile", ui::WS_CHILD | ui::WS_VISIBLE,
                             h->profileView->GetRectInParent(), h, 0));
  h->profileView->DestroyWindow();
  h->profileView = editor;
  ui_.Click(*save);
  EXPECT_EQ(calls, std::vector<std::string>({"Save"}));
  ui_.Click(*cancel);
  h->JoinSavingCancelled();
  EXPECT_EQ(calls, std::vector<std::string>({"Save", "CanLeave 1 1"}));

  // The report tab's create-reports screen relabels the two buttons: the
  // first now prints (5200), no longer saves.
  int prints = 0;
  bool viewerOpenWhenPrinting = false;
  hooks_.printReports = [&] {
    ++prints;
    viewerOpenWhenPrinting = h->reportView != nullptr;
  };
  h->reportsChosen = 1;
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
  ui_.Pump();
  ASSERT_EQ(h->currentMenuCode, kNavCreateReports);
  EXPECT_EQ(BarButton(kStatusSave), nullptr);
  ui::Window* print = BarButton(kStatusReportsFirst);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print, save);
  EXPECT_NE(BarButton(kStatusReportsSecond), nullptr);
  Picture("e2e-create-reports");
  const size_t before = calls.size();
  ui_.Click(*print);
  ui_.Pump();
  EXPECT_EQ(calls.size(), before);  // the editor is gone and nothing saved
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(viewerOpenWhenPrinting);
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->currentScreen, kReportViewer);
  EXPECT_EQ(h->viewerRequested, 1);
  Picture("e2e-report-viewer");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

// The screens the program chooses by itself: without a meter the no-meter
// screen; a meter whose clock is now goes to the report tab and the meter
// tab shows the ready screen.
TEST_F(ScreensWithServer, StatusScreensTheProgramChooses) {
  start();
  runFor(500);
  CUIRenderer* h = host_.Renderer();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->currentScreen, kMeterInformatics);
  EXPECT_NE(h->meterInfoView, nullptr);
  Picture("e2e-no-meter");

  plugMeterOfNow("now", 71);
  ASSERT_TRUE(runUntilMeter(1));
  ASSERT_EQ(h->meterData.setupDone, 1);
  EXPECT_EQ(h->clockOutOfSync, 0);
  EXPECT_EQ(frame_->MainView()->TabBar()->CurrentTab(), kReportTab);
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  ui_.Pump();
  EXPECT_EQ(h->currentScreen, kMeterReady);
  EXPECT_NE(dynamic_cast<CMeteReadyView*>(h->readyView), nullptr);
  EXPECT_NE(h->meterPane, nullptr);
  Picture("e2e-ready");

  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

}  // namespace
