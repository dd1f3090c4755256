#pragma once
// ".qel" files: the records of one meter read back to back, with no header:
// the MeterTop, the MeterSecond when the set has one, then the results,
// events, tags, reminders and tag tables, as many of each as the MeterTop's
// counts say. A ".qel" file keeps a read so that it can be replayed later as
// a virtual device.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "server/common/qel_records.h"

// Largest ".qel" file read: far above a full meter's records (about 517 KB).
inline constexpr size_t kQelFileMaxBytes = 8u * 1024u * 1024u;

// The file name part made of a meter's serial number: letters, digits, '-'
// and '_' are kept, every other character (among them '/', '.', '\\' and
// control characters) becomes '_'; at most 64 characters; "meter" when
// nothing is left. Such a name can never leave its folder.
std::string qelFileBaseName(std::string_view serial);

// Chooses the name of a new ".qel" file in folder: "<folder>/<name>.qel", or
// when that file exists "<folder>/<name>.<n>.qel" with the first n from 1 to
// 99 whose file does not exist; when all exist, the one numbered 99. False
// when the path would be longer than kQelMaxPath.
bool chooseQelFileName(const char* folder, std::string_view serial, std::string* path);

// Writes the set's records to the file at path (created or emptied). False
// when the set has no MeterTop, the file cannot be created or a write fails;
// the file is replaced whole (mode 0640) or, when a write fails part-way,
// left as it was.
bool writeQelFileTo(const MeterCollection* set, const char* path);

// Writes the set to a new ".qel" file named after the serial number in
// folder (the current directory by default), printing "Writing QEL data to
// [%s]\n" on the console. True when every record was written; the path
// written is stored in *writtenPath when given.
bool writeQelFile(const MeterCollection* set, const char* serial, const char* folder = ".",
                  std::string* writtenPath = nullptr);

// Reads a ".qel" file into a new record set (release it with
// freeMeterCollection). Prints "reading [%s] as QEL Binary file\n" on the
// console and parses in the log-every-record mode. None, with the reason on
// the console and in *status, when the file cannot be read, is empty or
// larger than kQelFileMaxBytes, holds more records than one meter (one
// MeterTop, one MeterSecond, a full set's results, events, tags, reminders
// and tag tables), is cut short or damaged, or has no MeterTop.
MeterCollection* readQelBinaryFile(const char* path, MeterParseStatus* status = nullptr);

// The same from a file already open (fd stays open); path names it in the
// messages.
MeterCollection* readQelBinaryFd(int fd, const char* path, MeterParseStatus* status = nullptr);

// Opens a file that a client of user uid asks to load, read-only, as that
// user could: no symbolic link anywhere in the path, a regular file, every
// folder on the way searchable and the file readable by uid (or its groups)
// by their mode bits. A relative path is taken from the current folder.
// Returns the descriptor, or -1 with the reason in *why.
int openFileReadableBy(const char* path, uid_t uid, std::string* why);
