#pragma once
// Printing through GTK's real print dialog in a test: a virtual X server of
// the test's own, and the next print dialog answered as a user would answer
// it, choosing GTK's "Print to File" printer (which needs no printing system)
// and a PDF file.

#include <string>

enum class OwnXServer { Started, NotInstalled, Failed };

// Starts Xvfb on a display number the server picks itself (so that tests
// running side by side never share one) and points DISPLAY at it. The
// server runs until the process ends. NotInstalled when there is no Xvfb on
// the PATH; Failed, with the reason in *why, when it did not start.
OwnXServer StartOwnXServer(std::string* why);

// The next GTK print dialog chooses "Print to File" with the PDF file at
// path and is confirmed with Print; one that is not ready within 60 s is
// cancelled. GUI thread, before the print is started.
void PrintNextDialogToFile(const std::string& path);
