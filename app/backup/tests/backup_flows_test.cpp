// The flows around backup files, with the dialogs answered from a script:
// saving under a chosen name, the restore from choosing a file to sending
// the request, what a restore copies (and where the notes go), and the
// restore after an update.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/backup/backup_file.h"
#include "app/backup/backup_flows.h"
#include "app/backup/layer_file_chooser.h"
#include "app/backup/tests/backup_test_support.h"
#include "app/backup/text_export.h"
#include "shell/app_paths.h"
#include "platform/ui/ui.h"
#include "app/link/meter_link.h"
#include "server/common/qel_records.h"

using backuptest::LogText;
using backuptest::ScriptedHost;
using backuptest::StartLog;

namespace {

// A backup with notes in slots 2, 0 and 5 of its order, two reminders and
// calculator settings.
void fillBackup(DeviceObject& b) {
  setRecordText(b.ptname1, "Bea");
  setRecordText(b.ptname2, "Cruz");
  setRecordText(b.ptname3, "M");
  setRecordText(b.ptid, "P-77");
  // The unit, the calculator switch and the language equal those of fillMeter. The reader refuses
  // a backup that differs from the connected meter in one of them, so a test that needs such a
  // refusal changes one of these fields.
  b.glucoseUnit = 1;
  b.insulinLock2 = 1;
  b.lang = 2;
  b.clktyp = 1;
  b.noteSound = 1;
  b.buttonSound = 1;
  b.insulinLogOn = 1;
  // The order is deliberately not the slot order, and slots 1, 3 and 4 have no text. A restore has
  // to follow noteOrder, which gives Pizza, Walk, Sick; walking noteTexts from slot 0 would give
  // Walk first.
  b.noteOrderCount = 3;
  b.noteOrder[0] = 2;
  b.noteOrder[1] = 0;
  b.noteOrder[2] = 5;
  setRecordText(b.noteTexts[0], "Walk");
  setRecordText(b.noteTexts[2], "Pizza");
  setRecordText(b.noteTexts[5], "Sick");
  b.notesEnabled = 1;
  // The values are spread over different elements, the time in reminder 1 and the text in reminder
  // 0, so a copy that takes only the first element is noticed.
  b.reminderCount = 2;
  b.reminderHour[1] = 14;
  b.reminderMinute[1] = 5;
  setRecordText(b.reminderTexts[0], "Pill");
  b.targetOn = 1;
  b.targetLow = 80;
  b.targetHigh = 160;
  // Neither this 2 nor the meter's 1 is what a restore must leave. The expected 0 can therefore
  // only come from the restore itself.
  b.insulinCalcActive = 2;
  b.carbRatioPerPeriod = 1;
  b.carbRatio[3] = 12;
  b.bgTargetRangeHigh[2] = 140;
  b.iobStatus2 = 16;
  // Never restored.
  b.theme = 3;
  b.doseIncrement = 2;
  b.setupDone = 1;
  setRecordText(b.serial, "OLDSERIAL");
  b.resultCount = 9;
}

// Only the fields listed are set, so a record filled again keeps what an earlier flow put in the
// others, such as ptname2 or the notes.
void fillMeter(DeviceObject& h) {
  setRecordText(h.serial, "QT1234567");
  setRecordText(h.ptname1, "An old name that is long");
  h.glucoseUnit = 1;
  h.insulinLock2 = 1;
  h.lang = 2;
  h.theme = 7;
  h.doseIncrement = 1;
  h.setupDone = 1;
  h.resultCount = 4;
  h.insulinCalcActive = 1;
  // Slots up to 10 count as taken, so the first restored note goes to slot 11.
  h.highestNoteSlot = 10;
  // The date becomes the 030912 in the proposed file names: month, day and year, two digits each.
  h.month = 3;
  h.day = 9;
  h.year = 12;
}

// The meter in host_ and the backup in backup_ differ in most of the settings checked, so the
// value found after a flow tells which record it came from. The tests may change either record, as
// both are built anew for each test.
class BackupFlows : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    StartLog();
    fillMeter(host_.HostRecord());
    fillBackup(*backup_);
  }
  void TearDown() override {
    // The probe is set through a free function and is not part of the fixture. The one that the
    // saving test installs reports no free space and refers to a local variable of that test, so
    // it must not stay in place for later tests.
    SetFreeSpaceProbeForTesting({});
    ShellServicesTest::TearDown();
  }
  // Writes the backup as a file of the backup folder.
  std::string writeBackup(const std::string& name) {
    const std::string path = GetBackupFolder() + "/" + name;
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The last
    // argument, false, keeps the update marker from being made.
    EXPECT_TRUE(WriteBackupFile(*backup_, host_, path, false));
    return path;
  }

  ScriptedHost host_;
  std::unique_ptr<DeviceObject> backup_ = std::make_unique<DeviceObject>();
};

TEST_F(BackupFlows, ARestoreCopiesTheChosenSettingsAndAddsTheNotesAfterTheHostsOwn) {
  DeviceObject& h = host_.HostRecord();
  ASSERT_TRUE(ApplyRestore(*backup_, h));
  EXPECT_EQ(std::string(h.ptname1), "Bea");  // the longer old text is cleared
  EXPECT_EQ(std::string(h.ptname2), "Cruz");
  EXPECT_EQ(std::string(h.ptid), "P-77");
  EXPECT_EQ(h.clktyp, 1);
  EXPECT_EQ(h.buttonSound, 1);
  EXPECT_EQ(h.insulinLogOn, 1);
  EXPECT_EQ(h.noteOrderCount, 3);
  EXPECT_EQ(h.addedNoteCount, 3);
  // The host's order is replaced by the new slots and not extended: three entries are used and the
  // other eight are 0.
  EXPECT_EQ(std::vector<int32_t>(h.noteOrder, h.noteOrder + 11),
            (std::vector<int32_t> {11, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(h.addedNoteSlots, h.addedNoteSlots + 3), (std::vector<int32_t> {11, 12, 13}));
  // Slot 11 gets the text of the backup's slot 2, the first in its order; slots 0 and 5 follow
  // into 12 and 13.
  EXPECT_EQ(std::string(h.noteTexts[11]), "Pizza");
  EXPECT_EQ(std::string(h.noteTexts[12]), "Walk");
  EXPECT_EQ(std::string(h.noteTexts[13]), "Sick");
  // The mark stays at 10 although slots 11 to 13 are now filled. The additions are told through
  // addedNoteCount and addedNoteSlots instead.
  EXPECT_EQ(h.highestNoteSlot, 10);
  EXPECT_EQ(h.reminderCount, 2);
  EXPECT_EQ(h.reminderHour[1], 14);
  EXPECT_EQ(std::string(h.reminderTexts[0]), "Pill");
  EXPECT_EQ(h.targetHigh, 160);
  EXPECT_EQ(h.carbRatioPerPeriod, 1);
  EXPECT_EQ(h.carbRatio[3], 12);
  EXPECT_EQ(h.bgTargetRangeHigh[2], 140);
  EXPECT_EQ(h.iobStatus2, 16);
  // The request, whatever the backup held.
  EXPECT_EQ(h.insulinCalcActive, 0);
  EXPECT_EQ(h.changeCount, 1);
  // This is the code that the flow tests below see as "save to meter: 1 codes 240".
  EXPECT_EQ(h.changeCodes[0], 240);
  // Never restored.
  EXPECT_EQ(h.theme, 7);
  EXPECT_EQ(h.doseIncrement, 1);
  EXPECT_EQ(std::string(h.serial), "QT1234567");
  EXPECT_EQ(h.resultCount, 4);
}

TEST_F(BackupFlows, RestoredNotesStayWithinTheTwentyTwoSlots) {
  struct Case {
    int32_t highestNoteSlot;
    int32_t backupNotes;
    std::vector<int32_t> slots;
  };
  // Notes start one past highestNoteSlot and end at slot 21. From 10, eleven notes fill slots 11
  // to 21 exactly; from 19, two of five fit and three are dropped; from -1, the first note takes
  // slot 0.
  const Case cases[] = {
      {-1, 3, {0, 1, 2}},
      {10, 11, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {19, 5, {20, 21}},
      {21, 3, {}},
      {500, 3, {}},  // a host value past the slots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highestNoteSlot);
    // A new record for each case keeps one case's notes and counts out of the next. The heap is
    // used because the record takes about 650 KB.
    auto h = std::make_unique<DeviceObject>();
    h->highestNoteSlot = c.highestNoteSlot;
    // The host's 1 differs from the backup's 2, so the check below shows that reminders are copied
    // even when no note finds a slot.
    h->reminderCount = 1;
    backup_->noteOrderCount = c.backupNotes;
    // Most of these slots have no text in the backup. A note with an empty text still takes a
    // slot, as the case with eleven notes shows.
    for (int i = 0; i < c.backupNotes; ++i) backup_->noteOrder[i] = i;
    ASSERT_TRUE(ApplyRestore(*backup_, *h));
    ASSERT_EQ(h->noteOrderCount, static_cast<int32_t>(c.slots.size()));
    EXPECT_EQ(h->addedNoteCount, h->noteOrderCount);
    EXPECT_EQ(std::vector<int32_t>(h->noteOrder, h->noteOrder + h->noteOrderCount), c.slots);
    EXPECT_EQ(h->reminderCount, 2);  // the rest of the restore goes on
  }
  // The whole log is searched, and each of the last three cases drops three notes, so a line from
  // one of them is enough.
  EXPECT_NE(LogText().find("Restore: 3 of the backup's notes find no free slot"), std::string::npos);
}

// The restore from choosing a file to the meter's answer; each case scripts
// the dialogs and names what the user is shown.
TEST_F(BackupFlows, TheRestoreFlowAsksShowsConfirmsAndSends) {
  // This file has to be written before glucoseUnit is changed below, while the backup still
  // matches the meter.
  const std::string good = writeBackup("Bea.zrv");
  const std::string wrongName = GetBackupFolder() + "/Bea.txt";
  // The copy has the same valid bytes, so only its name can be the reason for the refusal.
  std::filesystem::copy_file(good, wrongName);
  // With unit 0 against the meter's 1, the next file is whole and has a right sum but belongs to
  // another kind of meter. Its upper-case extension passes the name check, so the alert expected
  // is the reader's and not the one about the name.
  backup_->glucoseUnit = 0;
  const std::string otherMeter = writeBackup("Other.ZRV");
  // The two spaces enclose an empty file name: opening proposes none, whereas the trace of a save
  // has the proposed name there.
  const std::string open = "open-file .zrv  in " + GetBackupFolder();
  const std::string refused = "alert 1240 3: This backup file is damaged or belongs to a different meter.";
  // The meter has the insulin calculator on: the question says the restore
  // switches it off.
  const std::string confirm =
      "alert 1081 2: The meter settings will be replaced by the settings of the backup file. Do you want to continue?"
      "\n\nThe restore switches the insulin calculator off: it stays off until it is set up on the meter.";

  struct Case {
    const char* name;
    std::string file;
    bool dialog, confirmed, meterTakesIt;
    std::vector<std::string> trace;
    bool restored;
    const char* log;
  };
  // The rows are ordered by how far the flow gets. Answers to steps that a row never reaches are
  // true, so they cannot be what stopped it.
  const Case cases[] = {
      {"file chooser cancelled", "", true, true, true, {open}, false,
       "Valid input not selected by user for restoring backup."},
      {"not a backup file name", wrongName, true, true, true,
       {open, "alert 1240 3: The chosen file is not a backup file (.zrv)."}, false,
       "Valid input not selected by user for restoring backup."},
      {"another meter's backup", otherMeter, true, true, true, {open, refused}, false, nullptr},
      {"dialog cancelled", good, false, true, true, {open, "restore dialog Bea.zrv"}, false,
       "Restore operation cancelled by the user"},
      {"confirmation refused", good, true, false, true, {open, "restore dialog Bea.zrv", confirm}, false,
       "Restore operation cancelled by the user"},
      {"meter does not take it", good, true, true, false,
       {open, "restore dialog Bea.zrv", confirm, "save to meter: 1 codes 240"}, false, nullptr},
      {"restored", good, true, true, true, {open, "restore dialog Bea.zrv", confirm, "save to meter: 1 codes 240"},
       true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last two rows both apply the backup, which sets insulinCalcActive to 0. Without this
    // refill the meter's calculator would be off in the last row, and the question expected there
    // speaks of switching it off.
    fillMeter(host_.HostRecord());
    setRecordText(host_.HostRecord().ptname1, "Before");
    host_.files = {c.file};
    host_.restoreDialogAnswer = c.dialog;
    host_.alerts = {c.confirmed};
    host_.save = [&](DeviceObject&) { return c.meterTakesIt; };
    // Several rows expect the same log text. Searching from this position keeps a row from being
    // satisfied by the line of an earlier one.
    const size_t logBefore = LogText().size();
    BACKUP_PATHS paths;
    EXPECT_EQ(RestoreBackup(host_.HostRecord(), paths, host_), c.restored);
    EXPECT_EQ(host_.take(), c.trace);
    if (c.log) {
      EXPECT_NE(LogText().find(c.log, logBefore), std::string::npos);
    }
    // Four trace entries mean that the request was sent. The settings are put into the host's
    // record before that, so the name is "Bea" even in the row where the meter does not take the
    // request and the result is false.
    const bool applied = c.trace.size() == 4;
    EXPECT_EQ(std::string(host_.HostRecord().ptname1), applied ? "Bea" : "Before");
    if (applied) {
      EXPECT_EQ(paths.fullPath, good);
    }
  }
}

TEST_F(BackupFlows, SavingProposesTheMetersNameAndChecksTheFreeSpace) {
  const DeviceObject& meter = host_.HostRecord();
  const std::string folder = GetBackupFolder();
  // The proposed name is ptname1, an underscore, the meter's date and the extension.
  const std::string ask = "save-file .zrv An old name that is long_030912.zrv in " + folder;

  // Cancelled: nothing written.
  EXPECT_EQ(SaveBackup(meter, host_), 0);
  EXPECT_EQ(host_.take(), std::vector<std::string> {ask});
  EXPECT_NE(LogText().find("Valid input not selected by user for saving backup."), std::string::npos);

  // Written over a read-only older backup, which is replaced.
  const std::string path = folder + "/mine.zrv";
  // Three bytes are less than the four of the sum, so the checksum test below can pass only if the
  // old content was really replaced.
  WriteTextFile(path, "old");
  ::chmod(path.c_str(), 0444);
  host_.files = {path};
  EXPECT_EQ(SaveBackup(meter, host_), 1);
  EXPECT_EQ(host_.take(), (std::vector<std::string> {ask, "alert 1030 3: The backup was saved as " + path + "."}));
  EXPECT_TRUE(VerifyBackupChecksum(path));

  // A file that cannot be made: the user is told, nothing is reported saved.
  const std::string blocked = folder + "/blocked.zrv";
  // A folder of that name stands where the file should go. This blocks the save even for a user
  // whom file permissions would not stop.
  std::filesystem::create_directories(blocked);
  host_.files = {blocked};
  EXPECT_EQ(SaveBackup(meter, host_), 0);
  const std::vector<std::string> told = host_.take();
  ASSERT_EQ(told.size(), 2u);
  // Only the beginning of the message is compared, since rfind with position 0 returns 0 just when
  // the text starts with it.
  EXPECT_EQ(told[1].rfind("alert 1523 3: The backup could not be saved as " + blocked + ".", 0), 0u) << told[1];

  // A full file system: the alert, and nothing written.
  std::string askedFolder;
  // The probe is asked about the folder, not the file, which does not exist yet.
  SetFreeSpaceProbeForTesting([&](const std::string& f) {
    askedFolder = f;
    return std::optional<uint64_t>(0);
  });
  const std::string other = folder + "/other.zrv";
  host_.files = {other};
  EXPECT_EQ(SaveBackup(meter, host_), 0);
  EXPECT_EQ(askedFolder, folder);
  EXPECT_EQ(host_.take(), (std::vector<std::string> {
                              ask, "alert 1523 3: There is not enough free disk space to save \"other.zrv\" on " +
                                       folder + "."}));
  EXPECT_FALSE(PathExists(other));
}

// At the first attach after an update the backed-up settings go back to the
// meter, online or not; a software update resumes the firmware instead.
TEST_F(BackupFlows, AfterAnUpdateTheSettingsAreRestoredWhenTheMarkerSaysSo) {
  struct Case {
    const char* name;
    bool updateMarker, softwareMarker;
    bool flowRuns, restored;
  };
  // The backup marker starts the flow; the software marker alone does nothing. With both, the
  // callback runs but no settings are sent, so the result is false.
  const Case cases[] = {
      {"no marker", false, false, false, false},
      {"backup marker (online or offline)", true, false, true, true},
      {"software update marker too", true, true, true, false},
      {"software update marker alone", false, true, false, false},
  };
  const std::string folder = GetBackupFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillMeter(host_.HostRecord());
    host_.HostRecord().changeCount = 1;
    // A change is already pending in the host's record. The restore must replace it, since the
    // request expected below has code 240 alone.
    host_.HostRecord().changeCodes[0] = kChangeDateTime;
    // The backup is written in every row, so the markers alone decide what happens.
    ASSERT_TRUE(WriteBackupFile(*backup_, host_, folder + "/MeterSettings.zrv", c.updateMarker));
    if (c.softwareMarker) WriteTextFile(folder + "/sw_update.clf", "");
    host_.take();
    EXPECT_EQ(UpdateMarkerPresent(), c.updateMarker);
    EXPECT_EQ(UpdateMarkerPresent(), c.updateMarker);  // asking consumes nothing
    bool flowRan = false;
    EXPECT_EQ(RestoreAfterUpdate(host_, [&] { flowRan = true; }), c.restored);
    EXPECT_EQ(flowRan, c.flowRuns);
    EXPECT_EQ(host_.take(), c.restored ? std::vector<std::string> {"save to meter: 1 codes 240"}
                                       : std::vector<std::string> {});
    EXPECT_EQ(std::string(host_.HostRecord().ptname1), c.restored ? "Bea" : "An old name that is long");
    // The backup marker is consumed unless the update flow takes both.
    EXPECT_EQ(PathExists(folder + "/update.clf"), c.updateMarker && c.softwareMarker);
    // The row with both markers leaves both files behind. Without this clean-up the next row,
    // meant to have the software marker alone, would find update.clf too. Removing an absent file
    // is no error.
    std::filesystem::remove(folder + "/update.clf");
    std::filesystem::remove(folder + "/sw_update.clf");
  }
}

// The file choosers as the program shows them: the windowing layer's,
// answered here by its scripted dialogs.
class LayerHost : public ScriptedHost {
 public:
  // Only the file question goes to the windowing layer; alerts and the restore dialog are still
  // answered by ScriptedHost.
  std::string AskFileName(const FileDialogRequest& request) override { return ChooseFileWithLayer(request); }
};

TEST_F(BackupFlows, TheFileChoosersAreTheLayersAndTakeItsAnswers) {
  // The session has to outlive the script reference taken from it and be there for each chooser
  // shown below.
  ui::HeadlessSession session;
  ui::ScriptedDialogs& script = session->Dialogs();
  LayerHost host;
  fillMeter(host.HostRecord());
  const std::string folder = GetBackupFolder();

  // Saving: the chosen name gets the extension.
  script.QueueFile(folder + "/mine");
  EXPECT_EQ(SaveBackup(host.HostRecord(), host), 1);
  EXPECT_TRUE(VerifyBackupChecksum(folder + "/mine.zrv"));
  // Restoring: cancelled.
  BACKUP_PATHS paths;
  // The only queued answer was used up by the save, and an empty queue counts as cancelling.
  EXPECT_FALSE(RestoreBackup(host.HostRecord(), paths, host));
  // Exporting.
  const std::string exports = GetSharedDataFilePath(kExportFolderName);
  script.QueueFile(exports + "/readings");
  EXPECT_TRUE(ExportMeterData(host.HostRecord(), host));
  EXPECT_TRUE(PathExists(exports + "/readings.txt"));

  // Requests are kept in the order of the calls: save, open, export. The cancelled one is recorded
  // as well.
  ASSERT_EQ(script.fileRequests.size(), 3u);
  const ui::FileDialogOptions& save = script.fileRequests[0];
  EXPECT_TRUE(save.save && save.overwritePrompt);
  EXPECT_EQ(save.filter, "Backup Files (*.zrv)|*.zrv||");
  EXPECT_EQ(save.defaultExt, ".zrv");
  EXPECT_EQ(save.fileName, "An old name that is long_030912.zrv");
  EXPECT_EQ(save.initialFolder, folder);
  const ui::FileDialogOptions& open = script.fileRequests[1];
  EXPECT_TRUE(!open.save && open.fileMustExist);
  EXPECT_EQ(open.initialFolder, folder);
  const ui::FileDialogOptions& text = script.fileRequests[2];
  EXPECT_EQ(text.filter, "Text Files (*.txt)|*.txt||");
  EXPECT_EQ(text.defaultExt, ".txt");
  // The export proposes the same name as the backup but without an extension.
  EXPECT_EQ(text.fileName, "An old name that is long_030912");
  EXPECT_EQ(text.initialFolder, exports);
}

}  // namespace
