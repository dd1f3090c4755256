/*
 * Exercises the code that turns a set of meter records into a numbered .qel file and loads such a
 * file back. Most cases build a set with sampleSet or raw bytes with topAndBareHeaders, write them
 * into the temporary folder, then check the returned set, the status and the captured log. The
 * reader reports failure twice, as a null set and as an error with a message, and the tests hold
 * both together. A later group checks that loading is limited by record counts, because a tiny
 * header can claim a much larger record in memory.
 */
#include "server/common/qel_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "server/common/qel_prefs.h"
#include "server/common/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The iterator pair copies the raw bytes, and a file that can't be opened gives an empty vector
// rather than an error.
Bytes fileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Opening truncates, so a test can reuse one path, and an empty vector leaves a file of zero
// bytes.
void writeBytes(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A small meter read: MeterTop, MeterSecond, results, tags, reminders and a
// tag table.
MeterCollectionPtr sampleSet() {
  // The set is allocated with far more room than it uses. The counts put into MeterTop decide how
  // much gets encoded, so they must match the records filled in below.
  MeterCollectionPtr set(allocMeterCollection(true, 1024, 1024, 12, 11, 1024));
  MeterTop& t = *set->top;
  setRecordText(t.serial, "QN0042");
  t.meterType = 1;
  t.capabilities = 0x0FFF4000;
  t.resultCount = 5;
  t.tagCount = 2;
  t.reminderCount = 3;
  t.tagTableCount = 1;
  setRecordText(set->second->patientName1, "Sam");
  set->second->glucoseUnits = 1;
  for (uint32_t i = 0; i < 5; ++i) {
    set->results[i].recordNumber = static_cast<uint16_t>(i + 1);
    // The values run 110, 117, 124, 131, 138; the read-back test expects value() of the fifth
    // record to be 138.
    set->results[i].setU16At(24, static_cast<uint16_t>(110 + 7 * i));
  }
  setRecordText(set->tags[0].text, "Fasting");
  setRecordText(set->tags[1].text, "Exercise");
  for (uint32_t i = 0; i < 3; ++i) set->reminders[i].hour = static_cast<uint8_t>(8 + i);
  set->tagTables[0].tableNumber = 1;
  return set;
}

TEST(QelFileName, SerialNumbersCanNeverLeaveTheFolder) {
  struct Case {
    std::string serial;
    std::string name;
  };
  // Replacement is one underscore per refused character, so "../../" becomes six of them. Dots go
  // too, an empty serial falls back to a fixed name, and 100 characters are cut to 64.
  const std::vector<Case> cases = {
      {"QN0042", "QN0042"},
      {"../../etc/passwd", "______etc_passwd"},
      {"..", "__"},
      {"a/b\\c", "a_b_c"},
      {std::string("ab\x01\n\x7f", 5), "ab___"},
      {"", "meter"},
      {"with space.x", "with_space_x"},
      {std::string(100, 'Z'), std::string(64, 'Z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    std::string name = qelFileBaseName(c.serial);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(".."), std::string::npos);
  }
}

TEST_F(TempDir, SavingTheSameMeterThreeTimesNumbersTheFiles) {
  LogCapture cap;
  MeterCollectionPtr set = sampleSet();
  std::string written;
  // The three passes write QN0042.qel, then .1, then .2, and written keeps the path of the last
  // one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writeQelFile(set.get(), "QN0042", dir_.c_str(), &written));
  EXPECT_EQ(written, dir_.string() + "/QN0042.2.qel");
  EXPECT_TRUE(fs::exists(dir_ / "QN0042.qel"));
  EXPECT_TRUE(fs::exists(dir_ / "QN0042.1.qel"));
  EXPECT_TRUE(fs::exists(dir_ / "QN0042.2.qel"));
  auto console = cap.console();
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[0], "Writing QEL data to [" + dir_.string() + "/QN0042.qel]\n");
}

TEST_F(TempDir, WhenEveryNumberIsTakenThe99thIsWrittenOver) {
  LogCapture cap;
  writeBytes(dir_ / "S.qel", {1});
  // With S.qel and S.1 to S.99 present no free name is left, so the choice falls back to the
  // highest number instead of failing.
  for (int n = 1; n <= 99; ++n) writeBytes(dir_ / ("S." + std::to_string(n) + ".qel"), {1});
  std::string path;
  ASSERT_TRUE(chooseQelFileName(dir_.c_str(), "S", &path));
  EXPECT_EQ(path, dir_.string() + "/S.99.qel");
  // A folder that already ends in a slash must not get a second one.
  ASSERT_TRUE(chooseQelFileName((dir_.string() + "/").c_str(), "T", &path));
  EXPECT_EQ(path, dir_.string() + "/T.qel");
  // A folder of 300 characters is refused rather than cut to a different path.
  EXPECT_FALSE(chooseQelFileName(std::string(300, 'd').c_str(), "T", &path));
}

TEST_F(TempDir, HostileSerialStaysInTheFolder) {
  LogCapture cap;
  MeterCollectionPtr set = sampleSet();
  std::string written;
  ASSERT_TRUE(writeQelFile(set.get(), "../evil", dir_.c_str(), &written));
  EXPECT_EQ(written, dir_.string() + "/___evil.qel");
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "evil.qel"));
}

TEST_F(TempDir, WrittenFileReadsBackRecordForRecord) {
  LogCapture cap;
  MeterCollectionPtr set = sampleSet();
  std::string path;
  ASSERT_TRUE(writeQelFile(set.get(), "QN0042", dir_.c_str(), &path));
  Bytes bytes = fileBytes(path);
  // The sum is 15554 bytes: one MeterTop, one MeterSecond, 5 results, 2 tags, 3 reminders and one
  // tag table, with no padding between them.
  EXPECT_EQ(bytes.size(), 288u + 14240 + 5 * 118 + 2 * 34 + 3 * 38 + 254);
  EXPECT_EQ(bytes, encodeMeterCollection(set.get()));

  MeterParseStatus st;
  MeterCollectionPtr back(readQelBinaryFile(path.c_str(), &st));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(st.error, MeterStreamError::None);
  // Capacities come from the records found in the file, so the 1024 slots of the written set don't
  // return, and events, which were not written, get none.
  EXPECT_EQ(back->resultCapacity, 5u);
  EXPECT_EQ(back->eventCapacity, 0u);
  EXPECT_EQ(back->tagCapacity, 2u);
  EXPECT_EQ(back->reminderCapacity, 3u);
  EXPECT_EQ(back->tagTableCapacity, 1u);
  EXPECT_EQ(encodeMeterCollection(back.get()), bytes);
  EXPECT_EQ(back->results[4].value(), 138);
  EXPECT_STREQ(getTagName(&back->tags[1]), "Exercise");
  EXPECT_EQ(recordText(back->second->patientName1), "Sam");
  // The reading line is still the last one on the console, so a successful load reports its
  // records to the log without adding console lines.
  EXPECT_EQ(cap.console().back(), "reading [" + path + "] as QEL Binary file\n");
  EXPECT_TRUE(cap.hasLine("--MeterTop (288 288)\n"));  // every record is logged
}

// Both refusals must come before any file is created, which the empty folder proves.
TEST_F(TempDir, SetWithoutMeterTopWritesNothing) {
  MeterCollection empty {};
  EXPECT_FALSE(writeQelFile(&empty, "X", dir_.c_str()));
  EXPECT_FALSE(writeQelFile(nullptr, "X", dir_.c_str()));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(TempDir, FailedCreateReturnsFalse) {
  LogCapture cap;
  MeterCollectionPtr set = sampleSet();
  EXPECT_FALSE(writeQelFile(set.get(), "QN", (dir_ / "missing").c_str()));
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(cap.console().back().rfind("fopen failed ", 0), 0u);
}

TEST_F(TempDir, BadFilesYieldNoSetAndAClearReason) {
  MeterCollectionPtr set = sampleSet();
  Bytes good = encodeMeterCollection(set.get());
  // Ten bytes fewer leaves 15544. The tag table starts at 15554 - 254 = 15300, so it is the record
  // the truncation message names.
  Bytes cut(good.begin(), good.end() - 10);
  Bytes noTop(good.begin() + 288, good.end());
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    MeterStreamError error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, MeterStreamError::FileError, "cannot open "},
      {"empty", [](const fs::path& p) { writeBytes(p, {}); }, MeterStreamError::Empty, "the file is empty"},
      {"cut short", [&](const fs::path& p) { writeBytes(p, cut); }, MeterStreamError::Truncated,
       "record at byte 15300 reaches past the end of the 15544 bytes"},
      {"no MeterTop", [&](const fs::path& p) { writeBytes(p, noTop); }, MeterStreamError::NoMeterTop,
       "the file holds no MeterTop record"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, MeterStreamError::FileError, "cannot open "},
      {"too large",
       [](const fs::path& p) {
         writeBytes(p, {});
         // Resizing reaches one byte over the limit without building a buffer of that size.
         fs::resize_file(p, kQelFileMaxBytes + 1);
       },
       MeterStreamError::FileError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    fs::path p = dir_ / (std::string(c.name) + ".qel");
    c.make(p);
    MeterParseStatus st;
    MeterCollection* s = readQelBinaryFile(p.c_str(), &st);
    EXPECT_EQ(s, nullptr);
    // The expectation above doesn't stop the test, so a set returned by mistake is still released
    // here.
    freeMeterCollection(s);
    EXPECT_EQ(st.error, c.error);
    EXPECT_EQ(st.message.rfind(c.message, 0), 0u) << st.message;
    EXPECT_FALSE(st.message.empty());
    EXPECT_GE(cap.console().size(), 2u);  // the reading line and the reason
  }
  EXPECT_EQ(readQelBinaryFile(nullptr), nullptr);
}


// A MeterTop followed by n bare record headers (6 bytes each) of the type.
Bytes topAndBareHeaders(uint16_t type, size_t n) {
  Bytes b(kMeterTopSize);
  MeterTop top {};
  encodeMeterRecord(top, b);
  for (size_t i = 0; i < n; ++i) {
    // Little-endian size 6, type and version 1. The high byte of the type is fixed at 0, so this
    // helper suits types below 256.
    const uint8_t header[6] = {6, 0, static_cast<uint8_t>(type), 0, 1, 0};
    b.insert(b.end(), header, header + 6);
  }
  return b;
}

TEST_F(TempDir, AFileIsBoundedByWhatOneMeterHoldsNotByItsSize) {
  // A bare header takes its type's whole size in the set: a file of them
  // just under the size limit would take far more memory than its bytes.
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
  };
  // A full count loads and one more fails, which pins the limit exactly. In the last case the
  // division rounds down, so the file stays within the size limit and the record count has to
  // refuse it.
  const Case cases[] = {
      {"a meter's worth of bare tag tables", topAndBareHeaders(kMeterTagTableRecord, kFullTagTableCount), true},
      {"one tag table more", topAndBareHeaders(kMeterTagTableRecord, kFullTagTableCount + 1), false},
      {"results beyond a meter", topAndBareHeaders(kMeterResultRecord, kFullResultCount + 1), false},
      {"reminders beyond a meter", topAndBareHeaders(kMeterReminderRecord, kFullReminderCount + 1), false},
      {"a second MeterTop", topAndBareHeaders(kMeterTopRecord, 1), false},
      {"bare tag tables up to the size limit",
       topAndBareHeaders(kMeterTagTableRecord, (kQelFileMaxBytes - kMeterTopSize) / 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    fs::path p = dir_ / "bare.qel";
    writeBytes(p, c.bytes);
    MeterParseStatus st;
    MeterCollectionPtr set(readQelBinaryFile(p.c_str(), &st));
    EXPECT_EQ(set != nullptr, c.loads) << st.message;
    if (c.loads) continue;
    EXPECT_EQ(st.error, MeterStreamError::FileError);
    EXPECT_EQ(st.message.rfind("it holds more ", 0), 0u) << st.message;
    // The refusal has to come before the records are logged one by one, or a file of bare headers
    // would flood the log.
    EXPECT_LE(cap.lines().size(), 2u);  // no line per record
  }
}

TEST_F(TempDir, ARepeatedRecordComplaintIsLoggedOncePerFile) {
  LogCapture cap;
  fs::path p = dir_ / "bare.qel";
  writeBytes(p, topAndBareHeaders(kMeterResultRecord, kFullResultCount));
  MeterCollectionPtr set(readQelBinaryFile(p.c_str()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->resultCapacity, kFullResultCount);
  int complaints = 0;
  // Each bare result is 6 bytes instead of 118, so all of them mismatch. The first is logged in
  // full and the other 1023 are summed up in one line.
  for (const std::string& line : cap.lines()) complaints += line.find("or version (") != std::string::npos;
  EXPECT_EQ(complaints, 1);
  EXPECT_TRUE(cap.hasLine("  1023 more records with a size or version mismatch\n"));
}

}  // namespace
