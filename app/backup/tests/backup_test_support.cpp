/*
 * Stands in for the main window during backup and restore tests: each request is traced first,
 * then answered from a queue, a preset flag or the save callback. The sample loader runs the
 * bundled file through the parser and the meter link's unpack functions, so tests work on a record
 * filled in the link's own order. The log helpers write a config file, start the log from it and
 * read the result back as UTF-8.
 */
#include "app/backup/tests/backup_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/link/meter_unpack.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "server/common/qel_common.h"

namespace backuptest {

bool ScriptedHost::ShowAlert(int titleTextId, const std::string& message, int style) {
  trace.push_back("alert " + std::to_string(titleTextId) + " " + std::to_string(style) + ": " + message);
  if (alerts.empty()) return true;
  const bool answer = alerts.front();
  alerts.pop_front();
  return answer;
}

std::string ScriptedHost::AskFileName(const FileDialogRequest& r) {
  trace.push_back(std::string(r.save ? "save-file " : "open-file ") + r.defaultExtension + " " + r.proposedName +
                  " in " + r.initialFolder);
  if (files.empty()) return {};
  std::string answer = files.front();
  files.pop_front();
  return answer;
}

bool ScriptedHost::RunRestoreSettingsDialog(const DeviceObject&, const BACKUP_PATHS& paths) {
  trace.push_back("restore dialog " + paths.fileName);
  return restoreDialogAnswer;
}

bool ScriptedHost::SaveRecordToMeter(DeviceObject& record) {
  trace.push_back("save to meter: " + std::to_string(record.changeCount) + " codes " +
                  std::to_string(record.changeCodes[0]));
  // One copy is reused, so it holds the latest record handed over. It is taken before the callback
  // runs and therefore shows the record without the callback's changes.
  if (!sent) sent = std::make_unique<DeviceObject>();
  CopyDeviceObject(*sent, record);
  return save ? save(record) : true;
}

void LoadSampleMeter(DeviceObject& d) {
  const std::string bytes = ReadBinaryFile(std::string(QEL_SOURCE_DIR) + "/assets/sample/sample-meter.qel");
  // A failed ASSERT leaves only this function, with the record still untouched, and the caller
  // carries on.
  ASSERT_FALSE(bytes.empty());
  MeterCollectionPtr set(
      parseMeterRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kParseQuiet));
  ASSERT_TRUE(set && set->top && set->second);
  // The order of the client's read: top, reminders, tags, settings, results,
  // tag tables.
  // The client hands the settings its whole tag array.
  std::array<MeterTag, kFullTagCount> tags {};
  // The cap keeps the copy inside the array. Slots past the count stay zeroed, and the settings
  // step below still receives the full array size.
  const uint32_t tagCount = std::min<uint32_t>(meterTagCount(set.get()), kFullTagCount);
  std::copy(set->tags, set->tags + tagCount, tags.begin());
  ResetDeviceObject(d);
  unpackMeterTop(d, *set->top);
  processMeterReminders(d, set->reminders, meterReminderCount(set.get()));
  processMeterTags(d, tags.data(), tagCount);
  unpackMeterSecond(d, *set->second, tags.data(), tags.size());
  processMeterResults(d, set->results, meterResultCount(set.get()));
  processMeterTagTables(d, set->tagTables, meterTagTableCount(set.get()));
}

void StartLog() {
  // The file must exist before it is loaded, and the settings must be loaded before the log
  // starts.
  WriteTextFile(GetModuleFolder() + kAppConfigFile, ConfigXml({{"loglevel", "0"}, {"level0logfile", "test.log"}}));
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
}

std::string LogText() {
  const std::string bytes = ReadBinaryFile(GetLogFilePath());
  // Two bytes make one unit, low byte first, so 41 00 becomes U+0041. An odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return WideToUtf8(units);
}

}  // namespace backuptest
