#pragma once
// Sample meter data: a realistic record set of one current-family meter, as
// a full read would give it: months of a person's readings (fasting and
// before- and after-meal glucose tests with a daily rhythm, occasional hypo-
// and hyperglycaemia, control-solution and ketone tests), insulin doses with
// carbohydrate amounts, long-acting insulin entries, notes (tags) with their
// tables, reminders, the profile and the meter's settings.
//
// The same options always give the same records, byte for byte, on every
// platform: the generator uses its own random numbers and integer arithmetic
// only.

#include <cstdint>
#include <string>

#include "server/common/qel_records.h"

struct SampleDate {
  int year = 2025;  // four digits, 2000 to 2099
  int month = 6;
  int day = 30;
};

struct SampleOptions {
  uint64_t seed = 20250630;
  bool mmol = false;              // the meter shows mmol/L (values are stored in mg/dL)
  uint32_t maxResults = kFullResultCount;
  uint32_t days = 0;              // days of readings; 0: as many as maxResults need
  SampleDate end;                 // the last day of readings and the meter's date
  std::string serial;             // empty: made from the seed
};

// The options of the sample file bundled with the program
// (assets/sample/sample-meter.qel): the defaults above.
inline SampleOptions bundledSampleOptions() { return SampleOptions {}; }

// Makes the record set; none only when memory runs out.
MeterCollectionPtr makeSampleMeter(const SampleOptions& options);

// Parses "YYYY-MM-DD" (2000 to 2099).
bool parseSampleDate(const std::string& text, SampleDate* date);
