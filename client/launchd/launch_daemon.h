#pragma once
// The launch daemon program zrvlaunchd: without a window, one instance per
// user, started by the desktop's autostart entry that "zrvlaunchd install"
// writes.

#include <ostream>
#include <string>

// The daemon's single-instance lock name for the current user.
std::string launchDaemonLockName();

// The Exec value of a desktop entry that runs the program at path with no
// arguments: the path quoted and escaped as desktop entries require. False
// when the path holds a control character, which no entry can carry.
bool desktopExecValue(const std::string& path, std::string* value);

// The text of the autostart entry for the program at path.
bool autostartEntryText(const std::string& path, std::string* text);

// The autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::string autostartFolder();

// Writes the autostart entry for this program and says on out what it
// wrote; failures go to err. Returns the exit code.
int installAutostart(std::ostream& out, std::ostream& err);

// The program: "install" writes the autostart entry; without arguments the
// daemon runs until SIGTERM, SIGINT or SIGHUP. Returns the exit code.
int runLaunchDaemon(int argc, char** argv);
