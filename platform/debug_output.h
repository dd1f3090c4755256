#pragma once
// Debug output and console echo. Debug output is the channel that a debugger
// would show on other systems: here it is standard error (the journal when the
// program runs as a service). The console echo is standard output.

#include <functional>
#include <string_view>

namespace platform {

// Writes text to the debug output as it stands (no line end is added).
void debugOutput(std::string_view text);

// Writes text to standard output and flushes it.
void consoleOutput(std::string_view text);

// True when standard output and standard error are the same file, so that a
// line echoed on the console need not be written a second time.
bool consoleSharesDebugOutput();

// Writes one error entry to the system log under the given identity.
void systemLogError(const char* ident, std::string_view text);

// Test seam: when set, debug output goes to the handler instead of standard
// error. Pass an empty function to restore standard error.
void setDebugOutputHandler(std::function<void(std::string_view)> handler);
// True while a handler takes the debug output.
bool debugOutputHandled();
// Test seam: the same for the console echo.
void setConsoleOutputHandler(std::function<void(std::string_view)> handler);

}  // namespace platform
