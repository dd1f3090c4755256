#pragma once
// The program's window against the server program of this build, for the
// end-to-end tests: the build's program folder with the English texts, a
// meters folder the server's simulated meters read (a ".qel" file put into
// it is a meter plugged in, a file taken away the meter pulled out), the
// main frame on the host a fixture gives it and the link it connects, and
// the program's loop run until the meter is seen. Each test program that
// uses it defines QEL_SOURCE_DIR (the bundled sample meter is read from
// there) and links the server's simulated meters and the sample generator.
// A fixture may run the frame on the program's own meter link instead of a
// client of its own, as the screens' writes to the meter need.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/view_host.h"
#include "app/link/meter_link.h"
#include "app/link/tv_qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "platform/ui/ui.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "tools/qelsample/sample_meter.h"

namespace programe2e {

using qelclienttest::ProgramFolder;
using qelclienttest::ServerProcess;
namespace fs = std::filesystem;

// How long a test waits for the server, the meter or the program.
constexpr int kLongWaitMs = 60000;

class ProgramWithServer : public dialogtest::DialogsTest {
 protected:
  // folderTag names the test's scratch program folder; the fixture points
  // hostUsed_ at the frame's host before start().
  explicit ProgramWithServer(const std::string& folderTag) : folder_(folderTag) {}

  // Skips the test when the server program is not built.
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
  }
  void TearDown() override {
    StopProgram();
    ReleaseStaticInstances();
    DialogsTest::TearDown();
  }
  // The client stopped, the frame closed, the server stopped and the meters
  // folder no longer offered (once; TearDown does it when a fixture has not).
  void StopProgram() {
    if (stopped_) return;
    stopped_ = true;
    if (onProgramLink_) stopProgramLink();
    if (client_) client_->stopClient();
    if (frameIsMainWindow_) ui::SetMainWindow(nullptr);
    frame_.reset();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
  }

  // The server started, then the main frame on hostUsed_ with the link
  // connect starts, shown; the frame made the main window when asked (its
  // pop-ups are closed by it, as in the program).
  void StartFrame(const std::function<TVQELClient*()>& connect, bool asMainWindow) {
    ASSERT_NE(hostUsed_, nullptr);
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    frame_ = std::make_unique<CMainFrame>(*hostUsed_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame(connect));
    frame_->ShowWindow(ui::SW_SHOW);
    if (asMainWindow) {
      ui::SetMainWindow(frame_.get());
      frameIsMainWindow_ = true;
    }
  }
  // StartFrame on this test's own client, pointed at the test's folder.
  void StartOnOwnClient(bool asMainWindow) {
    StartFrame(
        [this] {
          client_->setProgramFolder(folder_.folder());
          client_->setEvents(frame_.get());
          client_->setMultiAttachDelay(300);
          client_->startClient(0);
          return client_.get();
        },
        asMainWindow);
  }

  // The frame on the program's own meter link, as the program runs it (the
  // screens' writes and the saving dialog go through that link). The link is
  // made once per process; each test points it at its own server and starts
  // it again.
  void startOnProgramLink() {
    StartMeterLink(nullptr);
    TVQELClient* link = GetMeterLinkClient();
    ASSERT_NE(link, nullptr);
    link->stopClient();
    link->setProgramFolder(folder_.folder());
    onProgramLink_ = true;
    StartFrame(
        [this, link] {
          link->setEvents(frame_.get());
          link->setMultiAttachDelay(300);
          link->startClient(0);
          return link;
        },
        true);
  }
  // Ends the test's use of the program's link. Its events stop reaching the
  // frame, and the server goes before the link stops, so that the link sees
  // its meter leave and the next test in this process starts from a link
  // that follows no meter (a stopped link forgets nothing by itself). The
  // leave is acknowledged as the main view would, so the link need not wait
  // for it.
  void stopProgramLink() {
    onProgramLink_ = false;
    TVQELClient* link = GetMeterLinkClient();
    if (!link) return;
    link->setEvents(nullptr);
    const bool following = link->connectionState() != 0;
    server_.stop();
    DeviceObject* record = link->deviceObject();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    while (following && record && std::chrono::steady_clock::now() < end) {
      if (link->connectionState() == 0 && record->LoadState() == kStateResultReady) {
        record->PublishState(kStateHandled);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    link->stopClient();
  }

  // Runs the program's loop (virtual clock, real threads) until the meter
  // timer has seen the meter's presence become `present`.
  bool runUntilMeter(int present) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      ui_.AdvanceClock(100);
      if (frame_->MainView()->LastMeterData() == present && hostUsed_->Flag(HostFlag::MeterData) == present) {
        ui_.AdvanceClock(1000);  // one more tick: the status bar follows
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
  // The bundled sample meter file.
  static std::string SampleMeterFile() { return std::string(QEL_SOURCE_DIR) + "/assets/sample/sample-meter.qel"; }
  // The bundled sample meter plugged in as it stands.
  void plugTheSampleMeter() { fs::copy_file(SampleMeterFile(), meters_ / "sample.qel"); }
  // The bundled sample meter plugged in once change has changed it; false
  // when it could not be read or written.
  bool plugTheSampleMeter(const std::function<void(MeterCollection&)>& change) {
    MeterCollectionPtr set(readQelBinaryFile(SampleMeterFile().c_str()));
    if (!set || !set->second) return false;
    change(*set);
    return plugMeter(*set, "sample");
  }
  // A generated sample meter (60 results from seed), changed by change when
  // given, plugged in as name; its serial.
  std::string plug(const std::string& name, uint64_t seed,
                   const std::function<void(MeterCollection&)>& change = nullptr) {
    SampleOptions o;
    o.seed = seed;
    o.maxResults = 60;
    MeterCollectionPtr set = makeSampleMeter(o);
    if (!set) {
      ADD_FAILURE() << "no sample meter made";
      return {};
    }
    if (change) change(*set);
    EXPECT_TRUE(plugMeter(*set, name));
    return std::string(recordText(set->top->serial));
  }
  // The meter's file written beside the meters folder and moved in whole,
  // so that the server never reads half a file.
  bool plugMeter(const MeterCollection& set, const std::string& name) {
    const fs::path scratch = folder_.path() / (name + ".tmp");
    if (!writeQelFileTo(&set, scratch.c_str())) return false;
    fs::rename(scratch, meters_ / (name + ".qel"));
    return true;
  }
  void unplug(const std::string& name) { fs::remove(meters_ / (name + ".qel")); }

  ProgramFolder folder_;
  ServerProcess server_ {folder_};
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<TVQELClient> client_ = std::make_unique<TVQELClient>(record_.get());
  MainViewHost* hostUsed_ = nullptr;
  FrameHooks hooks_;
  std::unique_ptr<CMainFrame> frame_;
  bool onProgramLink_ = false;  // the frame runs on the program's own link

 private:
  bool stopped_ = false;
  bool frameIsMainWindow_ = false;
};

}  // namespace programe2e
