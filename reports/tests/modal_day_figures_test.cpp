/*
 * Checks the modal-day figures from stored meter entries to the texts and points drawn on the
 * page. A record is filled through a builder and frozen, a CTransformerData computes its
 * statistics for the period, and BuildModalDayTexts turns them into cells, labels and fills that
 * are compared as English strings. The set-up from ModalDaySetup carries the unit, targets, legacy
 * flag and calculator state that decide which rows exist. The last test works on
 * CollectModalDayPoints instead, and changes the computed slots between two collections.
 */
#include "reports/modal_day_figures.h"

#include <gtest/gtest.h>

#include "shell/app_config.h"
#include "shell/tests/test_support.h"
#include "reports/tests/report_test_support.h"

namespace {

// The entries in these tests all fall within this month. Figures per day divide by the days that
// have readings, not by these 30.
const DATE_RECORD kStart = Date(2025, 6, 1);
const DATE_RECORD kEnd = Date(2025, 6, 30);

class ModalDayFigures : public ShellServicesTest {
 protected:
  // The expected labels are English, so the language is loaded for each test and does not depend
  // on what ran before.
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
  }

  // The texts of the builder's record with the targets in its display unit.
  MODAL_DAY_TEXTS Texts(const RecordBuilder& b, double low = 70, double high = 180, bool legacy = false) {
    // The frozen source stays in a local, so it outlives both the data and the set-up built from
    // it. The targets go to both, and the two must agree or colours and legend would name
    // different ranges.
    const auto source = b.Freeze();
    const CTransformerData d(*source, static_cast<float>(low), static_cast<float>(high), 0, kStart, kEnd);
    return BuildModalDayTexts(d, ModalDaySetup(*source, legacy, low, high));
  }
};

}  // namespace

// The whole and tenths helpers break ties outward: 12.25 is 122.5 tenths, which becomes 123 and so
// 12.3, where rounding half to even would give 12.2.
TEST(ModalDayNumbers, WholeAndTenthsRoundTheFloatHalfAwayFromZero) {
  struct Case {
    double v, whole;
    float tenths;
  } cases[] = {
      {5.55, 6, 5.6f},     // 5.55f * 10 is 55.5: up
      {180.5, 181, 180.5f},
      {-2.25, -2, -2.3f},  // away from zero below 0 too
      {0.04, 0, 0.0f},
      {12.25, 12, 12.3f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModalDayWhole(c.v), c.whole) << c.v;
    EXPECT_FLOAT_EQ(ModalDayTenths(c.v), c.tenths) << c.v;
  }
}

// Slots are two hours wide, so an hour divided by two gives the column. Rows 0 to 4 hold mean,
// highest, lowest, standard deviation and readings per day. The label list starts with the unit
// heading, so label 4 belongs to row 3.
TEST_F(ModalDayFigures, StatisticCellsFillsAndOverallColumn) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 0, 30}, 180);   // slot 0: mean equal to the high target, not coloured
  b.Glucose({2025, 6, 10, 2, 0}, 70);     // slot 1: equal to the low target
  b.Glucose({2025, 6, 10, 8, 0}, 181);    // slot 4: above
  b.Glucose({2025, 6, 11, 12, 0}, 60);    // slot 6: below
  b.Glucose({2025, 6, 11, 12, 30}, 63);
  const MODAL_DAY_TEXTS t = Texts(b);
  EXPECT_EQ(t.hours[0], "   12a");
  EXPECT_EQ(t.hours[11], "   10p");
  // The night crosses midnight, so it takes both the first and the last band column.
  EXPECT_EQ(t.bandNames[0], "Night");
  EXPECT_EQ(t.bandNames[4], "Night");
  EXPECT_EQ(t.heading, "Hourly glucose");
  EXPECT_EQ(t.statisticLabels[0], "Glucose (mg/dL)");
  EXPECT_EQ(t.statisticLabels[4], "Standard deviation");

  EXPECT_EQ(t.statistics[0][0], "180");
  EXPECT_EQ(t.fills[0][0], ModalDayFill::kNone);
  EXPECT_EQ(t.fills[0][1], ModalDayFill::kNone);
  EXPECT_EQ(t.fills[0][4], ModalDayFill::kAbove);
  EXPECT_EQ(t.statistics[0][6], "62");  // 61.5 rounds half up
  EXPECT_EQ(t.fills[2][6], ModalDayFill::kBelow);
  // The deviation divides by the number of readings: 60 and 63 each lie 1.5 from 61.5, which gives
  // 1.5. Dividing by one less would give 2.1.
  EXPECT_EQ(t.statistics[3][6], "1.5");
  EXPECT_EQ(t.statistics[4][6], "1.0");  // 2 readings over 2 days
  // A slot without readings: "-" in every row, never coloured.
  for (int k = 0; k < kModalDayStatistics; ++k) EXPECT_EQ(t.statistics[k][9], "-") << k;
  EXPECT_EQ(t.fills[2][9], ModalDayFill::kNone);

  // Overall: the mean 110.8 with plain "%0.0f", the readings per day.
  EXPECT_EQ(t.overall[0], "111");
  EXPECT_EQ(t.overall[1], "181");
  EXPECT_EQ(t.overall[2], "60");
  // Five readings on the two days that have any, June 10 and 11.
  EXPECT_EQ(t.overall[4], "2.5");
  EXPECT_EQ(ModalDayLegendTarget(ModalDaySetup(*b.Freeze(), false, 70, 180)), "Target range (70-180) mg/dL");
}

TEST_F(ModalDayFigures, MmolValuesShowTenths) {
  RecordBuilder b;
  b.record().glucoseUnit = 0;
  // Each reading is converted and rounded to tenths before averaging: 5.6 and 5.5 give 5.55, shown
  // as 5.6. Converting the mean of 99.5 mg/dL instead would give 5.53 and show 5.5.
  b.Glucose({2025, 6, 10, 8, 0}, 100);  // 5.6 mmol/L
  b.Glucose({2025, 6, 10, 9, 0}, 99);   // 5.5
  const MODAL_DAY_TEXTS t = Texts(b, 3.9, 10.0);
  EXPECT_EQ(t.statisticLabels[0], "Glucose (mmol/L)");
  EXPECT_EQ(t.statistics[0][4], "5.6");  // 5.55 as a float, times 10, half up
  EXPECT_EQ(t.statistics[1][4], "5.6");
  EXPECT_EQ(t.statistics[2][4], "5.5");
  EXPECT_EQ(t.overall[0], "5.6");
  MODAL_DAY_SETUP setup = ModalDaySetup(*b.Freeze(), false, 3.9, 10.0);
  EXPECT_EQ(ModalDayLegendTarget(setup), "Target range (3.9-10.0) mmol/L");
}

TEST_F(ModalDayFigures, CalculatorOffLeavesOutCorrectionAndSettings) {
  RecordBuilder b;
  b.record().insulinLock2 = 0;
  b.record().insulinCalcActive = 2;  // a mode the switch overrides
  // Insulin is stored in half units, so 8 shows as 4.0.
  b.Manual({2025, 6, 10, 7, 0}, 1, 8);
  const MODAL_DAY_TEXTS t = Texts(b);
  EXPECT_FALSE(t.carbRow);
  EXPECT_EQ(t.insulinLabels, (std::vector<std::string> {"Long-acting", "Meal insulin", "Total insulin"}));
  // The size is asserted before cells are indexed, so a missing row ends the test instead of
  // reading past the vector.
  ASSERT_EQ(t.insulin.size(), 3u);
  EXPECT_EQ(t.insulin[0][1], "4.0");  // morning
  EXPECT_EQ(t.insulin[0][0], "-");
  ASSERT_EQ(t.insulinTotals.size(), 3u);
  // Each totals entry is an amount and its share of the total. Long-acting insulin is all there is
  // here, hence 100%, and the empty meal row shows "-".
  EXPECT_EQ(t.insulinTotals[0][0], "4.0");
  EXPECT_EQ(t.insulinTotals[0][1], "100%");
  EXPECT_EQ(t.insulinTotals[1][1], "-");
  EXPECT_EQ(t.insulinTotals[2][1], "");  // the total has no percentage
  EXPECT_TRUE(t.settings.empty());
  EXPECT_TRUE(t.settingsLabels.empty());
}

TEST_F(ModalDayFigures, CalculatorSettingsByModeAndUnit) {
  // The low value fills both the single target and the lower bound of the range, so in mode 2 the
  // range flag decides which is shown. A correction of 255 shows as "-" in mode 2 but is printed
  // in mode 1.
  struct Case {
    const char* name;
    int unit, mode, carbUnit, rangeMode;
    int ratio, low, high, correction;
    std::vector<std::string> labels;
    std::vector<std::string> night;  // the settings cells of the first band
  } cases[] = {
      {"mode 2, grams, single target", 1, 2, 0, 0, 12, 100, 0, 255,
       {"Carbohydrate ratio (g)", "Target (mg/dL)", "Correction factor (mg/dL)"}, {"1:12", "100", "-"}},
      {"mode 2, servings without a ratio", 1, 2, 1, 0, 0, 100, 0, 40,
       {"Carbohydrate ratio (servings)", "Target (mg/dL)", "Correction factor (mg/dL)"}, {"-", "100", "40"}},
      {"mode 2, range flag 1", 1, 2, 0, 1, 10, 80, 140, 30,
       {"Carbohydrate ratio (g)", "Target (mg/dL)", "Correction factor (mg/dL)"}, {"1:10", "80 - 140", "30"}},
      {"mode 1: the range shows without the flag", 1, 1, 0, 1, 0, 90, 130, 50,
       {"Target (mg/dL)", "Correction factor (mg/dL)"}, {"90 - 130", "50"}},
      {"mode 1: equal bounds show once, 255 is a value here", 1, 1, 0, 1, 0, 90, 90, 255,
       {"Target (mg/dL)", "Correction factor (mg/dL)"}, {"90", "255"}},
      {"mode 2, mmol/L: an integer part of 14 is unset", 0, 2, 0, 1, 8, 90, 126, 252,
       {"Carbohydrate ratio (g)", "Target (mmol/L)", "Correction factor (mmol/L)"}, {"1:8", "5.0 - 7.0", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so no setting carries over from the one before.
    RecordBuilder b;
    DeviceObject& r = b.record();
    r.glucoseUnit = c.unit;
    r.insulinCalcActive = c.mode;
    r.foodUnits = c.carbUnit;
    r.correctionType = c.rangeMode;
    r.carbRatio[0] = c.ratio;
    r.servingsRatio[0] = 0;
    r.bgTarget[0] = c.low;
    r.bgTargetRangeLow[0] = c.low;
    r.bgTargetRangeHigh[0] = c.high;
    r.bgDropPerPeriod = 1;
    // Entries 1 to 4 all get the same correction, while ratio and target are set in entry 0 alone,
    // since just the night column is compared.
    for (int band = 1; band <= 4; ++band) r.bgDrop[band] = c.correction;
    const MODAL_DAY_TEXTS t = Texts(b, c.unit ? 70 : 3.9, c.unit ? 180 : 10.0);
    EXPECT_EQ(t.settingsHeading, "Insulin calculator");
    EXPECT_EQ(t.settingsLabels, c.labels);
    ASSERT_EQ(t.settings.size(), c.night.size());
    for (size_t row = 0; row < c.night.size(); ++row) EXPECT_EQ(t.settings[row][0], c.night[row]) << row;
    EXPECT_EQ(t.carbRow, c.mode == 2);
    // With the calculator on, correction insulin adds a row to the three shown when it is off.
    EXPECT_EQ(t.insulinLabels.size(), 4u);
  }
}

TEST_F(ModalDayFigures, ServingsRatioAndCarbohydrateRow) {
  RecordBuilder b;
  DeviceObject& r = b.record();
  r.foodUnits = 1;
  r.servingsRatioPerPeriod = 1;
  r.servingsRatio[2] = 25;  // 12.5 servings in halves, midday
  // The index returned is needed to store the carbohydrates in the same entry as the insulin.
  const int entry = b.Insulin({2025, 6, 10, 12, 0}, 8, 8, 0, 0, 0, 3);
  b.Set(18, entry, 3);  // 3 halves of a serving
  const MODAL_DAY_TEXTS t = Texts(b);
  // The calculator mode is left at the builder's default, so this also fails if that default stops
  // giving a carbohydrate row.
  ASSERT_TRUE(t.carbRow);
  EXPECT_EQ(t.carbLabel, "Servings (serv.)");
  EXPECT_EQ(t.carbohydrate[2], "1.5");
  EXPECT_EQ(t.carbohydrate[0], "-");
  EXPECT_EQ(t.carbTotal, "1.5");
  EXPECT_EQ(t.settings[0][2], "1:12.5");
  EXPECT_EQ(t.settings[0][1], "-");
}

TEST_F(ModalDayFigures, ALegacyMeterHasNoRowsByBand) {
  RecordBuilder b;
  b.Glucose({2025, 6, 10, 8, 0}, 120);
  const MODAL_DAY_TEXTS t = Texts(b, 70, 180, true);
  EXPECT_EQ(t.statistics[0][4], "120");
  EXPECT_TRUE(t.insulin.empty());
  EXPECT_TRUE(t.settings.empty());
  EXPECT_FALSE(t.carbRow);
}

TEST_F(ModalDayFigures, PointsTakeAHundredASlotAndStopWhereTheSlotEnds) {
  RecordBuilder b;
  // Days repeat after 28 and minutes after 60, so the 130 readings have distinct times. All lie in
  // slot 4.
  for (int i = 0; i < 130; ++i) b.Glucose({2025, 6, 1 + i % 28, 8, i % 60}, 100 + i);
  b.Glucose({2025, 6, 5, 0, 15}, 90);
  b.Glucose({2025, 6, 6, 1, 30}, 95);
  const auto source = b.Freeze();
  // Not const, because the slots are overwritten further down to collect a second time.
  CTransformerData d(*source, 70, 180, 0, kStart, kEnd);
  MODAL_DAY_POINTS p = CollectModalDayPoints(d);
  // 100 of the 130 readings in slot 4, plus the two in slot 0. Points come in slot order, with x
  // in hours: 0:15 is 0.25.
  EXPECT_EQ(p.x.size(), 102u);
  EXPECT_DOUBLE_EQ(p.x[0], 0.25);
  EXPECT_DOUBLE_EQ(p.x[1], 1.5);
  EXPECT_EQ(p.centres[11], 23);
  EXPECT_DOUBLE_EQ(p.means[4], d.rows[3][4]);

  // Slot 0 stops at its first value of 0; a later slot takes one.
  d.slotValues[0] = {0, 90};
  // Values, hours and minutes are parallel lists and must keep the same length.
  d.slotHours[0] = {0, 1};
  d.slotMinutes[0] = {0, 0};
  d.slotValues[5] = {0};
  d.slotHours[5] = {10};
  d.slotMinutes[5] = {0};
  p = CollectModalDayPoints(d);
  // None from slot 0, as the 90 after its 0 is not reached, then 100 from slot 4 and one from slot
  // 5.
  EXPECT_EQ(p.x.size(), 101u);
  EXPECT_GE(p.x[0], 8);
  EXPECT_DOUBLE_EQ(p.x[100], 10);
  EXPECT_EQ(p.y[100], 0);
}
