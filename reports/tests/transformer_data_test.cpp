/*
 * Freezes small hand-made records into a report source, builds a CTransformerData from it and
 * compares the resulting figures and text lines with worked values. The plain tests read figures
 * that the constructor has already filled in. The fixture tests call the Append methods, which
 * look their sentences up in the language texts, so the fixture loads a language before the test
 * body runs.
 */
#include "reports/transformer_data.h"

#include <gtest/gtest.h>

#include "shell/app_config.h"
#include "shell/tests/test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);

// The defaults are in mg/dL, like the values the tests enter, because the constructor compares
// thresholds and readings without converting either.
CTransformerData transform(const RecordBuilder& b, float low = 70, float high = 180, float hypo = 60) {
  return CTransformerData(*b.Freeze(), low, high, hypo, kStart, kEnd);
}

class TransformerLines : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
  }
};

}  // namespace

TEST(TransformerData, ARangeWithoutReadingsKeepsTheAxesAndSettings) {
  RecordBuilder b;
  b.record().correctionType = 0;
  b.record().bgTarget[0] = 110;
  b.Glucose({2025, 7, 1, 8, 0}, 120);  // after the range
  const CTransformerData d = transform(b);
  // These rows are derived from readings, so empty lists and zero day counts have to come out as
  // 0, not as the result of a division by zero.
  for (int r = 2; r <= 14; ++r)
    for (double v : d.rows[r]) ASSERT_EQ(v, 0) << r;
  EXPECT_EQ(d.rows[0][1], 350);
  EXPECT_EQ(d.rows[0][2], 50);
  EXPECT_EQ(d.rows[1][1], 24);
  // The single target in entry 0 is copied to each of the four bands; there are five columns
  // because night stands at both ends.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(d.rows[16][k], 110);
}

TEST(TransformerData, SlotsAndBandsAtTheirEdges) {
  struct Case {
    int hour, minute, slot;
    DayBand band;
  };
  // A slot is the hour divided by two, so 21:59 gives 10 and 22:00 gives 11. The cases sit on both
  // sides of the band borders at 6, 10, 16 and 22 o'clock.
  const Case cases[] = {{21, 59, 10, kBandEvening}, {22, 0, 11, kBandNight}, {5, 59, 2, kBandNight},
                        {6, 0, 3, kBandMorning},    {9, 59, 4, kBandMorning}, {10, 0, 5, kBandMidday},
                        {15, 59, 7, kBandMidday},   {16, 0, 8, kBandEvening}, {0, 0, 0, kBandNight}};
  for (const Case& c : cases) {
    RecordBuilder b;
    b.Glucose({2025, 6, 10, c.hour, c.minute}, 120);
    const CTransformerData d = transform(b);
    EXPECT_EQ(d.slotValues[c.slot].size(), 1u) << c.hour << ":" << c.minute;
    EXPECT_EQ(d.bandValues[c.band].size(), 1u) << c.hour << ":" << c.minute;
    EXPECT_EQ(BandOfTime(c.hour, c.minute), c.band);
  }
  // A time outside the day is in no slot, but among all values.
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 24, 0}, 120);
  const CTransformerData d = transform(b);
  EXPECT_EQ(d.allValues.size(), 1u);
  for (const auto& slot : d.slotValues) EXPECT_TRUE(slot.empty());
  // Hour 7 alone would give slot 3; the minute 60 is what makes the time invalid.
  EXPECT_EQ(SlotOfTime(7, 60), -1);
}

TEST(TransformerData, TargetRangeAndCorrectionSettings) {
  struct Case {
    int rangeLow, rangeHigh, correction;
    float target, targetHigh, factor;
  };
  const Case cases[] = {
      {65, 140, 100, 0, 0, 0},      // a low of 65 fills neither; a factor of 100 is not taken
      {70, 180, 99, 70, 180, 99},   // both within 70..180; 99 is taken
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    b.record().correctionType = 1;
    b.record().bgTargetRangeLow[0] = c.rangeLow;
    b.record().bgTargetRangeHigh[0] = c.rangeHigh;
    b.record().bgDrop[0] = c.correction;
    const CTransformerData d = transform(b);
    // One band per array is enough here, since a single setting is spread over all bands by the
    // same loop.
    EXPECT_EQ(d.bandTarget[kBandNight], c.target) << c.rangeLow;
    EXPECT_EQ(d.bandTargetHigh[kBandMorning], c.targetHigh) << c.rangeLow;
    EXPECT_EQ(d.rows[18][0], c.factor) << c.correction;
  }
}

TEST(TransformerData, CarbohydrateLimitAndCorrectionNeedsASecondPart) {
  RecordBuilder b;
  b.Insulin({2025, 6, 10, 8, 0}, 10, 0, 0, 0, 0, 551);   // ignored
  b.Insulin({2025, 6, 10, 12, 0}, 10, 0, 0, 0, 0, 550);  // counts, midday
  b.Insulin({2025, 6, 10, 18, 0}, 10, -4, 0, -2);        // no second part: no correction
  b.Insulin({2025, 6, 11, 7, 0}, 10, 4, 6, 0, 2);        // correction (6 - 2) x 0.5 = 2, morning
  const CTransformerData d = transform(b);
  // The limit of 550 is inclusive. The entry with 551 loses its carbohydrate figure but still
  // counts with its dose below.
  EXPECT_EQ(d.carbValues.all, std::vector<float> {550});
  EXPECT_EQ(d.carbValues.bands[kBandMidday].size(), 1u);
  EXPECT_EQ(d.correctionValues.all, std::vector<float> {2});
  EXPECT_EQ(d.rows[8][0], 550);
  EXPECT_EQ(d.rows[8][3], 550);  // midday is the third band row
  EXPECT_EQ(d.rows[13][1], 2);   // morning is the second
  // Four doses of 10 are halved to 5 each, 20 in total, and they fall on two different days, which
  // gives 10 per day.
  EXPECT_EQ(d.rows[9][3], 20.0 / 2);
}

TEST_F(TransformerLines, GlucosePointLinesNeedTwoReadingsBelowTheThreshold) {
  RecordBuilder one;
  one.Glucose({2025, 6, 10, 23, 0}, 50);
  std::vector<std::string> lines;
  transform(one).AppendGlucosePointLines(lines);
  EXPECT_TRUE(lines.empty());

  RecordBuilder two;
  two.Glucose({2025, 6, 10, 23, 0}, 50);
  two.Glucose({2025, 6, 11, 1, 0}, 55);
  // 23:00 lies in slot 11 and 1:00 in slot 0. Both belong to the night, so their counts add up to
  // the two readings a line needs.
  transform(two).AppendGlucosePointLines(lines);
  EXPECT_EQ(lines, std::vector<std::string> {"Night: 2 readings were below the hypo threshold of 60 mg/dL."});
}

TEST_F(TransformerLines, RuleLinesForBandsMostlyAboveTheTargetInTheLanguagesOrder) {
  RecordBuilder b;
  for (int v : {200, 210, 120}) b.Glucose({2025, 6, 10, 7, 0}, v);  // 66.67 % of the morning above
  std::vector<std::string> lines;
  CTransformerData d = transform(b);
  d.AppendRuleLines(lines);
  EXPECT_EQ(d.bandAbovePercent[kBandMorning], 67);
  EXPECT_EQ(lines, std::vector<std::string> {"67% of readings were above the target range of 70 - 180 mg/dL (Morning)."});

  LoadAssetLanguage("DE_DE");
  // The text and the order of its arguments are chosen separately, the latter through
  // IsAppLanguage, so both the texts and the language are switched.
  SetAppLanguage("DE_DE");
  lines.clear();
  d.AppendRuleLines(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("67% der Messwerte"), std::string::npos) << lines[0];

  // Six lines are the limit, so a band that qualifies adds nothing to a full list.
  std::vector<std::string> full(6, "line");
  d.AppendRuleLines(full);
  EXPECT_EQ(full.size(), 6u);
}

TEST_F(TransformerLines, ALanguageTextThatDoesNotFitItsArgumentsIsRefusedAndLogged) {
  WriteTextFile(programDir_.file("lang/XX_XX_App_Strings.xml"),
                LanguageXml({{"1000", "XX_XX"}, {"1186", "Morning"}, {"1423", "%s %n %d"}}));
  // The English texts from SetUp have to go first, or the lookup could still find a usable
  // sentence.
  ClearLocalizationMap();
  LoadLocalizationMap(GetLanguageFilePath("XX_XX"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  RecordBuilder b;
  // The mean is 180 and half of it 90, while the standard deviation is above 100. A note is
  // therefore due, and the empty list can be put down to the refused text.
  for (int v : {40, 200, 300}) b.Glucose({2025, 6, 10, 7, 0}, v);  // spread well above half the mean
  std::vector<std::string> lines;
  transform(b).AppendRule6Notes(lines);
  EXPECT_TRUE(lines.empty());
}
