// The main frame with the server program of this build and simulated meters
// (a ".qel" file put into the meters folder is a meter plugged in, a file
// taken away the meter pulled out): the attach and detach cycle as the user
// sees it; and the program itself started a second time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/tests/placeholder_host.h"
#include "app/frame/tests/program_e2e_fixture.h"
#include "app/frame/program_start.h"
#include "app/frame/renderer_host.h"
#include "app/frame/tab_bar_view.h"
#include "app/link/tv_qel_client.h"
#include "shell/app_config.h"
#include "shell/device_object.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_library.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"

using namespace qelclienttest;
using programe2e::kLongWaitMs;

namespace {

class FrameWithServer : public programe2e::ProgramWithServer {
 protected:
  FrameWithServer() : ProgramWithServer("frame_e2e") { hostUsed_ = &host_; }

  // The frame on this test's client, on the host hostUsed_ points at.
  void start() { StartOnOwnClient(false); }

  PlaceholderHost host_;
};

// Plugged in, pulled out, another plugged in: each change reaches the screen
// host's record, the status bar and the screen on the next ticks.
TEST_F(FrameWithServer, AttachDetachCycle) {
  int updateChecks = 0;
  hooks_.checkUpdateAtAttach = [&] {
    ++updateChecks;
    return false;
  };
  const std::string first = plug("first", 11);
  start();
  CBrelixView* view = frame_->MainView();
  ASSERT_TRUE(runUntilMeter(1));
  EXPECT_EQ(std::string(host_.Record().serial), first);
  EXPECT_EQ(view->StatusBar()->state(), 1);
  EXPECT_EQ(host_.Flag(HostFlag::MeterGone), 0);
  // Read: nothing waits for this meter's data any more (a busy box closes).
  EXPECT_EQ(host_.Flag(HostFlag::NeedsReading), 0);
  EXPECT_EQ(updateChecks, 1);
  EXPECT_NE(host_.Shown(), std::make_pair(kMeterGroup, kScreenMeterInformation));
  if (host_.Record().setupDone != 0)
    EXPECT_EQ(view->TabBar()->CurrentTab(), kReportTab);
  else
    EXPECT_EQ(host_.Shown(), std::make_pair(kMeterGroup, kScreenSetUpHome));
  Snapshot(*frame_, "frame-meter-connected");

  unplug("first");
  ASSERT_TRUE(runUntilMeter(0));
  EXPECT_EQ(host_.Flag(HostFlag::MeterGone), 1);
  EXPECT_EQ(host_.Flag(HostFlag::NeedsReading), 1);
  EXPECT_EQ(host_.Shown(), std::make_pair(kMeterGroup, kScreenMeterInformation));
  Snapshot(*frame_, "frame-meter-gone");

  const std::string second = plug("second", 22);
  ASSERT_TRUE(runUntilMeter(1));
  EXPECT_EQ(std::string(host_.Record().serial), second);
  EXPECT_EQ(view->StatusBar()->state(), 1);
  EXPECT_EQ(host_.Flag(HostFlag::NeedsReading), 0);
  EXPECT_EQ(updateChecks, 2);

  // A second meter while one is connected: the user is told, and the meter
  // link is not sent an answer (the meter asked nothing).
  std::atomic<bool> stop {false};
  std::atomic<int> seen {0};
  std::thread user([&] {
    while (!stop) {
      if (ui::HWND box = frame_->CurrentAlertHandle()) {
        ++seen;
        ui::PostMessage(box, ui::WM_COMMAND, kAlertFirstButton, 0);  // OK
        while (!stop && frame_->CurrentAlertHandle() == box) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  plug("third", 33);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  while (seen == 0 && std::chrono::steady_clock::now() < end) {
    ui_.AdvanceClock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  user.join();
  EXPECT_GE(seen.load(), 1);
  EXPECT_EQ(frame_->LastMeterAnswer(), -1);
  EXPECT_EQ(std::string(host_.Record().serial), second);  // the first meter stays followed

  // Closing stops the poll thread.
  frame_->SendMessage(ui::WM_CLOSE);
  EXPECT_FALSE(view->IsPolling());
}

// A meter whose notes were never set up gets the default notes of its
// language at the attach: the write is waited for and answered, and the
// meter stays on its screen.
TEST_F(FrameWithServer, DefaultNotesAreWrittenAndAnsweredAtAttach) {
  plug("fresh", 44, [](MeterCollection& set) {
    set.second->language = 4;  // de_DE
    set.second->tagLanguage = 15;
    set.second->tagOrderCount = 0;
    set.top->reminderCount = 0;  // no reminders: the write carries the notes alone
    set.second->reminderOrderCount = 0;
  });
  start();
  ASSERT_TRUE(runUntilMeter(1));
  const DeviceObject& r = host_.Record();
  EXPECT_EQ(r.notesNeedDefaults, 0);
  EXPECT_EQ(r.noteOrderCount, 4);
  EXPECT_STREQ(r.noteTexts[0], "Vor dem Essen");
  EXPECT_STREQ(r.noteTexts[3], "Unwohlsein");
  EXPECT_EQ(host_.Flag(HostFlag::MeterGone), 0);
  EXPECT_NE(host_.Shown(), std::make_pair(kMeterGroup, kScreenMeterInformation));
  // The meter took the notes, and the answer was waited for, not taken for
  // a failed read.
  EXPECT_NE(server_.output().find("Vor dem Essen"), std::string::npos);
  EXPECT_EQ(LogText().find("Default notes were not written"), std::string::npos) << LogText();
}

// The bundled sample meter on the program's own screen host: the window as
// the user first sees it with the meter connected.
TEST_F(FrameWithServer, SampleMeterOnTheScreenHost) {
  RendererHost renderer;
  hostUsed_ = &renderer;
  plugTheSampleMeter();
  start();
  ASSERT_TRUE(runUntilMeter(1));
  EXPECT_EQ(frame_->MainView()->StatusBar()->state() == 1 || frame_->MainView()->StatusBar()->state() == 3, true);
  EXPECT_NE(renderer.CurrentScreen(), kScreenMeterInformation);
  EXPECT_NE(renderer.Record().serial[0], 0);
  Snapshot(*frame_, "frame-sample-meter");
  frame_->SendMessage(ui::WM_CLOSE);
  // The link calls the frame until it stops: stopped first, as the program
  // stops reaching the frame before the frame goes.
  client_->stopClient();
  frame_.reset();
}

// A second copy of the program ends at once and shows nothing.
TEST(SecondInstance, EndsAtOnce) {
  const fs::path program = builtProgramDir() / "trevant";
  if (!fs::exists(program)) GTEST_SKIP() << "trevant not built";
  ProgramFolder scratch {"frame_instance"};
  const fs::path data = scratch.path() / "data";
  fs::create_directories(data);
  setenv("QEL_LOCK_DIR", scratch.path().c_str(), 1);
  setenv("QEL_SHARED_DATA_DIR", data.c_str(), 1);
  setenv("QEL_UI_BACKEND", "headless", 1);
  ASSERT_EQ(platform::acquireSingleInstance(kInstanceLockName, nullptr, platform::InstanceScope::User),
            platform::InstanceLock::Acquired);
  bool timedOut = false;
  const int status = platform::runAndWait({program.string()}, 20000, &timedOut);
  platform::releaseSingleInstance(kInstanceLockName);
  unsetenv("QEL_LOCK_DIR");
  unsetenv("QEL_SHARED_DATA_DIR");
  unsetenv("QEL_UI_BACKEND");
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(status, 0);
  // It did not start its log or anything else in the data folder.
  EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
