#pragma once
// The application log: time-stamped lines appended to one file in the shared
// data folder.
//
// Line: "%02d/%02d/%02d  %02d:%02d:%02d\t%0s%0s" with the local month, day,
// four-digit year, hour, minute, second, the text and "\r\n\r\n", written as
// UTF-16LE code units without a byte-order mark. The file is opened for
// append and closed again for every line, under one lock, so lines of
// different threads never interleave. Levels: 2 failures, 1 completed or
// cancelled user operations, 0 detail; a line is written when its level is at
// least the threshold ("loglevel" in the configuration).

#include <functional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

// Longest line in UTF-16 code units; a longer text is cut (at a character
// boundary) so that the line with its "\r\n\r\n" fits.
inline constexpr size_t kLogLineMaxUnits = 1023;
// Longest accepted log file path in UTF-16 code units.
inline constexpr size_t kLogPathMaxUnits = 259;

// Starts the log from the loaded configuration: threshold := "loglevel"
// (0 when missing, unreadable or other than 1 and 2); the file is the value
// of "level1logfile", "level2logfile" or, for threshold 0, "level0logfile",
// in the shared data folder. The file is emptied and "---- Application Log
// Initialized ----" written at the threshold, so it always appears.
//
// The file name must be a plain file name: one that is empty, names a folder
// (".", ".."), holds a '/' or '\\' or a control character, or makes the path
// longer than kLogPathMaxUnits is refused, and the log then has no file
// (lines are dropped; the refusal goes to the debug output).
void InitApplicationLog();

// Empties the log file under the log lock.
void ClearLogFile();

// Appends one line when level >= threshold and the log has been started.
// Never fails towards the caller; a line whose file cannot be opened is lost.
void LogMessage(std::string_view text, int level);

// Writes "---- Application Log Closed ----" at the threshold and stops the
// log: later lines are dropped until InitApplicationLog runs again.
void CloseApplicationLog();

// The threshold (1 until the log is started).
int GetLogThreshold();
// The log file's path; empty while the log has no file.
std::string GetLogFilePath();

// Formats one log line (without the file): the UTF-16LE bytes that
// LogMessage appends for this text at this time.
std::string FormatLogLine(const platform::LocalTime& time, std::string_view text);

// Test seam: the clock that time-stamps lines (an empty function restores
// the local time).
void SetLogClockForTesting(std::function<platform::LocalTime()> clock);
