#include "app/backup/backup_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/link/meter_link.h"
#include "shell/app_log.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"

namespace {

template <size_t N>
void terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

void clampTo(int32_t& value, int32_t low, int32_t high) { value = std::clamp(value, low, high); }

template <size_t N>
void clampEach(int32_t (&values)[N], int32_t low, int32_t high) {
  for (int32_t& v : values) clampTo(v, low, high);
}

// Each reading of a column into -128...65,535, the missing-value marker
// kept. Every value is written back (no branch per value), so the loop runs
// as vector instructions; the undefined-behaviour checks, which would put a
// check on every element and keep the loop scalar (a backup's 50,700 values
// then took most of the reader's time), are left out of this loop of plain
// integer compares over one array: it has nothing they catch.
__attribute__((no_sanitize("undefined"))) void clampReadings(int32_t (&column)[kResultCapacity]) {
  for (int32_t& slot : column) {
    const int32_t v = slot;
    const int32_t bounded = v < -128 ? -128 : v > 0xFFFF ? 0xFFFF : v;
    slot = v == kMissingValue ? v : bounded;
  }
}

// The file's bytes, one more than a backup holds so that a longer file
// shows; none when it cannot be opened.
std::optional<std::string> readBackupBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kBackupFileSize + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool sumMatches(std::string_view bytes) {
  if (bytes.size() != kBackupFileSize) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t stored = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  return ByteSum(data + 4, kDeviceObjectSize) == stored;
}

}  // namespace

uint32_t ByteSum(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  return sum;
}

std::string BuildBackupImage(const DeviceObject& record) {
  auto copy = std::make_unique<DeviceObject>();
  CopyDeviceObject(*copy, record);
  std::memset(copy->customPicture, 0, sizeof copy->customPicture);
  copy->customPictureSize = 0;
  if (copy->theme == 0) copy->theme = kThemeWithoutPicture;

  std::string bytes(kBackupFileSize, '\0');
  std::memcpy(bytes.data() + 4, static_cast<const void*>(copy.get()), kDeviceObjectSize);
  const uint32_t sum = ByteSum(reinterpret_cast<const uint8_t*>(bytes.data()) + 4, kDeviceObjectSize);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(sum >> (8 * i));
  return bytes;
}

bool ParseBackupImage(std::string_view bytes, DeviceObject& record) {
  if (!sumMatches(bytes)) return false;
  std::memcpy(static_cast<void*>(&record), bytes.data() + 4, kDeviceObjectSize);
  SanitizeBackupRecord(record);
  return true;
}

void SanitizeBackupRecord(DeviceObject& r) {
  // The exchange header belongs to the link, never to a file.
  std::memset(static_cast<void*>(&r), 0, offsetof(DeviceObject, hour));
  r.state = kStateReading;

  terminate(r.serial);
  terminate(r.ptname1);
  terminate(r.ptname2);
  terminate(r.ptname3);
  terminate(r.ptid);
  terminate(r.softwareVersion);
  for (auto& text : r.noteTexts) terminate(text);
  for (auto& text : r.reminderTexts) terminate(text);
  for (auto& table : r.noteTableTexts)
    for (auto& text : table) terminate(text);

  clampTo(r.customPictureSize, 0, kCustomPictureCapacity);
  if (const std::string why = RefuseForeignCustomPicture(r); !why.empty())
    LogMessage("The backup's custom picture is refused: " + why, 2);
  clampTo(r.noteOrderCount, 0, kNoteOrderCapacity);
  clampEach(r.noteOrder, 0, kNoteSlotCount - 1);
  clampTo(r.highestNoteSlot, -1, kNoteSlotCount - 1);
  clampTo(r.addedNoteCount, 0, kNoteOrderCapacity);
  clampEach(r.addedNoteSlots, 0, kNoteSlotCount - 1);
  clampTo(r.noteTable, 0, kNoteTableCount);
  clampTo(r.reminderTextCount, 0, kReminderCapacity);
  clampTo(r.reminderCount, 0, kReminderCapacity);
  clampEach(r.reminderTextIndex, 0, kReminderCapacity);
  clampTo(r.reminderOrderCount, 0, kReminderCapacity);
  clampTo(r.resultCount, 0, kResultCapacity);
  clampTo(r.languageCount, 0, kLanguageCapacity);

  // The meter's settings are single bytes (the target's year two), and its
  // readings bytes, signed bytes or 16-bit words: what the meter link takes
  // from a meter never leaves these ranges, and the reports and screens
  // compute with the values on that trust.
  constexpr int32_t kByte = 0xFF;
  for (int32_t* v : {&r.targetOn, &r.targetLow, &r.targetHigh, &r.carbRatioPerPeriod, &r.servingsRatioPerPeriod,
                     &r.correctionSetup, &r.doseIncrement, &r.insulinLock1, &r.insulinLock2, &r.bgDropPerPeriod,
                     &r.bgTargetPerPeriod, &r.bgTargetRangePerPeriod, &r.insulinCalcActive, &r.servingsDefault,
                     &r.iobStatus1, &r.iobStatus2})
    clampTo(*v, 0, kByte);
  for (int i = 0; i < 6; ++i) clampTo(r.targetSetTime[i], 0, i == 2 ? 0xFFFF : kByte);
  clampEach(r.carbRatio, 0, kByte);
  clampEach(r.servingsRatio, 0, kByte);
  clampEach(r.mealSettings, 0, kByte);
  clampEach(r.bgDrop, 0, kByte);
  clampEach(r.bgTarget, 0, kByte);
  clampEach(r.bgTargetRangeLow, 0, kByte);
  clampEach(r.bgTargetRangeHigh, 0, kByte);
  for (auto& column : r.resultColumns) clampReadings(column);
}

std::string GetBackupFolder() {
  const std::string folder = GetCommonDataFolder();
  if (folder.empty()) return {};
  const std::string backups = folder + kBackupFolderName;
  std::error_code ec;
  std::filesystem::create_directories(backups, ec);  // a failure shows when the file is made
  return backups;
}

bool WriteBackupFile(const DeviceObject& record, HostServices& host, const std::string& path, bool makeUpdateMarker) {
  // The image first: the host's record may be this record.
  const std::string bytes = BuildBackupImage(record);
  DeviceObject& hostRecord = host.HostRecord();
  if (hostRecord.insulinLock2 == 0) hostRecord.insulinCalcActive = host.KeptInsulinCalcActive().value_or(0);

  if (ReplaceFileContents(path, bytes, kBackupFileMode) != ReplaceResult::Written) {
    LogMessage("Backup file could not be written: " + path, 2);
    return false;
  }
  if (makeUpdateMarker) {
    const std::string folder = GetBackupFolder();
    const bool made =
        !folder.empty() && std::ofstream(folder + "/" + kUpdateMarkerFileName, std::ios::binary | std::ios::trunc);
    if (!made) LogMessage("The update marker could not be made", 2);
  }
  return true;
}

bool VerifyBackupChecksum(const std::string& path) {
  const std::optional<std::string> bytes = readBackupBytes(path);
  return bytes && sumMatches(*bytes);
}

bool ReadBackupFile(DeviceObject& target, HostServices& host, const std::string& path, bool writeNow) {
  std::string file = path;
  if (file.empty()) {
    const std::string folder = GetBackupFolder();
    if (folder.empty()) return false;
    file = folder + "/" + kDefaultBackupFileName;
  }
  const std::optional<std::string> bytes = readBackupBytes(file);
  if (!bytes) return false;

  auto backup = std::make_unique<DeviceObject>();
  const DeviceObject& meter = host.HostRecord();
  const bool accepted = ParseBackupImage(*bytes, *backup) && backup->glucoseUnit == meter.glucoseUnit &&
                        backup->insulinLock2 == meter.insulinLock2 && backup->lang == meter.lang;
  if (!accepted) {
    host.ShowAlert(kTextRestoreTitle, GetLocalizedString(kTextBackupRefused), kAlertStyleOneButton);
    return false;
  }
  CopyDeviceObject(target, *backup);
  if (!writeNow) return true;
  target.changeCount = 1;
  target.changeCodes[0] = kChangeRestore;
  return host.SaveRecordToMeter(target);
}
