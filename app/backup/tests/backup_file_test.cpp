// Backup files: the sum, the exact bytes the writer leaves, a writer that
// never damages an older backup, and a reader that takes only whole backups
// of the connected meter's kind and bounds what they say.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/backup/backup_file.h"
#include "app/backup/tests/backup_test_support.h"
#include "app/link/meter_link.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "shell/app_config.h"
#include "shell/text_convert.h"
#include "server/common/qel_records.h"

using backuptest::ScriptedHost;

namespace {

uint32_t storedSum(const std::string& file) {
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void putSum(std::string& file) {
  const uint32_t sum = ByteSum(reinterpret_cast<const uint8_t*>(file.data()) + 4, file.size() - 4);
  for (int i = 0; i < 4; ++i) file[i] = static_cast<char>(sum >> (8 * i));
}

// The record image inside a backup file's bytes.
const DeviceObject& imageOf(const std::string& file) {
  return *reinterpret_cast<const DeviceObject*>(file.data() + 4);
}

// A meter as the screen host holds it after a read.
void fillMeter(DeviceObject& d) {
  setRecordText(d.serial, "QT1234567");
  setRecordText(d.ptname1, "Ana");
  d.glucoseUnit = 1;
  d.insulinLock2 = 1;
  d.lang = 2;
  d.theme = 0;
  d.customPictureSize = 900;
  std::memset(d.customPicture, 0xAB, 900);
  d.targetLow = 70;
  d.resultColumns[kColGlucose][3] = 123;
}

class BackupFile : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    fillMeter(host_.HostRecord());
  }
  std::string path(const std::string& name = "b.zrv") { return dataDir_.file(name); }

  ScriptedHost host_;
};

TEST(ByteSumTest, SumsBytesAsUnsignedModulo2To32) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ByteSum(abc, 3), 294u);
  EXPECT_EQ(ByteSum(abc, 0), 0u);
  const std::string high(1000, '\xFF');
  EXPECT_EQ(ByteSum(reinterpret_cast<const uint8_t*>(high.data()), high.size()), 255000u);
  // The sum wraps: 2^24 + 1 bytes of 0xFF.
  const std::string many((1u << 24) + 1, '\xFF');
  EXPECT_EQ(ByteSum(reinterpret_cast<const uint8_t*>(many.data()), many.size()),
            static_cast<uint32_t>(255ull * ((1u << 24) + 1)));
}

TEST_F(BackupFile, TheWriterLeavesTheImageBehindItsSumWithoutThePicture) {
  const DeviceObject& meter = host_.HostRecord();
  ASSERT_TRUE(WriteBackupFile(meter, host_, path(), false));
  const std::string file = ReadBinaryFile(path());
  ASSERT_EQ(file.size(), 652388u);
  EXPECT_EQ(storedSum(file), ByteSum(reinterpret_cast<const uint8_t*>(file.data()) + 4, kDeviceObjectSize));

  const DeviceObject& image = imageOf(file);
  EXPECT_EQ(image.theme, 17);
  EXPECT_EQ(image.customPictureSize, 0);
  EXPECT_TRUE(std::all_of(image.customPicture, image.customPicture + kCustomPictureCapacity,
                          [](uint8_t b) { return b == 0; }));
  // Everything else byte for byte.
  auto expected = std::make_unique<DeviceObject>();
  CopyDeviceObject(*expected, meter);
  expected->theme = 17;
  expected->customPictureSize = 0;
  std::memset(expected->customPicture, 0, kCustomPictureCapacity);
  EXPECT_EQ(std::memcmp(&image, expected.get(), kDeviceObjectSize), 0);

  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_FALSE(PathExists(GetBackupFolder() + "/update.clf"));

  // A set theme stays; the read-only file is replaced, and the marker made.
  host_.HostRecord().theme = 5;
  ASSERT_TRUE(WriteBackupFile(host_.HostRecord(), host_, path(), true));
  EXPECT_EQ(imageOf(ReadBinaryFile(path())).theme, 5);
  EXPECT_TRUE(PathExists(GetBackupFolder() + "/update.clf"));
  EXPECT_EQ(std::filesystem::path(GetBackupFolder()).filename(), "Backup Files");
}

TEST_F(BackupFile, WithoutTheCalculatorTheHostTakesTheKeptCalculatorModeButTheBackupDoesNot) {
  DeviceObject& meter = host_.HostRecord();
  meter.insulinLock2 = 0;
  meter.insulinCalcActive = 1;
  host_.kept = 2;
  ASSERT_TRUE(WriteBackupFile(meter, host_, path(), false));
  EXPECT_EQ(imageOf(ReadBinaryFile(path())).insulinCalcActive, 1);
  EXPECT_EQ(meter.insulinCalcActive, 2);
  host_.kept.reset();
  ASSERT_TRUE(WriteBackupFile(meter, host_, path(), false));
  EXPECT_EQ(meter.insulinCalcActive, 0);
}

TEST_F(BackupFile, AFullDiskReportsFailureAndKeepsTheOldBackup) {
  ASSERT_TRUE(WriteBackupFile(host_.HostRecord(), host_, path(), false));
  const std::string before = ReadBinaryFile(path());
  setRecordText(host_.HostRecord().ptname1, "Changed");
  bool written = true;
  WithFileSizeLimit(100000, [&] { written = WriteBackupFile(host_.HostRecord(), host_, path(), true); });
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBinaryFile(path()), before);
  EXPECT_FALSE(PathExists(GetBackupFolder() + "/update.clf"));
  // Nothing half-written is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dataDir_.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // A folder that does not exist: no file can be made.
  EXPECT_FALSE(WriteBackupFile(host_.HostRecord(), host_, dataDir_.file("missing/b.zrv"), false));
}

// The reader refuses a file that is not a whole backup of this meter's kind
// with the alert, and leaves the target as it was.
TEST_F(BackupFile, TheReaderRefusesWhatIsNotAWholeBackupOfThisMetersKind) {
  const std::string good = BuildBackupImage(host_.HostRecord());
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const auto field = [](std::string& file, size_t offset, int32_t value) {
    std::memcpy(file.data() + 4 + offset, &value, 4);
    putSum(file);
  };
  const Case cases[] = {
      {"wrong unit", [&](std::string& f) { field(f, offsetof(DeviceObject, glucoseUnit), 0); }},
      {"other insulin calculator switch", [&](std::string& f) { field(f, offsetof(DeviceObject, insulinLock2), 0); }},
      {"other meter language", [&](std::string& f) { field(f, offsetof(DeviceObject, lang), 3); }},
      {"bad sum", [](std::string& f) { f[4 + offsetof(DeviceObject, targetLow)] ^= 1; }},
      {"one byte too long", [](std::string& f) { f.push_back('\0'); }},
      {"cut file", [](std::string& f) { f.resize(600000); }},
      {"sum alone", [](std::string& f) { f.resize(4); }},
      {"empty file", [](std::string& f) { f.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = good;
    c.damage(file);
    ::chmod(path().c_str(), 0644);
    WriteTextFile(path(), file);
    auto target = std::make_unique<DeviceObject>();
    setRecordText(target->ptname1, "untouched");
    EXPECT_FALSE(ReadBackupFile(*target, host_, path(), false));
    EXPECT_EQ(host_.take(), std::vector<std::string> {
                                "alert 1240 3: This backup file is damaged or belongs to a different meter."});
    EXPECT_EQ(std::string(target->ptname1), "untouched");
  }
  // A file that cannot be read: false without a message.
  auto target = std::make_unique<DeviceObject>();
  EXPECT_FALSE(ReadBackupFile(*target, host_, dataDir_.file("absent.zrv"), false));
  EXPECT_TRUE(host_.take().empty());
  EXPECT_FALSE(VerifyBackupChecksum(dataDir_.file("absent.zrv")));

  // The whole backup is taken as it was written.
  ::chmod(path().c_str(), 0644);
  WriteTextFile(path(), good);
  EXPECT_TRUE(VerifyBackupChecksum(path()));
  ASSERT_TRUE(ReadBackupFile(*target, host_, path(), false));
  EXPECT_TRUE(host_.take().empty());
  EXPECT_EQ(std::string(target->ptname1), "Ana");
  EXPECT_EQ(target->resultColumns[kColGlucose][3], 123);
  EXPECT_EQ(target->theme, 17);
}

// A backup with a right sum may still say anything: counts and indexes are
// bounded, texts end in their fields and the exchange header is cleared.
TEST_F(BackupFile, WhatABackupSaysIsBoundedBeforeAnyoneReadsIt) {
  auto hostile = std::make_unique<DeviceObject>();
  CopyDeviceObject(*hostile, host_.HostRecord());
  std::memset(hostile->ptid, 'A', sizeof hostile->ptid);
  std::memset(hostile->noteTexts[3], 'N', sizeof hostile->noteTexts[3]);
  std::memset(hostile->noteTableTexts[1023][10], 'T', kNoteTextSize);
  hostile->noteOrderCount = 99;
  hostile->noteOrder[0] = -5;
  hostile->noteOrder[1] = 40;
  hostile->highestNoteSlot = 1000;
  hostile->addedNoteCount = -4;
  hostile->reminderCount = 1000;
  hostile->reminderTextIndex[2] = 77;
  hostile->reminderOrderCount = -1;
  hostile->resultCount = 5000;
  hostile->languageCount = 10;
  hostile->customPictureSize = 1 << 30;
  hostile->firmwareState = kFirmwareRequested;
  setRecordText(hostile->firmwarePath, "/tmp/other.bin");
  hostile->changeCount = 3;
  hostile->changeCodes[0] = kChangeDateTime;
  hostile->changeResults[0] = -1;
  hostile->state = kStateResultReady;
  hostile->dataValid = 1;
  // Meter values beyond what a meter holds (a target near INT_MAX once
  // overflowed the snapshot report's legend).
  hostile->targetLow = INT32_MAX - 1;
  hostile->targetHigh = -7;
  hostile->targetSetTime[2] = 70000;
  hostile->bgTarget[4] = 1 << 20;
  hostile->mealSettings[0] = -1;
  hostile->resultColumns[kColGlucose][0] = INT32_MAX;
  hostile->resultColumns[kColGlucose][1] = kMissingValue;
  hostile->resultColumns[kColGlucose][2] = -200;
  hostile->resultColumns[kColGlucose][3] = 123;
  hostile->resultColumns[kResultColumnCount - 1][kResultCapacity - 1] = INT32_MIN;

  std::string file(kBackupFileSize, '\0');
  std::memcpy(file.data() + 4, hostile.get(), kDeviceObjectSize);  // the writer would clear the picture
  putSum(file);
  WriteTextFile(path(), file);
  auto r = std::make_unique<DeviceObject>();
  ASSERT_TRUE(ReadBackupFile(*r, host_, path(), false));
  EXPECT_EQ(std::string(r->ptid), std::string(sizeof r->ptid - 1, 'A'));
  EXPECT_EQ(std::string(r->noteTexts[3]), std::string(kNoteTextSize - 1, 'N'));
  EXPECT_EQ(std::string(r->noteTableTexts[1023][10]), std::string(kNoteTextSize - 1, 'T'));
  EXPECT_EQ(r->noteOrderCount, 11);
  EXPECT_EQ(r->noteOrder[0], 0);
  EXPECT_EQ(r->noteOrder[1], 21);
  EXPECT_EQ(r->highestNoteSlot, 21);
  EXPECT_EQ(r->addedNoteCount, 0);
  EXPECT_EQ(r->reminderCount, 12);
  EXPECT_EQ(r->reminderTextIndex[2], 12);
  EXPECT_EQ(r->reminderOrderCount, 0);
  EXPECT_EQ(r->resultCount, 1014);
  EXPECT_EQ(r->languageCount, 9);
  EXPECT_EQ(r->customPictureSize, 0);  // 14,336 bytes of no picture
  EXPECT_EQ(r->state, kStateReading);
  EXPECT_EQ(r->dataValid, 0);
  EXPECT_EQ(r->firmwareState, 0);
  EXPECT_EQ(r->firmwarePath[0], '\0');
  EXPECT_EQ(r->changeCount, 0);
  EXPECT_EQ(r->changeCodes[0], 0);
  EXPECT_EQ(r->changeResults[0], 0);
  EXPECT_EQ(r->targetLow, 255);
  EXPECT_EQ(r->targetHigh, 0);
  EXPECT_EQ(r->targetSetTime[2], 0xFFFF);
  EXPECT_EQ(r->bgTarget[4], 255);
  EXPECT_EQ(r->mealSettings[0], 0);
  EXPECT_EQ(r->resultColumns[kColGlucose][0], 0xFFFF);
  EXPECT_EQ(r->resultColumns[kColGlucose][1], kMissingValue);
  EXPECT_EQ(r->resultColumns[kColGlucose][2], -128);
  EXPECT_EQ(r->resultColumns[kColGlucose][3], 123);
  EXPECT_EQ(r->resultColumns[kResultColumnCount - 1][kResultCapacity - 1], -128);
}

// A backup's custom picture comes into the record only when it is the
// meter's 16-level bitmap (the writer leaves none; a file made elsewhere may
// hold one): a run-length coded bitmap of 1,252 bytes claiming 10,950 x
// 10,950 pixels is dropped and the log says why.
TEST_F(BackupFile, OnlyTheMetersKindOfCustomPictureIsRead) {
  backuptest::StartLog();
  struct Case {
    const char* name;
    std::string picture;
    bool kept;
  } cases[] = {
      {"a run-length coded bitmap claiming 10,950 x 10,950 pixels", picturefixtures::RleBitmapClaiming(10950, 10950),
       false},
      {"the meter's 160 x 165 bitmap", picturefixtures::MeterPicture(160, 165), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = std::make_unique<DeviceObject>();
    CopyDeviceObject(*made, host_.HostRecord());
    made->theme = 0;
    made->customPictureSize = static_cast<int32_t>(c.picture.size());
    std::memset(made->customPicture, 0, sizeof made->customPicture);
    std::memcpy(made->customPicture, c.picture.data(), c.picture.size());
    std::string file(kBackupFileSize, '\0');
    std::memcpy(file.data() + 4, made.get(), kDeviceObjectSize);
    putSum(file);
    WriteTextFile(path(), file);
    const size_t logBefore = backuptest::LogText().size();
    auto r = std::make_unique<DeviceObject>();
    ASSERT_TRUE(ReadBackupFile(*r, host_, path(), false));
    EXPECT_EQ(r->theme, 0);
    if (c.kept) {
      ASSERT_EQ(r->customPictureSize, static_cast<int32_t>(c.picture.size()));
      EXPECT_EQ(std::memcmp(r->customPicture, c.picture.data(), c.picture.size()), 0);
      EXPECT_EQ(backuptest::LogText().find("custom picture", logBefore), std::string::npos);
    } else {
      EXPECT_EQ(r->customPictureSize, 0);
      EXPECT_EQ(r->customPicture[0], 0);
      EXPECT_NE(backuptest::LogText().find("The backup's custom picture is refused: 8 bits a pixel", logBefore),
                std::string::npos)
          << backuptest::LogText();
    }
  }
}

// Read with "write now" (after an update): the settings go to the meter as
// one restore request, never with the backup's stale change codes or
// firmware request; the meter's answer is the result.
TEST_F(BackupFile, ReadingToWriteNowSendsOneRestoreRequest) {
  DeviceObject& meter = host_.HostRecord();
  meter.changeCount = 2;
  meter.changeCodes[0] = kChangeDateTime;  // a guided set-up's list: the clock
  meter.firmwareState = kFirmwareRequested;
  setRecordText(meter.firmwarePath, "/old/firmware.bin");
  ASSERT_TRUE(WriteBackupFile(meter, host_, GetBackupFolder() + "/MeterSettings.zrv", true));

  auto target = std::make_unique<DeviceObject>();
  EXPECT_TRUE(ReadBackupFile(*target, host_, "", true));
  EXPECT_EQ(host_.take(), std::vector<std::string> {"save to meter: 1 codes 240"});
  ASSERT_TRUE(host_.sent);
  EXPECT_EQ(host_.sent->firmwareState, 0);
  EXPECT_EQ(host_.sent->firmwarePath[0], '\0');
  EXPECT_EQ(host_.sent->changeCodes[1], 0);
  EXPECT_EQ(std::string(host_.sent->ptname1), "Ana");

  host_.save = [](DeviceObject&) { return false; };
  EXPECT_FALSE(ReadBackupFile(*target, host_, "", true));
}

}  // namespace
