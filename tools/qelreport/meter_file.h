#pragma once
// A meter read from a ".qel" file into a DeviceObject, unpacked as the
// program's meter link unpacks a live read.

#include <string>

#include "shell/device_object.h"
#include "server/common/qel_records.h"

// Fills the record (reset first) from the record set. Of a read with more
// results than the record holds the newest are kept.
void FillReportRecord(const MeterCollection& set, DeviceObject& record);

// Reads and parses the file, then fills the record. False with the reason in
// *error when the file cannot be read, is not a regular file (a FIFO or
// device is never read), is too large, is damaged or has no
// MeterTop.
// The meter's type (3 and 4: the legacy families) goes to *meterType when
// asked for.
bool LoadMeterFile(const std::string& path, DeviceObject& record, std::string* error, int* meterType = nullptr);
