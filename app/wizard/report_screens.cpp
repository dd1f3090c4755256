/*
 * Keeps a table of the report tab's screens and registers one builder per entry with the screen
 * host, keyed by name. When the host runs a builder, Build clears the old windows, adds the side
 * panel and left strip the entry asks for, and puts the new view in the host's slot for that
 * screen. Registration and the name list read the same table, so a new entry reaches both.
 */
#include "app/wizard/report_screens.h"

#include <functional>

#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/screens/background_panel.h"
#include "app/screens/meter_view.h"
#include "app/wizard/ready_to_create_step.h"
#include "app/wizard/report_home_screen.h"
#include "app/wizard/report_prefs_screens.h"
#include "app/wizard/report_select_screen.h"
#include "app/wizard/report_set_screen.h"
#include "app/wizard/report_target_pref_screen.h"
#include "app/wizard/wizard_autosave_step.h"
#include "app/wizard/wizard_target_step.h"
#include "app/wizard/wizard_name_step.h"
#include "app/wizard/wizard_timeframe_step.h"

namespace {

// The left strip a screen gets after the host's old windows went.
enum class Strip { Kept, Empty, ReportMenu };

struct ReportScreen {
  int id;
  const char* name;
  int clear;          // DestroyViews argument: 1 also removes the strip
  bool sidePanel;     // the background panel with the meter pane
  Strip strip;
  // Each entry's model is a temporary that ends with the call, so a view must not keep a pointer
  // to it.
  std::function<ui::Window*(CUIRenderer&)> view;
  bool stopsOnFailure = false;  // nothing is built when DestroyViews fails
};

// Built on the first call and kept until the program ends. The registered builders hold references
// into it, so it must stay static and unchanged. Entries with clear 1 ask for a new strip, and
// those with clear 0 keep the one standing.
const std::vector<ReportScreen>& Screens() {
  static const std::vector<ReportScreen> screens = {
      {kReportReady, "ReportReady", 1, true, Strip::Empty,
       [](CUIRenderer& h) { return CReportReadyModel(h).CreateView(); }},
      {kReportConfirmName, "ConfirmNameScreen", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportConfirmNameModel(h).CreateView(); }},
      {kReportTimeFrame, "TimeFrameScreen", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportTimeframeModel(h).CreateView(); }},
      {kReportReadyScreen, "ReportReadyScreen", 1, true, Strip::ReportMenu,
       [](CUIRenderer& h) { return CReportMeterConnectedModel(h).CreateView(); }},
      {kReportGlucoseTarget, "GlucoseTargetScreen", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportGlucoseTargetModel(h).CreateView(); }},
      {kReportAutoSave, "AutoSaveScreen", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportAutoSaveModel(h).CreateView(); }},
      {kReportPrefTimeframe, "ReportPreferencesTimeframe", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportPreferencesTimeframeModel(h).CreateView(); }},
      {kReportPrefAutoSave, "ReportPreferencesAutoSave", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportPreferencesAutoSaveModel(h).CreateView(); }},
      {kReportPrefGlucoseTarget, "ReportPreferencesGlucoseTarget", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportPreferencesGlucoseTargetModel(h).CreateView(); }},
      {kReportPrefPrintColor, "ReportPreferencesPrintColor", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportPreferencesPrintColorModel(h).CreateView(); }},
      {kReportPrefQuickPrint, "ReportPreferencesQuickPrint", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportPreferencesQuickPrintModel(h).CreateView(); }},
      {kReportSelect, "ReportSelectScreen", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportSelectModel(h).CreateView(); }},
      {kReportSet, "ReportSet", 0, false, Strip::Kept,
       [](CUIRenderer& h) { return CReportSetModel(h).CreateView(); }},
      {kReportReadyToCreate, "ReadyToCreateReport", 1, false, Strip::Empty,
       [](CUIRenderer& h) { return CReportReadyToCreateModel(h).CreateView(); }, true},
  };
  return screens;
}

void Build(const ReportScreen& s, CUIRenderer& host) {
  // A result of 0 ends the build only for an entry with stopsOnFailure, here just
  // ReadyToCreateReport; the other screens are built regardless.
  if (host.DestroyViews(s.clear) == 0 && s.stopsOnFailure) return;
  if (s.sidePanel) {
    if (CBackgroundColorView* panel = CreateBackgroundColorView(host)) host.meterPane = panel->CreateMeterView(1);
  }
  switch (s.strip) {
    case Strip::Empty: CreateNavigationView(host); break;
    case Strip::ReportMenu: CreateReportNavigationView(host); break;
    case Strip::Kept: break;
  }
  // Without a slot the view is not created at all, since nothing here would hold it. A null view
  // is still stored and replaces the old pointer.
  if (ui::Window** slot = host.ScreenSlot(kGroupReport, s.id)) *slot = s.view(host);
}

}  // namespace

bool RegisterReportScreens() {
  // s refers to the table element itself, not to a loop copy, so the captured reference outlives
  // the loop.
  for (const ReportScreen& s : Screens())
    RegisterScreenBuilder(kGroupReport, s.name, [&s](CUIRenderer& host, const std::string&) { Build(s, host); });
  return true;
}

const std::vector<std::string>& ReportScreenNames() {
  // Filled once, in table order; later calls return the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const ReportScreen& s : Screens()) v.push_back(s.name);
    return v;
  }();
  return names;
}
