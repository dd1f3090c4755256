#pragma once
// The least of a meter read that the reports need, from a ".qel" file into a
// DeviceObject: the serial number and clock, the settings the reports read,
// the results as the report columns and the note tables. (The program's own
// meter link fills the whole record from a live read.)

#include <string>

#include "app/shell/device_object.h"
#include "server/common/qel_records.h"

// Fills the record (reset first) from the record set. Results beyond the
// record's 1,014 are left out, as are tag texts of tag numbers above 11 and
// note tables numbered outside 1..1,023.
void FillReportRecord(const MeterCollection& set, DeviceObject& record);

// Reads and parses the file, then fills the record. False with the reason in
// *error when the file cannot be read, is too large, is damaged or has no
// MeterTop.
bool LoadMeterFile(const std::string& path, DeviceObject& record, std::string* error);
