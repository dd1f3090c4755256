#pragma once
// Meter records for the report tests: results are added in the order a meter
// sends them, then the record is frozen into a report source.

#include <memory>

#include "shell/dates.h"
#include "shell/device_object.h"
#include "reports/reading_table.h"

struct When {
  int year = 2025, month = 6, day = 30, hour = 12, minute = 0;
};

DATE_RECORD Date(int year, int month, int day);

class RecordBuilder {
 public:
  RecordBuilder();  // an mg/dL meter with the insulin features on (mode 2, grams)

  DeviceObject& record() { return *record_; }

  // A result of the kind at the time; returns its index in the record.
  int Add(int kind, const When& when);
  int Glucose(const When& when, int value, int mealMarker = 0);
  int Ketone(const When& when, int value);  // a stored 0 becomes the missing-value mark
  // An insulin result: total, first part, second part (signed), adjustment
  // (signed), offset of the second part, carbohydrate (grams).
  int Insulin(const When& when, int total, int partA, int partB = 0, int adjust = 0, int offset = 0, int carbs = 0);
  int Manual(const When& when, int subtype, int halves);
  void Set(int column, int index, int32_t value) { record_->resultColumns[column][index] = value; }
  void SetNote(int table, int bit, const char* text);

  std::shared_ptr<const ReportSource> Freeze() const { return ReportSource::Freeze(*record_); }

 private:
  std::unique_ptr<DeviceObject> record_;
  int next_ = 0;
};
