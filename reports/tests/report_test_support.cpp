/*
 * Fills one DeviceObject column by column, so that tests get meter results without a meter.
 * Glucose, Ketone, Insulin and Manual first take a row through Add, which writes the kind, number
 * and time, then set their own columns at the index it returns. Rows are numbered in call order.
 */
#include "reports/tests/report_test_support.h"

#include <cstring>

DATE_RECORD Date(int year, int month, int day) {
  DATE_RECORD d;
  d.year = year;
  d.month = month;
  d.day = day;
  return MakeDateRecord(d);
}

RecordBuilder::RecordBuilder() : record_(std::make_unique<DeviceObject>()) {
  record_->glucoseUnit = 1;
  record_->foodUnits = 0;
  record_->insulinLock2 = 1;
  record_->insulinCalcActive = 2;
}

int RecordBuilder::Add(int kind, const When& when) {
  const int i = next_++;
  Set(kColKind, i, kind);
  Set(kColRecordNumber, i, i + 1);
  Set(kColMonth, i, when.month);
  Set(kColDay, i, when.day);
  // The year is stored as an offset from 2000, so 2025 becomes 25.
  Set(kColYear, i, when.year - 2000);
  Set(kColHour, i, when.hour);
  Set(kColMinute, i, when.minute);
  record_->resultCount = next_;
  return i;
}

int RecordBuilder::Glucose(const When& when, int value, int mealMarker) {
  const int i = Add(0, when);
  Set(11, i, mealMarker);
  Set(kColGlucose, i, value);
  return i;
}

int RecordBuilder::Ketone(const When& when, int value) {
  const int i = Add(0, when);
  Set(8, i, 1);
  Set(kColOtherTest, i, value == 0 ? kMissingValue : value);
  return i;
}

int RecordBuilder::Insulin(const When& when, int total, int partA, int partB, int adjust, int offset, int carbs) {
  const int i = Add(1, when);
  Set(17, i, carbs ? 1 : 0);
  Set(19, i, partB);
  Set(20, i, adjust);
  Set(21, i, total);
  Set(22, i, partA);
  Set(23, i, offset);
  Set(24, i, carbs);
  return i;
}

int RecordBuilder::Manual(const When& when, int subtype, int halves) {
  const int i = Add(2, when);
  Set(kColManualType, i, subtype);
  // Only one of the two columns is written, picked by subtype.
  Set(subtype == 1 ? kColManualType1 : kColManualOther, i, halves);
  return i;
}

void RecordBuilder::SetNote(int table, int bit, const char* text) {
  // A text of kNoteTextSize - 1 characters or more is cut and gets no terminator here, so the byte
  // after it must already be zero.
  std::strncpy(record_->noteTableTexts[table][bit], text, kNoteTextSize - 1);
}
