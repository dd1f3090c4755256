/*
 * Checks the sum, mean, maximum, minimum and deviation of float arrays on empty input, small
 * samples and a sum too large for float precision.
 */
#include "reports/array_functions.h"

#include <gtest/gtest.h>

TEST(ArrayFunctions, NoValuesGiveZeroEverywhere) {
  const float* none = nullptr;
  EXPECT_EQ(SumValues(none, 0), 0);
  EXPECT_EQ(MeanOfValues(none, 0), 0);
  EXPECT_EQ(MaxOfValues(none, 0), 0);
  EXPECT_EQ(MinOfValues(none, 0), 0);  // never reads an element
  // A negative count is treated like an empty array.
  EXPECT_EQ(StdDevOfValues(none, -1), 0);
}

TEST(ArrayFunctions, FiguresOfAFewValues) {
  const float values[] = {4, 8, 6};
  EXPECT_EQ(SumValues(values, 3), 18);
  EXPECT_EQ(MeanOfValues(values, 3), 6);
  EXPECT_EQ(MaxOfValues(values, 3), 8);
  // Starting from 0, as the maximum does, would give 0 here.
  EXPECT_EQ(MinOfValues(values, 3), 4);
  EXPECT_FLOAT_EQ(StdDevOfValues(values, 3), 1.6329932f);  // population deviation
  const float one[] = {7.5f};
  // Dividing by n - 1 would be 0 / 0 here.
  EXPECT_EQ(StdDevOfValues(one, 1), 0);
  const float negative[] = {-3, -1};
  EXPECT_EQ(MaxOfValues(negative, 2), 0);  // the maximum starts from 0
  EXPECT_EQ(MinOfValues(negative, 2), -3);
}

TEST(ArrayFunctions, TheMeanKeepsAFloatSumAndTheSumADoubleOne) {
  // 2^24 + 1 is not a float: the float running sum loses the ones.
  std::vector<float> values(3, 1.0f);
  // The large value must come first: added to it singly, each 1 rounds away, while 3 + 16777216
  // would round to 16777220.
  values.insert(values.begin(), 16777216.0f);
  EXPECT_EQ(MeanOfValues(values.data(), 4), 16777216.0f / 4);
  EXPECT_EQ(SumValues(values.data(), 4), 16777219.0);
}
