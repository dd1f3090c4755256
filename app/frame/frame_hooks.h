#pragma once
// What the main frame and the main view ask of the program's other parts that
// live outside this folder: the online update flow, backups, restore, the
// text export and the reports. The program's entry fills in what exists; an
// empty hook is logged and does nothing, so the frame works without them.
//
// Every hook runs on the GUI thread unless its comment says otherwise.
#include <functional>
#include <string>

struct DeviceObject;

struct FrameHooks {
  // At a meter attach, after a complete read: asks the update service in the
  // background whether an update is offered for this meter and this program
  // (the caller keeps serving messages meanwhile). True when an update is
  // available; empty: no update.
  std::function<bool()> checkUpdateAtAttach;

  // Help > Check for Updates (and the test-version commands, with the
  // version text to pretend to be; "" for the program's own). firstAttach
  // is 0 from the menu. The flow keeps the GUI served while it waits for
  // the update library; the frame starts no second flow while one runs.
  std::function<void(int firstAttach, const std::string& version)> runUpdateFlow;

  // After an attach: true when a backup taken before a software update is
  // waiting to be restored; restoreAfterUpdate then loads it, applies it to
  // the screen host and saves it to the meter.
  std::function<bool()> updateMarkerPresent;
  std::function<void()> restoreAfterUpdate;

  // Saves a backup of the screen host's record; true when it was written.
  std::function<bool()> saveBackup;

  // File > Export data...: the text export of a copy of the meter's record;
  // true when it was written.
  std::function<bool(DeviceObject& copy)> exportText;

  // File > Print: opens the report viewer when needed and prints its pages.
  std::function<void()> printReports;

  // Whether Print may be chosen now (a report view exists, or the report
  // menu's print link was the last one chosen); empty: disabled.
  std::function<bool()> canPrint;
};
