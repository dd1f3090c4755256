#pragma once
// The online update flow of the main program: the silent check at every
// meter attach, the Help menu's "Check for Updates", and the continuation
// of an update that a restart interrupted.
//
// Threads: everything here runs on the GUI thread, dialogs included. Each
// call into the update library runs on a worker thread of its own while the
// GUI thread keeps serving its messages (ui::WaitServingMessages); the
// workers touch no window.
//
// The library is loaded for each flow or check and unloaded before it
// returns. A missing or broken library leaves one line in the log
// (kTextLibraryLoadLog) and no update is offered.

#include <string>

#include "app/update/update_host.h"

class UpdatesComponent;

// Text ids of the flow.
inline constexpr int kTextUpdateErrorTitle = 1523;
inline constexpr int kTextUpdateFailed = 1552;
inline constexpr int kTextNoInternet = 1604;
inline constexpr int kTextNoUpdate = 1605;
// When the update service was not asked (no service key is set), the alert
// says so under the title "Check for updates"; when the check failed (the
// service unreachable, an error or unreadable answer) it says that.
inline constexpr int kTextCheckForUpdatesTitle = 1474;
inline constexpr int kTextUpdatesNotChecked = 2120;
inline constexpr int kTextUpdateCheckFailed = 2121;
// The fixed alert when the backup before a firmware update failed.
inline constexpr const char* kTextBackupBeforeUpdateFailed = "Some error occured while taking the meter backup.";
inline constexpr const char* kPreUpdateBackupFileName = "MeterSettings.zrv";

// The attach-time check, from the main view's timer. Loads the library and,
// on a worker, asks whether the computer is online and then the service;
// meanwhile the GUI is served. It stops waiting when the screen host has no
// meter data any more (the worker then ends on its own). The result goes to
// host.updateCheckResult: 0 offline, 2 an update is available (the service
// described one whose availability is set), 3 none (also when the service
// was not asked or the check failed: the check is silent), -1 the library
// failed. True when the result is 2 (the caller sets the screen
// host's update-available flag from it).
bool StartUpdateCheck(UpdateFlowHost& host);

// The Help menu's "Check for Updates": does nothing while a flow runs (the
// host's running flag is taken with a compare-and-swap), otherwise runs the
// whole dialog flow.
void RunCheckForUpdatesCommand(UpdateFlowHost& host);

// At a meter attach (after the attach screen is chosen): when "update.clf"
// says an update was interrupted, the flow resumes (the firmware transfer
// with "sw_update.clf"; otherwise the meter's backed-up settings are put
// back). True when settings were restored.
bool ResumeUpdateAtAttach(UpdateFlowHost& host);

// The dialog flow (CMainFrame::CheckForUpdates). firstAttach: the
// continuation at an attach (no query, no offer; only the interrupted
// firmware transfer is resumed). Returns 1 when the flow ended normally
// (no update, declined, downloaded), 0 when it stopped (offline, backup
// failed, firmware step run, another flow running).
int CheckForUpdates(UpdateFlowHost& host, bool firstAttach, const std::string& versionOverride);

// Asks the library whether the computer is online; when not, the alert
// 1523/1604 and false.
bool CheckInternetForUpdates(UpdateFlowHost& host, UpdatesComponent& component);

// Hands the installer package of the unpacked package to the desktop's
// package installer and closes the main window. Only a package that the
// library downloaded and verified in this run (packageVerified) and that
// is a regular file inside the staging folder is handed over; false
// otherwise, or when the installer could not be started.
bool RunInstaller(UpdateFlowHost& host, bool packageVerified);

// Keeps the GUI served for one second.
void PumpMessagesOneSecond();
