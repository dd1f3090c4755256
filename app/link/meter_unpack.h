#pragma once
// The unpacking of a meter's records into the DeviceObject.
//
// Every value read from a meter record is outside input: indexes are bounded
// by the DeviceObject's arrays, texts are copied within their fields and
// always terminated, and counts larger than the record can hold are cut.
// What is cut is logged, so a meter that sends more than the program keeps
// shows in the QEL log.

#include <cstddef>
#include <cstdint>

#include "shell/device_object.h"
#include "server/common/qel_records.h"

// Clock, identity and software version of the MeterTop. `setupDone` becomes
// 1 here; the MeterSecond's value replaces it when there is one.
void unpackMeterTop(DeviceObject& d, const MeterTop& top);

// Profile, languages, picture, notes (the meter's tags), reminder texts and
// every setting of the MeterSecond; the note texts come from the tag records
// (tags[k] for tag number k + 1, tagCount of them). A custom picture that is
// not the meter's 16-level bitmap (CustomPictureFault) is not kept (logged).
void unpackMeterSecond(DeviceObject& d, const MeterSecond& second, const MeterTag* tags, size_t tagCount);

// The reminders (at most 12 are kept).
void processMeterReminders(DeviceObject& d, const MeterReminder* reminders, size_t count);

// The texts of the current tag records into the note-table texts: table
// number n is row n - 1, the tag's place its position.
void processMeterTags(DeviceObject& d, const MeterTag* tags, size_t count);

// The texts of the tag-table records whose presence byte is 1.
void processMeterTagTables(DeviceObject& d, const MeterTagTable* tables, size_t count);

// The results as parallel columns, in the order of the read. The columns
// hold kResultCapacity entries; of a longer read the newest ones by date and
// time are kept, whichever end of the read they stand at, and the log names
// how many were left out and the times they span. `resultCount` becomes the
// number of results in the columns. Returns that number.
int processMeterResults(DeviceObject& d, const MeterResult* results, size_t count);

// A whole record set (a ".qel" file or a read) into the DeviceObject in the
// order the meter link unpacks a live read: MeterTop, reminders, tags,
// MeterSecond, results, tag tables. The record is not reset first.
void unpackMeterCollection(DeviceObject& d, const MeterCollection& set);

// The meter keeps a custom picture's 16 palette entries (4 bytes each from
// byte 54 of its bitmap file image) in the opposite order: puts them in the
// other order and sets the colours-used word at byte 46 to 16, as far as a
// picture of size bytes reaches. Used both ways (meter to DeviceObject and
// back).
void reverseMeterPicturePalette(uint8_t* picture, size_t size);
