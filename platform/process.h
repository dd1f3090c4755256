#pragma once
// The program's own folder, and starting other programs. Programs are always
// started with an argument vector, never through a shell, so no text can
// change what is run.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the running executable ("" when it cannot be read).
std::string programPath();

// Folder of the running executable with a trailing '/'. This is the program
// folder: the deliverables and their data files live in it.
std::string programDirectory();

// Starts argv[0] (looked up on PATH when it has no '/') with the arguments and
// does not wait for it; the child is reaped in the background. Returns false
// and fills error when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

// Starts argv and waits up to timeoutMs for it to end. Returns its exit
// status, -1 when it could not be started or was killed by a signal; when it
// is still running at the time-out, it is left to run (reaped in the
// background) and *timedOut is set.
int runAndWait(const std::vector<std::string>& argv, int timeoutMs, bool* timedOut = nullptr,
               std::string* error = nullptr);

// Starts argv with its standard output going to *output (at most maxBytes
// are kept) and waits up to timeoutMs for it to end. Returns its exit status,
// or -1 when it could not be started, was killed by a signal or did not end
// in time (it is then killed).
int runForOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* output,
                 size_t maxBytes = 64 * 1024, std::string* error = nullptr);

// Opens a file or program as the desktop would: an executable regular file is
// started itself, anything else is handed to the desktop's opener
// (xdg-open). Returns false when the path does not exist or the opener
// reported a failure.
bool openWithDesktop(const std::string& path, std::string* error = nullptr);

// Opens an http or https link in the desktop's browser: the link goes to the
// desktop's opener as one argument. Nothing else is opened: another scheme
// (file:, javascript:, a program's own...), a link without a host, or one
// holding a blank, a control character or a byte outside printable ASCII is
// refused (false, with the reason in *error). Texts put into a link (a
// meter's serial number, a name) are percent-encoded first (percentEncode).
bool openUrl(const std::string& url, std::string* error = nullptr);

// The text with every byte but the unreserved characters of a link (letters,
// digits, '-', '.', '_', '~') written as %XX (UTF-8 bytes, upper-case hex),
// for a query value or a path segment.
std::string percentEncode(std::string_view text);

// Test seam: the program used to open non-executable paths and links
// (default "xdg-open").
void setDesktopOpener(const std::string& program);

}  // namespace platform
