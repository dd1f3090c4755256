// The update flow with a scripted library: the continuation at a meter
// attach for each state of the two markers against online, offline, a
// missing and a broken library; the menu's flow (no update, offline, a
// second request, the offer declined, the installer, the firmware step);
// the attach-time check.

#include "app/update/update_flow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "app/update/tests/update_test_support.h"
#include "app/update/update_component.h"
#include "app/update/update_files.h"
#include "app/update/update_offer_dlg.h"
#include "controls/tx_messages.h"

namespace fs = std::filesystem;
using namespace updatetest;

namespace {

// host_ gets a sample meter's record before a test body runs. The offer is shown inside
// RunCheckForUpdatesCommand, so answerOffer has to be called before that command: it queues a task
// that waits until the dialog is the active window. alert() builds the line that ShowAlert traces
// for title text 1523.
class UpdateFlowTest : public UpdateUiTest {
 protected:
  void SetUp() override {
    UpdateUiTest::SetUp();
    backuptest::LoadSampleMeter(host_.HostRecord());
  }
  // The offer is answered: the firmware box clicked or not, then the
  // update button (or the later button).
  void answerOffer(bool firmware, bool update = true) {
    WhenActive<CUpdatesAvailable>([firmware, update](CUpdatesAvailable& d) {
      if (firmware) d.SendMessage(WM_TX_CLICKED, kOfferFirmwareBox, 1);
      d.SendMessage(WM_TX_CLICKED, update ? kOfferUpdateButton : kOfferLaterButton, 0);
    });
  }
  std::string alert(int id) { return "alert 1523: " + GetLocalizedString(id); }

  TestHost host_;
};

// Three marker states meet four library states. The update marker alone ends in the settings being
// written back, whatever the library does. Both markers continue the firmware transfer if the
// library loads and the service is online; otherwise they stay for a later attach. For example,
// both markers while offline give one no-internet alert, no firmware request and both files still
// in place.
TEST_F(UpdateFlowTest, TheMarkersAtAttachAgainstTheLibrarysState) {
  enum Markers { None, UpdateOnly, Both };
  enum State { Online, Offline, Missing, Broken };
  for (Markers markers : {None, UpdateOnly, Both}) {
    for (State state : {Online, Offline, Missing, Broken}) {
      SCOPED_TRACE(testing::Message() << "markers " << markers << " state " << state);
      TestHost host;
      backuptest::LoadSampleMeter(host.HostRecord());
      host.library = state == Missing ? Library::Missing : state == Broken ? Library::Broken : Library::Scripted;
      host.script.online = state != Offline;
      // Runs that do not finish leave their markers behind, so both folders are cleared before the
      // next combination is laid out.
      fs::remove_all(GetBackupFolder());
      fs::remove_all(GetSharedDataFilePath(kSoftwareUpdateFolder));
      PutFile(PackFolder() + "meter.bin", "image");
      ASSERT_TRUE(RecordVerifiedImage(PackFolder() + "meter.bin"));
      ASSERT_TRUE(WriteBackupFile(host.HostRecord(), host.services, BackupFile(kDefaultBackupFileName), false));
      if (markers != None) PutFile(BackupFile(kUpdateMarkerFileName));
      if (markers == Both) PutFile(BackupFile(kSoftwareUpdateMarkerFileName));
      // The log grows over the runs; searching from here keeps an earlier load failure from
      // counting for this one.
      const size_t logBefore = LogText().size();

      const bool restored = ResumeUpdateAtAttach(host);

      const bool loads = markers != None && (state == Online || state == Offline);
      const bool libraryFailed = markers != None && (state == Missing || state == Broken);
      const bool resumed = markers == Both && state == Online;
      std::vector<std::string> expected;
      if (loads && state == Offline) expected.push_back(alert(kTextNoInternet));
      if (resumed) {
        for (const char* line : {"firmware request meter.bin", "copy link record", "firmware updated screen"})
          expected.push_back(line);
      }
      EXPECT_EQ(host.take(), expected);
      EXPECT_EQ(LogText().find(kTextLibraryLoadLog, logBefore) != std::string::npos, libraryFailed);
      if (loads) {
        // No query, check or download is made: continuing relies on the package already unpacked,
        // and the manager is asked about the connection alone before its release.
        EXPECT_EQ(host.calls(), (std::vector<std::string>{"online", "release"}));
      }
      // The settings come back whenever "update.clf" stood alone.
      EXPECT_EQ(restored, markers == UpdateOnly);
      EXPECT_EQ(host.services.take(),
                markers == UpdateOnly ? std::vector<std::string>{"save to meter: 1 codes 240"}
                                      : std::vector<std::string>{});
      EXPECT_EQ(PathExists(BackupFile(kUpdateMarkerFileName)), markers == Both && !resumed);
      EXPECT_EQ(PathExists(BackupFile(kSoftwareUpdateMarkerFileName)), markers == Both && !resumed);
      EXPECT_EQ(host.firmwareUpdated, resumed ? 1 : 0);
      // The flag must be clear on each way out, since a set flag makes later menu commands return
      // without doing anything.
      EXPECT_FALSE(host.updateFlowRunning.load());
    }
  }
}

// The markers ask for a continuation and the manager is online, so it is the digest that stops the
// transfer. The refusal goes to the log; no alert is shown and no request reaches the link.
TEST_F(UpdateFlowTest, AResumedTransferSendsOnlyTheImageTheUpdateVerified) {
  PutFile(PackFolder() + "meter.bin", "image");
  ASSERT_TRUE(RecordVerifiedImage(PackFolder() + "meter.bin"));
  PutFile(PackFolder() + "meter.bin", "another image");  // changed since
  PutFile(BackupFile(kUpdateMarkerFileName));
  PutFile(BackupFile(kSoftwareUpdateMarkerFileName));
  ResumeUpdateAtAttach(host_);
  EXPECT_TRUE(host_.take().empty());
  EXPECT_EQ(host_.firmwareUpdated, 0);
  EXPECT_NE(LogText().find("not the one the update verified"), std::string::npos);
}

// The check result is judged before the availability flag: the last two rows set available to 1
// and still end in an alert instead of the offer.
TEST_F(UpdateFlowTest, TheMenuTellsOfferlessOutcomes) {
  // What the service's answer was is what the user is told; only an
  // available update opens the offer.
  const struct {
    const char* name;
    int check;
    uint8_t available;
    std::string alert;
  } answers[] = {
      {"no update", kUpdateCheckDescribed, 0, alert(kTextNoUpdate)},
      {"not asked", kUpdateCheckNotAsked, 1,
       "alert 1474: " + GetLocalizedString(kTextUpdatesNotChecked)},
      {"failed", kUpdateCheckFailed, 1, alert(kTextUpdateCheckFailed)},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    // The script is copied into a new manager at each load, so changes made here take effect with
    // the next command.
    host_.script.check = a.check;
    host_.script.available = a.available;
    RunCheckForUpdatesCommand(host_);
    EXPECT_EQ(host_.take(), (std::vector<std::string>{a.alert}));
    // The expected alert is built from the same text lookup. With an absent text both messages
    // would be empty and still agree, so the texts are checked on their own.
    EXPECT_FALSE(GetLocalizedString(kTextUpdatesNotChecked).empty());
    EXPECT_FALSE(GetLocalizedString(kTextUpdateCheckFailed).empty());
    const std::vector<std::string> calls = host_.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "download"), 0);
  }
  host_.script.check = kUpdateCheckDescribed;
  host_.script.available = 1;
  host_.script.online = false;
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(host_.take(), (std::vector<std::string>{alert(kTextNoInternet)}));
  // A flow already running: nothing at all.
  host_.updateFlowRunning = true;
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(CheckForUpdates(host_, false, ""), 0);
  EXPECT_TRUE(host_.take().empty());
  host_.updateFlowRunning = false;
  // A library that cannot be loaded: one log line.
  host_.library = Library::Missing;
  RunCheckForUpdatesCommand(host_);
  EXPECT_TRUE(host_.take().empty());
  EXPECT_NE(LogText().find(kTextLibraryLoadLog), std::string::npos);
  EXPECT_FALSE(host_.updateFlowRunning.load());
}

TEST_F(UpdateFlowTest, TheQueryTellsTheMeterAndTheServer) {
  host_.script.check = kUpdateCheckFailed;
  RunCheckForUpdatesCommand(host_);
  const std::vector<std::string> calls = host_.calls();
  ASSERT_GE(calls.size(), 2u);
  const DeviceObject& r = host_.HostRecord();
  // The texts are positional, in the order of SetUserData. Firmware version, serial and hardware
  // version come from the meter's record; 1.0.3, Trevant, uuid-1 and 4 come from the host's
  // QueryFacts. The ninth and tenth are sent empty.
  EXPECT_EQ(calls[1], "query [1024] [100] [" + FieldText(r.softwareVersion) + "." + std::to_string(r.firmwareBuild) +
                          "] [1.0.3] [Trevant] [uuid-1] [English] [" + FieldText(r.serial) + "] [] [] [4] [" +
                          std::to_string(r.hardwareVersion) + "]");
  // Without a meter's data the firmware text is the point alone.
  host_.hasMeterData = false;
  RunCheckForUpdatesCommand(host_);
  // The first run left four calls (online, query, check, release), so index 4 is the second
  // connection test and index 5 the second query. The 25 characters end just inside the program
  // version.
  EXPECT_EQ(host_.calls()[5].substr(0, 25), "query [1024] [100] [.] [1");
}

// The firmware box is ticked, yet the later button decides. The report settings file is put in
// place so that a copy would have been possible.
TEST_F(UpdateFlowTest, ADeclinedOfferChangesNothing) {
  PutFile(GetSharedDataFilePath("ReportSetting.zrv"));
  answerOffer(true, false);
  RunCheckForUpdatesCommand(host_);
  EXPECT_TRUE(host_.take().empty());
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"online", host_.calls()[1], "check", "info", "release"}));
  EXPECT_FALSE(PathExists(BackupFile("ReportSetting.zrv")));
}

TEST_F(UpdateFlowTest, AVerifiedPackageGoesToThePackageInstallerAndTheProgramCloses) {
  PutFile(GetSharedDataFilePath("ReportSetting.zrv"));
  // The scripted download writes nothing, so the unpacked package has to be there beforehand.
  PutFile(PackFolder() + kInstallerPackagePath, "package");
  answerOffer(false);
  RunCheckForUpdatesCommand(host_);
  const std::string package = fs::canonical(PackFolder() + kInstallerPackagePath).string();
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"launch xdg-open " + package, "close main window"}));
  EXPECT_TRUE(PathExists(BackupFile("ReportSetting.zrv")));
  EXPECT_FALSE(PathExists(BackupFile(kUpdateMarkerFileName)));  // no meter update chosen
}

// Leftover files of an earlier update must not pass for this run's package. In the cancelled row
// the download returns 1 and still counts as failed, because the cancel flag was set during it.
TEST_F(UpdateFlowTest, NothingIsRunOrSentThatThisRunDidNotDownloadAndVerify) {
  const struct {
    const char* name;
    std::u16string size;  // "0": nothing is downloaded
    int downloadResult;
    bool cancel;
  } cases[] = {
      {"size 0", u"0", 1, false},
      {"download failed", u"2048", 0, false},
      {"cancelled", u"2048", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(PackFolder() + kInstallerPackagePath, "stale package");
    PutFile(PackFolder() + "stale.bin", "stale image");
    host_.script.sizeText = c.size;
    host_.script.download = [&c](int32_t*, int32_t* cancel) {
      if (c.cancel) std::atomic_ref<int32_t>(*cancel).store(1);
      return c.downloadResult;
    };
    answerOffer(true);
    RunCheckForUpdatesCommand(host_);
    EXPECT_EQ(host_.take(), (std::vector<std::string>{alert(kTextUpdateFailed)}));
    // The pre-update backup's marker and report settings copy are gone again.
    EXPECT_FALSE(PathExists(BackupFile(kUpdateMarkerFileName)));
    // The settings backup stays, but its marker has to go: found alone at the next attach, it
    // would make ResumeUpdateAtAttach write the settings back to the meter.
    EXPECT_TRUE(PathExists(BackupFile(kDefaultBackupFileName)));
  }
}

// The refused link counts as no installer, so with the firmware box ticked the flow goes on to the
// image, without a launch and without closing the main window.
TEST_F(UpdateFlowTest, WithTheMeterChosenAPackageWithoutInstallerGoesOnToTheFirmware) {
  PutFile(PackFolder() + "meter.bin", "image");
  // An installer package that is a link is not run.
  PutFile(programDir_.file("elsewhere.deb"));
  fs::create_directories(PackFolder() + "LinuxInstaller");
  fs::create_symlink(programDir_.file("elsewhere.deb"), PackFolder() + kInstallerPackagePath);
  answerOffer(true);
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(host_.take(), (std::vector<std::string>{"firmware request meter.bin", "copy link record",
                                                    "firmware updated screen"}));
  EXPECT_EQ(host_.firmwarePathSent, PackFolder() + "meter.bin");
  // The flow itself recorded this digest; the test does not call RecordVerifiedImage.
  EXPECT_TRUE(IsVerifiedImage(PackFolder() + "meter.bin"));
  // The backup before the firmware update, with its marker.
  EXPECT_TRUE(VerifyBackupChecksum(BackupFile(kDefaultBackupFileName)));
  // The marker outlives the flow so that the next attach finds it alone and restores the settings
  // from this backup.
  EXPECT_TRUE(PathExists(BackupFile(kUpdateMarkerFileName)));
}

TEST_F(UpdateFlowTest, AFailedBackupStopsTheUpdateBeforeTheDownload) {
  // The backup folder is a file: nothing can be written in it.
  fs::remove_all(GetBackupFolder());
  // A regular file under the folder's name makes creating the folder and writing the backup fail.
  PutFile(GetSharedDataFilePath("Backup Files"));
  answerOffer(true);
  RunCheckForUpdatesCommand(host_);
  EXPECT_EQ(host_.take(), (std::vector<std::string>{std::string("alert 1523: ") + kTextBackupBeforeUpdateFailed}));
  const std::vector<std::string> calls = host_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "download"), 0);
}

// Result 2 means an available update and is the one value for which StartUpdateCheck returns true.
// 3 stands for a check that yields nothing to offer, even with the availability flag set; 0 for
// offline; -1 for a library that could not be used.
TEST_F(UpdateFlowTest, TheAttachCheckReportsItsResult) {
  const struct {
    Library library;
    bool online;
    int check;
    uint8_t available;
    int result;
  } cases[] = {
      {Library::Scripted, true, 1, 1, 2},  {Library::Scripted, true, 1, 0, 3},  // a description of no update
      {Library::Scripted, true, 0, 1, 3},  {Library::Scripted, true, -1, 1, 3},
      {Library::Scripted, false, 1, 1, 0}, {Library::Missing, true, 1, 1, -1},
      {Library::Broken, true, 1, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check << " available " << int(c.available));
    host_.library = c.library;
    host_.script.online = c.online;
    host_.script.check = c.check;
    host_.script.available = c.available;
    EXPECT_EQ(StartUpdateCheck(host_), c.result == 2);
    EXPECT_EQ(host_.updateCheckResult.load(), c.result);
  }
  EXPECT_TRUE(host_.take().empty());  // silent
}

}  // namespace
