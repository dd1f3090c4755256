/*
 * Turns a screen name into windows on the host. An action's Execute sets the status bar buttons
 * first, then Build looks for a registered builder and falls back to a placeholder laid out from a
 * table. The builder map is shared behind one mutex that is held just for a lookup or a change, so
 * a builder runs unlocked. A placeholder build clears the old views, makes the strip, fills the
 * host's slot and then sets the host's flags, in that order.
 */
#include "app/host/screen_plugs.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/placeholder_screen.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/text_convert.h"

int reportEntriesValid = 1;

namespace {

constexpr int kTextPrint = 1216;   // 5200 prints the built set
constexpr int kTextCreate = 1323;  // 5201 opens the viewer

// The group number keeps equal names of two groups apart. Only A to Z are folded, whatever the
// locale: group 2 with "ReportSet" gives "2:reportset".
std::string Key(int group, const std::string& name) {
  std::string key = std::to_string(group) + ":";
  for (char c : name) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return key;
}

// Made on first use, so a registration that runs while another file's statics are initialised
// finds the map ready. The caller must hold BuildersMutex().
std::map<std::string, ScreenBuilder>& Builders() {
  static std::map<std::string, ScreenBuilder> builders;
  return builders;
}

std::mutex& BuildersMutex() {
  static std::mutex m;
  return m;
}

// Returns a copy, so the lock is free again before the builder runs: a builder may register
// others, and replacing one does not destroy a function that is still running. An empty function
// means there is no entry.
ScreenBuilder FindBuilder(int group, const std::string& name) {
  std::lock_guard<std::mutex> lock(BuildersMutex());
  auto it = Builders().find(Key(group, name));
  return it == Builders().end() ? ScreenBuilder() : it->second;
}

// How a screen is laid out in the host.
enum class Strip { Keep, Empty, MeterMenu, ReportMenu, None };
enum class Place { Form, Status, Full };

// One row per screen. The name is both the lookup key and the text the placeholder shows.
struct PlaceholderLayout {
  int group;
  int screen;
  const char* name;
  int clear;  // DestroyViews argument; -1: the profile editor's rule
  Strip strip;
  Place place;
  bool menuShown;    // sets meterMenuShown
  bool saveButtons;  // shows the status bar's Save and Cancel buttons
};

// Rows with clear 0 keep the strip that stands; rows with clear 1 bring their own, except the
// viewer, which has none. Names are matched through Key, so changing a spelling here makes the old
// name find no row, and then nothing is built for it.
constexpr PlaceholderLayout kLayouts[] = {
    {kGroupMeter, kMeterSetupHome, "MeterSetupHome", 1, Strip::Empty, Place::Status, false, false},
    {kGroupMeter, kMeterSetupName, "MeterSetupName", 1, Strip::Empty, Place::Form, false, false},
    {kGroupMeter, kMeterSetupReadyToSave, "MeterSetupReadyToSave", 1, Strip::Empty, Place::Form, false, false},
    {kGroupMeter, kMeterSetupTime, "MeterSetupTime", 1, Strip::Empty, Place::Form, false, false},
    {kGroupMeter, kMeterReady, "MeterReady", 1, Strip::MeterMenu, Place::Status, true, false},
    {kGroupMeter, kMeterUpdated, "MeterUpdated", 1, Strip::MeterMenu, Place::Status, true, false},
    {kGroupMeter, kMeterProfile, "MeterProfile", -1, Strip::MeterMenu, Place::Form, false, true},
    {kGroupMeter, kMeterNotes, "MeterNotes", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterLogBookInsulin, "MeterLogBookInsulin", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterDoseIncrements, "MeterExtraDoseIncreaments", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterBackup, "MeterBackup", 0, Strip::Keep, Place::Form, false, false},
    {kGroupMeter, kMeterWeeklyPattern, "MeterExtraWeeklyPattern", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterReminders, "MeterReminders", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterSettings, "MeterSettings", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterExtrasHomeScreen, "MeterExtrasHomeScreen", 0, Strip::Keep, Place::Form, false, true},
    {kGroupMeter, kMeterSaveSettings, "MeterSaveSettings", 1, Strip::Empty, Place::Status, false, false},
    {kGroupMeter, kMeterConnected, "MeterConnected", 1, Strip::Empty, Place::Status, false, false},
    {kGroupMeter, kMeterOutOfSync, "MeterOutOfSync", 1, Strip::MeterMenu, Place::Status, true, false},
    {kGroupMeter, kMeterUpdate, "MeterUpdate", 1, Strip::MeterMenu, Place::Status, true, false},
    {kGroupMeter, kMeterInformatics, "MeterClarivaneInformatics", 1, Strip::Empty, Place::Status, false, false},
    {kGroupMeter, kMeterUpdatedFirmware, "MeterUpdatedFirmware", 1, Strip::MeterMenu, Place::Status, true, false},
    {kGroupReport, kReportReady, "ReportReady", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportConfirmName, "ConfirmNameScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportTimeFrame, "TimeFrameScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportSelect, "ReportSelectScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportGlucoseTarget, "GlucoseTargetScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportAutoSave, "AutoSaveScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportReadyToCreate, "ReadyToCreateReport", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportViewer, "ReportViewer", 1, Strip::None, Place::Full, false, false},
    {kGroupReport, kReportReadyScreen, "ReportReadyScreen", 1, Strip::Empty, Place::Form, false, false},
    {kGroupReport, kReportCreateReports, "CreateReports", 1, Strip::ReportMenu, Place::Form, false, false},
    {kGroupReport, kReportSet, "ReportSet", 1, Strip::ReportMenu, Place::Form, false, false},
    {kGroupReport, kReportPrefTimeframe, "ReportPreferencesTimeframe", 1, Strip::ReportMenu, Place::Form, false,
     false},
    {kGroupReport, kReportPrefGlucoseTarget, "ReportPreferencesGlucoseTarget", 1, Strip::ReportMenu, Place::Form,
     false, false},
    {kGroupReport, kReportPrefAutoSave, "ReportPreferencesAutoSave", 1, Strip::ReportMenu, Place::Form, false, false},
    {kGroupReport, kReportPrefPrintColor, "ReportPreferencesPrintColor", 1, Strip::ReportMenu, Place::Form, false,
     false},
    {kGroupReport, kReportPrefQuickPrint, "ReportPreferencesQuickPrint", 1, Strip::ReportMenu, Place::Form, false,
     false},
};

// The result points into the constant table, so it stays valid; null means the name is no screen
// of this group.
const PlaceholderLayout* FindLayout(int group, const std::string& name) {
  const std::string key = Key(group, name);
  for (const PlaceholderLayout& s : kLayouts)
    if (Key(s.group, s.name) == key) return &s;
  return nullptr;
}

// The casts cut fractions off. A client 1000 wide gives Form x 200 and width 780, which leaves 20
// free at the right, and Status x 180 and width 500; Full leaves 10.
ui::Rect PlaceRect(Place place, const ui::Rect& client) {
  const int w = client.Width();
  const int h = client.Height();
  switch (place) {
    case Place::Form: return ui::Rect::FromXYWH(static_cast<int>(0.2 * w), 0, static_cast<int>(0.78 * w), h);
    case Place::Status: return ui::Rect::FromXYWH(static_cast<int>(0.18 * w), 0, static_cast<int>(0.5 * w), h);
    case Place::Full: return ui::Rect::FromXYWH(0, 0, w - 10, h);
  }
  // Reached just for a value outside the three enumerators.
  return client;
}

// Null when the host has no view services, so callers test the result before use.
CStatusBarView* StatusBar(CUIRenderer& host) {
  HostViewServices* services = host.viewServices();
  return services ? services->GetStatusBarView() : nullptr;
}

// Runs a builder (or the placeholder) for a name of the group.
void Build(int group, const std::string& name, CUIRenderer& host) {
  try {
    if (ScreenBuilder builder = FindBuilder(group, name))
      builder(host, name);
    else
      BuildPlaceholderScreen(group, name, host);
  } catch (...) {
    // An exception from a builder or the placeholder ends here. The action still answers true, and
    // the host keeps whatever had been done up to the throw.
    LogMessage("Views are not displayed properly", 2);
  }
}

}  // namespace

bool RegisterScreenBuilder(int group, const std::string& screenName, ScreenBuilder builder) {
  std::lock_guard<std::mutex> lock(BuildersMutex());
  // Clearing erases the entry rather than storing an empty function, so the map holds callable
  // builders only.
  if (builder)
    Builders()[Key(group, screenName)] = std::move(builder);
  else
    Builders().erase(Key(group, screenName));
  return true;
}

bool HasScreenBuilder(int group, const std::string& screenName) {
  return static_cast<bool>(FindBuilder(group, screenName));
}

bool BuildPlaceholderScreen(int group, const std::string& screenName, CUIRenderer& host) {
  const PlaceholderLayout* layout = FindLayout(group, screenName);
  // An unknown name leaves before the host is touched, so the previous screen stays.
  if (!layout) return false;
  // Open pop-ups are ended before DestroyViews takes the views away.
  if (group == kGroupMeter && layout->screen == kMeterInformatics) CloseAllPopups();
  int clear = layout->clear;
  Strip strip = layout->strip;
  if (clear < 0) {
    // The profile editor keeps the menu strip a status screen brought.
    host.currentMenuCode = 0;
    // Both choices come from the same flag, read before DestroyViews runs, so they agree: flag 0
    // gives clear 1 with a new meter menu, any other value gives clear 0 with the present strip.
    clear = host.meterMenuShown == 0 ? 1 : 0;
    strip = host.meterMenuShown == 0 ? Strip::MeterMenu : Strip::Keep;
  }
  // Has to come before the strip and the screen are made, so that it meets the previous screen's
  // windows and not the new ones.
  host.DestroyViews(clear);
  switch (strip) {
    case Strip::Empty: CreateNavigationView(host); break;
    case Strip::MeterMenu: CreateMeterNavigationView(host); break;
    case Strip::ReportMenu: CreateReportNavigationView(host); break;
    case Strip::Keep:
    case Strip::None: break;
  }
  // Without a slot no window is made, yet the flags below are still set and the answer is still
  // true. A failed creation stores null in the slot.
  ui::Window** slot = host.ScreenSlot(group, layout->screen);
  if (slot)
    *slot = CPlaceholderScreen::CreateIn(host, PlaceRect(layout->place, host.GetClientRect()), group, layout->screen,
                                         layout->name);
  // Raised here but not lowered: while it stays set, a profile editor opened next takes the Keep
  // branch above.
  if (layout->menuShown) host.meterMenuShown = 1;
  if (group == kGroupMeter) {
    if (layout->screen == kMeterInformatics) {
      // What the no-meter screen does to the host when it is made.
      host.quickPrintArmed = 1;
      // LoadReportSettings resets this mark once it has brought the copy up to date.
      host.reportCopyStale = 1;
      host.viewerRequested = 0;
      host.currentMenuCode = 0;
      host.restoreCompleted = 0;
    } else if (layout->screen == kMeterUpdatedFirmware) {
      host.currentMenuCode = 0;
    }
    bool buttons = layout->saveButtons;
    // The table row asks for buttons, but in this mode the settings screen gets none. Leaving out
    // the call is enough after CWelcomeAction, which has already hidden them.
    if (layout->screen == kMeterSettings && IsMeterAttachedMode34()) buttons = false;
    if (buttons)
      if (CStatusBarView* bar = StatusBar(host)) bar->ShowStatusBarButtons(true);
  }
  return true;
}

bool CWelcomeAction::Execute(int, int actionCode, std::string screenName, CUIRenderer* host) {
  // Another code or a null host also answers true, so the result does not tell whether a screen
  // was built.
  if (actionCode != kActionCodeShow || !host) return true;
  // The Save and Cancel buttons are hidden first, for every name.
  if (CStatusBarView* bar = StatusBar(*host)) bar->ShowStatusBarButtons(false);
  // Has to follow the hiding: a row with saveButtons shows the buttons again during the build, and
  // hiding them afterwards would undo that.
  Build(kGroupMeter, screenName, *host);
  return true;
}

bool CReportAction::Execute(int, int actionCode, std::string screenName, CUIRenderer* host) {
  if (actionCode != kActionCodeShow || !host) return true;
  // The editors' Save and Cancel buttons have no place on the report tab.
  CStatusBarView* bar = StatusBar(*host);
  if (bar) bar->ShowStatusBarButtons(false);
  // Both sides go through Key, so the test ignores letter case just as the builder lookup does.
  if (bar && Key(kGroupReport, screenName) == Key(kGroupReport, "CreateReports")) {
    // The create-reports screen's two buttons, usable once a report is
    // chosen. They stand before the screen is built: the screen then keeps
    // their enabled state (its checks may disable them).
    if (StatusBarPanel* panel = bar->panel()) {
      panel->SetButtonCaption(StatusBarPanel::kFirstButton, GetLocalizedString(kTextPrint), kStatusReportsFirst);
      panel->SetButtonCaption(StatusBarPanel::kSecondButton, GetLocalizedString(kTextCreate), kStatusReportsSecond);
      // Create is no Cancel: it takes the normal colours.
      panel->SetButtonGrey(StatusBarPanel::kSecondButton, false);
      panel->SetSameSize();
      for (int position : {StatusBarPanel::kFirstButton, StatusBarPanel::kSecondButton}) {
        panel->EnableButton(position, true);
        // With reportsChosen at 0 both buttons get the state false, although EnableButton was
        // called with true for each.
        panel->SetButtonState(position, host->reportsChosen != 0);
      }
    }
  }
  Build(kGroupReport, screenName, *host);
  return true;
}

// ---- CPlaceholderScreen ----

CPlaceholderScreen::CPlaceholderScreen(int group, int screen, std::string name)
    : group_(group), screen_(screen), name_(std::move(name)) {}

// On success the caller receives a raw pointer, and nothing here deletes the view.
CPlaceholderScreen* CPlaceholderScreen::CreateIn(ui::Window& host, const ui::Rect& rect, int group, int screen,
                                                 const std::string& name) {
  auto* view = new CPlaceholderScreen(group, screen, name);
  if (!view->Create("", name, ui::WS_CHILD | ui::WS_VISIBLE, rect, &host, 0)) {
    // Nobody else holds the object when Create fails, so it is freed here and the caller gets
    // null.
    delete view;
    return nullptr;
  }
  return view;
}

void CPlaceholderScreen::OnPaint(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  p.FillSolidRect(c, ui::RGB(255, 255, 255));
  ui::Rect panel(c.left + 20, c.top + 40, c.right - 20, c.bottom - 40);
  p.FillRoundRect(panel, ui::Size(20, 20), ui::RGB(246, 246, 246));
  p.SelectPen(ui::Pen(ui::PS_DASH, 1, ui::RGB(190, 190, 190)));
  // The null brush makes RoundRect draw the dashed outline alone; a filled one would paint over
  // the grey panel.
  p.SelectBrush(ui::Brush::Null());
  p.RoundRect(panel, ui::Size(20, 20));
  p.SetBkMode(ui::TRANSPARENT);
  p.SelectFont(ui::Font("Arial", 34, 400));
  p.SetTextColor(ui::RGB(120, 174, 5));
  ui::Rect title(panel.left + 10, panel.top + 40, panel.right - 10, panel.top + 90);
  // Vertical centring needs the single-line flag, and a name too wide for the panel ends in an
  // ellipsis.
  p.DrawText(name_, title, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_END_ELLIPSIS);
  p.SelectFont(ui::Font("Arial", 16, 400));
  p.SetTextColor(ui::RGB(54, 54, 54));
  // Group 1 reads as Meter and every other group as Report, so group 2 with screen 8 shows "Report
  // screen 8".
  const std::string where = std::string(group_ == 1 ? "Meter" : "Report") + " screen " + std::to_string(screen_);
  ui::Rect line(panel.left + 10, title.bottom + 10, panel.right - 10, title.bottom + 40);
  p.DrawText(where, line, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_VCENTER);
}
