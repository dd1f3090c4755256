// The meter screens in the main program's window: the main frame on the
// program's screen host with the meter screens and the report viewer
// registered, the server program of this build and the bundled sample meter
// (a ".qel" file put into the meters folder is a meter plugged in). The
// meter tab shows the background panel and the meter pane; the pane's edit
// button leads to the profile editor; the status bar's Save, Cancel and
// report buttons reach what they stand for through the real main view.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "app/link/meter_link.h"
#include "app/link/tv_qel_client.h"
#include "app/screens/meter_screens.h"
#include "app/screens/meter_view.h"
#include "app/screens/setup_screens.h"
#include "app/host/tests/host_test_support.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_selection.h"
#include "server/common/qel_file.h"
#include "shell/report_settings.h"
#include "tools/qelsample/sample_meter.h"
#include "app/dialogs/alert_box.h"
#include "shell/text_date_utils.h"
#include "app/wizard/report_viewer_screen.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "server/drivers/quintara_family.h"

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

// ---------------------------------------------------------------------------
// The guided set-up with a meter never set up

class SetupWithServer : public ScreensWithServer {
 protected:
  // A copy of the sample meter whose set-up was never done: no names, no
  // id, the 24-hour clock and the first language.
  void PlugFreshMeter() {
    SampleOptions o;
    o.maxResults = 60;
    MeterCollectionPtr set = makeSampleMeter(o);
    ASSERT_TRUE(set);
    set->second->firstStart = 0;
    std::memset(set->second->patientName1, 0, sizeof set->second->patientName1);
    std::memset(set->second->patientName2, 0, sizeof set->second->patientName2);
    std::memset(set->second->patientName3, 0, sizeof set->second->patientName3);
    std::memset(set->second->patientId, 0, sizeof set->second->patientId);
    set->top->clockType = 0;
    set->second->language = 1;
    const fs::path scratch = folder_.path() / "fresh.tmp";
    ASSERT_TRUE(writeQelFileTo(set.get(), scratch.c_str()));
    fs::rename(scratch, meters_ / "fresh.qel");
  }
  // The meter's state as the simulated meter keeps it, once condition holds.
  MeterCollectionPtr HeldStateWhen(const std::function<bool(const MeterCollection&)>& condition) {
    MeterCollectionPtr held;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(meters_ / "fresh.state", std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      held.reset(bytes.empty() ? nullptr : parseMeterRecords(bytes.data(), bytes.size(), kParseQuiet));
      if (held && condition(*held)) return held;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return held;
  }
  void TearDown() override {
    if (TVQELClient* link = GetMeterLinkClient()) {
      link->stopClient();
      link->setEvents(nullptr);
    }
    ScreensWithServer::TearDown();
  }
  // The frame on the program's own meter link, as the program runs it: the
  // saving dialog hands its requests to that link. The link is made once per
  // process and does not start again after a stop, so each of these tests
  // runs in a process of its own (as ctest runs them).
  void StartOnProgramLink() {
    StartMeterLink(nullptr);
    TVQELClient* link = GetMeterLinkClient();
    ASSERT_NE(link, nullptr);
    link->stopClient();
    link->setProgramFolder(folder_.folder());
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    frame_ = std::make_unique<CMainFrame>(host_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame([this, link] {
      link->setEvents(frame_.get());
      link->setMultiAttachDelay(300);
      link->startClient(0);
      return link;
    }));
    frame_->ShowWindow(ui::SW_SHOW);
  }
  CUIRenderer* StartOnSetupHome() {
    PlugFreshMeter();
    StartOnProgramLink();
    if (!runUntilMeter(1)) return nullptr;
    CUIRenderer* h = host_.Renderer();
    if (!h) return nullptr;
    if (frame_->MainView()->TabBar()->CurrentTab() != kMeterTab)
      frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
    ui_.Pump();
    return h;
  }
  void Type(CTxEdit* e, const std::string& text) {
    ASSERT_NE(e, nullptr);
    ui_.Click(*e);
    ui_.TypeText(text);
    ui_.Pump();
  }
  void Press(ui::Window* page, ui::UINT id) {
    ASSERT_NE(page, nullptr);
    page->SendMessage(WM_TX_CLICKED, id, 0);
    ui_.Pump();
  }
};

// Answers the leave question with save (IDOK), discard (IDOK, second
// choice) or stay (IDCANCEL).
class LeaveAnswer {
 public:
  explicit LeaveAnswer(std::string answer)
      : helper_([this, answer] {
          auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
          if (!box || !box->GetSafeHwnd()) return false;
          ++asked;
          if (answer == "discard") box->secondChoice = 1;
          box->EndDialog(answer == "stay" ? ui::IDCANCEL : ui::IDOK);
          return false;
        }) {}
  std::atomic<int> asked {0};

 private:
  hosttest::ModalHelper helper_;
};

TEST_F(SetupWithServer, WalkEveryPageAndSaveWritesTheSetUpAndOpensTheReportTab) {
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  ASSERT_EQ(h->meterData.setupDone, 0);
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_EQ(h->currentScreen, kMeterSetupHome);
  auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
  ASSERT_NE(home, nullptr);
  Picture("e2e-setup-home");

  ui_.Click(home->startButton());
  ui_.Pump();
  auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
  ASSERT_NE(name, nullptr);
  Type(name->Edit(kSetupFirstName), "Jonas");
  Type(name->Edit(kSetupInitial), "K");
  Type(name->Edit(kSetupLastName), "Lindqvist");
  Type(name->Edit(kSetupPatientId), "PT2024");
  Picture("e2e-setup-name");
  Press(name, kSetupNextButton);

  auto* time = dynamic_cast<CMeterGuidedSetupTimeView*>(h->setupTimeView);
  ASSERT_NE(time, nullptr);
  auto* twelve = dynamic_cast<CTxRadioCtrl*>(time->clockPanel()->GetControl(kSetupRadio12Hour));
  ASSERT_NE(twelve, nullptr);
  ui_.Click(*twelve);
  ui_.Pump();
  auto* list = dynamic_cast<CTxComboCtrl*>(time->languagePanel()->GetControl(kSetupLanguageList));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetCount(), 4);
  list->SetSelection(3);  // the meter's fourth language, code 4
  Picture("e2e-setup-time");
  Press(time, kSetupNextButton);

  auto* ready = dynamic_cast<CMeterGuidedSetupReadyToSaveView*>(h->setupReadyView);
  ASSERT_NE(ready, nullptr);
  Picture("e2e-setup-ready");
  ui_.Click(ready->button(kSetupNextButton));
  ui_.Pump();

  // The meter holds the set-up.
  MeterCollectionPtr held = HeldStateWhen([](const MeterCollection& m) { return m.second->firstStart == 1; });
  ASSERT_TRUE(held) << server_.output();
  EXPECT_EQ(held->second->firstStart, 1);
  EXPECT_EQ(recordText(held->second->patientName1), "Jonas");
  EXPECT_EQ(recordText(held->second->patientName3), "K");
  EXPECT_EQ(recordText(held->second->patientName2), "Lindqvist");
  EXPECT_EQ(recordText(held->second->patientId), "PT2024");
  EXPECT_EQ(held->top->clockType, 1);
  EXPECT_EQ(held->second->language, 4);
  // The host's record was read back, the report tab's ready screen follows
  // and the report settings file holds the names.
  EXPECT_EQ(h->meterData.setupDone, 1);
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->currentScreen, kReportReadyScreen);
  CReportSettings file;
  CReportSettings loaded;
  file.Load(loaded, GetReportSettingsPath());
  EXPECT_EQ(loaded.profile.GetString0(), "Jonas");
  EXPECT_EQ(loaded.profile.GetString2(), "Lindqvist");
  EXPECT_EQ(loaded.profile.GetString3(), "PT2024");
  Picture("e2e-setup-saved");

  // Set up: the meter tab no longer offers the set-up.
  frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  ui_.Pump();
  EXPECT_EQ(h->setupHomeView, nullptr);
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

TEST_F(SetupWithServer, LeavingByTheTabBarAsksAndDiscardingDropsTheNames) {
  CUIRenderer* h = StartOnSetupHome();
  ASSERT_NE(h, nullptr) << server_.output();
  auto* home = dynamic_cast<CCenterScreenView*>(h->setupHomeView);
  ASSERT_NE(home, nullptr);
  ui_.Click(home->startButton());
  ui_.Pump();
  auto* name = dynamic_cast<CMeterGuidedSetupEnterNameView*>(h->setupNameView);
  ASSERT_NE(name, nullptr);
  Type(name->Edit(kSetupFirstName), "Jonas");
  Press(name, kSetupNextButton);
  ASSERT_STREQ(h->meterData.ptname1, "Jonas");

  // The tab bar: the question stays first, then discards.
  {
    LeaveAnswer stay("stay");
    frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
    ui_.Pump();
    EXPECT_EQ(stay.asked.load(), 1);
  }
  EXPECT_EQ(h->currentGroup, kGroupMeter);
  EXPECT_NE(h->setupTimeView, nullptr);
  {
    LeaveAnswer discard("discard");
    frame_->MainView()->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
    ui_.Pump();
    EXPECT_EQ(discard.asked.load(), 1);
  }
  EXPECT_EQ(h->currentGroup, kGroupReport);
  EXPECT_EQ(h->setupDirty, 0);
  // The record is the meter's again: no name, set-up still not done.
  EXPECT_STREQ(h->meterData.ptname1, "");
  EXPECT_EQ(h->meterData.setupDone, 0);
  Picture("e2e-setup-discarded");
  frame_->SendMessage(ui::WM_CLOSE);
  frame_.reset();
}

}  // namespace
