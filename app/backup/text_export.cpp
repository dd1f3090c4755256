/*
 * Turns the dated results of a meter record into tab-separated text and saves it where the user
 * chooses. ExportMeterData leads: it takes the insulin switch from the host's record, builds the
 * titles, asks for the path, then builds and writes the text. The same switch value goes to the
 * header and to the rows, so that titles and values agree. Two tables indexed by export column tie
 * each title to its result column and must be changed together.
 */
#include "app/backup/text_export.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <memory>

#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/checked_format.h"

namespace {

// The result column of each export column, in order.
constexpr std::array<int, kExportColumnCount> kColumns = {0,  1,  2,  3,  4,  5,  6,  9,  10, 11, 13, 14, 15,
                                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
// The title text of each export column; 0 marks the column titled from two
// texts.
constexpr std::array<int, kExportColumnCount> kTitleTexts = {
    1756, 1757, 1758, 1759, 1760, 1761, 1762, 1763, 1764, 1765, 1766, 1767, 1768,
    1769, 1770, 1772, 1773, 1774, 1775, 1169, 1776, 1777, 1778, 0,    1779};
constexpr int kTextLongActing = 1613;
constexpr int kTextErrorTitle = 1523;
constexpr int kTextExported = 2766;      // "%s" the file
constexpr int kTextExportFailed = 2767;  // "%s" the file
constexpr int kTextExportTitle = 2768;
constexpr int kTextInsulin = 1141;
constexpr int kTextNone = 1198;
// Export columns 15 to 22 (0-based 14 to 21) hold the insulin fields.
constexpr int kFirstInsulinColumn = 14;
constexpr int kLastInsulinColumn = 21;
// Export column 12 shows the ketone value, 0 for a missing one.
constexpr int kKetoneColumn = 11;

// Takes an export column, not a result column: export columns 14 to 21 read result columns 17 to
// 24.
bool isInsulinColumn(int c) { return c >= kFirstInsulinColumn && c <= kLastInsulinColumn; }

}  // namespace

ExportTitles BuildExportHeader(bool insulinOn) {
  ExportTitles titles;
  for (int c = 0; c < kExportColumnCount; ++c) {
    // This test comes first so that "None" wins over the column's own title. The column titled
    // from two texts is number 23, outside the insulin range, and keeps its title and values with
    // the calculator off.
    if (!insulinOn && isInsulinColumn(c))
      titles[c] = GetLocalizedString(kTextNone);
    else if (kTitleTexts[c] == 0)
      titles[c] = GetLocalizedString(kTextLongActing) + " " + GetLocalizedString(kTextInsulin);
    else
      titles[c] = GetLocalizedString(kTitleTexts[c]);
  }
  return titles;
}

// The index is not checked: it must lie between 0 and kResultCapacity - 1.
std::string FormatExportRow(int index, const DeviceObject& record, bool insulinOn) {
  std::string line;
  for (int c = 0; c < kExportColumnCount; ++c) {
    int32_t value = record.resultColumns[kColumns[c]][index];
    if (!insulinOn && isInsulinColumn(c)) value = 0;
    // Only the ketone column turns the missing marker into 0; in another column the marker would
    // be written as its number.
    if (c == kKetoneColumn && value == kMissingValue) value = 0;
    if (c > 0) line += '\t';
    line += std::to_string(value);
  }
  return line;
}

std::string BuildExportText(const DeviceObject& record, const ExportTitles& titles, bool insulinOn) {
  std::string text;
  for (const std::string& title : titles) text += title + '\t';
  text += "\r\n";
  for (int i = 0; i < kResultCapacity; ++i) {
    // An entry without a full date is skipped and does not end the loop, so results after a gap
    // are still written.
    if (record.resultColumns[kColMonth][i] == 0 || record.resultColumns[kColDay][i] == 0 ||
        record.resultColumns[kColYear][i] == 0)
      continue;
    text += FormatExportRow(i, record, insulinOn) + "\r\n";
  }
  return text;
}

std::string AskExportFileName(const DeviceObject& record, HostServices& host) {
  std::string name = BuildBackupFileName(0, record);
  // Only the part from the last point on is removed: "A.B.bak" becomes "A.B".
  if (const size_t point = name.rfind('.'); point != std::string::npos) name.erase(point);
  FileDialogRequest request;
  request.save = true;
  request.filter = kExportFileFilter;
  request.defaultExtension = ".txt";
  request.proposedName = name;
  request.initialFolder = GetSharedDataFilePath(kExportFolderName);
  std::error_code ec;
  // With the error code nothing is thrown when the folder cannot be made; the dialog is opened all
  // the same.
  if (!request.initialFolder.empty()) std::filesystem::create_directories(request.initialFolder, ec);
  return host.AskFileName(request);
}

bool ExportMeterData(const DeviceObject& record, HostServices& host) {
  try {
    DeviceObject& hostRecord = host.HostRecord();
    const bool insulinOn = hostRecord.insulinLock2 != 0;
    // Changes the host's own record, and does so before the dialog, so it holds even if the user
    // cancels.
    if (!insulinOn) hostRecord.insulinCalcActive = 0;
    const ExportTitles titles = BuildExportHeader(insulinOn);
    const std::string path = AskExportFileName(record, host);
    if (path.empty()) {
      LogMessage("Valid input not selected by user for exporting meter data.", 1);
      return false;
    }
    // Built only once a path is known, so a cancelled export does not format the results.
    const std::string text = BuildExportText(record, titles, insulinOn);
    ::chmod(path.c_str(), 0644);  // an earlier export was left read-only
    if (!WriteStringToFile(text, path)) {
      LogMessage("Error occured while writing to the export file.", 2);
      host.ShowAlert(kTextErrorTitle,
                     FormatLanguageText(kTextExportFailed,
                                        "The meter data could not be exported to %s. Check that the folder can be "
                                        "written to, then try again.",
                                        {path}),
                     kAlertStyleOneButton);
      return false;
    }
    // Null times set both the access and the modification time of the file to now.
    if (IsFileExist(path)) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    ::chmod(path.c_str(), 0444);
    LogMessage("Meter data exported successfully", 1);
    host.ShowAlert(kTextExportTitle, FormatLanguageText(kTextExported, "The meter data was exported to %s.", {path}),
                   kAlertStyleOneButton);
    return true;
  } catch (const std::exception&) {
    // An exception from any step, the host's dialogs included, ends here as a log line and false;
    // unlike a failed write it shows no alert.
    LogMessage("Meter data is not exported successfully", 2);
    return false;
  }
}

bool ExportLinkMeterData(HostServices& host) {
  return ExportLinkMeterData(host, [](DeviceObject& copy) { return CopyOutDeviceObject(&copy); });
}

bool ExportLinkMeterData(HostServices& host, const std::function<bool(DeviceObject& copy)>& copyOut) {
  auto copy = std::make_unique<DeviceObject>();
  // An empty function counts as nothing to copy. The copy belongs to this call and is freed on
  // either return.
  if (!copyOut || !copyOut(*copy)) return false;
  return ExportMeterData(*copy, host);
}
