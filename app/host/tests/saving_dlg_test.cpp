// The saving dialog and SaveRecordToMeter against a stand-in meter link: the
// request is handed over, a meter side answers (or fails, or goes, or stays
// silent), a poll thread hands the flags to the host as the main view's does.
// Snapshots: "host-saving.png", "host-saving-no-picture.png".

#include "app/host/saving_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/host/tests/host_test_support.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"

namespace {

using namespace hosttest;
using namespace std::chrono_literals;

enum class Meter { Answers, Fails, Goes, Silent };

class Saving : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CreateHost();
    link_->StoreDataValid(1);
    link_->PublishState(8);
    services_.link = link_.get();
    // The host's record is a copy of the attached meter's.
    host_->meterData.setupDone = 1;
    host_->meterData.StoreDataValid(1);
    poll_ = std::thread([this] {
      while (!stopPoll_.load()) {
        PollMeterFlags(*host_, *link_);
        std::this_thread::sleep_for(1ms);
      }
    });
    // Wait for the first round.
    while (host_->meterPresent.load() != 1) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    stopPoll_.store(true);
    if (poll_.joinable()) poll_.join();
    if (meterSide_.joinable()) meterSide_.join();
    HostTest::TearDown();
  }

  // The options of a dialog whose request reaches a meter that behaves as
  // told once `release` is set.
  CSavingDlg::Options Options(Meter meter, int timeoutMs = 20000) {
    CSavingDlg::Options o;
    o.stepMs = 1;
    o.timeoutMs = timeoutMs;
    o.dispatch = [this, meter](DeviceObject& request) {
      ++dispatched_;
      request.state = 2;
      CopyDeviceObject(*link_, request);
      // The link sends nothing (another write is still pending).
      if (meter == Meter::Silent) return;
      meterSide_ = std::thread([this, meter] {
        while (!release_.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        if (meter == Meter::Goes) {
          // The meter is pulled: the link forgets it and wakes the GUI.
          link_->StoreDataValid(0);
          link_->PublishState(8);
          return;
        }
        if (meter == Meter::Fails)
          for (int i = 0; i < link_->changeCount; ++i) link_->changeResults[i] = -1;
        link_->PublishState(8);
      });
    };
    return o;
  }
  // A request of the profile editor.
  DeviceObject& Request() {
    CopyDeviceObject(*request_, host_->meterData);
    request_->StoreDataValid(1);
    for (int32_t& r : request_->changeResults) r = 0;
    request_->changeCount = 2;
    request_->changeCodes[0] = 10;
    request_->changeCodes[1] = 12;
    return *request_;
  }

  std::unique_ptr<DeviceObject> link_ = std::make_unique<DeviceObject>();
  std::unique_ptr<DeviceObject> request_ = std::make_unique<DeviceObject>();
  std::thread poll_;
  std::thread meterSide_;
  std::atomic<bool> stopPoll_ {false};
  std::atomic<bool> release_ {true};
  std::atomic<int> dispatched_ {0};
};

TEST_F(Saving, TheSaveReportsWhatTheMeterDid) {
  const std::string failed = GetLocalizedString(1835) + " | " + GetLocalizedString(1512);
  struct Case {
    const char* what;
    Meter meter;
    int timeoutMs;
    int result;
    std::vector<std::string> bar;
    std::vector<std::string> alerts;
    const char* logged;
  } cases[] = {
      {"the meter takes the changes", Meter::Answers, 20000, 1,
       {"MeterSaving.png", "MeterSavingComplete.png", "meter_connected.png"}, {}, nullptr},
      {"the meter refuses a change", Meter::Fails, 20000, 0,
       {"MeterSaving.png", "MeterSavingComplete.png", "meter_connected.png"}, {failed}, nullptr},
      {"the meter is pulled during the save", Meter::Goes, 20000, 0, {"MeterSaving.png"}, {failed},
       "Save to meter failed: no meter"},
      {"the meter link never answers", Meter::Silent, 150, 0, {"MeterSaving.png", "meter_connected.png"}, {failed},
       "Save to meter failed: no answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (meterSide_.joinable()) meterSide_.join();
    link_->StoreDataValid(1);
    link_->PublishState(8);
    while (host_->meterPresent.load() != 1) std::this_thread::sleep_for(1ms);
    bar_->ShowMeterConnected();
    barShown_.clear();
    AlertAnswerer alerts;
    const int result = SaveRecordToMeter(&Request(), host_, Options(c.meter, c.timeoutMs));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(alerts.Alerts(), c.alerts);
    EXPECT_EQ(barShown_, c.bar);
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos);
    }
    // The host's record is the link's again.
    EXPECT_EQ(host_->meterData.changeCodes[0], 10);
  }
}

TEST_F(Saving, ARecordWithoutChangesNeverShowsTheNotice) {
  AlertAnswerer alerts;
  DeviceObject& request = Request();
  request.changeCount = 0;
  EXPECT_EQ(SaveRecordToMeter(&request, host_, Options(Meter::Silent, 50)), 1);
  EXPECT_TRUE(alerts.Alerts().empty());
}

TEST_F(Saving, AnEarlierResultDoesNotEndTheSave) {
  // The flag still says "answered" from the last request; this request is
  // handed over but never answered.
  host_->resultReady.store(1);
  CSavingDlg dlg(host_, &Request(), Options(Meter::Silent, 200));
  dlg.DoModal();
  EXPECT_EQ(dlg.outcome(), CSavingDlg::Outcome::TimedOut);
  EXPECT_EQ(dispatched_.load(), 1);
}

TEST_F(Saving, EnterAndEscDoNothingWhileTheBarCyclesUntilTheAnswer) {
  release_.store(false);
  CSavingDlg dlg(host_, &Request(), Options(Meter::Answers));
  int phase = 0;
  int highest = 0;
  bool wrapped = false;
  bool snapshot = false;
  ModalHelper helper([&] {
    auto* shown = dynamic_cast<CSavingDlg*>(ui::GetActiveWindow());
    if (shown != &dlg) return false;
    const int p = dlg.Progress();
    if (p < highest) wrapped = true;
    highest = std::max(highest, p);
    if (!snapshot && p >= 48 && p < 60) {
      snapshot = true;
      ui_.SaveSnapshot(dlg, "host-saving.png");
    }
    if (phase == 0) {
      ui_.PressKey(ui::VK_RETURN);
      ui_.PressKey(ui::VK_ESCAPE);
      dlg.SendMessage(ui::WM_CLOSE);
      phase = 1;
    } else if (phase == 1 && wrapped && snapshot) {
      // Still open after the keys and a full turn of the bar.
      phase = 2;
      release_.store(true);
      return true;
    }
    return false;
  });
  dlg.DoModal();
  helper.Stop();
  EXPECT_EQ(phase, 2);
  EXPECT_TRUE(wrapped);
  EXPECT_TRUE(dlg.PictureLoaded());
  EXPECT_EQ(dlg.outcome(), CSavingDlg::Outcome::Answered);
  EXPECT_GT(dlg.Progress(), 100);  // the bar was filled before the end
  EXPECT_EQ(dlg.Caption().GetText(), GetLocalizedString(1251));
}

TEST_F(Saving, AFirmwareSendHoldsTheDialogOpen) {
  host_->firmwareSending.store(1);
  CSavingDlg dlg(host_, &Request(), Options(Meter::Answers));
  std::atomic<int> ticks {0};
  ModalHelper helper([&] {
    if (dynamic_cast<CSavingDlg*>(ui::GetActiveWindow()) != &dlg) return false;
    // The answer is in, the dialog stays while the send runs.
    if (host_->resultReady.load() == 1 && ++ticks > 20) {
      host_->firmwareSending.store(0);
      return true;
    }
    return false;
  });
  dlg.DoModal();
  helper.Stop();
  EXPECT_GT(ticks.load(), 20);
  EXPECT_EQ(dlg.outcome(), CSavingDlg::Outcome::Answered);
}

TEST_F(Saving, WithoutItsPictureTheDialogStillSaves) {
  SetProgramFolderForTesting(programDir_.path());
  UnloadAppConfig();
  LoadConfig({{"imagePath", "images/"}, {"loglevel", "0"}, {"level0logfile", "host.log"}});
  InitApplicationLog();
  release_.store(false);
  CSavingDlg dlg(host_, &Request(), Options(Meter::Answers));
  ModalHelper helper([&] {
    if (dynamic_cast<CSavingDlg*>(ui::GetActiveWindow()) != &dlg || dlg.Progress() < 40) return false;
    ui_.SaveSnapshot(dlg, "host-saving-no-picture.png");
    release_.store(true);
    return true;
  });
  dlg.DoModal();
  helper.Stop();
  EXPECT_FALSE(dlg.PictureLoaded());
  EXPECT_EQ(dlg.outcome(), CSavingDlg::Outcome::Answered);
  EXPECT_NE(LogText().find("butterfly.png"), std::string::npos);
}

}  // namespace
