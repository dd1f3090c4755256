#pragma once
// The update library's own copies of the main program's configuration and
// log services, and its load and unload steps.
//
// Each load of the library reads "App_Config.xml" from the library's folder
// (the program folder) into a map of its own and appends to the main
// program's application log in the shared data folder, in the same line
// format, under a lock of its own. The library never empties the log file.

#include <string>
#include <string_view>

namespace patchwell {

// Load of the library: loads the configuration from folder + "App_Config.xml"
// (folder ends in '/'), starts the log as the main program does ("loglevel"
// picks the threshold and the per-level file name) and appends
// "---- Application Log Initialized ----" whatever the threshold.
void InitLibrary(const std::string& folder);
// Unload: appends "---- Application Log Closed ----", drops the map and the
// log. Later lines are dropped until InitLibrary runs again.
void ExitLibrary();

// The configuration value of the key (exact, case-sensitive), or "".
std::string ConfigValue(std::string_view key);

// Appends the line when the level is at least the threshold.
void Log(int level, std::string_view text);

// The log threshold and file (empty while the log has no file).
int LogThreshold();
std::string LogFilePath();

}  // namespace patchwell
