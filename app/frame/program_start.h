#pragma once
// The main program's start and end: one copy per user, the language, the
// configuration and the language texts, the application log, the control
// library, the splash screen, the main frame; and the language switch.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/frame/frame_hooks.h"

// The name of the program's single-instance lock.
inline constexpr const char* kInstanceLockName = "BrelixApp-Corvel";

// Makes code the program's language: loads its language file (the program
// folder's "lang/<code>_App_Strings.xml") into a new table and checks it
// before anything changes; only a file that names its own language (text
// "1000") replaces the texts of the program and of the control library.
// Otherwise tells the user (a message box naming the file) and returns false
// with the previous language still in force.
bool SwitchLanguage(const std::string& code);

// How the program runs, from its command line.
struct StartOptions {
  // --snapshot PATH: run until the meter is connected and its first screen
  // painted (or the time-out ran out), write a picture of the window to PATH
  // and end. Used without a display.
  std::string snapshotPath;
  int snapshotTimeoutMs = 60000;
  // --first-paint: print "first-paint <ms>" (milliseconds since the program
  // started) once its first window is painted, and end (the start-up bench).
  bool reportFirstPaint = false;
  // --meter-connected: print "meter-connected <ms>" (milliseconds since the
  // program started) once the main view has taken a meter in and shows it,
  // and end (the start-up bench). The start-up splash, a fixed three-second
  // wait, is left out.
  bool reportMeterConnected = false;
  bool help = false;
  std::string error;
};
StartOptions ParseStartOptions(const std::vector<std::string>& args);

namespace ui {
class HeadlessBackend;
}

// Runs the program's messages on the headless layer, its virtual clock
// following real time in steps of 100 ms, until done() (asked after every
// step) or until limit of real time has passed; inside modal loops too,
// which the end leaves (a quit message). True when done() was reached.
bool RunHeadlessFor(ui::HeadlessBackend& headless, std::chrono::milliseconds limit, const std::function<bool()>& done);

// The product's name, as the window title and the update query give it.
const char* GetProductName();

// The whole program: returns its exit status. A second copy ends at once
// with 0. hooks: what the other parts of the program add.
int RunMainProgram(const StartOptions& options, FrameHooks hooks);
