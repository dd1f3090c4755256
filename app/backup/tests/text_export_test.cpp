// The text export: the bundled sample meter, read through the meter link's
// unpack, gives the golden file; the rules of the lines and the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/backup/tests/backup_test_support.h"
#include "app/backup/text_export.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "server/common/qel_records.h"

using backuptest::LogText;
using backuptest::ScriptedHost;
using backuptest::StartLog;

namespace {

const std::string kGoldenFile = std::string(QEL_SOURCE_DIR) + "/app/backup/tests/golden/sample-meter-export.txt";

// The UTF-16LE file as UTF-8 text.
std::string fromUtf16Le(const std::string& bytes) {
  // Two bytes make one unit, so a trailing odd byte would be dropped by the integer division.
  std::u16string units(bytes.size() / 2, u'\0');
  // The low byte comes first: the bytes 54 00 give 0x0054, "T". The casts to uint8_t keep a byte
  // above 0x7F from being sign-extended into the high half of the unit.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return WideToUtf8(units);
}

// Splits at CR LF without dropping the empty piece after a final line end: "a\r\nb\r\n" gives "a",
// "b" and "". The counts expected below are therefore one more than the number of lines in the
// file.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    const size_t end = text.find("\r\n", at);
    // On the last piece end is npos, and substr cuts the oversized length down to the rest of the
    // text.
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

// Gives each test a scripted host in place of the dialogs and a fresh record. The tests count on
// its unset result entries being 0, because such entries make no line.
class TextExport : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    StartLog();
  }
  std::string exportFolder() { return GetSharedDataFilePath(kExportFolderName); }

  ScriptedHost host_;
  std::unique_ptr<DeviceObject> meter_ = std::make_unique<DeviceObject>();
};

// Set QEL_UPDATE_GOLDEN=1 to write the golden file from this run.
TEST_F(TextExport, TheSampleMeterGivesTheGoldenFile) {
  backuptest::LoadSampleMeter(*meter_);
  // The export reads the insulin switch from the host's record, not from the exported one, so the
  // sample has to be in both.
  CopyDeviceObject(host_.HostRecord(), *meter_);
  const std::string path = exportFolder() + "/sample.txt";
  host_.files = {path};
  ASSERT_TRUE(ExportMeterData(*meter_, host_));
  // The dialog is offered the name without its four-character extension, hence the size less 4.
  const std::string proposed = BuildBackupFileName(0, *meter_);
  // The user learns where the export went.
  EXPECT_EQ(host_.take(), (std::vector<std::string> {"save-file .txt " + proposed.substr(0, proposed.size() - 4) +
                                                         " in " + exportFolder(),
                                                     "alert 2768 3: The meter data was exported to " + path + "."}));

  const std::string bytes = ReadBinaryFile(path);
  const std::string text = fromUtf16Le(bytes);
  // The length 2 is given because a string built from the bare literal would stop at the zero
  // byte.
  EXPECT_EQ(bytes.substr(0, 2), std::string("T\0", 2));  // no byte-order mark
  // The update is written before the golden file is read, so a run that updates it compares the
  // text with itself.
  if (const char* update = std::getenv("QEL_UPDATE_GOLDEN"); update && std::string(update) == "1")
    WriteTextFile(kGoldenFile, text);
  const std::string golden = ReadBinaryFile(kGoldenFile);
  ASSERT_FALSE(golden.empty()) << kGoldenFile;
  EXPECT_EQ(text, golden);

  const std::vector<std::string> rows = lines(text);
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ(rows.back(), "");  // the last line ends with CR LF too
  // Leaves out the header, which has a tab after its last title too, and the empty piece at the
  // end. The 25 values of a row have 24 tabs between them.
  for (size_t i = 1; i + 1 < rows.size(); ++i)
    ASSERT_EQ(std::count(rows[i].begin(), rows[i].end(), '\t'), kExportColumnCount - 1) << rows[i];
  EXPECT_EQ(rows[0].substr(0, 12), "Type\tRecord\t");
  EXPECT_EQ(rows[0].back(), '\t');
  EXPECT_NE(rows[0].find("\tLong-acting Insulin\tManual insulin\t"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_NE(LogText().find("Meter data exported successfully"), std::string::npos);

  // A second export to the same name replaces the read-only file.
  meter_->resultColumns[kColYear][0] = 0;
  host_.files = {path};
  ASSERT_TRUE(ExportMeterData(*meter_, host_));
  // Entry 0 has lost its year and so its line; one row less shows that the old content is gone.
  EXPECT_EQ(lines(fromUtf16Le(ReadBinaryFile(path))).size(), rows.size() - 1);
}

// Which results make a line, and what a line holds.
TEST_F(TextExport, LinesHoldDatedResultsWithTheirTwentyFiveValues) {
  DeviceObject& d = *meter_;
  // Each value tells its source column, so the row expected below shows that columns 7, 8 and 12
  // (107, 108, 112) are not exported.
  for (int c = 0; c < kResultColumnCount; ++c) d.resultColumns[c][0] = 100 + c;
  d.resultColumns[kColOtherTest][0] = kMissingValue;
  d.resultColumns[kColMonth][1] = 5;  // no day, no year: not written
  d.resultColumns[kColMonth][2] = 5;
  d.resultColumns[kColDay][2] = 6;     // year 0: not written
  // Entry 1013 is the last of the 1,014, which shows that the loop runs to the end and passes over
  // the gap before it.
  d.resultColumns[kColMonth][1013] = 12;
  d.resultColumns[kColDay][1013] = 31;
  d.resultColumns[kColYear][1013] = 24;

  host_.HostRecord().insulinLock2 = 1;
  EXPECT_EQ(FormatExportRow(0, d, true),
            "100\t101\t102\t103\t104\t105\t106\t109\t110\t111\t113\t0\t115\t116\t117\t118\t119\t120\t121\t122\t123\t124"
            "\t125\t126\t127");
  const ExportTitles titles = BuildExportHeader(true);
  std::vector<std::string> out = lines(BuildExportText(d, titles, true));
  // The header, entry 0, entry 1013 and the empty piece after the last line end.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2], "0\t0\t12\t31\t24\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0");

  // Without the insulin calculator: eight zeros titled "None".
  EXPECT_EQ(FormatExportRow(0, d, false),
            "100\t101\t102\t103\t104\t105\t106\t109\t110\t111\t113\t0\t115\t116\t0\t0\t0\t0\t0\t0\t0\t0"
            "\t125\t126\t127");
  const ExportTitles none = BuildExportHeader(false);
  for (int c = 0; c < kExportColumnCount; ++c) EXPECT_EQ(none[c] == "None", c >= 14 && c <= 21) << c;

  // A meter without results: the header alone.
  auto empty = std::make_unique<DeviceObject>();
  EXPECT_EQ(lines(BuildExportText(*empty, titles, true)).size(), 2u);
}

TEST_F(TextExport, TheHostsCalculatorSwitchDecidesAndCancellingWritesNothing) {
  DeviceObject& host = host_.HostRecord();
  host.insulinLock2 = 0;
  // Any value but 0 will do here, so that the reset by the export can be seen.
  host.insulinCalcActive = 2;
  meter_->resultColumns[kColMonth][0] = 1;
  meter_->resultColumns[kColDay][0] = 2;
  meter_->resultColumns[kColYear][0] = 3;
  // No other exported value is 9, so the search for it between tabs below finds it only if the
  // insulin column was not zeroed.
  meter_->resultColumns[kColInsulinFirst][0] = 9;
  setRecordText(meter_->serial, "QT9");

  EXPECT_FALSE(ExportMeterData(*meter_, host_));  // the chooser is cancelled
  // The switch is cleared before the file is asked for, so cancelling does not keep the old value.
  EXPECT_EQ(host.insulinCalcActive, 0);
  EXPECT_NE(LogText().find("Valid input not selected by user for exporting meter data."), std::string::npos);
  // is_empty throws for a folder that does not exist, so this also needs the folder that the
  // export creates before it asks.
  EXPECT_TRUE(std::filesystem::is_empty(exportFolder()));

  host_.files = {exportFolder() + "/x.txt"};
  ASSERT_TRUE(ExportMeterData(*meter_, host_));
  const std::vector<std::string> rows = lines(fromUtf16Le(ReadBinaryFile(exportFolder() + "/x.txt")));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].find("\t9\t"), std::string::npos);

  // A target that cannot be written: failure, logged.
  host_.files = {exportFolder() + "/missing/x.txt"};
  EXPECT_FALSE(ExportMeterData(*meter_, host_));
  EXPECT_NE(LogText().find("Error occured while writing to the export file."), std::string::npos);
}

}  // namespace
