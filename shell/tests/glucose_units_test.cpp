/*
 * Checks the glucose conversions between mg/dL and mmol/L, the rounding helpers and the printf
 * format that goes with a unit. The plain conversion is tested without a host, while the display
 * and typed-value conversions take their unit from a shared screen host record, which a fixture
 * sets and clears around its tests. The plain and the display conversion are compared with the
 * same table, so they must give equal floats, not just close ones.
 */
#include "shell/glucose_units.h"

#include <gtest/gtest.h>

#include <memory>

#include "shell/device_object.h"

namespace {

struct MmolCase {
  float mgdl;
  float mmol;
};

// trunc((v * 10 + 9) / 18) / 10: mmol/L rounded half up to one decimal.
const MmolCase kMmol[] = {
    {100.0f, 5.6f},  {81.0f, 4.5f},  {0.0f, 0.0f},    {17.0f, 0.9f},   {18.0f, 1.0f},
    {70.0f, 3.9f},   {90.0f, 5.0f},  {99.0f, 5.5f},   {126.0f, 7.0f},  {180.0f, 10.0f},
    {181.0f, 10.1f}, {250.0f, 13.9f}, {350.0f, 19.4f}, {600.0f, 33.3f}, {26.0f, 1.4f},
    {37.0f, 2.1f},
};

class WithHost : public ::testing::Test {
 protected:
  // TearDown runs before record_ is destroyed, so the shared pointer is cleared while the record
  // still exists.
  void TearDown() override { SetScreenHostRecord(nullptr); }
  void host(int32_t glucoseUnit) {
    record_->glucoseUnit = glucoseUnit;
    SetScreenHostRecord(record_.get());
  }
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
};

}  // namespace

TEST(GlucoseUnits, MgdlToMmolTable) {
  for (const MmolCase& c : kMmol) EXPECT_EQ(ConvertMgdlToMmol(c.mgdl), c.mmol) << c.mgdl;
}

TEST(GlucoseUnits, MissingValuePassesTheConversionUnchanged) {
  EXPECT_EQ(ConvertMgdlToMmol(-19237292.0f), -19237292.0f);
  EXPECT_EQ(ConvertMgdlToMmol(static_cast<float>(kMissingValue)), kMissingValueFloat);
}

TEST_F(WithHost, DisplayValueFollowsTheHostsUnit) {
  EXPECT_EQ(ToDisplayGlucose(100), 100.0f);  // no host: the value itself
  host(1);
  EXPECT_EQ(ToDisplayGlucose(100), 100.0f);
  host(7);  // any nonzero unit is mg/dL
  EXPECT_EQ(ToDisplayGlucose(81), 81.0f);
  host(0);
  for (const MmolCase& c : kMmol) EXPECT_EQ(ToDisplayGlucose(static_cast<int32_t>(c.mgdl)), c.mmol) << c.mgdl;
  // Here the missing-value mark is an ordinary number.
  EXPECT_NE(ToDisplayGlucose(kMissingValue), kMissingValueFloat);
}

TEST_F(WithHost, TypedValuesBackToMgdl) {
  EXPECT_EQ(ToMgdlGlucose(5.6f), 0);  // no host
  host(0);
  // 5.6 * 18 = 100.8 gives 101, so 100 mg/dL shown as 5.6 and typed back does not return as 100.
  EXPECT_EQ(ToMgdlGlucose(5.6f), 101);
  EXPECT_EQ(ToMgdlGlucose(3.9f), 70);
  EXPECT_EQ(ToMgdlGlucose(10.0f), 180);
  host(1);
  // In mg/dL the fraction is cut toward zero, not rounded.
  EXPECT_EQ(ToMgdlGlucose(120.9f), 120);
  EXPECT_EQ(ToMgdlGlucose(-5.5f), -5);
}

TEST(GlucoseUnits, RoundingHalvesAwayFromZero) {
  // 2.25 is exact in binary, so this is a true half and not a value just below or above it.
  EXPECT_EQ(RoundToOneDecimal(-2.25), -2.3);
  EXPECT_EQ(RoundToOneDecimal(2.25), 2.3);
  EXPECT_EQ(RoundToOneDecimal(2.24), 2.2);
  EXPECT_EQ(RoundToOneDecimal(0.0), 0.0);
  EXPECT_EQ(RoundToDecimals(0, 2.5f), 3.0f);
  EXPECT_EQ(RoundToDecimals(0, -2.5f), -3.0f);
  EXPECT_EQ(RoundToDecimals(0, 101.6f), 102.0f);
  EXPECT_EQ(RoundToDecimals(1, 5.25f), 5.3f);
  EXPECT_EQ(RoundToDecimals(1, 5.24f), 5.2f);
  EXPECT_EQ(RoundToDecimals(1, -5.25f), -5.3f);
  // A decimal count of 2 or -1 gives 0 instead of a rounded value.
  EXPECT_EQ(RoundToDecimals(2, 5.25f), 0.0f);
  EXPECT_EQ(RoundToDecimals(-1, 5.25f), 0.0f);
}

TEST(GlucoseUnits, TheValueFormatFollowsTheRecordsUnit) {
  auto record = std::make_unique<DeviceObject>();
  record->glucoseUnit = 0;
  EXPECT_STREQ(GlucoseFormat(*record), "%.1f");
  for (int32_t unit : {1, 7, -1}) {
    record->glucoseUnit = unit;
    EXPECT_STREQ(GlucoseFormat(*record), "%.0f") << unit;
  }
}
