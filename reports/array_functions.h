#pragma once
// Statistics over plain arrays of floats, shared by every report's figures.
// Each function takes a count of 0 or less as "no values" and gives 0.

// Sum added from the first to the last value in double (no rounding to float
// between additions).
double SumValues(const float* values, int count);

// The running sum is held as a float after every addition; the result is
// that sum divided by the count, as a float.
float MeanOfValues(const float* values, int count);

// The largest value, starting from 0: never below 0.
float MaxOfValues(const float* values, int count);

// The smallest value, starting from the first one.
float MinOfValues(const float* values, int count);

// Population standard deviation around MeanOfValues; the sum of squares is
// held as a float after every addition.
float StdDevOfValues(const float* values, int count);
