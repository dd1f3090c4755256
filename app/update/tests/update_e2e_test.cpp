// A whole update through the real update library and the server program of
// this build: the service on 127.0.0.1 (HTTPS, test authority) offers a
// program and firmware update, the user takes both, the package is
// downloaded and verified, and its firmware image goes to a simulated meter
// through the meter link, to 100 % and a done result of 0; a meter pulled
// out in the middle of the transfer ends the box with the failure.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/backup/backup_file.h"
#include "app/link/meter_link.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "shell/app_config.h"
#include "shell/text_convert.h"
#include "app/update/tests/update_test_support.h"
#include "app/update/update_flow.h"
#include "app/update/update_offer_dlg.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "controls/tx_messages.h"
#include "server/common/qel_file.h"
#include "server/drivers/quintara_family.h"
#include "tools/qelsample/sample_meter.h"
#include "update/tests/update_test_support.h"

using namespace qelclienttest;
using linktest::PlugSampleMeter;
using linktest::StartLinkClientAndRead;
using linktest::StoppingLinkClient;
using linktest::TraceEvents;
using updatetest::TestHost;

namespace {

constexpr int kLongWaitMs = 60000;

// The real manager, except that the computer counts as online whatever its
// network interfaces say (the service stands on 127.0.0.1).
class OnlineManager final : public CUpdateManager {
 public:
  OnlineManager(CUpdateManager* real, ReleaseUpdatesManagerFunction release) : real_(real), release_(release) {}
  ~OnlineManager() { release_(&real_); }
  void SetUserData(const char16_t* a, const char16_t* b, const char16_t* c, const char16_t* d, const char16_t* e,
                   const char16_t* f, const char16_t* g, const char16_t* h, const char16_t* i, const char16_t* j,
                   const char16_t* k, const char16_t* l) override {
    real_->SetUserData(a, b, c, d, e, f, g, h, i, j, k, l);
  }
  int32_t CheckForUpdates() override { return real_->CheckForUpdates(); }
  int32_t GetUpdateInfo(UPDATE_INFO* out) override { return real_->GetUpdateInfo(out); }
  int32_t DownloadFirmwareUpdate(int32_t* p, int32_t* c) override { return real_->DownloadFirmwareUpdate(p, c); }
  int32_t DownloadSoftwareUpdate(int32_t* p, int32_t* c) override { return real_->DownloadSoftwareUpdate(p, c); }
  int32_t IsInternetConnected() override { return 1; }
  static void Release(CUpdateManager** m) {
    delete static_cast<OnlineManager*>(*m);
    *m = nullptr;
  }

 private:
  CUpdateManager* real_;
  ReleaseUpdatesManagerFunction release_;
};

// The main window side over the real library and the meter link.
class LinkedHost : public TestHost {
 public:
  std::string libraryPath;
  StoppingLinkClient* client = nullptr;
  DeviceObject* record = nullptr;

  std::unique_ptr<UpdatesComponent> LoadUpdatesComponent() override {
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw UpdatesComponentError(kTextLibraryLoadFailed);
    handles_.push_back(handle);
    auto get = reinterpret_cast<GetUpdatesManagerFunction>(::dlsym(handle, "GetUpdatesManager"));
    auto release = reinterpret_cast<ReleaseUpdatesManagerFunction>(::dlsym(handle, "ReleaseUpdatesManager"));
    return std::make_unique<UpdatesComponent>(new OnlineManager(get(), release), &OnlineManager::Release);
  }
  const DeviceObject* LinkRecord() override { return record; }
  void DispatchFirmwareRequest(DeviceObject& request) override { DispatchMeterRequest(*client, request); }
  void CopyLinkRecordToHost() override { CopyOutDeviceObject(client, &HostRecord()); }
  ~LinkedHost() override {
    for (void* h : handles_) ::dlclose(h);
  }

 private:
  std::vector<void*> handles_;
};

// A firmware package as the meter takes it: a table of contents of one
// entry, the image header with the image's length, the image.
std::string firmwarePackage(uint32_t imageLength) {
  std::string p(24 + 16 + 140 + imageLength, '\0');
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<char>(i * 13 + 5);
  p[6] = 1;
  p[7] = 0;
  for (int i = 0; i < 4; ++i) p[24 + i] = i == 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i) p[40 + i] = static_cast<char>(imageLength >> (8 * i));
  return p;
}

class UpdateWithServer : public updatetest::UpdateUiTest {
 protected:
  void SetUp() override {
    updatetest::UpdateUiTest::SetUp();
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    meters_ = folder_.path() / "meters";
    fs::create_directories(meters_);
    setenv(kSimulatedMetersVariable, meters_.c_str(), 1);
    // The library in a folder of its own, configured for the stand-in.
    fs::copy_file(PATCHWELL_LIBRARY, libraryDir_.file("libPatchwell.so"));
    host_.libraryPath = libraryDir_.file("libPatchwell.so");
  }
  void TearDown() override {
    if (client_) client_->stopClient();
    server_.stop();
    unsetenv(kSimulatedMetersVariable);
    updatetest::UpdateUiTest::TearDown();
  }

  void configureLibrary(const ServiceStandIn& service) {
    WriteTextFile(libraryDir_.file("App_Config.xml"),
                  ConfigXml({{"loglevel", "2"},
                             {"level2logfile", "patchwell.log"},
                             {"updateServiceAddress", service.address()},
                             {"updateServiceKey", "%25AB"},
                             {"updateDownloadHost", "127.0.0.1"},
                             {"updateCaBundle", Pki().caFile()}}));
  }

  // A simulated meter, read by the link; the host shows its data.
  void attachMeter(const std::string& faults = "") {
    ASSERT_TRUE(PlugSampleMeter(meters_, folder_.path(), 17, 10, faults));
    ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
    client_ = std::make_unique<StoppingLinkClient>(record_.get());
    ASSERT_TRUE(StartLinkClientAndRead(*client_, folder_.folder(), &events_, *record_, kLongWaitMs))
        << server_.output();
    CopyDeviceObject(host_.HostRecord(), *record_);
    host_.client = client_.get();
    host_.record = record_.get();
  }

  // The service offers both updates; the package holds the firmware image
  // and no installer package.
  void offer(ServiceStandIn& service, const std::string& image) {
    const std::string package = PackageBytes({{"meter.bin", image}, {"notes.txt", "notes"}});
    service.answer(kCheckPath,
                   "2.1.0;<div class=\"application\">Faster reports</div><div class=\"firmware\">New menus</div>;"
                   "FW 3.4;1;7;" + std::to_string(package.size()) + ";x:");
    service.answer(kUrlPath, "https://127.0.0.1:" + std::to_string(service.port()) + kPackagePath);
    service.answer(kPackagePath, package);
    configureLibrary(service);
    // The user takes the firmware update too.
    WhenActive<CUpdatesAvailable>([](CUpdatesAvailable& d) {
      d.SendMessage(WM_TX_CLICKED, kOfferFirmwareBox, 1);
      d.SendMessage(WM_TX_CLICKED, kOfferUpdateButton, 0);
    });
  }

  // Samples the link record's firmware percent until stopped; onPercent
  // may act on it.
  void watchPercent(std::function<void(int)> onPercent = {}) {
    watcher_ = std::thread([this, onPercent] {
      while (!stopWatch_) {
        const int p = record_->LoadFirmwarePercent();
        if (p > maxPercent_) maxPercent_ = p;
        if (onPercent) onPercent(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  void stopWatching() {
    stopWatch_ = true;
    if (watcher_.joinable()) watcher_.join();
  }

  LogCapture log_;
  ProgramFolder folder_ {"update_e2e"};
  ServerProcess server_ {folder_};
  ScratchDir libraryDir_;
  fs::path meters_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  TraceEvents events_ {record_.get()};
  std::unique_ptr<StoppingLinkClient> client_;
  LinkedHost host_;
  std::thread watcher_;
  std::atomic<bool> stopWatch_ {false};
  std::atomic<int> maxPercent_ {0};
};

TEST_F(UpdateWithServer, TheFirmwareOfADownloadedPackageReachesTheMeter) {
  attachMeter();
  ServiceStandIn service;
  const std::string image = firmwarePackage(12000);
  offer(service, image);
  watchPercent();
  RunCheckForUpdatesCommand(host_);
  stopWatching();

  EXPECT_EQ(host_.take(), (std::vector<std::string>{"firmware updated screen"})) << server_.output();
  // The progress grew on the way and ended at 100 with the done result 0.
  EXPECT_GT(maxPercent_.load(), 0);
  EXPECT_EQ(record_->LoadFirmwarePercent(), 100);
  EXPECT_EQ(record_->LoadFirmwareState(), kFirmwareDone);
  EXPECT_EQ(record_->LoadFirmwareResult(), 0);
  EXPECT_EQ(host_.firmwareUpdated, 1);
  EXPECT_EQ(host_.firmwareSending, 0);
  // The meter holds the image (after its header and table of contents).
  Bytes received;
  RecordingClient::waitUntil(
      [&] {
        received = readBytes(meters_ / "m.firmware");
        return received.size() >= 12000u;
      },
      kLongWaitMs);
  ASSERT_GE(received.size(), 12000u);
  EXPECT_EQ(std::string(received.end() - 12000, received.end()), image.substr(image.size() - 12000));
  // The backup before the firmware update, with its marker; the query told
  // the service the meter's serial number.
  EXPECT_TRUE(VerifyBackupChecksum(BackupFile(kDefaultBackupFileName)));
  EXPECT_TRUE(PathExists(BackupFile(kUpdateMarkerFileName)));
  const auto checks = service.requestsTo(kCheckPath);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_NE(checks[0].body.find("meterID=" + FieldText(host_.HostRecord().serial)), std::string::npos);
}

// Check for Updates through the real library: as shipped (no service key)
// nothing is asked and the user is told that updates are not checked; with
// the service unreachable the user is told that the check failed.
class CheckThroughTheLibrary : public updatetest::UpdateUiTest {
 protected:
  void SetUp() override {
    updatetest::UpdateUiTest::SetUp();
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    fs::copy_file(PATCHWELL_LIBRARY, libraryDir_.file("libPatchwell.so"));
    host_.libraryPath = libraryDir_.file("libPatchwell.so");
    backuptest::LoadSampleMeter(host_.HostRecord());
  }
  void configure(const std::string& address, const std::string& key) {
    WriteTextFile(libraryDir_.file("App_Config.xml"),
                  ConfigXml({{"loglevel", "2"},
                             {"level2logfile", "patchwell.log"},
                             {"updateServiceAddress", address},
                             {"updateServiceKey", key},
                             {"updateCaBundle", Pki().caFile()}}));
  }

  ScratchDir libraryDir_;
  LinkedHost host_;
};

TEST_F(CheckThroughTheLibrary, WithoutAKeyUpdatesAreNotChecked) {
  ServiceStandIn service;
  service.answer(kCheckPath, "2.1.0;<div class=\"application\">New</div>;FW 3.4;1;7;2048;x:");
  configure(service.address(), "");
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(host_.take(),
            (std::vector<std::string>{"alert " + std::to_string(kTextCheckForUpdatesTitle) + ": " +
                                      GetLocalizedString(kTextUpdatesNotChecked)}));
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CheckThroughTheLibrary, AnUnreachableServiceMakesTheCheckFail) {
  configure(UnreachableServiceAddress(), "%25AB");
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"alert 1523: " + GetLocalizedString(kTextUpdateCheckFailed)}));
}

TEST_F(UpdateWithServer, AMeterPulledOutDuringTheTransferEndsItWithTheFailure) {
  // The meter stops answering at the 31st image block.
  attachMeter("image 24 30\n");
  ServiceStandIn service;
  offer(service, firmwarePackage(30000));
  std::atomic<bool> pulled {false};
  watchPercent([&](int percent) {
    if (percent > 0 && !pulled.exchange(true)) fs::remove(meters_ / "m.qel");
  });
  RunCheckForUpdatesCommand(host_);
  stopWatching();

  EXPECT_TRUE(pulled.load());
  EXPECT_LT(maxPercent_.load(), 100);
  // (Whichever the link heard first ends the box: the server's failed
  // transfer or the detach.)
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"alert 1523: " + GetLocalizedString(kTextUpdateFailed)}));
  EXPECT_EQ(host_.firmwareUpdated, 0);
  EXPECT_EQ(host_.firmwareSending, 0);
}

}  // namespace
