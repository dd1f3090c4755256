/*
 * Builds meter screens from a table: the name selects a row of kScreens, the host's current views
 * are destroyed as that row asks, and the row's windows are made from left to right. MakersOf
 * supplies the functions that create the View and, for some editors, the header; where one is
 * missing a placeholder is made instead. The results go into slots of the host, and the closing
 * steps (menu flag, save buttons, the after function) run only once those slots are filled.
 * Registration puts one builder behind all the names, so the name handed over at call time picks
 * the row.
 */
#include "app/screens/meter_screens.h"

#include <functional>
#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/placeholder_screen.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/screens/backup_screen.h"
#include "app/screens/background_panel.h"
#include "app/screens/connected_screen.h"
#include "app/screens/dose_increment_screen.h"
#include "app/screens/home_screen_picture.h"
#include "app/screens/informatics_screen.h"
#include "app/screens/insulin_log_screen.h"
#include "app/screens/meter_view.h"
#include "app/screens/notes_screen.h"
#include "app/screens/out_of_sync_screen.h"
#include "app/screens/profile_screen.h"
#include "app/screens/ready_screen.h"
#include "app/screens/reminders_screen.h"
#include "app/screens/save_settings_screen.h"
#include "app/screens/screen_layout.h"
#include "app/screens/settings_screen.h"
#include "app/screens/setup_screens.h"
#include "app/screens/update_screens.h"
#include "app/screens/weekly_pattern_screen.h"
#include "shell/text_convert.h"

namespace {

// The windows of a screen, in the order the factory makes them.
enum class Win {
  // Must stay the first enumerator: rows that list fewer than four windows are filled up with
  // zero, and zero has to mean that there is nothing to make.
  None,
  Panel,      // the background panel (backgroundPanel)
  Pane0,      // the meter pane of the set-up home screen (meterPane)
  Pane1,      // the meter pane of a status screen (meterPane)
  Strip,      // the empty navigation strip (navigationView)
  MenuStrip,  // the navigation strip with the meter menu (navigationView)
  Header,     // the header strip above the editor (headerView)
  View,       // the screen's own View, in its slot
};

// Where a screen's View goes when it is not built yet, and where its header
// goes (the editors under a header).
struct Place {
  // Tells which of the two fields below counts. AtScreen and UnderHeader still fill the other one,
  // with Notes or Form, so code that reads a field without checking kind gets a usable but
  // meaningless value.
  enum Kind { Screen, UnderHeader } kind;
  ScreenPlace screen;
  HeaderedEditor editor;
};
constexpr Place AtScreen(ScreenPlace p) { return {Place::Screen, p, HeaderedEditor::Notes}; }
constexpr Place UnderHeader(HeaderedEditor e) { return {Place::UnderHeader, ScreenPlace::Form, e}; }

// The save buttons after the screen is built: left hidden, or shown (the
// meter settings editor hides them for a legacy meter).
enum class Buttons { Hidden, Shown };

// A screen's own windows, made by the screen's Model. Null makers stand for
// a screen not built yet: its named placeholder takes the View's place.
struct Makers {
  // Build puts the result in the host slot that belongs to the screen's id, while the header
  // maker's result goes into host.headerView.
  std::function<ui::Window*(CUIRenderer&)> view;
  std::function<ui::Window*(CUIRenderer&)> header;
  // After the windows stand (the notes editor hands its View to the header).
  std::function<void(CUIRenderer&)> after;
};

// A row of kScreens. A new screen needs a row here and, to show more than a placeholder, a case in
// MakersOf under the same id.
struct MeterScreen {
  // Counts from 1. It finds the host slot and the makers, and MeterScreenNames uses it less one as
  // an index, so it must be unique.
  int id;
  const char* name;
  int clear;  // DestroyViews argument; -1 the profile editor's rule
  // Made in this order, which matters: a pane needs the panel before it, and the notes View needs
  // its header before it.
  Win windows[4];
  Place place;
  Buttons buttons;
  // False leaves the host's flag as it was; it does not clear it.
  bool menuShown;  // sets meterMenuShown
};

// One row per meter screen (Models and Views: the screens' own parts).
constexpr MeterScreen kScreens[] = {
    {kMeterSetupHome, "MeterSetupHome", 1, {Win::Panel, Win::Pane0, Win::Strip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, false},
    {kMeterSetupName, "MeterSetupName", 1, {Win::Strip, Win::View}, AtScreen(ScreenPlace::Form), Buttons::Hidden,
     false},
    {kMeterSetupReadyToSave, "MeterSetupReadyToSave", 1, {Win::Strip, Win::View}, AtScreen(ScreenPlace::Form),
     Buttons::Hidden, false},
    {kMeterSetupTime, "MeterSetupTime", 1, {Win::Strip, Win::View}, AtScreen(ScreenPlace::Form), Buttons::Hidden,
     false},
    {kMeterReady, "MeterReady", 1, {Win::Panel, Win::Pane1, Win::MenuStrip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, true},
    {kMeterUpdated, "MeterUpdated", 1, {Win::Panel, Win::Pane1, Win::MenuStrip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, true},
    {kMeterProfile, "MeterProfile", -1, {Win::MenuStrip, Win::View}, AtScreen(ScreenPlace::Form), Buttons::Shown,
     false},
    {kMeterNotes, "MeterNotes", 0, {Win::Header, Win::View}, UnderHeader(HeaderedEditor::Notes), Buttons::Shown,
     false},
    {kMeterLogBookInsulin, "MeterLogBookInsulin", 0, {Win::View}, AtScreen(ScreenPlace::Form), Buttons::Shown,
     false},
    {kMeterDoseIncrements, "MeterExtraDoseIncreaments", 0, {Win::View, Win::Header},
     UnderHeader(HeaderedEditor::DoseIncrements), Buttons::Shown, false},
    {kMeterBackup, "MeterBackup", 0, {Win::View}, AtScreen(ScreenPlace::Form), Buttons::Hidden, false},
    {kMeterWeeklyPattern, "MeterExtraWeeklyPattern", 0, {Win::View}, AtScreen(ScreenPlace::Form), Buttons::Shown,
     false},
    {kMeterReminders, "MeterReminders", 0, {Win::View, Win::Header}, UnderHeader(HeaderedEditor::Reminders),
     Buttons::Shown, false},
    {kMeterSettings, "MeterSettings", 0, {Win::View}, AtScreen(ScreenPlace::Form), Buttons::Shown, false},
    {kMeterExtrasHomeScreen, "MeterExtrasHomeScreen", 0, {Win::View}, AtScreen(ScreenPlace::Form), Buttons::Shown,
     false},
    {kMeterSaveSettings, "MeterSaveSettings", 1, {Win::Strip, Win::View, Win::Panel, Win::Pane1},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, false},
    {kMeterConnected, "MeterConnected", 1, {Win::Panel, Win::Pane1, Win::Strip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, false},
    {kMeterOutOfSync, "MeterOutOfSync", 1, {Win::Panel, Win::Pane1, Win::MenuStrip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, true},
    {kMeterUpdate, "MeterUpdate", 1, {Win::Panel, Win::Pane1, Win::MenuStrip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, true},
    {kMeterInformatics, "MeterClarivaneInformatics", 1, {Win::View, Win::Strip}, AtScreen(ScreenPlace::WideForm),
     Buttons::Hidden, false},
    {kMeterUpdatedFirmware, "MeterUpdatedFirmware", 1, {Win::Panel, Win::Pane1, Win::MenuStrip, Win::View},
     AtScreen(ScreenPlace::Status), Buttons::Hidden, true},
};

// The windows each built screen makes itself; screens not listed show
// their placeholder.
Makers ViewOnly(std::function<ui::Window*(CUIRenderer&)> view) { return Makers {std::move(view), nullptr, nullptr}; }

// Each maker builds its Model as a temporary that is gone when the maker returns, so a window must
// not hold on to the Model that made it. Only the host outlives the call.
Makers MakersOf(int screen) {
  switch (screen) {
    case kMeterSetupHome:
      return ViewOnly([](CUIRenderer& h) { return CMeterGuidedSetupScreenModel(h).CreateView(); });
    case kMeterSetupName:
      return ViewOnly([](CUIRenderer& h) { return CMeterGuidedSetupEnterNameModel(h).CreateView(); });
    case kMeterSetupTime: return ViewOnly([](CUIRenderer& h) { return CMeterGuidedSetupTimeModel(h).CreateView(); });
    case kMeterSetupReadyToSave:
      return ViewOnly([](CUIRenderer& h) { return CMeterGuidedSetupReadyToSaveModel(h).CreateView(); });
    case kMeterReady: return ViewOnly([](CUIRenderer& h) { return CMeteReadyModel(h).CreateView(); });
    // Shares the Model of the ready screen; only the method that creates the View differs.
    case kMeterUpdated: return ViewOnly([](CUIRenderer& h) { return CMeteReadyModel(h).CreateUpdatedView(); });
    case kMeterProfile: return ViewOnly([](CUIRenderer& h) { return CMeterProfileModel(h).CreateView(); });
    case kMeterLogBookInsulin:
      return ViewOnly([](CUIRenderer& h) { return CMeterSetUpLogBookInsulinModel(h).CreateView(); });
    case kMeterConnected: return ViewOnly([](CUIRenderer& h) { return CMeterConnectedModel(h).CreateView(); });
    case kMeterUpdate: return ViewOnly([](CUIRenderer& h) { return CMeterUpdateModel(h).CreateView(); });
    case kMeterInformatics:
      return ViewOnly([](CUIRenderer& h) { return CMeterClarivaneInformaticsModel(h).CreateView(); });
    case kMeterUpdatedFirmware:
      return ViewOnly([](CUIRenderer& h) { return CMeterUpdatedFirmwareModel(h).CreateView(); });
    case kMeterOutOfSync: return ViewOnly([](CUIRenderer& h) { return CMeterOutOfSyncModel(h).CreateView(); });
    case kMeterExtrasHomeScreen:
      return ViewOnly([](CUIRenderer& h) { return CMeterExtrasHomeScreenModel(h).CreateView(); });
    case kMeterSettings: return ViewOnly([](CUIRenderer& h) { return CMeterSettingsModel(h).CreateView(); });
    case kMeterSaveSettings:
      return ViewOnly([](CUIRenderer& h) { return CMeterSaveSettingsModel(h).CreateView(); });
    case kMeterNotes:
      return Makers {[](CUIRenderer& h) {
                       // The notes row lists the header before the View, so the slot is already
                       // filled here. The cast gives null if the slot holds another kind of
                       // window, and the View is then created without a header.
                       return CMeterLogBkNotesModel(h).CreateView(dynamic_cast<CHeaderView*>(h.headerView));
                     },
                     [](CUIRenderer& h) { return CMeterLogBkNotesModel(h).CreateHeaderView(); },
                     [](CUIRenderer& h) {
                       // The editor starts with the toggle's state.
                       auto* header = dynamic_cast<CHeaderView*>(h.headerView);
                       if (!header) return;
                       // The body View has to be known before the click is sent, because the click
                       // is what brings the editor into line with the toggle.
                       header->SetBodyView(h.notesView);
                       header->SendToggleClick();
                     }};
    case kMeterWeeklyPattern:
      return ViewOnly([](CUIRenderer& h) { return CMeterSetUpExtrasWPModel(h).CreateView(); });
    case kMeterBackup: return ViewOnly([](CUIRenderer& h) { return CMeterBackupModel(h).CreateView(); });
    case kMeterDoseIncrements:
      // The after function of this screen runs when Build has already shown the save buttons, so
      // the rule of the lock is applied last and is not overridden by that step.
      return Makers {[](CUIRenderer& h) { return CMeterDoseIncreamentsModel(h).CreateView(); },
                     [](CUIRenderer& h) { return CMeterDoseIncreamentsModel(h).CreateHeaderView(); },
                     [](CUIRenderer& h) {
                       // From now on the status bar's Save and Cancel follow
                       // the lock of the choice.
                       if (auto* view = dynamic_cast<CDoseIncreamentsView*>(h.doseIncrementView))
                         view->SetStatusButtonsByLock(1);
                     }};
    case kMeterReminders:
      return Makers {[](CUIRenderer& h) { return CMeterReminderModel(h).CreateView(); },
                     [](CUIRenderer& h) { return CMeterReminderModel(h).CreateHeaderView(); }, nullptr};
    // All three functions are empty here, so Build makes placeholders for the View and any header
    // and skips the after step.
    default: return {};
  }
}

// The result points into the constant table, so it stays valid for the whole run and nobody frees
// it. Null means that no row has this name.
const MeterScreen* FindScreen(const std::string& name) {
  for (const MeterScreen& s : kScreens)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

// Used for placeholders only: the real makers are given just the host and place their windows
// themselves. The size comes from the host's client area at the time of the call.
ui::Rect ViewRect(const MeterScreen& s, const CUIRenderer& host) {
  const ui::Rect c = host.GetClientRect();
  if (s.place.kind == Place::UnderHeader) return EditorUnderHeaderRect(s.place.editor, c.Width(), c.Height());
  return ScreenRect(s.place.screen, c.Width(), c.Height());
}

// The named stand-in of a View not built yet.
ui::Window* MakePlaceholderView(const MeterScreen& s, CUIRenderer& host) {
  return CPlaceholderScreen::CreateIn(host, ViewRect(s, host), kGroupMeter, s.id, s.name);
}

// Reads place.editor without checking kind, so a row that lists a header must be placed with
// UnderHeader. With AtScreen the strip would be laid out as the one of the notes editor.
ui::Window* MakePlaceholderHeader(const MeterScreen& s, CUIRenderer& host) {
  const ui::Rect c = host.GetClientRect();
  const ui::Rect r = HeaderStripRect(s.place.editor, c.Width(), c.Height(), HeaderLanguagePixels(s.place.editor, host));
  return CPlaceholderScreen::CreateIn(host, r, kGroupMeter, s.id, "Header");
}

void ShowSaveButtons(CUIRenderer& host) {
  HostViewServices* services = host.viewServices();
  // A host without services, or services without a status bar, is accepted: the screen is then
  // built without touching any buttons.
  if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowStatusBarButtons(true);
}

void Build(const MeterScreen& s, CUIRenderer& host) {
  // Runs before the old views are destroyed further down.
  if (s.id == kMeterInformatics) CloseAllPopups();
  int clear = s.clear;
  bool menuStrip = true;
  if (s.id == kMeterProfile) {
    // The profile editor keeps the menu strip a status screen brought.
    host.currentMenuCode = 0;
    host.restoreCompleted = 0;
    // The clearing and the strip follow the same test and must stay in step. With meterMenuShown
    // at 1 the argument is 0 and no strip is made, so the one on screen remains; at 0 the argument
    // is 1 and a new strip is built. OnMeterEditButton sets the flag to 0 before it opens the
    // profile editor. This also replaces the row's -1, which therefore never reaches DestroyViews.
    clear = host.meterMenuShown == 0 ? 1 : 0;
    menuStrip = host.meterMenuShown == 0;
  }
  // Has to come before the makers run, or the new windows would be among those it destroys.
  host.DestroyViews(clear);

  const Makers makers = MakersOf(s.id);
  CBackgroundColorView* panel = nullptr;
  for (Win w : s.windows) {
    switch (w) {
      case Win::None: break;
      case Win::Panel: panel = CreateBackgroundColorView(host); break;
      case Win::Pane0:
      case Win::Pane1:
        // Without a panel made earlier in the same row no pane is created, and host.meterPane is
        // left alone.
        if (panel) host.meterPane = panel->CreateMeterView(w == Win::Pane0 ? 0 : 1);
        break;
      case Win::Strip: CreateNavigationView(host); break;
      case Win::MenuStrip:
        // False only for the profile editor when it takes over a strip that is already there.
        if (menuStrip) CreateMeterNavigationView(host);
        break;
      case Win::Header:
        host.headerView = makers.header ? makers.header(host) : MakePlaceholderHeader(s, host);
        break;
      case Win::View:
        // Without a slot for this id the View is not made at all, since nothing could hold it. A
        // maker may return null when creation fails, and the slot then holds null, so later code
        // must test it.
        if (ui::Window** slot = host.ScreenSlot(kGroupMeter, s.id))
          *slot = makers.view ? makers.view(host) : MakePlaceholderView(s, host);
        break;
    }
  }
  if (s.menuShown) host.meterMenuShown = 1;
  // The settings editor of a legacy meter is the one exception to its row: the row says Shown, but
  // the buttons are not shown here.
  if (s.buttons == Buttons::Shown && !(s.id == kMeterSettings && IsMeterAttachedMode34())) ShowSaveButtons(host);
  // Must stay last: these functions read the header and View slots and may change the status bar
  // buttons shown just above.
  if (makers.after) makers.after(host);
}

}  // namespace

void BuildMeterScreen(const std::string& screenName, CUIRenderer& host) {
  if (const MeterScreen* s = FindScreen(screenName)) Build(*s, host);
}

const std::vector<std::string>& MeterScreenNames() {
  static const std::vector<std::string> names = [] {
    // The size must equal the highest id in kScreens. Each name goes to its id less one, so the
    // order of the rows does not matter: id 12 lands at index 11.
    std::vector<std::string> v(21);
    for (const MeterScreen& s : kScreens) v[s.id - 1] = s.name;
    return v;
  }();
  return names;
}

bool RegisterMeterScreens() {
  // The builder captures nothing and looks the row up again by the name it receives, so one
  // function serves all rows.
  for (const MeterScreen& s : kScreens)
    RegisterScreenBuilder(kGroupMeter, s.name,
                          [](CUIRenderer& host, const std::string& name) { BuildMeterScreen(name, host); });
  return true;
}
