/*
 * Pins down the byte layout of seven fixed-size meter record types and the code that encodes,
 * parses, stores, copies and prints them. The tests build records in memory, turn them into
 * little-endian byte vectors, and feed these to the single-record decoder, the stream walker or
 * the stream parser. Sets of records are then checked for capacity (what was allocated or found)
 * against count (what the MeterTop states). Log output is caught by a LogCapture, which has to
 * exist before the call whose lines it should hold. The helpers for building streams are shared by
 * the parsing tests further down.
 */
#include "server/common/qel_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "server/common/tests/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Starts from an empty vector because appendMeterRecord adds to the end of what it is given. The
// result is therefore one whole record, header included, and its indexes equal the record offsets.
template <class R>
Bytes encode(const R& r) {
  Bytes b;
  appendMeterRecord(b, r);
  return b;
}

// Reads width bytes starting at index at, lowest byte first: 0x20 0x01 gives 0x0120, which is 288.
// Nothing checks the bounds, so at + width must not exceed b.size(), and width must be at most 4
// to fit the result.
uint32_t le(const Bytes& b, size_t at, size_t width) {
  uint32_t v = 0;
  // The cast comes before the shift because a uint8_t would otherwise be promoted to signed int,
  // and a high byte shifted by 24 would not fit there.
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// One field as the record formats give it: its offset, its width in bytes
// and a way to set it to a value.
template <class R>
struct FieldCase {
  const char* name;
  // Counted from the start of the record, so the first field after the six-byte header has offset
  // 6.
  size_t offset;
  size_t width;
  // Takes a uint32_t whatever the field's width and narrows it itself. checkOffsets passes a value
  // that fits the stated width, so the narrowing loses nothing.
  std::function<void(R&, uint32_t)> set;
};

// Sets each field alone to a value whose bytes are all nonzero and checks
// that exactly those bytes of the encoding carry it, little-endian, and that
// decoding gives the field back.
template <class R>
void checkOffsets(const std::vector<FieldCase<R>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case keeps the other fields zero, which the byte scan below depends
    // on.
    R r {};
    // The bytes differ from each other, so a swapped byte order shows up as well as a wrong
    // offset. 0xB6C7, for example, must be stored as C7 B6. Widths other than 1 and 2 get the
    // four-byte value, so 4 is the one further width that works here.
    uint32_t value = c.width == 1 ? 0xA5u : c.width == 2 ? 0xB6C7u : 0xD1E2F3A4u;
    c.set(r, value);
    Bytes b = encode(r);
    // Must stop the function on failure, since the reads below index b up to the record's full
    // size.
    ASSERT_EQ(b.size(), R::kSize);
    // The header is three 16-bit numbers: size at 0, type at 2 and version at 4.
    EXPECT_EQ(le(b, 0, 2), R::kSize);
    EXPECT_EQ(le(b, 2, 2), R::kType);
    EXPECT_EQ(le(b, 4, 2), 1u);
    EXPECT_EQ(le(b, c.offset, c.width), value);
    // Starts behind the header, whose bytes are rightly nonzero and were compared above.
    for (size_t i = 6; i < b.size(); ++i) {
      if (i < c.offset || i >= c.offset + c.width) {
        ASSERT_EQ(b[i], 0) << "byte " << i;
      }
    }
    R back {};
    ASSERT_TRUE(decodeMeterRecord(b, &back));
    // Comparing raw memory covers the fields that were not set too, so a decoder that spills into
    // a neighbour is caught.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  }
}

// Byte arrays and texts are set through their first and last byte.
#define BYTE_AT(field, index) [](auto& r, uint32_t v) { r.field[index] = static_cast<uint8_t>(v); }
// The generic lambda parameter lets one macro serve every record type; the type is settled when
// the lambda is converted to FieldCase<R>::set.
#define CHAR_AT(field, index) [](auto& r, uint32_t v) { r.field[index] = static_cast<char>(v); }
// For plain scalar fields. The cast target is the field's own declared type, so an array member
// cannot be set this way and needs one of the two macros above.
#define SET(field) [](auto& r, uint32_t v) { r.field = static_cast<decltype(r.field)>(v); }

// The sizes include the header. Numbers just outside the valid range 1 to 7 give size 0, and a
// number without a type still gets a printable name.
TEST(MeterRecords, SizesAndTypes) {
  EXPECT_EQ(meterRecordSize(1), 288);
  EXPECT_EQ(meterRecordSize(2), 14240);
  EXPECT_EQ(meterRecordSize(3), 118);
  EXPECT_EQ(meterRecordSize(4), 118);
  EXPECT_EQ(meterRecordSize(5), 34);
  EXPECT_EQ(meterRecordSize(6), 38);
  EXPECT_EQ(meterRecordSize(7), 254);
  EXPECT_EQ(meterRecordSize(0), 0);
  EXPECT_EQ(meterRecordSize(8), 0);
  EXPECT_STREQ(meterRecordName(7), "MeterTagTable");
  EXPECT_STREQ(meterRecordName(9), "unknown");
  // Value-initialising a record already fills in its header. The other tests rely on this and set
  // nothing but the content.
  MeterTag tag {};
  EXPECT_EQ(tag.header.size, 34);
  EXPECT_EQ(tag.header.type, 5);
  EXPECT_EQ(tag.header.version, 1);
}

TEST(MeterRecords, MeterTopOffsets) {
  // The record type is spelled out because the compiler cannot deduce R from a braced list. Bytes
  // missing from the table, such as 23 or 29 to 31, are left to EveryByteRoundTrips.
  checkOffsets<MeterTop>({
      {"serial first", 6, 1, CHAR_AT(serial, 0)},
      {"serial last", 19, 1, CHAR_AT(serial, 13)},
      {"hour", 20, 1, SET(hour)},
      {"minute", 21, 1, SET(minute)},
      {"clock type", 22, 1, SET(clockType)},
      {"year", 24, 2, SET(year)},
      {"month", 26, 1, SET(month)},
      {"day", 27, 1, SET(day)},
      {"date source", 28, 1, SET(dateSource)},
      {"results", 32, 4, SET(resultCount)},
      {"events", 36, 4, SET(eventCount)},
      {"tags", 40, 2, SET(tagCount)},
      {"reminders", 42, 2, SET(reminderCount)},
      {"version first", 44, 1, CHAR_AT(swVersion, 0)},
      {"version last", 75, 1, CHAR_AT(swVersion, 31)},
      {"meter type", 76, 2, SET(meterType)},
      {"capabilities", 80, 4, SET(capabilities)},
      {"change map", 84, 4, SET(changeMap)},
      {"family", 88, 1, SET(family)},
      {"version extra", 89, 1, SET(swVersionExtra)},
      {"pc year", 92, 2, SET(pcDateTime.year)},
      {"pc month", 94, 1, SET(pcDateTime.month)},
      {"pc second", 98, 1, SET(pcDateTime.second)},
      {"tag tables", 100, 2, SET(tagTableCount)},
  });
}

TEST(MeterRecords, MeterSecondOffsets) {
  // Arrays are pinned by their ends: patientId runs from 133 to 261, so it has 129 bytes, and
  // customTheme from 332 to 13659, so it has 13328. The reminder texts take 21 bytes each, which
  // puts the twelfth at 13706 + 231 = 13937 and its last byte at 13957, right before the weekly
  // trend fields.
  checkOffsets<MeterSecond>({
      {"name 1", 6, 1, CHAR_AT(patientName1, 0)},
      {"name 1 last", 64, 1, CHAR_AT(patientName1, 58)},
      {"name 2", 65, 1, CHAR_AT(patientName2, 0)},
      {"name 3", 124, 1, CHAR_AT(patientName3, 0)},
      {"name 3 last", 132, 1, CHAR_AT(patientName3, 8)},
      {"patient id", 133, 1, CHAR_AT(patientId, 0)},
      {"patient id last", 261, 1, CHAR_AT(patientId, 128)},
      {"language pairs", 262, 1, SET(languageCount)},
      {"first values", 263, 1, BYTE_AT(languageCodes, 0)},
      {"first values last", 294, 1, BYTE_AT(languageCodes, 31)},
      {"second values", 295, 1, BYTE_AT(languageValues, 0)},
      {"language", 327, 1, SET(language)},
      {"theme", 328, 1, SET(theme)},
      {"custom size", 330, 2, SET(customThemeSize)},
      {"custom picture", 332, 1, BYTE_AT(customTheme, 0)},
      {"custom picture last", 13659, 1, BYTE_AT(customTheme, 13327)},
      {"tag table number", 13662, 2, SET(tagTableNumber)},
      {"tag order", 13664, 1, BYTE_AT(tagOrder, 0)},
      {"tag order last", 13674, 1, BYTE_AT(tagOrder, 10)},
      {"tag order count", 13675, 1, SET(tagOrderCount)},
      {"tag language", 13676, 1, SET(tagLanguage)},
      {"tags enabled", 13677, 1, SET(tagsEnabled)},
      {"notification sound", 13680, 1, SET(noteSound)},
      {"reminder order count", 13681, 1, SET(reminderOrderCount)},
      {"reminder order", 13682, 1, BYTE_AT(reminderOrder, 0)},
      {"reminder text language", 13694, 1, BYTE_AT(reminderTextLanguage, 0)},
      {"reminder texts", 13706, 1, [](auto& r, uint32_t v) { r.reminderTexts[0][0] = static_cast<char>(v); }},
      {"reminder text 12", 13706 + 21 * 11, 1,
       [](auto& r, uint32_t v) { r.reminderTexts[11][0] = static_cast<char>(v); }},
      {"weekly trend on", 13958, 1, SET(weeklyTrendOn)},
      {"weekly trend hour", 13959, 1, SET(weeklyTrendHour)},
      {"weekly trend minute", 13960, 1, SET(weeklyTrendMinute)},
      {"weekly trend second", 13961, 1, SET(weeklyTrendSecond)},
      {"weekly trend year", 13962, 2, SET(weeklyTrendYear)},
      {"weekly trend month", 13964, 1, SET(weeklyTrendMonth)},
      {"weekly trend day", 13965, 1, SET(weeklyTrendDay)},
      {"weekly trend high", 13966, 1, SET(weeklyTrendHigh)},
      {"weekly trend low", 13967, 1, SET(weeklyTrendLow)},
      {"food units", 13968, 1, SET(foodUnits)},
      {"carb ratio setting", 13969, 1, SET(carbRatioSetting)},
      {"carb ratios", 13970, 1, BYTE_AT(carbRatios, 0)},
      {"carb ratios last", 13974, 1, BYTE_AT(carbRatios, 4)},
      {"servings ratio setting", 13975, 1, SET(servingsRatioSetting)},
      {"servings ratios", 13976, 1, BYTE_AT(servingsRatios, 0)},
      {"servings definition", 13981, 1, SET(servingsDefinition)},
      {"correction set-up", 13982, 1, SET(correctionSetup)},
      {"meal calculator", 13983, 1, BYTE_AT(mealCalculator, 0)},
      {"meal calculator last", 13985, 1, BYTE_AT(mealCalculator, 2)},
      {"dose increment", 13986, 1, SET(insulinDoseIncrement)},
      {"calculator lock", 13987, 1, SET(insulinCalcLock)},
      {"calculator on", 13988, 1, SET(insulinCalcOn)},
      {"calculator set-up 1", 13989, 1, SET(insulinCalcSetup1)},
      {"calculator set-up 2", 13990, 1, SET(insulinCalcSetup2)},
      {"active calculator", 13991, 1, SET(activeInsulinCalc)},
      {"iob status", 13992, 1, SET(iobStatus)},
      {"insulin duration", 13993, 1, SET(insulinDuration)},
      {"correction target type", 13994, 1, SET(correctionTargetType)},
      {"glucose units", 13995, 1, SET(glucoseUnits)},
      {"bg drop setting", 13997, 1, SET(bgDropSetting)},
      {"bg drops", 13998, 1, BYTE_AT(bgDrops, 0)},
      {"bg target setting", 14003, 1, SET(bgTargetSetting)},
      {"bg targets", 14004, 1, BYTE_AT(bgTargets, 0)},
      {"range setting", 14009, 1, SET(bgTargetRangeSetting)},
      {"range low", 14010, 1, BYTE_AT(bgTargetRangeLow, 0)},
      {"range high", 14015, 1, BYTE_AT(bgTargetRangeHigh, 0)},
      {"range high last", 14019, 1, BYTE_AT(bgTargetRangeHigh, 4)},
      {"first start", 14020, 1, SET(firstStart)},
      {"button sound", 14021, 1, SET(buttonSound)},
      {"insulin log", 14022, 1, SET(insulinLogOn)},
      {"insulin log long", 14023, 1, SET(insulinLogLong)},
      {"change word", 14032, 4, SET(changeWord)},
      {"change word 2", 14036, 4, SET(changeWord2)},
  });
}

TEST(MeterRecords, MeterResultAndEventOffsets) {
  // From offset 19 on, the meaning of the bytes depends on the kind of result, so those cases go
  // through setByteAt and setU16At. Both take offsets from the start of the record, not indexes
  // into the data array.
  std::vector<FieldCase<MeterResult>> cases = {
      {"record number", 6, 2, SET(recordNumber)},
      {"kind", 8, 1, SET(kind)},
      {"change mark", 9, 1, SET(changeMark)},
      {"hour", 10, 1, SET(hour)},
      {"minute", 11, 1, SET(minute)},
      {"year", 12, 2, SET(year)},
      {"month", 14, 1, SET(month)},
      {"day", 15, 1, SET(day)},
      {"eighth value", 18, 1, SET(common8)},
      {"ketone flag", 19, 1, [](auto& r, uint32_t v) { r.setByteAt(19, static_cast<uint8_t>(v)); }},
      {"control flag", 23, 1, [](auto& r, uint32_t v) { r.setByteAt(23, static_cast<uint8_t>(v)); }},
      {"value", 24, 2, [](auto& r, uint32_t v) { r.setU16At(24, static_cast<uint16_t>(v)); }},
      {"tag mask", 26, 2, [](auto& r, uint32_t v) { r.setU16At(26, static_cast<uint16_t>(v)); }},
      {"tag table", 28, 2, [](auto& r, uint32_t v) { r.setU16At(28, static_cast<uint16_t>(v)); }},
      {"last data byte", 117, 1, [](auto& r, uint32_t v) { r.setByteAt(117, static_cast<uint8_t>(v)); }},
  };
  checkOffsets(cases);

  // The setters above were checked against the encoding; this part checks that the named getters
  // read the same offsets: 19, 22 and 23 as single bytes, 24, 26 and 28 as 16-bit values.
  MeterResult r {};
  r.setByteAt(19, 1);
  r.setByteAt(22, 2);
  r.setByteAt(23, 1);
  r.setU16At(24, 345);
  r.setU16At(26, 0x0402);
  r.setU16At(28, 7);
  EXPECT_EQ(r.ketoneFlag(), 1);
  EXPECT_EQ(r.mealMarker(), 2);
  EXPECT_EQ(r.controlFlag(), 1);
  EXPECT_EQ(r.value(), 345);
  EXPECT_EQ(r.tagMask(), 0x0402);
  EXPECT_EQ(r.tagTable(), 7);
  // Outside the kind-specific data nothing is read or written.
  EXPECT_EQ(r.u16At(117), 0);
  // The record has 118 bytes, so 117 is the last valid offset and 118 is the first one outside.
  EXPECT_EQ(r.byteAt(118), 0);
  // A 16-bit write at 117 would need byte 118 as well. It is dropped as a whole, not cut in half,
  // so the last data byte, data[98], stays zero.
  r.setU16At(117, 0xFFFF);
  EXPECT_EQ(r.data[98], 0);

  // Events have the same 118 bytes as results, so the type number in the header is what tells the
  // two apart.
  MeterEvent e {};
  e.recordNumber = 0x1234;
  Bytes b = encode(e);
  EXPECT_EQ(le(b, 0, 2), 118u);
  EXPECT_EQ(le(b, 2, 2), 4u);
  EXPECT_EQ(le(b, 6, 2), 0x1234u);
}

TEST(MeterRecords, TagReminderAndTagTableOffsets) {
  // The text fills 21 bytes, from 12 to 32.
  checkOffsets<MeterTag>({
      {"table", 6, 2, SET(tagTable)},
      {"change mark", 9, 1, SET(changeMark)},
      {"tag number", 10, 2, SET(tagNumber)},
      {"text", 12, 1, CHAR_AT(text, 0)},
      {"text last", 32, 1, CHAR_AT(text, 20)},
  });
  checkOffsets<MeterReminder>({
      {"order", 6, 1, SET(order)},
      {"type", 7, 1, SET(type)},
      {"text index", 8, 2, SET(textIndex)},
      {"status", 10, 1, SET(status)},
      {"hour", 11, 1, SET(hour)},
      {"minute", 12, 1, SET(minute)},
      {"language", 13, 1, SET(language)},
      {"change mark", 16, 1, SET(changeMark)},
      {"text", 17, 1, CHAR_AT(text, 0)},
      {"text last", 37, 1, CHAR_AT(text, 20)},
  });
  // Eleven state bytes from 11 to 21 are followed by eleven texts of 21 bytes each. Text n,
  // counted from 0, starts at 22 + 21 * n, so the last one ends at 22 + 210 + 20 = 252.
  checkOffsets<MeterTagTable>({
      {"table", 6, 2, SET(tableNumber)},
      {"mask", 8, 2, SET(tagMask)},
      {"own value", 10, 1, SET(tableValue)},
      {"tag 1 state", 11, 1, BYTE_AT(tagStates, 0)},
      {"tag 11 state", 21, 1, BYTE_AT(tagStates, 10)},
      {"tag 1 text", 22, 1, [](auto& r, uint32_t v) { r.texts[0][0] = static_cast<char>(v); }},
      {"tag 2 text", 43, 1, [](auto& r, uint32_t v) { r.texts[1][0] = static_cast<char>(v); }},
      {"tag 11 text last", 22 + 21 * 10 + 20, 1, [](auto& r, uint32_t v) { r.texts[10][20] = static_cast<char>(v); }},
  });
}

// Every byte of every record type passes through the codec unchanged: a
// record filled with random bytes encodes to those bytes (after the header)
// and decodes back to the same record, so the field lists cover each byte
// once and the in-memory layout is the record layout.
template <class R>
void checkEveryByteRoundTrips(std::mt19937& rng) {
  SCOPED_TRACE(meterRecordName(R::kType));
  R r {};
  // Byte access to the object reaches every part of it, including bytes that no named field in the
  // offset tables covers.
  auto* raw = reinterpret_cast<uint8_t*>(&r);
  // Setting the lowest bit makes every byte nonzero, so a byte the codec skips shows up as a zero.
  // The header is left alone because the decoder needs the right type in it.
  for (size_t i = kMeterRecordHeaderSize; i < sizeof r; ++i) raw[i] = static_cast<uint8_t>(rng() | 1);
  Bytes b = encode(r);
  ASSERT_EQ(b.size(), sizeof r);
  // In-memory numbers have the same byte order as the record on little-endian machines alone. The
  // decode comparison below holds on either kind.
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ(std::memcmp(b.data(), raw, sizeof r), 0);
  }
  R back {};
  ASSERT_TRUE(decodeMeterRecord(b, &back));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(MeterRecords, EveryByteRoundTrips) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. Passing the
  // generator by reference lets each record type continue the sequence instead of starting it
  // again.
  std::mt19937 rng(7);
  checkEveryByteRoundTrips<MeterTop>(rng);
  checkEveryByteRoundTrips<MeterSecond>(rng);
  checkEveryByteRoundTrips<MeterResult>(rng);
  checkEveryByteRoundTrips<MeterEvent>(rng);
  checkEveryByteRoundTrips<MeterTag>(rng);
  checkEveryByteRoundTrips<MeterReminder>(rng);
  checkEveryByteRoundTrips<MeterTagTable>(rng);
}

TEST(MeterRecords, DecodeChecksTypeAndReadsShortRecordsOnlyAsFarAsTheyGo) {
  MeterTag tag {};
  tag.tagNumber = 3;
  setRecordText(tag.text, "Exercise");
  Bytes b = encode(tag);

  // The stream bytes carry type 5 in their header while a MeterReminder is type 6.
  MeterReminder wrong {};
  EXPECT_FALSE(decodeMeterRecord(b, &wrong));
  // Five bytes cannot hold the six-byte header. The refused call must also leave tag as it was,
  // because tag is the reference for the comparison at the end.
  EXPECT_FALSE(decodeMeterRecord(std::span<const uint8_t>(b.data(), 5), &tag));

  // Cut inside the text: what is there is read, the rest is zero.
  MeterTag shortTag {};
  // The text starts at offset 12, so 15 bytes leave three characters, "Exe". The tag number at 10
  // and 11 is still complete.
  ASSERT_TRUE(decodeMeterRecord(std::span<const uint8_t>(b.data(), 15), &shortTag));
  EXPECT_EQ(shortTag.tagNumber, 3);
  EXPECT_EQ(recordText(shortTag.text), "Exe");
  EXPECT_EQ(shortTag.header.size, 34);  // the type's own header

  // Longer than its type: the extra bytes are ignored.
  Bytes longer = b;
  // Just the buffer grows, to 60 bytes; the size field inside still says 34. The 0xEE filler would
  // show in the comparison if it were read.
  longer.resize(60, 0xEE);
  MeterTag longTag {};
  ASSERT_TRUE(decodeMeterRecord(longer, &longTag));
  EXPECT_EQ(std::memcmp(&longTag, &tag, sizeof tag), 0);

  // Ten bytes are too few for the 34 of a MeterTag, and encoding reports this instead of writing a
  // part.
  uint8_t small[10];
  EXPECT_FALSE(encodeMeterRecord(tag, small));
}

TEST(MeterRecords, TextFieldsWithoutTerminatorAreReadWithinTheirField) {
  MeterTop top {};
  std::memset(top.serial, 'S', sizeof top.serial);  // 14 characters, no NUL
  std::memset(top.swVersion, 'V', sizeof top.swVersion);
  EXPECT_EQ(recordText(top.serial), std::string(14, 'S'));
  // The indexes below depend on the version text being set: its line takes place 4, ahead of the
  // clock type line, and is left out when the text is empty.
  auto lines = meterTopCommandLines(top);
  EXPECT_EQ(lines[1], "$serlnum," + std::string(14, 'S') + "\r\n");
  EXPECT_EQ(lines[4], "$swver," + std::string(32, 'V') + "\r\n");

  MeterTag tag {};
  std::memset(tag.text, 'T', sizeof tag.text);
  // All 21 bytes are characters and the field has no room for a NUL, yet the returned string ends
  // after exactly 21 of them.
  EXPECT_EQ(std::string(getTagName(&tag)), std::string(21, 'T'));
  EXPECT_STREQ(getTagName(nullptr), "");

  // Writing is stricter than reading: the last byte is kept for the NUL, so 40 characters are cut
  // to 20 in the 21-byte field.
  setRecordText(tag.text, std::string(40, 'x'));
  EXPECT_EQ(recordText(tag.text), std::string(20, 'x'));
  EXPECT_EQ(tag.text[20], '\0');
  // An empty text clears what was there before instead of being ignored.
  setRecordText(tag.text, std::string_view {});
  EXPECT_EQ(recordText(tag.text), "");
}

TEST(MeterRecords, CustomThemeBytesStayInTheirField) {
  MeterSecond s {};
  // A stated size within the field is used as it is. The 60000 below fits the 16-bit number but
  // not the picture array, so the view is cut to the array's 13328 bytes.
  s.customThemeSize = 160;
  EXPECT_EQ(s.customThemeBytes().size(), 160u);
  s.customThemeSize = 60000;
  EXPECT_EQ(s.customThemeBytes().size(), 13328u);
}

// ---------------------------------------------------------------------------
// MeterCollection

TEST(MeterCollection, FullSetIsOneBlockOfHeaderAndRecords) {
  // After the flag for a MeterSecond, the capacities come in the order results, events, reminders,
  // tags, tag tables. In memory the tags lie before the reminders, as the pointer checks below
  // show.
  MeterCollectionPtr set(allocMeterCollection(true, 1024, 1024, 12, 11, 1024));
  ASSERT_NE(set, nullptr);
  auto* block = reinterpret_cast<const uint8_t*>(set.get());
  auto* top = reinterpret_cast<const uint8_t*>(set->top);
  // The records follow the MeterCollection header directly in the same allocation, so releasing
  // the block releases them too and no record array may be freed by itself.
  EXPECT_EQ(top, block + sizeof(MeterCollection));
  auto* end = reinterpret_cast<const uint8_t*>(set->tagTables + set->tagTableCapacity);
  // 288 + 14240 for the two single records, 2 * 1024 * 118 for results and events, 11 * 34 for
  // tags, 12 * 38 for reminders and 1024 * 254 for tag tables make 517118, with no gap between the
  // arrays.
  EXPECT_EQ(end - top, 517118);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->second), top + 288);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->results), top + 288 + 14240);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->events), reinterpret_cast<const uint8_t*>(set->results) + 1024 * 118);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->tags), reinterpret_cast<const uint8_t*>(set->events) + 1024 * 118);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->reminders), reinterpret_cast<const uint8_t*>(set->tags) + 11 * 34);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->tagTables),
            reinterpret_cast<const uint8_t*>(set->reminders) + 12 * 38);
  EXPECT_EQ(set->resultCapacity, 1024u);
  EXPECT_EQ(set->eventCapacity, 1024u);
  EXPECT_EQ(set->tagCapacity, 11u);
  EXPECT_EQ(set->reminderCapacity, 12u);
  EXPECT_EQ(set->tagTableCapacity, 1024u);
  // One loop serves these three arrays because they have the same capacity. ASSERT stops at the
  // first bad record instead of reporting up to a thousand.
  for (uint32_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(set->results[i].header.size, 118);
    ASSERT_EQ(set->results[i].header.type, 3);
    ASSERT_EQ(set->results[i].header.version, 1);
    ASSERT_EQ(set->events[i].header.type, 4);
    ASSERT_EQ(set->tagTables[i].header.type, 7);
    ASSERT_EQ(set->results[i].value(), 0);
  }
  EXPECT_EQ(set->top->header.type, 1);
  EXPECT_EQ(set->second->header.size, 14240);
  // Capacity says how many records there is room for, the MeterTop count how many are in use. A
  // new set has room but counts of zero, so whoever fills it must set the counts as well.
  EXPECT_EQ(set->top->resultCount, 0u);
  EXPECT_EQ(set->top->eventCount, 0u);
  EXPECT_EQ(set->top->tagCount, 0);
  EXPECT_EQ(set->top->reminderCount, 0);
  EXPECT_EQ(set->top->tagTableCount, 0);
}

TEST(MeterCollection, EmptySetHasOnlyAMeterTop) {
  // A capacity of zero yields a null pointer, not an empty array, so code must look at the
  // capacity or the count before touching an array. The MeterTop is there even when nothing else
  // is asked for.
  MeterCollectionPtr set(allocMeterCollection(false, 0, 0, 0, 0, 0));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->top, nullptr);
  EXPECT_EQ(set->top->header.size, 288);
  EXPECT_EQ(set->second, nullptr);
  EXPECT_EQ(set->results, nullptr);
  EXPECT_EQ(set->events, nullptr);
  EXPECT_EQ(set->tags, nullptr);
  EXPECT_EQ(set->reminders, nullptr);
  EXPECT_EQ(set->tagTables, nullptr);
  EXPECT_EQ(set->resultCapacity + set->eventCapacity + set->tagCapacity + set->reminderCapacity +
                set->tagTableCapacity,
            0u);
}

TEST(MeterCollection, ArgumentOrderIsRemindersBeforeTags) {
  // Five different numbers make a swap of two arguments visible, above all of reminders and tags,
  // which would otherwise both look plausible.
  MeterCollectionPtr set(allocMeterCollection(false, 1, 2, 3, 4, 5));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->resultCapacity, 1u);
  EXPECT_EQ(set->eventCapacity, 2u);
  EXPECT_EQ(set->reminderCapacity, 3u);
  EXPECT_EQ(set->tagCapacity, 4u);
  EXPECT_EQ(set->tagTableCapacity, 5u);
  // Index 2 of 3 and index 3 of 4 are the last elements, so the headers are known to be filled in
  // up to the end of both arrays.
  EXPECT_EQ(set->reminders[2].header.type, 6);
  EXPECT_EQ(set->tags[3].header.type, 5);
}

TEST(MeterCollection, AllocQelDataTakesRecordsOneByOne) {
  // Here the caller owns the MeterCollection, a local variable, and allocQelData hangs separately
  // allocated records onto it. It returns the pointer it was given.
  MeterCollection header {};
  ASSERT_EQ(allocQelData(&header), &header);
  // The capacities are fixed in this variant: 1024 results and events, 11 tags, 12 reminders and
  // no tag tables.
  EXPECT_EQ(header.resultCapacity, 1024u);
  EXPECT_EQ(header.eventCapacity, 1024u);
  EXPECT_EQ(header.tagCapacity, 11u);
  EXPECT_EQ(header.reminderCapacity, 12u);
  EXPECT_EQ(header.tagTableCapacity, 0u);
  EXPECT_EQ(header.tagTables, nullptr);
  EXPECT_EQ(header.results[1023].header.type, 3);
  EXPECT_EQ(header.reminders[11].header.size, 38);
  EXPECT_EQ(header.second->header.type, 2);
  freeMeterCollection(&header);  // releases the records, not the header
  EXPECT_EQ(header.top, nullptr);
  EXPECT_EQ(header.results, nullptr);
  // A second release is harmless because the first one set the pointers to null.
  freeQelData(&header);  // nothing left to release
  EXPECT_EQ(allocQelData(nullptr), nullptr);
}

TEST(MeterCollection, CountsAreBoundedByCapacities) {
  MeterCollectionPtr set(allocMeterCollection(true, 4, 0, 12, 11, 2));
  // The stated counts are made to disagree with the capacities on purpose: 9 results against room
  // for 4 and 40 reminders against 12. The smaller number wins, so 3 tags out of 11 stay 3.
  set->top->resultCount = 9;
  set->top->tagCount = 3;
  set->top->reminderCount = 40;
  set->top->tagTableCount = 2;
  EXPECT_EQ(meterResultCount(set.get()), 4u);
  EXPECT_EQ(meterTagCount(set.get()), 3u);
  EXPECT_EQ(meterReminderCount(set.get()), 12u);
  EXPECT_EQ(meterTagTableCount(set.get()), 2u);
  EXPECT_EQ(meterEventCount(set.get()), 0u);
  // A null set counts as holding nothing, so callers need no check of their own.
  EXPECT_EQ(meterResultCount(nullptr), 0u);
  // The stream goes by the bounded counts.
  Bytes stream = encodeMeterCollection(set.get());
  // Bounded counts keep the encoder inside the arrays: 14528 + 472 + 102 + 456 + 508 = 16066
  // bytes, although the MeterTop states more.
  EXPECT_EQ(stream.size(), 288u + 14240 + 4 * 118 + 3 * 34 + 12 * 38 + 2 * 254);
}

// ---------------------------------------------------------------------------
// Parsing

Bytes header(uint16_t size, uint16_t type, uint16_t version = 1) {
  // Builds a bare header without a body. The size is written as given and not compared with
  // anything, which lets a test state a false one: header(288, 1) gives 20 01 01 00 01 00, six
  // bytes that claim to be 288.
  return {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(type),
          static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)};
}

// The two vectors must be different objects, since a vector may not insert a range of its own
// elements.
void add(Bytes& stream, const Bytes& more) { stream.insert(stream.end(), more.begin(), more.end()); }

// A MeterTop stating the given counts, a MeterSecond and results.
Bytes sampleStream(uint32_t stated, uint32_t results) {
  // The stated number goes into the MeterTop and the other one decides how many results really
  // follow, so a test can make them differ. Results start at byte 14528 and lie 118 bytes apart.
  MeterTop top {};
  setRecordText(top.serial, "QN1234567");
  top.meterType = 1;
  top.capabilities = 0x0FFF4000;
  top.resultCount = stated;
  Bytes s = encode(top);
  add(s, encode(MeterSecond {}));
  for (uint32_t i = 0; i < results; ++i) {
    MeterResult r {};
    r.recordNumber = static_cast<uint16_t>(i + 1);
    r.year = 24;
    r.month = 3;
    r.day = static_cast<uint8_t>(i + 1);
    r.hour = 7;
    r.minute = 30;
    // Each result gets its own value and day, so a test can tell which record it is looking at:
    // the third has value 102 and day 3.
    r.setU16At(24, static_cast<uint16_t>(100 + i));
    add(s, encode(r));
  }
  return s;
}

TEST(ParseMeterRecords, CountMismatchIsLoggedAndTheSetHoldsWhatWasFound) {
  // Created before the parse so that the mismatch line lands in it.
  LogCapture cap;
  Bytes s = sampleStream(4, 3);
  MeterParseStatus st;
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseQuiet, &st));
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(cap.hasLine("  Result count mismatch (Rep 4  Act 3)\n"));
  // Capacity comes from the records found, not from the number stated, so a false MeterTop cannot
  // make the set claim records it does not have.
  EXPECT_EQ(set->resultCapacity, 3u);
  EXPECT_EQ(set->top->resultCount, 3u);  // lowered to what is there
  // A wrong count is a remark, not an error: the set is still returned and the mismatch is counted
  // and described in the status.
  EXPECT_EQ(st.error, MeterStreamError::None);
  EXPECT_EQ(st.countMismatches, 1u);
  EXPECT_EQ(st.message, "MeterTop states 4 Result records, the stream holds 3");
  EXPECT_EQ(set->results[2].value(), 102);
  EXPECT_EQ(set->results[2].day, 3);
  ASSERT_NE(set->second, nullptr);
  EXPECT_EQ(set->eventCapacity, 0u);
  EXPECT_EQ(set->events, nullptr);
}

TEST(ParseMeterRecords, FewerStatedThanFoundKeepsTheStatedCount) {
  LogCapture cap;
  Bytes s = sampleStream(2, 3);
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseQuiet));
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(cap.hasLine("  Result count mismatch (Rep 2  Act 3)\n"));
  // The third result is stored but lies past the count. Code that goes by meterResultCount, the
  // smaller of 2 and 3, does not see it.
  EXPECT_EQ(set->resultCapacity, 3u);
  EXPECT_EQ(set->top->resultCount, 2u);
}

struct BadStream {
  const char* name;
  std::function<Bytes()> make;
  MeterStreamError error;
  // Byte position at which the offending record begins, not where the reading stopped inside it.
  size_t offset;
  // The log line and the status message word the same error differently, so both are spelled out.
  const char* logLine;
  const char* message;
};

TEST(ParseMeterRecords, BadStreamsYieldNoSetAndAClearError) {
  // Several cases put the bad record behind good ones, to show that good records do not save the
  // set: one unreadable record and the parser returns null.
  const std::vector<BadStream> cases = {
      {"empty", [] { return Bytes {}; }, MeterStreamError::Empty, 0, "  record length error (0)\n",
       "no records: the stream is empty"},
      {"unknown type 9",
       [] {
         Bytes s = sampleStream(1, 1);
         add(s, header(10, 9));
         // Four bytes of body complete the ten that the header states, so the unknown type is the
         // sole thing wrong with this record.
         s.resize(s.size() + 4);
         return s;
       },
       MeterStreamError::UnknownType, 288 + 14240 + 118, "unknown record type 9  Size 10\n",
       "unknown record type 9 at byte 14646"},
      {"unknown type 0", [] { return header(6, 0); }, MeterStreamError::UnknownType, 0,
       "unknown record type 0  Size 6\n", "unknown record type 0 at byte 0"},
      {"size field 0",
       [] {
         Bytes s = sampleStream(0, 0);
         add(s, header(0, 3));
         // The full 118 bytes of a result are present, leaving the size field as the one fault. A
         // size of zero has to be refused because a walk that advances by it would stay on the
         // same record for ever.
         s.resize(s.size() + 112);
         return s;
       },
       MeterStreamError::BadSize, 288 + 14240, "  record length error (14528)\n",
       "record at byte 14528 has a size field below 6"},
      {"record cut short",
       [] {
         Bytes s = sampleStream(2, 2);
         // Two results would end at 14528 + 236 = 14764. With one byte less, the second one,
         // starting at 14646, no longer fits.
         s.resize(s.size() - 1);
         return s;
       },
       MeterStreamError::Truncated, 288 + 14240 + 118, "  record length error (14646)\n",
       "record at byte 14646 reaches past the end of the 14763 bytes"},
      {"header cut short",
       [] {
         Bytes s = sampleStream(0, 0);
         // Three bytes of a header that needs six, so the size can be read but the type cannot.
         // The stream is 14531 bytes long.
         s.push_back(118);
         s.push_back(0);
         s.push_back(3);
         return s;
       },
       MeterStreamError::Truncated, 14528, "  record length error (14528)\n",
       "record at byte 14528 reaches past the end of the 14531 bytes"},
      {"size beyond the stream", [] { return header(288, 1); }, MeterStreamError::Truncated, 0,
       "  record length error (0)\n", "record at byte 0 reaches past the end of the 6 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps a line logged by an earlier case from satisfying this one.
    LogCapture cap;
    Bytes s = c.make();
    MeterParseStatus st;
    MeterCollection* set = parseMeterRecords(s.data(), s.size(), kParseLogAll, &st);
    EXPECT_EQ(set, nullptr);
    // Does nothing when the parse gave null as expected, and prevents a leak when it did not.
    freeMeterCollection(set);
    EXPECT_EQ(st.error, c.error);
    EXPECT_EQ(st.errorOffset, c.offset);
    EXPECT_EQ(st.message, c.message);
    EXPECT_TRUE(cap.hasLine(c.logLine));
  }
  LogCapture cap;
  // A null pointer is refused even with a nonzero length. The status argument is optional, as this
  // call shows.
  EXPECT_EQ(parseMeterRecords(nullptr, 10, 0), nullptr);
}

TEST(ParseMeterRecords, WrongSizeOrVersionIsLoggedAndStillTaken) {
  LogCapture cap;
  MeterTop top {};
  top.resultCount = 2;
  top.tagCount = 1;
  Bytes s = encode(top);
  // A result of 100 bytes (cut) and one of 130 bytes (longer), version 2.
  MeterResult r {};
  r.recordNumber = 5;
  r.setU16At(24, 180);
  Bytes one = encode(r);
  // The value at offset 24 lies before the cut and must survive it.
  one.resize(100);
  // The size field has to match the real length, because the next record is looked for where this
  // one says it ends. Changing the low byte is enough, as both sizes are below 256.
  one[0] = 100;
  add(s, one);
  Bytes two = encode(r);
  // Twelve bytes more than the type has; they are skipped, not read as the next record. The tag
  // behind it therefore starts at 288 + 100 + 130 = 518.
  two.resize(130, 0x77);
  two[0] = 130;
  two[4] = 2;
  add(s, two);
  MeterTag tag {};
  setRecordText(tag.text, "Walk");
  add(s, encode(tag));
  MeterParseStatus st;
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseQuiet, &st));
  ASSERT_NE(set, nullptr);
  // Each pair in brackets gives the number found first and the expected one second.
  EXPECT_TRUE(cap.hasLine("MeterResult size (100 118) or version (1 1) mismatch\n"));
  EXPECT_TRUE(cap.hasLine("MeterResult size (130 118) or version (2 1) mismatch\n"));
  EXPECT_EQ(st.headerMismatches, 2u);
  // Both records are counted, but the message describes the first one.
  EXPECT_EQ(st.message, "MeterResult at byte 288 has size 100 and version 1 (expected 118 and 1)");
  ASSERT_EQ(set->resultCapacity, 2u);
  EXPECT_EQ(set->results[0].value(), 180);
  // The stored record has its type's own header, not the one from the stream, so later code can
  // trust size and version to match the structure.
  EXPECT_EQ(set->results[0].header.size, 118);
  EXPECT_EQ(set->results[1].recordNumber, 5);
  EXPECT_EQ(set->results[1].header.version, 1);
  // Finding the tag intact shows that the parser stepped by the stated sizes, not by the usual
  // 118.
  EXPECT_STREQ(getTagName(&set->tags[0]), "Walk");
  EXPECT_EQ(st.countMismatches, 0u);
}

TEST(ParseMeterRecords, LastMeterTopCountsAndRecordsAreCollectedByType) {
  LogCapture cap;
  // This first MeterTop states no records at all. If its counts were used, the records below would
  // be reported as mismatches and the log would not stay empty.
  MeterTop first {};
  first.meterType = 3;
  MeterTop last {};
  last.meterType = 1;
  last.reminderCount = 1;
  last.tagTableCount = 1;
  last.eventCount = 1;
  Bytes s = encode(first);
  MeterReminder rem {};
  rem.order = 1;
  // Records may come in any mix: the reminder precedes the final MeterTop, and the tag table
  // precedes the event.
  add(s, encode(rem));
  add(s, encode(last));
  MeterTagTable table {};
  table.tableNumber = 4;
  add(s, encode(table));
  add(s, encode(MeterEvent {}));
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseQuiet));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->top->meterType, 1);
  // Without a MeterSecond in the stream the pointer is null, so it must be checked before use.
  EXPECT_EQ(set->second, nullptr);
  EXPECT_EQ(set->reminders[0].order, 1);
  EXPECT_EQ(set->tagTables[0].tableNumber, 4);
  EXPECT_EQ(set->eventCapacity, 1u);
  EXPECT_TRUE(cap.lines().empty());  // quiet and consistent
}

TEST(ParseMeterRecords, StreamWithoutMeterTopGivesASetWithoutOne) {
  Bytes s = encode(MeterTag {});
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseQuiet));
  ASSERT_NE(set, nullptr);
  // The counts live in the MeterTop. Without one the tag is stored, but its count is 0 and
  // encoding the set gives no bytes.
  EXPECT_EQ(set->top, nullptr);
  EXPECT_EQ(set->tagCapacity, 1u);
  EXPECT_EQ(meterTagCount(set.get()), 0u);
  EXPECT_TRUE(encodeMeterCollection(set.get()).empty());
}

TEST(ParseMeterRecords, LogAllModeLogsEveryRecord) {
  LogCapture cap;
  MeterTop top {};
  top.meterType = 1;
  top.capabilities = 0x0FFF4000;
  // The counts match the records added below, because a mismatch would log lines that the exact
  // comparison at the end does not expect.
  top.resultCount = 3;
  top.tagCount = 1;
  top.reminderCount = 1;
  top.tagTableCount = 1;
  Bytes s = encode(top);
  add(s, encode(MeterSecond {}));
  MeterResult g {};
  g.year = 24;
  g.month = 5;
  g.day = 6;
  g.hour = 7;
  g.minute = 8;
  g.setU16At(24, 123);
  add(s, encode(g));
  MeterResult k = g;
  // Byte 19 turns the result into a ketone value, logged with K instead of G, and byte 23 adds the
  // Ctrl mark.
  k.setByteAt(19, 1);
  k.setByteAt(23, 1);
  k.setU16At(24, 12);
  add(s, encode(k));
  MeterResult ins = g;
  ins.kind = 1;
  // 0x0102 is 258 in the log. A kind other than 0 is printed with its number and the plain value.
  ins.setU16At(24, 0x0102);
  add(s, encode(ins));
  MeterTag tag {};
  tag.tagTable = 2;
  tag.tagNumber = 3;
  setRecordText(tag.text, "Stress");
  add(s, encode(tag));
  MeterReminder rem {};
  rem.order = 1;
  rem.type = 2;
  rem.textIndex = 3;
  rem.status = 1;
  setRecordText(rem.text, "Lunch");
  add(s, encode(rem));
  MeterTagTable table {};
  table.tableNumber = 9;
  add(s, encode(table));
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseLogAll));
  ASSERT_NE(set, nullptr);
  // The numbers behind a record name are its size and the position reached after it: 288 and 288
  // for the MeterTop, then 14240 and 288 + 14240 = 14528 for the MeterSecond. The whole list is
  // compared, so order and line ends matter too.
  std::vector<std::string> expected = {
      "--MeterTop (288 288)\n",
      "MeterTop  type 1  capabilities fff4000\n",
      "    Results 3  Events 0  Tags 1  Reminders 1\n",
      "--MeterSecond (14240 14528)\n",
      "--MeterResult (Y 24 M 5 D 6 Time 7:8)  G 123\n",
      "--MeterResult (Y 24 M 5 D 6 Time 7:8)  K 12 Ctrl\n",
      "--MeterResult (Y 24 M 5 D 6 Time 7:8)  Type 1  Value 258\n",
      "--MeterTag  table  2  No 3  [Stress]\n",
      "--MeterReminder\n",
      "Rem: Order 1 Type 2 Index 3 Status 1  [Lunch]\n",
      "--Tag Table 9\n",
  };
  EXPECT_EQ(cap.lines(), expected);
}

TEST(ParseMeterRecords, DumpModeLogsMeterCommands) {
  LogCapture cap;
  MeterTop top {};
  top.meterType = 1;
  setRecordText(top.serial, "QN0001");
  top.month = 2;
  top.day = 3;
  top.year = 24;
  top.hour = 10;
  top.minute = 11;
  top.clockType = 1;
  top.tagCount = 2;
  top.tagTableCount = 1;
  Bytes s = encode(top);
  MeterTag t1 {};
  // The tag number stays 0, yet the expected line has 2 in its place: that number matches the
  // tag's position as second in the stream, behind t0.
  t1.tagTable = 1;
  setRecordText(t1.text, "Sport");
  MeterTag t0 {};  // table 0: no line
  add(s, encode(t0));
  add(s, encode(t1));
  MeterTagTable table {};
  table.tableNumber = 2;
  // Texts are numbered from 1 in the output, so index 0 becomes 1 and index 4 becomes 5. The nine
  // empty texts produce no line.
  setRecordText(table.texts[0], "Fasting");
  setRecordText(table.texts[4], "Ill");
  add(s, encode(table));
  MeterCollectionPtr set(parseMeterRecords(s.data(), s.size(), kParseDumpMeter));
  ASSERT_NE(set, nullptr);
  // No version line is expected, as the version text was left empty. The MeterTop lines end in
  // \r\n, the tag lines in \n alone.
  std::vector<std::string> expected = {
      "$metertype,1\r\n", "$serlnum,QN0001\r\n", "$date,2,3,24\r\n", "$time,10,11\r\n", "$clktyp,1\r\n",
      "$settag,1,2,Sport\n", "$settag,2,1,Fasting\n", "$settag,2,5,Ill\n",
  };
  EXPECT_EQ(cap.lines(), expected);
}

TEST(ParseMeterRecords, WalkerNeverPassesTheEnd) {
  Bytes s = sampleStream(1, 1);
  MeterRecordWalker w(s);
  MeterRecordView v;
  std::vector<uint16_t> types;
  while (w.next(v)) types.push_back(v.type);
  EXPECT_EQ(types, (std::vector<uint16_t> {1, 2, 3}));
  EXPECT_EQ(w.error(), MeterStreamError::None);
  // Asking again after the end keeps returning false and does no harm, so a caller may test more
  // than once.
  EXPECT_FALSE(w.next(v));

  // The walker hands out the two complete records before it meets the cut one, whereas
  // parseMeterRecords gives back nothing for such a stream. A caller has to look at error() after
  // the loop to tell a clean end from a broken one.
  Bytes cut(s.begin(), s.end() - 1);
  MeterRecordWalker w2(cut);
  int n = 0;
  while (w2.next(v)) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(w2.error(), MeterStreamError::Truncated);
  EXPECT_EQ(w2.errorOffset(), 288u + 14240);
}

TEST(ParseMeterRecords, StreamRoundTripKeepsEveryRecord) {
  // Room for 12 reminders and 11 tags, of which the counts below use 1 and 2. Just the counted
  // records go into the stream.
  MeterCollectionPtr set(allocMeterCollection(true, 3, 1, 12, 11, 2));
  set->top->resultCount = 3;
  set->top->eventCount = 1;
  set->top->tagCount = 2;
  set->top->reminderCount = 1;
  set->top->tagTableCount = 2;
  setRecordText(set->top->serial, "QN77");
  set->second->weeklyTrendLow = 80;
  set->second->weeklyTrendHigh = 180;
  for (int i = 0; i < 3; ++i) set->results[i].setU16At(24, static_cast<uint16_t>(90 + i));
  set->events[0].recordNumber = 9;
  // Index 1 is the last counted tag, so the check at the end would notice a stream that is one
  // record short.
  setRecordText(set->tags[1].text, "After meal");
  set->reminders[0].hour = 21;
  set->tagTables[1].tableNumber = 2;
  Bytes stream = encodeMeterCollection(set.get());
  MeterCollectionPtr back(parseMeterRecords(stream.data(), stream.size(), kParseQuiet));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(encodeMeterCollection(back.get()), stream);
  EXPECT_EQ(back->resultCapacity, 3u);
  // The parsed set has room for the 2 tags found, not the 11 of the original. Both still encode to
  // the same bytes because encoding goes by the counts.
  EXPECT_EQ(back->tagCapacity, 2u);
  EXPECT_EQ(back->second->weeklyTrendLow, 80);
  EXPECT_EQ(back->results[2].value(), 92);
  EXPECT_STREQ(getTagName(&back->tags[1]), "After meal");
}

// ---------------------------------------------------------------------------
// Copy

TEST(CopyMeterRecord, CopiesTheBytesAfterTheHeaderOfTheSameType) {
  MeterTop src {};
  auto* raw = reinterpret_cast<uint8_t*>(&src);
  // Each byte holds the low eight bits of its own offset, so a copied field tells where it came
  // from.
  for (size_t i = 6; i < sizeof src; ++i) raw[i] = static_cast<uint8_t>(i);
  MeterTop dst {};
  dst.header.version = 7;  // the destination's header stays
  EXPECT_EQ(copyMeterRecord(&dst, &src), 0);
  // 282 is the record's 288 bytes without the header.
  EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&dst) + 6, raw + 6, 282), 0);
  EXPECT_EQ(dst.header.version, 7);

  // The smaller of the two header sizes bounds the copy.
  MeterTop small {};
  // A size of 10 leaves four bytes behind the header, offsets 6 to 9. These are serial[0] to
  // serial[3], so serial[3] becomes 9 and serial[4] keeps its zero.
  small.header.size = 10;
  EXPECT_EQ(copyMeterRecord(&small, &src), 0);
  EXPECT_EQ(small.serial[3], 9);
  EXPECT_EQ(small.serial[4], 0);
  // A header claiming more than the record never reaches past it.
  MeterTop big {};
  // Both headers have to be raised, since the smaller of the two would otherwise set the limit and
  // hide the bound given by the structure itself.
  src.header.size = 60000;
  big.header.size = 60000;
  EXPECT_EQ(copyMeterRecord(&big, &src), 0);
  EXPECT_EQ(big.tagTableCount, src.tagTableCount);
}

TEST(CopyMeterRecord, RefusesMissingRecordsAndTypeMismatches) {
  MeterTag tag {};
  setRecordText(tag.text, "Tag");
  MeterReminder rem {};
  // A refused copy returns a negative code and leaves the destination as it was. A missing source
  // gives -3, while a type mismatch and a missing destination share -4.
  EXPECT_EQ(copyMeterRecord(&rem, &tag), -4);
  EXPECT_EQ(rem.text[0], 0);
  EXPECT_EQ(copyMeterRecord(&rem, static_cast<const MeterReminder*>(nullptr)), -3);
  EXPECT_EQ(copyMeterRecord(static_cast<MeterTag*>(nullptr), &tag), -4);
  MeterTag other {};
  other.header.type = 6;  // a header that lies about its type
  // The two C++ types agree here, so the refusal shows that the type in the header is compared at
  // run time.
  EXPECT_EQ(copyMeterRecord(&other, &tag), -4);
}

// ---------------------------------------------------------------------------
// Dumps

struct DumpCase {
  const char* name;
  // Runs after the loop has set date and time, so a case fills in the kind and its own data and
  // nothing else.
  std::function<void(MeterResult&)> fill;
  // An empty list means that this kind prints nothing.
  std::vector<std::string> lines;
};

TEST(Dumps, MeterTopLines) {
  MeterTop t {};
  t.meterType = 1;
  setRecordText(t.serial, "QN123");
  t.month = 12;
  t.day = 31;
  t.year = 23;
  t.hour = 23;
  t.minute = 59;
  t.clockType = 0;
  // Date parts are printed as month, day, year, and the empty version text leaves its line out.
  std::vector<std::string> noVersion = {"$metertype,1\r\n", "$serlnum,QN123\r\n", "$date,12,31,23\r\n",
                                        "$time,23,59\r\n", "$clktyp,0\r\n"};
  EXPECT_EQ(meterTopCommandLines(t), noVersion);
  setRecordText(t.swVersion, "02.14");
  EXPECT_EQ(meterTopCommandLines(t)[4], "$swver,02.14\r\n");

  LogCapture cap;
  dumpMeterTop(&t);
  dumpMeterTop(nullptr);
  // Five fixed lines and the version line make six; the call with null adds none.
  EXPECT_EQ(cap.lines().size(), 6u);
}

TEST(Dumps, MeterSecondLines) {
  MeterSecond s {};
  s.language = 2;
  s.noteSound = 1;
  s.buttonSound = 0;
  s.insulinLogOn = 1;
  s.insulinLogLong = 1;
  s.firstStart = 1;
  s.glucoseUnits = 1;
  // Names, patient id and language pairs are empty or zero here and have no line, whereas the
  // settings are printed even when they are 0.
  std::vector<std::string> bare = {"$lang,2\r\n", "$ntsound,1\r\n", "$btsound,0\r\n", "$inslog,1,1\r\n",
                                   "$frststrt,1\r\n", "$gunits,1\r\n"};
  EXPECT_EQ(meterSecondCommandLines(s), bare);

  // One name is enough for the name line, which then keeps the commas of the empty ones.
  setRecordText(s.patientName2, "Rowan");
  setRecordText(s.patientId, "ID-7");
  s.languageCount = 2;
  s.languageCodes[0] = 1;
  s.languageValues[0] = 1;
  s.languageCodes[1] = 5;
  s.languageValues[1] = 0;
  auto lines = meterSecondCommandLines(s);
  // The six settings lines, one for the names, one for the id and two language pairs. Names and id
  // come first, so the pairs sit at 8 and 9.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "$ptname,,Rowan,\r\n");
  EXPECT_EQ(lines[1], "$ptid,ID-7\r\n");
  EXPECT_EQ(lines[8], "$alllang,1,1\r\n");
  EXPECT_EQ(lines[9], "$alllang,5,0\r\n");

  s.languageCount = 200;  // never more than the 32 pairs the record holds
  // Eight lines do not depend on the pairs; the count of 200 is cut to 32, giving 40.
  EXPECT_EQ(meterSecondCommandLines(s).size(), 8u + 32u);
}

TEST(Dumps, MeterResultLinesByKind) {
  // The lines share the start 3,4,24,7,45: month, day, year, hour and minute from the loop below.
  // For glucose the single bytes 18 to 23 follow, then value, tag mask and tag table as 16-bit
  // numbers: 142, 5 and 2.
  const std::vector<DumpCase> cases = {
      {"glucose",
       [](MeterResult& r) {
         r.kind = 0;
         r.common8 = 1;
         r.setByteAt(22, 1);
         r.setU16At(24, 142);
         r.setU16At(26, 0x5);
         r.setU16At(28, 2);
       },
       {"$tstresult,3,4,24,7,45,1,0,0,0,1,0,142,5,2\n"}},
      {"insulin",
       [](MeterResult& r) {
         r.kind = 1;
         // Each byte is set to its own offset, so the expected numbers 18 to 26 show directly
         // which byte is printed where.
         for (int i = 18; i <= 26; ++i) r.setByteAt(i, static_cast<uint8_t>(i));
       },
       {"$insresult,3,4,24,7,45,18,19,20,21,22,23,24,25,26\n"}},
      {"manual",
       [](MeterResult& r) {
         r.kind = 2;
         // This kind prints three bytes, from offsets 18 to 20; the first was not set and appears
         // as 0.
         r.setByteAt(19, 1);
         r.setByteAt(20, 40);
       },
       {"$manresult,3,4,24,7,45,0,1,40\n"}},
      {"kind 3", [](MeterResult& r) { r.kind = 3; }, {}},
      {"kind 6", [](MeterResult& r) { r.kind = 6; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeterResult r {};
    r.month = 3;
    r.day = 4;
    r.year = 24;
    r.hour = 7;
    r.minute = 45;
    c.fill(r);
    // The function that builds the lines and the one that logs them must agree, including for the
    // kinds that print nothing.
    EXPECT_EQ(meterResultCommandLines(r), c.lines);
    LogCapture cap;
    dumpMeterResult(&r);
    EXPECT_EQ(cap.lines(), c.lines);
  }
}

}  // namespace
