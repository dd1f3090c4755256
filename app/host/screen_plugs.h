#pragma once
// How the screens plug into the screen host.
//
// Building a screen. The action controller runs a CAction for a screen name:
// CWelcomeAction for the meter group, CReportAction for the report group.
// Each looks the name up (letter case ignored) among the registered screen
// builders of its group and runs that builder; a name without a builder
// gets a placeholder screen that names itself, laid out as the real screen
// will be (same DestroyViews argument, same navigation strip, same host
// slot and flags), so navigation, menus, tabs and the leave protocol work
// before the screen exists. A later screen replaces its placeholder by
// registering a builder. The screen's library offers a registration function
// that the program calls once at start-up, before the first screen is built
// (a static registrar alone would be dropped by the linker from a static
// library that nothing else references):
//
//   void RegisterReportViewerScreen() {
//     RegisterScreenBuilder(kGroupReport, "ReportViewer", [](CUIRenderer& host, const std::string&) {
//       host.DestroyViews(1);
//       auto* view = new CReportView(...);   // deletes itself on destroy
//       view->Create(..., &host, ...);
//       host.reportView = view;
//     });
//   }
//
// A builder destroys the previous screen through host.DestroyViews, creates
// its windows as children of the host and stores them in their slots
// (host.ScreenSlot gives the slot of a (group, id)). The meter action hides
// the status bar's Save and Cancel buttons before every builder.
//
// Answering the host. The views implement the interfaces below next to
// ui::Window; the host finds them with dynamic_cast on the window in the
// slot:
//   - CEditorLeave: the settings editors of the meter menu (CanLeave, and the
//     unfinished-entry test of the notes, reminders and weekly-pattern
//     editors);
//   - CGuidedSetupLeave: the guided set-up pages (ConfirmLeave);
//   - CReportPreferenceCheck: the report preference screens whose entries
//     are checked before leaving (time frame, auto-save, glucose target).

#include <functional>
#include <string>

#include "app/host/ui_renderer.h"

// The action code that builds a screen.
inline constexpr int kActionCodeShow = 100;

// A navigation action: builds the named screen on a host.
class CAction {
 public:
  // For actionCode 100 builds screenName on host; other codes do nothing.
  // True in every case.
  virtual bool Execute(int reserved, int actionCode, std::string screenName, CUIRenderer* host) = 0;

 protected:
  ~CAction() = default;
};

// The meter-screen action.
class CWelcomeAction final : public CAction {
 public:
  bool Execute(int reserved, int actionCode, std::string screenName, CUIRenderer* host) override;
};

// The report-screen action.
class CReportAction final : public CAction {
 public:
  bool Execute(int reserved, int actionCode, std::string screenName, CUIRenderer* host) override;
};

// Builds one screen on the host (see above).
using ScreenBuilder = std::function<void(CUIRenderer& host, const std::string& screenName)>;

// Registers the builder of a screen name in a group (replacing an earlier
// one); an empty builder brings the placeholder back. Returns true, so it
// can initialise a static.
bool RegisterScreenBuilder(int group, const std::string& screenName, ScreenBuilder builder);
// Whether a real builder is registered for the name.
bool HasScreenBuilder(int group, const std::string& screenName);
// Builds the name's placeholder screen on the host (what an unregistered
// name gets); false for a name that is not a screen of the group.
bool BuildPlaceholderScreen(int group, const std::string& screenName, CUIRenderer& host);

// The leave protocol of a settings editor of the meter menu.
class CEditorLeave {
 public:
  virtual ~CEditorLeave() = default;
  // 1: the screen may be left; 0: stay. saveNoAsk saves unsaved changes
  // without asking; discard reverts them (and answers 0).
  virtual int CanLeave(int saveNoAsk, int discard) = 0;
  // 0 while an entry is unfinished and the screen must not be left now
  // (a note being added or edited, a new reminder row or an open custom
  // text, invalid weekly pattern targets); 1 otherwise.
  virtual int IsEntrySettled() { return 1; }
  // The status bar's Save: saves the unsaved changes to the meter without
  // leaving the screen and without asking. An editor whose Save is its
  // leave protocol's save branch (insulin logbook, notes, weekly pattern)
  // keeps this default; the others store, save and reload as their own
  // rules say. 1 when nothing failed.
  virtual int SaveFromStatusBar() { return CanLeave(1, 0); }
};

// The leave test of a guided set-up page: 0 stay; 1 or more may leave
// (saved or discarded).
class CGuidedSetupLeave {
 public:
  virtual ~CGuidedSetupLeave() = default;
  virtual int ConfirmLeave(int reserved) = 0;
};

// The report wizard's pop-up entries: 1 while the values the user typed in
// the open pop-up are valid (each check stores its result); a pop-up holder
// closes on its confirm link only while it is nonzero. Starts at 1. GUI
// thread.
extern int reportEntriesValid;

// The check of a report preference screen before it is left: the time
// frame screen stores its choice (ApplyTimeframe) and answers 1; the
// auto-save and glucose target screens validate their entries (showing
// the error themselves) and answer 0 when they are invalid.
class CReportPreferenceCheck {
 public:
  virtual ~CReportPreferenceCheck() = default;
  virtual int Validate() = 0;
};
