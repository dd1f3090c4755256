/*
 * Settles which screen the host shows, has it built, and fills the navigation strip beside it.
 * GoToScreen applies the redirects, records the result in the host's currentGroup and
 * currentScreen, and passes it to RunAction, which turns the numbers into a screen name through
 * CActionMap and hands that name to an action object. The map holds one group's screens at a time,
 * so a name may be looked up only after LoadScreens ran for the same group. Clicks in the strip do
 * not call the controller: they travel to the parent window as WM_TX_LABELCLICK.
 */
#include "app/host/navigation.h"

#include <exception>

#include "app/dialogs/status_bar_view.h"
#include "app/host/screen_plugs.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"

namespace {

constexpr const char* kNoActions = "No Actions....";
constexpr const char* kNoActionFound = "No Action Found.....";

// RunAction passes these names unchanged to CWelcomeAction::Execute, so changing a spelling here,
// however odd, changes what that action receives. The ids must agree with the screen constants,
// such as 5 for kScreenMeterReady and 19 for kScreenMeterInformation.
const std::pair<int, const char*> kMeterScreens[] = {
    {1, "MeterSetupHome"},
    {2, "MeterSetupName"},
    {3, "MeterSetupTime"},
    {4, "MeterSetupReadyToSave"},
    {5, "MeterReady"},
    {6, "MeterProfile"},
    {7, "MeterNotes"},
    {8, "MeterReminders"},
    {9, "MeterExtrasHomeScreen"},
    {10, "MeterExtraDoseIncreaments"},
    {11, "MeterExtraWeeklyPattern"},
    {12, "MeterLogBookInsulin"},
    {13, "MeterBackup"},
    {14, "MeterSettings"},
    {15, "MeterSaveSettings"},
    {16, "MeterConnected"},
    {17, "MeterOutOfSync"},
    {18, "MeterUpdate"},
    {19, "MeterClarivaneInformatics"},
    {20, "MeterUpdatedFirmware"},
    {21, "MeterUpdated"},
};

// Same contract as the meter table, with CReportAction as the receiver. Id 11 is not used; later
// entries keep their numbers, because callers address screens by id and not by position.
const std::pair<int, const char*> kReportScreens[] = {
    {1, "ReportReady"},
    {2, "ConfirmNameScreen"},
    {3, "TimeFrameScreen"},
    {4, "ReportSelectScreen"},
    {5, "GlucoseTargetScreen"},
    {6, "AutoSaveScreen"},
    {7, "ReadyToCreateReport"},
    {8, "ReportViewer"},
    {9, "ReportReadyScreen"},
    {10, "CreateReports"},
    {12, "ReportSet"},
    {13, "ReportPreferencesTimeframe"},
    {14, "ReportPreferencesGlucoseTarget"},
    {15, "ReportPreferencesAutoSave"},
    {16, "ReportPreferencesPrintColor"},
    {17, "ReportPreferencesQuickPrint"},
};

// Owned here: GetInstance creates it and ReleaseInstance frees it.
CActionController* gController = nullptr;

void ShowMessage(const char* text) { ui::MessageBox(ui::GetMainWindow(), text); }

// One link of a menu: its kind, parent (children only), text id and the
// extra space above it per layout.
struct MenuLink {
  // Doubles as the parent reference of child links and as the key by which RefreshTexts finds the
  // link again.
  int id;
  bool heading;
  int parent;  // 0 for top-level links
  int textId;
  // FillMeterMenu and FillReportMenu each pick one column for the whole menu. What a column stands
  // for differs between the two tables.
  int extra[4];  // default, first language group, second group, last application language
};

// A row extra counts rows; every other extra counts pixels.
constexpr int kRows = 1000;

// Decodes the extra: kRows + 1 becomes an offset of 1 with a last argument of 0, while 15 stays 15
// with a last argument of 1.
void AddLink(CTxNavigatorPane& pane, const MenuLink& link, int extra) {
  const bool rows = extra >= kRows;
  const int offset = rows ? extra - kRows : extra;
  const std::string text = GetLocalizedString(link.textId);
  if (link.parent == 0)
    pane.AddLinkLabel(text, static_cast<ui::UINT>(link.id), link.heading, offset, CTxNavigatorPane::eLEVEL_TOP,
                      rows ? 0 : 1);
  else
    pane.AddChildLinkLabel(text, static_cast<ui::UINT>(link.id), static_cast<ui::UINT>(link.parent), offset,
                           CTxNavigatorPane::eLEVEL_CHILD, rows ? 0 : 1);
}

// The meter menu's links. Extras: default, FR_CA/FR_FR layout, (unused), EL_EL application language.
const MenuLink kMeterLinks[] = {
    {1528, false, 0, 1219, {0, 0, 0, 0}},
    {1529, false, 0, 1272, {0, 0, 0, 0}},
    {1001, true, 0, 1157, {0, 0, 0, 0}},
    {1531, false, 1001, 1141, {0, 15, 0, 0}},
    {1536, false, 1001, 1200, {0, 15, 0, 0}},
    {1532, false, 0, 1230, {0, 15, 0, 0}},
    {1002, true, 0, 1102, {0, 15, 0, 0}},
    {1535, false, 1002, 1122, {0, 15, 0, 15}},
    {1537, false, 1002, 1325, {0, 15, 0, 15}},
    {1538, false, 1002, 1678, {0, 30, 0, 15}},
    {1534, false, 0, 1030, {kRows + 1, 45, 0, 30}},
};

// The report menu's links. Extras: default, ES layouts, DE/IT/FR/NL layouts, DA_DA application language.
const MenuLink kReportLinks[] = {
    {1010, false, 0, 1062, {0, 0, 0, 0}},
    {1003, true, 0, 1236, {0, 0, 0, 0}},
    {1004, false, 1003, 1238, {0, 15, 0, 0}},
    {1005, false, 1003, 1307, {0, 15, 0, 0}},
    {1011, false, 1003, 1113, {0, 15, 0, 0}},
    {1007, false, 1003, 1018, {0, 15, 0, 15}},
    {1008, false, 1003, 1217, {0, 30, 15, 30}},
    {1009, false, 1003, 1220, {0, 30, 15, 30}},
};

}  // namespace

// ---- CActionMap ----

CActionMap::CActionMap() {
  // The multimap would let one key run several actions; as filled here, each key has exactly one.
  actions_.emplace(1, "MeterAction");
  actions_.emplace(2, "ReportAction");
  actions_.emplace(3, "ExportAction");
  actions_.emplace(4, "BackUpAction");
  actions_.emplace(5, "SaveAction");
  actions_.emplace(6, "CreateReports");
}

// The list is emptied first, so an unknown key leaves it empty, which is what callers test for.
void CActionMap::CollectActionNames(int key) {
  names_.clear();
  auto [first, last] = actions_.equal_range(key);
  for (auto it = first; it != last; ++it) names_.push_back(it->second);
}

// Each fill replaces the whole table, so if a key had both screen actions, the later one would
// decide what ScreenName finds.
void CActionMap::LoadScreens(int key) {
  CollectActionNames(key);
  if (names_.empty()) {
    ShowMessage(kNoActions);
    return;
  }
  for (const std::string& name : names_) {
    if (name == "MeterAction") {
      FillMeterScreens();
    } else if (name == "ReportAction") {
      FillReportScreens();
    } else if (name == "SaveAction" || name == "BackUpAction" || name == "ExportAction") {
      // No screens of their own.
    } else {
      ShowMessage(kNoActionFound);
    }
  }
}

void CActionMap::FillMeterScreens() {
  screens_.clear();
  for (const auto& [id, name] : kMeterScreens) screens_[id] = name;
}

void CActionMap::FillReportScreens() {
  screens_.clear();
  for (const auto& [id, name] : kReportScreens) screens_[id] = name;
}

std::string CActionMap::ScreenName(int screen) const {
  auto it = screens_.find(screen);
  return it == screens_.end() ? std::string() : it->second;
}

// ---- CActionController ----

CActionController& CActionController::GetInstance() {
  // The test is not locked, so first use has to stay on one thread.
  if (!gController) gController = new CActionController();
  return *gController;
}

void CActionController::ReleaseInstance() {
  delete gController;
  // Cleared so that a later GetInstance makes a new controller instead of returning a freed one.
  gController = nullptr;
}

// Exceptions derived from std::exception end here as a log entry. The current group and screen
// that GoToScreen has already recorded are not rolled back.
void CActionController::RunAction(int group, int screen, CUIRenderer* host) {
  host_ = host;
  try {
    map_.CollectActionNames(group);
    if (map_.names().empty()) {
      ShowMessage(kNoActions);
      return;
    }
    // A copy is needed: LoadScreens below clears and refills the map's own list, which would
    // invalidate a loop running over it.
    const std::vector<std::string> names = map_.names();
    for (const std::string& name : names) {
      if (name == "MeterAction" || name == "ReportAction") {
        map_.LoadScreens(group);
        const std::string screenName = map_.ScreenName(screen);
        if (screenName.empty()) {
          // An id without a screen (report screen 11): nothing is built.
          LogMessage("No screen " + std::to_string(screen) + " in group " + std::to_string(group), 2);
          continue;
        }
        if (name == "MeterAction") {
          CWelcomeAction action;
          action.Execute(0, kActionCodeShow, screenName, host);
        } else {
          CReportAction action;
          action.Execute(0, kActionCodeShow, screenName, host);
        }
      } else if (name == "SaveAction" || name == "BackUpAction" || name == "ExportAction") {
        // Nothing to build.
      } else {
        ShowMessage(kNoActionFound);
      }
    }
  } catch (const std::exception&) {
    LogMessage("Views are not executed properly", 2);
  }
}

void CActionController::GoToScreen(int group, int screen, bool forced, CUIRenderer* host) {
  if (!host) host = theScreenHost.load();
  if (!host) return;
  // Compares with what was last recorded, which may be a redirect's result. After a request for 5
  // ended on 17, asking for 5 again is not skipped.
  if (!forced && host->currentGroup == group && host->currentScreen == screen) return;
  host->currentGroup = group;
  host->currentScreen = screen;
  if (host->meterPresent.load() == 0 && host->informaticsRedirect.load() == 1) {
    // Navigation is held on the no-meter screen; it is what the host shows.
    host->currentGroup = kGroupMeter;
    host->currentScreen = kMeterInformatics;
    // Readies quick print for the next meter; ChooseScreenAfterAttach disarms it when it consumes
    // the answer.
    host->quickPrintArmed = 1;
    RunAction(kGroupMeter, kMeterInformatics, host);
  } else {
    // Only these three meter screens can be replaced, and only when the record says set-up is
    // complete. Other requests go straight to RunAction.
    if (group == kGroupMeter && host->meterData.setupDone != 0 &&
        (screen == kMeterSetupHome || screen == kMeterReady || screen == kMeterUpdated)) {
      if (screen == kMeterSetupHome) {
        // The group goes in by address because quick print leaves the meter tab: a request for (1,
        // 1) can come back as (2, 8). Passing 1 for consume uses up the one-shot reasons, since
        // the answer is shown right away.
        screen = ChooseScreenAfterAttach(host, &group, 1, 0);
        if (screen == 0) screen = kMeterReady;
      } else {
        // The ready screens give way to the update offer and the clock prompt.
        if (host->attachPending) {
          // Cleared whether or not an update exists, so the offer interrupts the ready screens
          // once per attach. Firmware and quick print reasons are left untouched in this branch.
          host->attachPending = 0;
          if (host->updateAvailable) {
            screen = kMeterUpdate;
            host->quickPrintSuppressed = 1;
          }
        }
        HostViewServices* services = host->viewServices();
        if (services && services->CheckMeterClock()) {
          // Replaces an update offer chosen just above, giving the clock the same precedence as in
          // ChooseScreenAfterAttach.
          screen = kMeterOutOfSync;
          host->quickPrintSuppressed = 1;
        }
      }
      // Recorded a second time because the rules above may have changed both values.
      host->currentGroup = group;
      host->currentScreen = screen;
    }
    RunAction(group, screen, host);
  }
  if (HostViewServices* services = host->viewServices()) services->FocusTabBar();
}

// ---- CNavigationView ----

CNavigationView::CNavigationView() = default;
CNavigationView::~CNavigationView() = default;

bool CNavigationView::CreateStrip(ui::Window& host, const ui::Rect& rect) {
  return Create("", "", ui::WS_CHILD | ui::WS_VISIBLE, rect, &host, 0);
}

// A pane that cannot be made does not fail the window: the strip stays, empty, and pane_ stays
// null. That is why the other methods test pane_ before use.
int CNavigationView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::Window::OnCreate(cs) == -1) return -1;
  try {
    auto pane = std::make_unique<CTxNavigatorPane>(tx::PanelTemplate(ui::Rect(0, 0, cs.cx, cs.cy)), this);
    if (!pane->Create(pane->GetTemplate(), this)) throw std::runtime_error("navigation pane");
    pane->SetDlgCtrlID(kPaneId);
    pane->MoveWindow(0, 0, cs.cx, cs.cy, false);
    pane->ShowWindow(ui::SW_SHOW);
    // Handed over only once fully set up; after a throw above, the local pointer frees the
    // half-made pane.
    pane_ = std::move(pane);
  } catch (...) {
    LogMessage("Failure in creating Navigation pane", 2);
  }
  return 0;
}

void CNavigationView::OnSize(ui::UINT type, int cx, int cy) {
  ui::Window::OnSize(type, cx, cy);
  // Sizes can arrive before the pane exists, and a zero width is ignored so that the pane keeps
  // its last size.
  if (cx != 0 && pane_ && pane_->GetSafeHwnd()) pane_->MoveWindow(0, 0, cx, cy, true);
}

ui::LRESULT CNavigationView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // Passed on to the parent and reported as handled even when there is no parent; the base class
  // does not see it.
  if (message == WM_TX_LABELCLICK) {
    if (ui::Window* host = GetParent()) host->SendMessage(WM_TX_LABELCLICK, wParam, lParam);
    return 1;
  }
  return ui::Window::WindowProc(message, wParam, lParam);
}

void CNavigationView::FillMeterMenu() {
  if (!pane_) return;
  int column = 0;
  if (IsLayoutLanguage("FR_CA") || IsLayoutLanguage("FR_FR")) column = 1;
  // Tested last so that the application language wins over a column chosen from the layout
  // language.
  if (IsAppLanguage("EL_EL")) column = 3;
  const bool legacy = IsMeterAttachedMode34();
  for (const MenuLink& link : kMeterLinks) {
    // In mode 34 the first link is skipped and the loop stops after the second, so the menu
    // consists of link 1529 alone. This relies on the order of kMeterLinks.
    if (legacy && link.id == 1528) continue;
    AddLink(*pane_, link, link.extra[column]);
    if (legacy && link.id == 1529) break;
  }
}

void CNavigationView::FillReportMenu() {
  if (!pane_) return;
  // Later tests override earlier ones, ending with the application language. Link 1008 gets 0
  // extra pixels by default, 30 in column 1, 15 in column 2 and 30 in column 3.
  int column = 0;
  if (IsLayoutLanguage("ES_ES") || IsLayoutLanguage("ES_US")) column = 1;
  for (const char* code : {"DE_DE", "IT_IT", "FR_CA", "FR_FR", "NL_NL"})
    if (IsLayoutLanguage(code)) column = 2;
  if (IsAppLanguage("DA_DA")) column = 3;
  for (const MenuLink& link : kReportLinks) AddLink(*pane_, link, link.extra[column]);
}

void CNavigationView::RefreshTexts() {
  if (!pane_) return;
  const auto refresh = [this](const MenuLink& link) {
    pane_->SetLinkText(static_cast<ui::UINT>(link.id), GetLocalizedString(link.textId));
  };
  // The strip does not remember which menu it was filled with, so the links of both tables are
  // gone through.
  for (const MenuLink& link : kMeterLinks) refresh(link);
  for (const MenuLink& link : kReportLinks) refresh(link);
}

void CNavigationView::SetReadOnly(int readOnly, int statusButtons) {
  if (pane_) pane_->SetReadOnly(readOnly);
  // The pane is already switched at this point; without a CUIRenderer as parent, or without its
  // services, the tabs and buttons stay as they are.
  CUIRenderer* host = dynamic_cast<CUIRenderer*>(GetParent());
  HostViewServices* services = host ? host->viewServices() : nullptr;
  if (!services) return;
  services->SetTabsReadOnly(readOnly);
  if (!statusButtons) return;
  if (CStatusBarView* bar = services->GetStatusBarView())
    if (StatusBarPanel* panel = bar->panel()) {
      // Buttons 2 and 3 are enabled exactly when readOnly is 0.
      panel->SetButtonState(2, readOnly == 0);
      panel->SetButtonState(3, readOnly == 0);
    }
}

// ---- The strips ----

CNavigationView* CreateNavigationView(CUIRenderer& host) {
  // A client area of 1000 by 700 puts the strip at top 28, 180 wide, with its bottom at 728: it
  // keeps the full height and is shifted down, not shortened.
  const ui::Rect c = host.GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int top = static_cast<int>(0.04 * h);
  auto* strip = new CNavigationView();
  if (!strip->CreateStrip(host, ui::Rect(0, top, static_cast<int>(0.18 * w), h + top))) {
    // Nothing has been stored in the host yet, so a failed strip is freed here and
    // host.navigationView keeps its former value.
    delete strip;
    return nullptr;
  }
  host.navigationView = strip;
  return strip;
}

CNavigationView* CreateMeterNavigationView(CUIRenderer& host) {
  CNavigationView* strip = CreateNavigationView(host);
  if (strip) strip->FillMeterMenu();
  return strip;
}

CNavigationView* CreateReportNavigationView(CUIRenderer& host) {
  CNavigationView* strip = CreateNavigationView(host);
  if (strip) strip->FillReportMenu();
  return strip;
}
