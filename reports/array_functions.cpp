/*
 * Computes sums, means, extremes and deviations in single passes over the caller's array, with
 * StdDevOfValues building on MeanOfValues; whether a sum is held as float or double affects the
 * last digits of the result.
 */
#include "reports/array_functions.h"

#include <cmath>

double SumValues(const float* values, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum;
}

float MeanOfValues(const float* values, int count) {
  if (count <= 0) return 0;
  float sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum / static_cast<float>(count);
}

float MaxOfValues(const float* values, int count) {
  float max = 0;
  for (int i = 0; i < count; ++i)
    if (values[i] > max) max = values[i];
  return max;
}

float MinOfValues(const float* values, int count) {
  if (count <= 0) return 0;
  float min = values[0];
  for (int i = 1; i < count; ++i)
    if (values[i] < min) min = values[i];
  return min;
}

float StdDevOfValues(const float* values, int count) {
  // Keeps the division below from seeing a zero count.
  if (count <= 0) return 0;
  const float mean = MeanOfValues(values, count);
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    const float d = values[i] - mean;
    sum += d * d;
  }
  // Divides by the count, not the count less one: 1 and 3 have mean 2 and squares summing to 2,
  // giving 1.
  return static_cast<float>(std::sqrt(static_cast<double>(sum) / count));
}
