/*
 * Runs the page on which the user picks reports and sets the patient profile, time frame, glucose
 * targets and auto-save before the reports are created. OnCreate builds the panels, loads the
 * host's working settings into them and sends the link clicks that open the editors. Control
 * messages arrive in WindowProc; its handlers update members such as rangeStart_, and many end in
 * UpdateCreateButtons, which reruns the checks and switches the status bar's buttons. The daily
 * and meal tiles have pop-ups, reached through dailyPopup_ and mealPopup_. OnDestroy writes what
 * is valid back into the working settings and rebuilds the report list there.
 */
#include "app/wizard/create_reports_page.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

using namespace createreports;
using reportkit::AnyLayout;
using reportkit::kBody;
using reportkit::kGrey;
using reportkit::Trunc;
using reporttiles::Image;

namespace {

constexpr ui::COLORREF kCaptionGreen = 0x008C5F;

// Text ids.
constexpr int kTextTitle = 1062;
constexpr int kTextEdit = 1090;
constexpr int kTextProfile = 1208;
constexpr int kTextFirstName = 1105;
constexpr int kTextMiddleInitial = 1182;
constexpr int kTextLastName = 1150;
constexpr int kTextPatientId = 1210;
constexpr int kTextOptional = 1189;
constexpr int kTextInitialsOnly = 1119;
constexpr int kTextAutoSaveCaption = 1018;
constexpr int kTextAutoSave = 1016;
constexpr int kTextFileName = 1103;
// The place in this list is the naming style stored in the settings and handed to
// BuildReportPdfName. Place 0 is the entry without a style, which ValidateAutoSave refuses while
// auto-save is on.
constexpr int kTextNamingStyles[] = {1253, 1448, 1449, 1450, 1451};
constexpr int kTextFolder = 1249;
constexpr int kTextBrowse = 1049;
constexpr int kTextChooseFolder = 1786;
constexpr int kTextNoNamingStyle = 1752;
constexpr int kTextNoFolder = 1753;
constexpr int kTextTimeFrame = 1307;
// The place in this list is the time frame code. ApplyTimeFrameChoice computes the dates for codes
// 0 to 3; the last entry, 4, is kCustomRange and keeps the dates as they are. A reordering here
// would change the meaning of stored codes.
constexpr int kTextTimeFrames[] = {1444, 1445, 1446, 1447, 1521};
constexpr int kTextTargets = 1113;
constexpr int kTextCustomTargets = 1069;
constexpr int kTextMeterTargets = 1176;
constexpr int kTextTargetRange = 1283;
constexpr int kTextHypo = 1124;
constexpr int kTextReports = 2005;
constexpr int kTextUnitMgdl = 1180;
constexpr int kTextUnitMmol = 1537;

constexpr int kTextDateRange = 2006;
// The captions share this id, so none of them can be found by id; rememberControls skips it for
// the same reason.
constexpr ui::UINT kTileCaptionId = 0xFFFF;

constexpr int kCustomRange = 4;
constexpr int kHypoFloorMgdl = 20;

// The first meal-event item of a list (the scan ends at an empty slot).
REPORT_ITEM* FirstMealItem(std::array<std::optional<REPORT_ITEM>, kReportItemCapacity>& items) {
  for (std::optional<REPORT_ITEM>& item : items) {
    if (!item) return nullptr;
    if (item->kind == kReportMealEvent) return &*item;
  }
  return nullptr;
}

// "Today" of every date rule on the page: the local midnight of the
// report clock's date.
std::time_t Today() { return MidnightOf(ReportNow()); }

// Accepts null and a control without a window, so callers can pass the result of a lookup straight
// in.
void Show(ui::Window* w, bool show) {
  if (w && w->GetSafeHwnd()) w->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

// Searches depth first and gives the first match: a child is compared before its own children, and
// its whole branch before the next sibling. An id used twice therefore yields the one met first.
ui::Window* FindById(ui::Window& root, ui::UINT id) {
  for (ui::Window* child : root.GetChildren()) {
    if (!child) continue;
    if (child->GetDlgCtrlID() == id) return child;
    if (ui::Window* found = FindById(*child, id)) return found;
  }
  return nullptr;
}

int ConfigInt(const char* key) { return StringToInt(GetAppConfigValue(key)); }

// The folder box is one line beside the browse button: a path too long for
// it shows its end (the chosen folder's own name) after "...", from its last
// "/" when that part fits.
std::string FolderLine(const std::string& path) {
  // Trace for "/home/user/archive/reports", 26 characters: 17 are kept from the end,
  // "r/archive/reports", then the start moves on to the first "/" in that part, and the result is
  // ".../archive/reports", which is 19 characters long.
  constexpr size_t kLineCharacters = 20;
  auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  size_t characters = 0;
  for (char c : path) characters += isLead(c) ? 1 : 0;
  if (characters <= kLineCharacters) return path;
  size_t at = path.size();
  // Steps back byte by byte but counts down on a character's first byte alone, so the loop stops
  // on a character boundary and a multi-byte letter is not torn apart.
  for (size_t keep = kLineCharacters - 3; at > 0 && keep > 0;)
    if (isLead(path[--at])) --keep;
  // A "/" that is the path's last byte is not used as the start, since nothing but "/" would be
  // left to show; the plain 17 character tail is taken instead.
  const size_t slash = path.find('/', at);
  return "..." + path.substr(slash != std::string::npos && slash + 1 < path.size() ? slash : at);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, layout, life

CReportCreateReportsView::CReportCreateReportsView() = default;

CReportCreateReportsView::~CReportCreateReportsView() { closing_ = 1; }

CUIRenderer* CReportCreateReportsView::host() const { return host_; }

// The page edits this working copy. It is null exactly when there is no host, so code that has
// tested the host may use the result directly, as ShowPdfNameExample does.
CReportSettings* CReportCreateReportsView::working() const {
  CUIRenderer* h = host();
  return h ? &h->reportSettingsCopy : nullptr;
}

// A glucoseUnit of 0 means mmol/L and other values mean mg/dL; without a host the page falls back
// to mg/dL.
bool CReportCreateReportsView::mgdl() const {
  CUIRenderer* h = host();
  return !h || h->meterData.glucoseUnit != 0;
}

// Both the building of the panels and OnSize take their places from here, so a panel keeps its
// share when the page is resized. In a 1010 x 650 client area, section 3 is (505, 76) to (989,
// 234). A section number that is not handled leaves the rectangle as the caller passed it.
void CReportCreateReportsView::GetSectionRect(ui::Rect& rect, int section) const {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  // The four panels: left or right half, top = offset + a share of the
  // height, 48 % of the width wide, a share of the height high.
  static constexpr struct {
    int section;
    bool rightHalf;
    int topOffset;
    double topShare;
    double heightShare;
  } kPanels[] = {{2, false, 5, 0.11, 0.244}, {3, true, 5, 0.11, 0.244}, {4, false, 8, 0.69, 0.28}, {5, true, 8, 0.69, 0.28}};
  for (const auto& panel : kPanels) {
    if (panel.section != section) continue;
    const int left = panel.rightHalf ? Trunc(0.5 * w) : 1;
    const int top = panel.topOffset + Trunc(panel.topShare * h);
    rect = ui::Rect(left, top, left + Trunc(0.48 * w), top + Trunc(panel.heightShare * h));
    return;
  }
  if (section == 1) {
    // These two layouts get a title field 130 pixels wider; in the others it stops at about four
    // fifths of the page's width.
    const int e = AnyLayout({"DE_DE", "IN_IN"}) ? 130 : 0;
    const int top = Trunc(0.06 * h) - 5;
    rect = ui::Rect(1, top, w - Trunc(0.2 * w) + e, top + 40);
  } else if (section == 7) {
    const int top = Trunc(0.4 * h) - 9;
    rect = ui::Rect(1, top, 7 + Trunc(0.97 * w), top + Trunc(0.293 * h));
  }
}

CTxGuidedDlg* CReportCreateReportsView::makePanel(int section) {
  ui::Rect area;
  GetSectionRect(area, section);
  return ::MakeFormPanel(*this, area, true);
}

// The remembered controls are asked first, then the panels themselves, which also serves the calls
// made in OnCreate before rememberControls has run. The pop-ups' controls are looked up afresh,
// since the pop-ups are destroyed and built again while the page lives and a remembered pointer
// would outlast its control.
ui::Window* CReportCreateReportsView::Control(ui::UINT id) const {
  const auto known = controls_.find(id);
  if (known != controls_.end()) return known->second;
  for (CTxGuidedDlg* panel :
       {profilePanel_, datePanel_, targetsPanel_, autoSavePanel_, tilesPanel_, static_cast<CTxGuidedDlg*>(dailyPopup_),
        static_cast<CTxGuidedDlg*>(mealPopup_)})
    if (panel && panel->GetSafeHwnd())
      if (ui::Window* w = panel->GetControl(id)) return w;
  return nullptr;
}

void CReportCreateReportsView::rememberControls() {
  // While the page is being destroyed the window tree answers no lookups,
  // but the controls still stand: the page's last store reads them here.
  for (CTxGuidedDlg* panel : {profilePanel_, datePanel_, targetsPanel_, autoSavePanel_, tilesPanel_}) {
    if (!panel || !panel->GetSafeHwnd()) continue;
    // Ids 0 and 0xFFFF belong to labels that share them and cannot stand for one control. If
    // another id occurs twice, emplace keeps the first control found.
    for (ui::Window* child : panel->GetChildren())
      if (child && child->GetDlgCtrlID() != 0 && child->GetDlgCtrlID() != 0xFFFF)
        controls_.emplace(child->GetDlgCtrlID(), child);
  }
}

// The order matters: panels first, then the controls are remembered, then the settings are read,
// and after that the Load methods fill the controls. LoadDateRange has to precede
// LoadReportSelection, because it sets the range that the daily statistics start from.
int CReportCreateReportsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  // The parent window is the host. With a parent of another type host_ stays null, working() gives
  // null and the Load and Store methods return without doing anything.
  host_ = dynamic_cast<CUIRenderer*>(GetParent());
  ui::Rect r;
  GetSectionRect(r, 1);
  if (title_.CreateStaticControl(GetLocalizedString(kTextTitle), r, this, 0, 0u)) {
    title_.SetFontColor(34, "Arial", reportkit::kGreen, 400, false, 0, 0);
    title_.SetReadOnly(true);
  }
  // Each of these blocks catches its own failure, so a panel that cannot be built costs a log
  // entry and not the rest of the page. Lookups of its controls then give null, which the later
  // code tests for.
  try {
    buildProfilePanel();
  } catch (const std::exception&) {
    LogMessage("Problem in adding controls", 2);
  }
  try {
    buildDatePanel();
  } catch (const std::exception&) {
    LogMessage("Calendar control issues", 2);
  }
  try {
    buildTilesPanel();
  } catch (const std::exception&) {
    LogMessage("Image not loaded properly", 2);
    // A failed tile leaves buildTilesPanel before its closing ShowWindow, so the panel is shown
    // here with the tiles made so far.
    Show(tilesPanel_, true);
  }
  try {
    // Comes after buildDatePanel, because the width of the targets' error line is taken from a
    // cell of the date panel.
    buildTargetsPanel();
    buildAutoSavePanel();
  } catch (const std::exception&) {
    LogMessage("Problem in adding controls", 2);
  }
  rememberControls();
  if (!mgdl())
    for (ui::UINT id : {kLowTarget, kHighTarget, kHypoThreshold})
      if (auto* edit = ControlAs<CTxEdit>(id)) edit->SetValidation(CTxEdit::kDecimal, 4);
  for (ui::UINT id : {kLowTarget, kHighTarget, kHypoThreshold})
    if (auto* edit = ControlAs<CTxEdit>(id)) edit->SetEditFont(reportkit::kTargetFieldFont, ui::FW_NORMAL);

  // Must run before the Load methods below, which read the host's working copy.
  if (CUIRenderer* h = host()) h->LoadReportSettings();
  LoadProfile();
  LoadDateRange();
  LoadTargets();
  LoadAutoSave();
  LoadReportSelection();
  ShowProfileEditors();
  // These messages take the same path as a click on the panel's hidden edit link, so the date and
  // target editors stand open from the start. The id travels in lParam, where onLabelClick expects
  // it.
  SendMessage(WM_TX_LABELCLICK, 0, kDateLink);
  SendMessage(WM_TX_LABELCLICK, 0, kTargetsLink);
  UpdateAutoSaveControls();
  UpdateCreateButtons();
  return 0;
}

void CReportCreateReportsView::OnSize(ui::UINT type, int cx, int cy) {
  CScreenView::OnSize(type, cx, cy);
  if (cx == 0) return;
  const std::pair<ui::Window*, int> places[] = {{&title_, 1},       {profilePanel_, 2}, {datePanel_, 3},
                                                {tilesPanel_, 7},   {targetsPanel_, 4}, {autoSavePanel_, 5}};
  for (const auto& [w, section] : places) {
    // A size message can arrive before the panels exist, or after one of them failed to build;
    // those places are skipped.
    if (!w || !w->GetSafeHwnd()) continue;
    ui::Rect r;
    GetSectionRect(r, section);
    w->MoveWindow(r, true);
  }
}

void CReportCreateReportsView::OnDestroy() {
  // Set before anything is taken down: a pop-up that is still being held returns into
  // ShowDateRangePopup or ShowMealTargetPopup, and those must see that the page is closing and
  // leave its controls alone.
  closing_ = 1;
  if (calendar_.GetSafeHwnd()) calendar_.DestroyWindow();
  // The page goes into the working settings; the report viewer, built after
  // this screen is gone, reads them from there. A panel that fails its check
  // keeps the last valid values there.
  StoreProfile();
  StoreDateRange();
  StoreDailyRange();
  if (ValidateTargets() == 1) StoreTargets();
  if (ValidateAutoSave() == 1) StoreAutoSave();
  // Comes after the other stores. It drops the reports whose tile is not chosen and takes the
  // daily dates and meal targets into the list.
  BuildReportItems();
  // The stores above find their controls through this map, so it is emptied after them and before
  // the base class finishes the window.
  controls_.clear();
  CScreenView::OnDestroy();
}

// Brings the create buttons in line with the page and is called after changes that may affect
// them. The buttons need a chosen tile and a passed check of range, targets and auto-save.
// canCreate_ gets the verdict even when there is no host or status bar to show it on.
void CReportCreateReportsView::UpdateCreateButtons() {
  CUIRenderer* h = host();
  bool chosen = false;
  for (size_t i = 0; i < reporttiles::kCount; ++i) chosen = chosen || tiles_.Chosen(i);
  // Reflects the tiles alone: it is 1 with a chosen report even while a wrong date keeps the
  // buttons off.
  if (h) h->reportsChosen = chosen ? 1 : 0;
  // Every check runs, so that each panel's error line is up to date.
  const int range = ValidateDateRange(rangeStart_, rangeEnd_, 1);
  const int targets = ValidateTargets();
  const int autoSave = ValidateAutoSave();
  const bool enabled = chosen && range == 1 && targets == 1 && autoSave == 1;
  canCreate_ = enabled;
  if (!h) return;
  HostViewServices* services = h->viewServices();
  CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
  if (!bar || !bar->GetSafeHwnd()) return;
  // The buttons belong to the status bar's view and may lie deeper than its direct children, hence
  // the recursive search.
  for (ui::UINT id : {kStatusReportsFirst, kStatusReportsSecond})
    if (auto* button = dynamic_cast<CTxGradiantButton*>(FindById(*bar, id))) button->SetState(enabled ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Profile panel

void CReportCreateReportsView::buildProfilePanel() {
  profilePanel_ = makePanel(2);
  CTxGuidedDlg& p = *profilePanel_;
  p.SetEditOption(GetLocalizedString(kTextEdit), kProfileLink, reportkit::kLink, 14, 700, false);
  // The link is made but kept hidden, since OnCreate opens the editors itself through
  // ShowProfileEditors.
  Show(p.GetEditOptionLink(), false);
  p.SetSetting(45, 4, eThreeSections);
  p.SetCaption(GetLocalizedString(kTextProfile), kCaptionGreen);
  const int pw = p.GetClientRect().Width();
  // Outside EN_US the middle initial's field gains 10 pixels, taken from the first name. With a
  // panel 500 wide, the first name gets 186 instead of 196 and the initial 50 instead of 40.
  const int a = IsAppLanguage("EN_US") ? 0 : 10;
  const int f = IsAppLanguage("FR_FR") ? 4 : 0;
  const int wide = Trunc(0.393 * pw);
  p.AddEditCtrl(GetLocalizedString(kTextFirstName), wide - a, 2, eFirstSection, kFirstName, 0.0f, 0, -2, false);
  // The division a / 3 is done in whole numbers: 10 / 3 is 3, so the shift is -6.1, against -3.1
  // for EN_US.
  p.AddEditCtrl(GetLocalizedString(kTextMiddleInitial), Trunc(0.08 * pw) + a, 2, eSecondSection, kMiddleInitial,
                static_cast<float>(-3.1 - a / 3), 1, -2, false);
  p.AddEditCtrl(GetLocalizedString(kTextLastName), wide, 2, eThirdSection, kLastName, 37.3f, 0, -2, false);
  p.AddHeading(GetLocalizedString(kTextPatientId), "Arial", 16, 700, 3, eFirstSection, kIdHeading, 0, 1, 0, 0);
  p.AddEditCtrl("", Trunc(wide - 3.4 * f), 3, eSecondSection, kPatientId, static_cast<float>(f + 8), 1, 4, false);
  // What may be typed and how much: names take up to 30 letters, the initial a single letter, and
  // the ID up to 16 letters or digits.
  const struct {
    ui::UINT id;
    CTxEdit::Validation mode;
    int limit;
  } rules[] = {{kFirstName, CTxEdit::kLetters, 30},
               {kMiddleInitial, CTxEdit::kLetters, 1},
               {kLastName, CTxEdit::kLetters, 30},
               {kPatientId, CTxEdit::kLettersDigits, 16}};
  for (const auto& rule : rules)
    if (auto* edit = dynamic_cast<CTxEdit*>(p.GetControl(rule.id))) edit->SetValidation(rule.mode, rule.limit);

  // The ID's label sits at the row's left edge, its grey "(optional)" beside it.
  auto* idHeading = dynamic_cast<CTxStatic*>(p.GetControl(kIdHeading));
  if (idHeading) {
    const ui::Size extent = idHeading->GetTextSize();
    ui::Rect cell;
    p.GetLocation(cell, 3, eFirstSection, 1);
    idHeading->MoveWindow(ui::Rect::FromXYWH(15, cell.top + 15, extent.cx, extent.cy), true);
    const ui::Rect at = idHeading->GetRectInParent();
    // The note is created without width, because its size is known only once the control can
    // measure its text; it is then widened to that. It starts 5 pixels right of the label, which
    // was itself just shrunk to its text.
    p.AddHeading(GetLocalizedString(kTextOptional), "Arial", 16, 700, ui::Rect(at.right + 5, at.top, at.right + 5, at.bottom),
                 kIdNote, 0, 0, 0);
    if (auto* note = dynamic_cast<CTxStatic*>(p.GetControl(kIdNote))) {
      note->SetFontColor(16, "Arial", kGrey, 700, false, 0, 0);
      const ui::Size noteExtent = note->GetTextSize();
      note->MoveWindow(ui::Rect(at.right + 5, at.top, at.right + 5 + noteExtent.cx, at.bottom), true);
    }
  }
  ui::Rect c;
  p.GetLocation(c, 4, eFirstSection, 3);
  p.AddCheckBoxCtrl(GetLocalizedString(kTextInitialsOnly), ui::Rect(c.left, c.top + 3, c.right + 170, c.bottom + 15),
                    0xF1F1F1, kInitialsOnly);
  if (auto* box = dynamic_cast<CTxCtrlCheckBox*>(p.GetControl(kInitialsOnly))) {
    box->SetFontColor(14, "Arial", 400, kGrey);
    box->SetMultiline(1);
  }
  p.ShowWindow(ui::SW_SHOW);
}

void CReportCreateReportsView::LoadProfile() {
  CReportSettings* s = working();
  if (!s) return;
  reportkit::LoadProfileFields(s->profile, profileFields());
  // profile.value holds the state of the initials-only box; StoreProfile writes it back to the
  // same place.
  if (auto* box = ControlAs<CTxCtrlCheckBox>(kInitialsOnly)) box->SetState(s->profile.value);
}

// Runs on each edit of a profile field as well as on closing, so that the file-name example, which
// reads the working profile, already shows the typed names. The profile has no check of its own
// here and is stored as typed.
void CReportCreateReportsView::StoreProfile() {
  CReportSettings* s = working();
  if (!s) return;
  reportkit::StoreProfileFields(s->profile, profileFields());
  if (auto* box = ControlAs<CTxCtrlCheckBox>(kInitialsOnly)) s->profile.value = box->GetState();
}

// First name, middle initial, last name, ID: loading and storing get the fields in this one order,
// so a change here affects both. An entry is null when its control does not exist.
std::array<CTxEdit*, 4> CReportCreateReportsView::profileFields() const {
  return {ControlAs<CTxEdit>(kFirstName), ControlAs<CTxEdit>(kMiddleInitial), ControlAs<CTxEdit>(kLastName),
          ControlAs<CTxEdit>(kPatientId)};
}

void CReportCreateReportsView::ShowProfileEditors() {
  for (ui::UINT id : {kFirstName, kMiddleInitial, kLastName, kPatientId, kIdHeading, kIdNote, kInitialsOnly})
    Show(Control(id), true);
}

void CReportCreateReportsView::FocusField(ui::UINT id) {
  // Relies on the ids of a group following one another without gaps: the profile fields, the three
  // target fields and the four meal fields. Other ids are ignored.
  const bool known = (id >= kFirstName && id <= kPatientId) || (id >= kLowTarget && id <= kHypoThreshold) ||
                     (id >= kBeforeMealLow && id <= kAfterMealHigh);
  if (!known) return;
  auto* edit = ControlAs<CTxEdit>(id);
  if (!edit) return;
  edit->SetFocus();
  // Selects the whole text, so that typing replaces the old value.
  edit->SetSel(0, -1);
}

// ---------------------------------------------------------------------------
// Auto-save panel

void CReportCreateReportsView::buildAutoSavePanel() {
  autoSavePanel_ = makePanel(5);
  CTxGuidedDlg& p = *autoSavePanel_;
  p.SetSetting(0, 4, eTwoSections);
  p.SetEditOption(GetLocalizedString(kTextEdit), kAutoSaveLink, reportkit::kLink, 14, 700, false);
  Show(p.GetEditOptionLink(), false);
  p.SetCaption(GetLocalizedString(kTextAutoSaveCaption), kCaptionGreen);

  p.AddCheckBoxCtrl(GetLocalizedString(kTextAutoSave), ui::Rect(17, 40, 280, 53), kBody, kAutoSaveCheck);
  if (auto* box = dynamic_cast<CTxCtrlCheckBox*>(p.GetControl(kAutoSaveCheck))) {
    box->SetFontColor(16, "Arial", 400, kBody);
    box->IsIgnoreStateColorChange(1);
  }
  std::string naming = GetLocalizedString(kTextFileName) + ":";
  const bool german = IsAppLanguage("DE_DE");
  if (german) {
    std::string spaced;
    // In German a space is put after each hyphen of the heading: "A-B:" becomes "A- B:".
    for (char ch : naming) spaced += ch == '-' ? std::string("- ") : std::string(1, ch);
    naming = spaced;
  }
  // Danish moves the heading, the example, the folder row and the browse button down by 5 pixels
  // together. A control added below the drop-down should carry the same offset to stay in line.
  const int d = !german && IsAppLanguage("DA_DA") ? 5 : 0;
  p.AddHeading(naming, "Arial", 16, 400, ui::Rect(17, 68 + d, 116, 98 + d), kNamingHeading, 0, 0, 0);
  const bool english = IsLayoutLanguage("EN_US");
  p.AddDropDownCtrl(3, eFirstSection, kNamingList, 1, english ? -64 : -12, english ? -55.0f : -45.0f, 16);
  if (auto* list = dynamic_cast<CTxComboCtrl*>(p.GetControl(kNamingList))) {
    // From the example's left edge to the panel's margin: the naming styles
    // are the longest texts of the panel.
    const ui::Rect r = list->GetRectInParent();
    list->MoveWindow(ui::Rect(125, r.top, p.GetClientRect().right - 10, r.bottom), true);
    list->SetCtrlFont(16, 400);
    for (int i = 0; i < 5; ++i) list->InsertString(i, GetLocalizedString(kTextNamingStyles[i]), false);
  }
  if (nameExample_.CreateStaticControl("", ui::Rect(125, 108 + d, 368, 124 + d), &p, kNameExample, 0, 0, 0)) {
    nameExample_.SetFontColor(14, "Arial", kGrey, 400, false, 0, 0);
    nameExample_.ShowWindow(ui::SW_HIDE);
  }
  p.AddHeading(GetLocalizedString(kTextFolder) + ":", "Arial", 16, 400, ui::Rect(17, 124 + d, 116, 156 + d),
               kFolderHeading, 0, 0, 0);
  if (folderBox_.CreateWnd("", ui::Rect(125, 124 + d, 266, 156 + d), &p, kFolderBox, true, 0, 1))
    folderBox_.SetFontColor(14, "Arial", 400, kGrey, 0xF1F1F1);
  p.AddErrorCtrl("", 400, 4, eFirstSection, kAutoSaveError, 0.7f, 1, 27, 1);
  if (CTxErrorCtrl* error = p.GetErrorCtrl()) {
    error->SetFontColor(14, "Arial", 700);
    error->ShowWindow(ui::SW_HIDE);
  }
  if (browseButton_.CreateButtonControl(GetLocalizedString(kTextBrowse), ui::Rect(275, 129 + d, 285, 159 + d), &p,
                                        kBrowseButton, 0, 0))
  {
    browseButton_.SetBtnFont(14, "Arial", 700);
    // A long caption grows the button: it stays inside the panel.
    const ui::Rect b = browseButton_.GetRectInParent();
    // Keeps 8 pixels free at the panel's right edge. In a panel 380 wide, a button that ends at
    // 390 is 18 over the limit of 372 and moves 18 to the left; its width stays.
    const int overflow = b.right - (p.GetClientRect().Width() - 8);
    if (overflow > 0) browseButton_.MoveWindow(ui::Rect(b).Offset(-overflow, 0), true);
  }
  p.ShowWindow(ui::SW_SHOW);
}

void CReportCreateReportsView::LoadAutoSave() {
  CReportSettings* s = working();
  if (!s) return;
  if (auto* list = ControlAs<CTxComboCtrl>(kNamingList)) list->SetSelection(s->autoSave.namingChoice);
  // With no style stored the example stays hidden, as it was built, instead of appearing empty.
  if (s->autoSave.namingChoice != 0) ShowPdfNameExample(s->autoSave.namingChoice);
  if (auto* box = ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck)) box->SetState(s->autoSave.enabled);
  // Comes last because, for a stored folder, it runs the checks, and those read the list and the
  // box filled above.
  SetAutoSaveFolder(s->autoSave.folder);
}

void CReportCreateReportsView::StoreAutoSave() {
  CReportSettings* s = working();
  if (!s) return;
  if (auto* box = ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck)) s->autoSave.enabled = box->GetState();
  s->autoSave.folder = folderPath_;
  // No selection is -1 in the list and is stored as 0, so the settings hold no negative style.
  // OnDestroy calls this after a passed check, which may also mean that auto-save is off and no
  // style was chosen.
  if (auto* list = ControlAs<CTxComboCtrl>(kNamingList)) s->autoSave.namingChoice = std::max(0, list->GetSelection());
}

void CReportCreateReportsView::UpdateAutoSaveControls() {
  auto* box = ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck);
  if (!box) return;
  // The box itself stays usable whatever its state, or auto-save could not be turned on again; the
  // list and the browse button follow it.
  box->EnableWnd(1);
  const int on = box->GetState() ? 1 : 0;
  if (auto* list = ControlAs<CTxComboCtrl>(kNamingList)) {
    list->ShowWindow(ui::SW_SHOW);
    list->SetState(on);
  }
  if (browseButton_.GetSafeHwnd()) {
    browseButton_.ShowWindow(ui::SW_SHOW);
    browseButton_.SetState(on);
  }
}

void CReportCreateReportsView::ShowPdfNameExample(int style) {
  // Stays empty for a style below 1, and the empty text is still written, so that the example of
  // an earlier style does not linger.
  std::string name;
  CUIRenderer* h = host();
  if (style >= 1 && h) {
    int y = 0, m = 0, d = 0;
    LocalDate(ReportNow(), y, m, d);
    // Mind the order: LocalDate fills year, month, day, while the name builder takes month, day,
    // year.
    name = BuildReportPdfName(style, working()->profile, FieldText(h->meterData.serial), m, d, y);
  }
  if (!nameExample_.GetSafeHwnd()) return;
  nameExample_.SetText(ShortenText(name, 45, 42));
  nameExample_.ShowWindow(ui::SW_SHOW);
  nameExample_.Invalidate();
}

void CReportCreateReportsView::SetAutoSaveFolder(const std::string& path) {
  // The full path is kept here and is what StoreAutoSave writes. The box shows a shortened line
  // that could not be turned back into the path.
  folderPath_ = path;
  if (path.empty()) return;
  if (folderBox_.GetSafeHwnd()) {
    folderBox_.SetText(FolderLine(path));
    folderBox_.Invalidate();
  }
  // A folder may be the last thing the auto-save choice lacked, so the buttons are judged again.
  UpdateCreateButtons();
}

// Gives 1 when auto-save is off or its box does not exist, so an unused panel does not block the
// reports. Otherwise a naming style is asked for first and a folder second, and one message at a
// time is shown and logged.
int CReportCreateReportsView::ValidateAutoSave() {
  CTxErrorCtrl* error = autoSavePanel_ ? autoSavePanel_->GetErrorCtrl() : nullptr;
  Show(error, false);
  auto* box = ControlAs<CTxCtrlCheckBox>(kAutoSaveCheck);
  if (!box || !box->GetState()) return 1;
  auto* list = ControlAs<CTxComboCtrl>(kNamingList);
  int textId = 0;
  // Covers both no selection (-1) and the entry without a style (0).
  if (!list || list->GetSelection() <= 0)
    textId = kTextNoNamingStyle;
  else if (folderBox_.GetText().empty())
    textId = kTextNoFolder;
  if (!textId) return 1;
  const std::string message = GetLocalizedString(textId);
  LogMessage(message, 2);
  if (error) {
    error->SetText(message);
    error->ShowWindow(ui::SW_SHOW);
  }
  return 0;
}

int CReportCreateReportsView::ChooseAutoSaveFolder() {
  ui::FolderDialogOptions options;
  options.title = GetLocalizedString(kTextChooseFolder);
  options.owner = this;
  const std::optional<std::string> chosen = ui::ChooseFolder(options);
  // A cancelled dialog leaves the folder as it was.
  if (!chosen) return 0;
  SetAutoSaveFolder(*chosen);
  UpdateCreateButtons();
  return 1;
}

// ---------------------------------------------------------------------------
// Date-range panel

void CReportCreateReportsView::buildDatePanel() {
  datePanel_ = makePanel(3);
  CTxGuidedDlg& p = *datePanel_;
  p.SetDisableAutoHighlight(true);
  p.SetSetting(0, 4, eTwoSections);
  p.SetCaption(GetLocalizedString(kTextTimeFrame), kCaptionGreen);
  p.ShowWindow(ui::SW_SHOW);
  // If a date control cannot be made, the exception stops here, and the panel still gets its error
  // line and is shown with what was built.
  try {
    buildDateControls();
  } catch (const std::exception&) {
    LogMessage("Calendar control issues", 2);
  }
  p.AddErrorCtrl("", p.GetClientRect().Width(), 4, eFirstSection, kDateError, 0.0f, 0, 6, 0);
  if (CTxErrorCtrl* error = p.GetErrorCtrl()) {
    error->SetFontColor(14, "Arial", 100);
    error->ShowWindow(ui::SW_HIDE);
  }
  p.ShowWindow(ui::SW_SHOW);
}

// Throws when the list, a date field or a calendar button is missing; buildDatePanel catches that.
// The list is hidden at first and shown later by ShowDateEditors.
void CReportCreateReportsView::buildDateControls() {
  CTxGuidedDlg& p = *datePanel_;
  p.SetEditOption(GetLocalizedString(kTextEdit), kDateLink, reportkit::kLink, 14, 700, false);
  p.AddDropDownCtrl(3, eFirstSection, kTimeFrameList, 1, 55, -0.5f, -2);
  Show(p.GetEditOptionLink(), false);
  auto* list = dynamic_cast<CTxComboCtrl*>(p.GetControl(kTimeFrameList));
  if (!list) throw std::runtime_error("time frame list");
  for (int i = 0; i < 5; ++i) list->InsertString(i, GetLocalizedString(kTextTimeFrames[i]), false);
  list->HideComboBox();

  ui::Rect c0;
  p.GetLocation(c0, 3, eFirstSection, 1);
  const int w0 = c0.Width();
  // A full date ("12/28/2026") takes the whole text area of a field this
  // wide; the end field and the calendar buttons move along.
  const int dateExtra = 12;
  // For a cell 100 pixels wide the field gets 13 + 80 + 12 = 105, and its calendar button starts
  // 12 + 80 + 12 = 104 from the cell's left edge.
  p.AddEditCtrl("", 13 + Trunc(0.8 * w0) + dateExtra, 3, eFirstSection, kRangeStartField, 0.5f, 1, 4, false);
  auto makeButton = [&](ui::UINT id, ui::UINT fieldId, const ui::Rect& rect) {
    std::unique_ptr<CTxImageButton> button = dailypopup::MakeCalendarButton(p, id, rect, p.GetControl(fieldId));
    if (!button) throw std::runtime_error("calendar button");
    return button;
  };
  const int startLeft = c0.left + 12 + Trunc(0.8 * w0) + dateExtra;
  startCalendarButton_ =
      makeButton(kStartCalendarButton, kRangeStartField, ui::Rect(startLeft, c0.top + 4, startLeft + 10, c0.bottom + 10));

  ui::Rect c1;
  p.GetLocation(c1, 3, eSecondSection, 1);
  const int w1 = c1.Width();
  p.AddEditCtrl("", 13 + Trunc(0.8 * w1) + dateExtra, 3, eSecondSection, kRangeEndField, 3.0f, 1, 4, false);
  // The start field and its button take 12 pixels more than their cell allowed for, so the end
  // field moves right by the same amount.
  if (ui::Window* end = p.GetControl(kRangeEndField))
    end->MoveWindow(ui::Rect(end->GetRectInParent()).Offset(dateExtra, 0), true);
  for (ui::UINT id : {kRangeStartField, kRangeEndField}) {
    auto* edit = dynamic_cast<CTxEdit*>(p.GetControl(id));
    if (!edit) throw std::runtime_error("date field");
    // Ten characters hold a full date such as "12/28/2026".
    edit->SetValidation(CTxEdit::kDate, 10);
    edit->EnableHintedText(0);
  }
  // Read after the end field was moved, so that its button lines up with the field's final place
  // and not with the cell.
  const ui::Rect r = p.GetControl(kRangeEndField)->GetRectInParent();
  const int endLeft = r.left + 12 + Trunc(0.8 * w1) + dateExtra;
  endCalendarButton_ = makeButton(kEndCalendarButton, kRangeEndField, ui::Rect(endLeft, r.top, endLeft + 10, r.bottom));
}

// A stored date with year 0 counts as not set and leaves rangeStart_ or rangeEnd_ alone. For codes
// 0 to 3 the stored dates are replaced at once by ApplyTimeFrameChoice, which reckons from today;
// stored dates last only with another code, such as the custom one.
void CReportCreateReportsView::LoadDateRange() {
  CReportSettings* s = working();
  if (!s) return;
  const int code = s->dateRange.timeFrame;
  auto* list = ControlAs<CTxComboCtrl>(kTimeFrameList);
  if (list) list->SetSelection(code);
  const DATE_RECORD start = s->dateRange.GetStart();
  const DATE_RECORD end = s->dateRange.GetEnd();
  if (auto* field = ControlAs<CTxEdit>(kRangeStartField)) field->SetText(FormatLocaleDate(start.month, start.day, start.year));
  if (start.year != 0) rangeStart_ = LocalMidnight(start.year, start.month, start.day);
  if (auto* field = ControlAs<CTxEdit>(kRangeEndField)) field->SetText(FormatLocaleDate(end.month, end.day, end.year));
  if (end.year != 0) rangeEnd_ = LocalMidnight(end.year, end.month, end.day);
  for (auto* button : {startCalendarButton_.get(), endCalendarButton_.get()})
    if (button && button->GetSafeHwnd()) button->SetState(1);
  ApplyTimeFrameChoice(code);
  CUIRenderer* h = host();
  if (h && h->reportSettingsWritten == 1 && !h->screenShownAgain) {
    // After a wizard save the page opens on the 14 days ending today; the
    // list's choice follows what it shows, so that leaving the page stores
    // the range shown.
    if (list) list->SetSelection(1);
    SendMessage(WM_TX_COMBOSELCHANGED, kTimeFrameList, 1);
  }
}

// Stores the code and both dates together, or nothing when the range fails its check. The check
// also brings the panel's error line up to date.
int CReportCreateReportsView::StoreDateRange() {
  CReportSettings* s = working();
  if (!s || ValidateDateRange(rangeStart_, rangeEnd_, 1) != 1) return 0;
  if (auto* list = ControlAs<CTxComboCtrl>(kTimeFrameList)) s->dateRange.timeFrame = list->GetSelection();
  s->dateRange.start = DateRecordOf(rangeStart_);
  s->dateRange.end = DateRecordOf(rangeEnd_);
  return 1;
}

void CReportCreateReportsView::StoreDailyRange() {
  CReportSettings* s = working();
  if (!s || ValidateDateRange(dailyStart_, dailyEnd_, 0) != 1) return;
  // The daily range has its own pair of fields, so it does not overwrite the page's range.
  // LoadReportSelection reads them back after the viewer or when the page is shown again.
  s->dateRange.date3 = DateRecordOf(dailyStart_);
  s->dateRange.date4 = DateRecordOf(dailyEnd_);
}

void CReportCreateReportsView::ApplyTimeFrameChoice(int code) {
  // Codes 0 to 3 give a range that ends today. The custom code, and -1 for no selection, keep the
  // dates the user has.
  if (code >= 0 && code <= 3) {
    const std::time_t today = Today();
    rangeStart_ = TimeFrameStart(code, today);
    rangeEnd_ = today;
  }
  // The daily range takes over the page's range while it has no start. Once it has one, a new time
  // frame does not change the days chosen for the daily report.
  if (dailyStart_ == 0) {
    dailyStart_ = rangeStart_;
    dailyEnd_ = rangeEnd_;
  }
  ShowRangeTexts(rangeStart_, rangeEnd_);
}

void CReportCreateReportsView::ShowRangeTexts(std::time_t start, std::time_t end) {
  const std::pair<ui::UINT, std::time_t> fields[] = {{kRangeStartField, start}, {kRangeEndField, end}};
  for (const auto& [id, t] : fields) {
    auto* field = ControlAs<CTxEdit>(id);
    int y = 0, m = 0, d = 0;
    if (!field) continue;
    // A time that gives no calendar date is logged and the field keeps its text; the other field
    // is still set.
    if (!LocalDate(t, y, m, d)) {
      LogMessage("Date not set properly", 2);
      continue;
    }
    field->SetText(FormatLocaleDate(m, d, y));
  }
}

void CReportCreateReportsView::ShowDateEditors() {
  for (ui::UINT id : {kTimeFrameList, kRangeStartField, kRangeEndField}) Show(Control(id), true);
  Show(startCalendarButton_.get(), true);
  Show(endCalendarButton_.get(), true);
}

// Reads a date field into the member behind it. Text that is no date sets that member to 0 and
// marks the field as wrong, so that the range checks see the missing date. An id of another field,
// or a missing control, returns 0 and changes nothing.
int CReportCreateReportsView::ParseDateField(ui::UINT id) {
  std::time_t* target = id == kRangeStartField   ? &rangeStart_
                        : id == kRangeEndField   ? &rangeEnd_
                        : id == kDailyStartField ? &dailyStart_
                        : id == kDailyEndField   ? &dailyEnd_
                                                 : nullptr;
  auto* field = target ? ControlAs<CTxEdit>(id) : nullptr;
  if (!field) return 0;
  *target = ReadDateText(field->GetWindowText(), ReportNow());
  const bool valid = *target != 0;
  field->SetErrorState(valid ? 0 : 1);
  return valid ? 1 : 0;
}

int CReportCreateReportsView::ValidateDateRange(std::time_t start, std::time_t end, int mainPanel) {
  // The page's range shows its reason on the date-range panel, the daily
  // range on the daily pop-up.
  CTxGuidedDlg* panel = mainPanel == 1 ? datePanel_ : dailyPopup_;
  CTxErrorCtrl* error = panel ? panel->GetErrorCtrl() : nullptr;
  Show(error, false);
  // The verdict is 0 for a good range and a text id above 0 for a reason to show. A negative
  // verdict fails without a message, and the error line, hidden just before, stays hidden.
  const int verdict = CheckDateRange(start, end, Today());
  if (verdict == 0) return 1;
  if (verdict > 0 && error) {
    error->SetText(GetLocalizedString(verdict));
    error->ShowWindow(ui::SW_SHOW);
  }
  return 0;
}

// A date set by hand turns the choice to custom. With another code left in the list, loading the
// page again would compute the range from that code and lose the date.
void CReportCreateReportsView::SelectCustomTimeFrame() {
  auto* list = ControlAs<CTxComboCtrl>(kTimeFrameList);
  if (!list || list->GetSelection() == kCustomRange) return;
  list->SetSelection(kCustomRange);
  list->SetText(list->GetString(kCustomRange));
  list->Invalidate();
}

void CReportCreateReportsView::EnableNavigationAndUpdate() {
  if (CUIRenderer* h = host(); h && h->navigationView) h->navigationView->SetReadOnly(0, 0);
  UpdateCreateButtons();
}

void CReportCreateReportsView::openCalendar(ui::UINT buttonId) {
  CTxImageButton* button = buttonId == kStartCalendarButton ? startCalendarButton_.get() : endCalendarButton_.get();
  if (!button || !button->GetSafeHwnd() || !datePanel_) return;
  ui::Rect cell;
  datePanel_->GetLocation(cell, 2, eSecondSection, 1);
  const ui::Rect b = button->GetWindowRect();
  const int x = b.left - Trunc(0.5 * cell.Width());
  // One calendar window serves the four date buttons. If it is already open it is not made again;
  // the flags below just change which field the picked date goes to.
  if (!calendar_.GetSafeHwnd() && calendar_.CreatePopup(x, b.bottom, this)) {
    const ui::UINT field = buttonId == kStartCalendarButton ? kRangeStartField : kRangeEndField;
    const std::time_t shown = buttonId == kStartCalendarButton ? rangeStart_ : rangeEnd_;
    // A field without a readable date opens the calendar on the report clock's day.
    calendar_.SetSelectedDate(ParseDateField(field) == 1 ? shown : ReportNow());
  }
  pickingStart_ = buttonId == kStartCalendarButton;
  pickingEnd_ = !pickingStart_;
  Invalidate();
}

// The picking flags say which field asked for the date, and the daily ones are looked at first.
// They are cleared before the date is used, so that one request takes one date. A picked year
// below 1900 counts as no date and becomes 0.
ui::LRESULT CReportCreateReportsView::onSelectMonthCal(const TxPickedDate* date) {
  if (!date) return 0;
  if ((pickingDailyStart_ || pickingDailyEnd_) && dailyPopup_) {
    const bool start = pickingDailyStart_;
    pickingDailyStart_ = pickingDailyEnd_ = false;
    (start ? dailyStart_ : dailyEnd_) = date->year < 1900 ? 0 : LocalMidnight(date->year, date->month, date->day);
    FillDateRangePopup();
    // Run for its effect on the field: the text just shown is read again, which sets or clears the
    // field's error mark.
    ParseDateField(start ? kDailyStartField : kDailyEndField);
    return 0;
  }
  const bool start = pickingStart_;
  // No main field asked for a date, so the message is left without effect.
  if (!start && !pickingEnd_) return 0;
  (start ? pickingStart_ : pickingEnd_) = false;
  SelectCustomTimeFrame();
  const std::time_t picked = date->year < 1900 ? 0 : LocalMidnight(date->year, date->month, date->day);
  (start ? rangeStart_ : rangeEnd_) = picked;
  const ui::UINT id = start ? kRangeStartField : kRangeEndField;
  if (auto* field = ControlAs<CTxEdit>(id)) field->SetText(FormatLocaleDate(date->month, date->day, date->year));
  ParseDateField(id);
  EnableNavigationAndUpdate();
  return 0;
}

// ---------------------------------------------------------------------------
// Glucose-target panel

void CReportCreateReportsView::buildTargetsPanel() {
  targetsPanel_ = makePanel(4);
  CTxGuidedDlg& p = *targetsPanel_;
  p.AddLine(ui::Point(260, 45), ui::Point(260, 135));
  const bool polish = IsAppLanguage("PL_PL");
  // Polish gets a fifth row, which puts the fields in row 4 and the error line in row 5; otherwise
  // they are in rows 3 and 4.
  p.SetSetting(0, polish ? 5 : 4, eThreeSections);
  p.SetEditOption(GetLocalizedString(kTextEdit), kTargetsLink, reportkit::kLink, 14, 700, false);
  Show(p.GetEditOptionLink(), false);
  p.SetCaption(GetLocalizedString(kTextTargets), kCaptionGreen);
  p.SetSubCaption(" (" + GetLocalizedString(mgdl() ? kTextUnitMgdl : kTextUnitMmol) + ")", kBody);

  const bool wide = AnyLayout({"FR_FR", "IT_IT", "ES_ES", "ES_US", "FR_CA", "DE_DE"});
  const double pShift = wide ? 2.4 : 0;
  // Offsets for the layouts listed above; they are 0 for the others, so the same expressions place
  // the controls in both cases.
  const int a = wide ? 12 : 0, b = wide ? -12 : 0, c = wide ? 3 : 0, d = wide ? 8 : 0, e = wide ? -11 : 0;
  const bool decimalPoint = CTxEdit::IsDecimal() != 0;
  const int decimals = mgdl() ? 0 : 1;
  auto hint = [&](const char* key) {
    return FormatTypedNumber(ToDisplayGlucose(ConfigInt(key)), decimals, decimalPoint);
  };
  const int row = polish ? 4 : 3;
  // The meter's targets stand right of the fields.
  constexpr int kTargetWidth = reportkit::kTargetFieldWidth;
  auto validate = [&](ui::UINT id) {
    if (auto* edit = dynamic_cast<CTxEdit*>(p.GetControl(id))) {
      // In mg/dL a target is a whole number of up to three digits; in mmol/L four characters hold
      // a value such as "10.5", with its decimal sign.
      if (mgdl())
        edit->SetValidation(CTxEdit::kDigits, 3);
      else
        edit->SetValidation(CTxEdit::kDecimal, 4);
      edit->SetHintAsDefault(1);
      edit->EnableHintedText(0);
    }
  };
  const std::string selected = Image("Radio_Btn_Selected_WithoutBG.png");
  const std::string idle = Image("Radio_Btn_Idle_WithoutBG.png");
  // The first radio's caption reaches up to the second radio, so that it
  // stands on one line.
  p.AddRadioCtrl(GetLocalizedString(kTextCustomTargets), selected, idle, 2, eFirstSection, 0x0000FF, 16, "Arial", 400,
                 kCustomTargetsRadio, 40, false, false, 0.5f, 1, -3, 1);
  p.AddEditCtrl(hint("customGlucoseTargetMin"), kTargetWidth, row, eFirstSection, kLowTarget, 0.3f, 1, a - 10, true);
  validate(kLowTarget);
  ui::Rect cell;
  p.GetLocation(cell, row, eFirstSection, 1);
  if (rangeDash_.CreateStaticControl("-", ui::Rect(cell.left + 50, cell.top - 9 - e, cell.right, cell.bottom), &p,
                                     0xFFFF, 0, 0, 0))
    rangeDash_.SetFontColor(26, "Arial", kBody, 400, false, 0, 0);
  p.AddEditCtrl(hint("customGlucoseTargetMax"), kTargetWidth, row, eFirstSection, kHighTarget, -16.0f, 0, a - 10, true);
  validate(kHighTarget);
  // The fields reach past their width by their border pictures: the dash
  // and the high field go right of the low field's real edge.
  ui::Window* lowField = p.GetControl(kLowTarget);
  ui::Window* highField = p.GetControl(kHighTarget);
  if (lowField && highField) {
    const ui::Rect low = lowField->GetRectInParent();
    const ui::Rect high = highField->GetRectInParent();
    // Keeps 14 pixels between the fields. If the low field ends at 100 and the high one starts at
    // 105, the high one moves 9 to the right to 114, and the dash stands from 103 to 114.
    if (high.left < low.right + 14) highField->MoveWindow(ui::Rect(high).Offset(low.right + 14 - high.left, 0), true);
    if (rangeDash_.GetSafeHwnd()) {
      const ui::Rect dash = rangeDash_.GetRectInParent();
      rangeDash_.MoveWindow(ui::Rect(low.right + 3, dash.top, low.right + 14, dash.bottom), true);
    }
  }
  p.AddRadioCtrl(GetLocalizedString(kTextMeterTargets), selected, idle, 2, eSecondSection, 0xF5F5F5, 16, "Arial", 400,
                 kMeterTargetsRadio, 30, false, false, static_cast<float>(pShift + 2.8), 1, -3, 1);
  // Stands in the same cell as the meter's radio button: ShowTargetEditors shows one of the two
  // and hides the other, depending on whether the meter has a target range.
  p.AddHeading(GetLocalizedString(kTextTargetRange), "Arial", 16, 400, 2, eSecondSection, kTargetRangeHeading, 0, 0, 30,
               Trunc(pShift + 2.8));
  p.GetLocation(cell, row, eSecondSection, 1);
  if (meterRangeLabel_.CreateStaticControl("", ui::Rect(cell.left + 28, cell.top - 7 - b, cell.right + 60, cell.bottom + d),
                                           &p, 0xFFFF, 0, 0, 0)) {
    meterRangeLabel_.SetFontColor(26, "Arial", kBody, 400, false, 0, 0);
    meterRangeLabel_.ShowWindow(ui::SW_HIDE);
  }
  const int italian = IsLayoutLanguage("IT_IT") ? 10 : 0;
  p.GetLocation(cell, 2, eThirdSection, 1);
  const int left = 29 + Trunc(2.5 * cell.Width());
  if (hypoLabel_.CreateStaticControl(GetLocalizedString(kTextHypo),
                                     ui::Rect(left, cell.top - 1, left - italian + 120, cell.bottom), &p, kHypoLabel,
                                     0, 0, 0))
    hypoLabel_.SetFontColor(16, "Arial", kBody, 400, true, 0, 0);
  p.AddEditCtrl(hint("hypoThreshold"), 46, row, eThirdSection, kHypoThreshold, 9.0f, 1, a - 10, true);
  validate(kHypoThreshold);
  p.ShowWindow(ui::SW_SHOW);
  ui::Rect dateCell;
  if (datePanel_) datePanel_->GetLocation(dateCell, 3, eSecondSection, 1);
  p.AddErrorCtrl("", dateCell.Width() + 200, row + 1, eFirstSection, kTargetsError, 0.0f, 0, c, 0);
  if (CTxErrorCtrl* error = p.GetErrorCtrl()) {
    error->SetFontColor(14, "Arial", 700);
    error->ShowWindow(ui::SW_HIDE);
  }
}

double CReportCreateReportsView::fieldNumber(ui::UINT id) const {
  auto* edit = ControlAs<CTxEdit>(id);
  return edit ? ReadTypedNumber(edit->GetWindowText(), CTxEdit::IsDecimal() != 0) : 0;
}

void CReportCreateReportsView::LoadTargets() {
  CReportSettings* s = working();
  if (!s) return;
  auto* custom = ControlAs<CTxRadioCtrl>(kCustomTargetsRadio);
  auto* meter = ControlAs<CTxRadioCtrl>(kMeterTargetsRadio);
  // The custom button is set when the settings ask for it and the meter's otherwise.
  // ShowTargetEditors, run later by OnCreate, can still force custom for a meter without targets.
  if (s->targets.useCustomTarget != 0) {
    if (custom) custom->SetState(1);
  } else if (meter) {
    meter->SetState(1);
  }
  const bool decimalPoint = CTxEdit::IsDecimal() != 0;
  const int decimals = mgdl() ? 0 : 1;
  auto show = [&](ui::UINT id, double value) {
    if (auto* edit = ControlAs<CTxEdit>(id))
      edit->SetText(FormatTypedNumber(ToDisplayGlucose(Trunc(value)), decimals, decimalPoint));
  };
  show(kLowTarget, s->targets.customTargetMin);
  show(kHighTarget, s->targets.customTargetMax);
  ShowMeterTargetRange();
  show(kHypoThreshold, s->targets.hypoThreshold);
  // Remembers the texts as the fields hold them after loading, with the mg/dL values they came
  // from. StoreTargets compares against them to tell an untouched field from an edited one, so
  // this must follow the last call of show.
  loadedTexts_ = {fieldText(kLowTarget), fieldText(kHighTarget), fieldText(kHypoThreshold)};
  loadedMgdl_ = {s->targets.customTargetMin, s->targets.customTargetMax, s->targets.hypoThreshold};
}

std::string CReportCreateReportsView::fieldText(ui::UINT id) const {
  auto* edit = ControlAs<CTxEdit>(id);
  return edit ? edit->GetWindowText() : std::string();
}

// Besides the label, this writes the meter's range into the working settings, which happens even
// when the label has no window.
void CReportCreateReportsView::ShowMeterTargetRange() {
  CUIRenderer* h = host();
  CReportSettings* s = working();
  if (!h || !s) return;
  const bool decimalPoint = CTxEdit::IsDecimal() != 0;
  const int decimals = mgdl() ? 0 : 1;
  const DeviceObject& r = h->meterData;
  if (meterRangeLabel_.GetSafeHwnd()) {
    meterRangeLabel_.SetText(FormatTypedNumber(ToDisplayGlucose(r.targetLow), decimals, decimalPoint) + " - " +
                             FormatTypedNumber(ToDisplayGlucose(r.targetHigh), decimals, decimalPoint));
    meterRangeLabel_.Invalidate();
  }
  s->targets.meterTargetLow = r.targetLow;
  s->targets.meterTargetHigh = r.targetHigh;
}

void CReportCreateReportsView::ShowTargetEditors() {
  CUIRenderer* h = host();
  for (ui::UINT id : {kLowTarget, kHighTarget, kHypoThreshold}) Show(Control(id), true);
  Show(&rangeDash_, true);
  auto* custom = ControlAs<CTxRadioCtrl>(kCustomTargetsRadio);
  auto* meter = ControlAs<CTxRadioCtrl>(kMeterTargetsRadio);
  // With targets from the meter the user has a choice, so its radio button and range are shown.
  // Otherwise both radio buttons are hidden and a plain heading takes their place.
  if (h && h->meterData.targetOn == 1) {
    Show(meter, true);
    Show(&meterRangeLabel_, true);
    Show(Control(kTargetRangeHeading), false);
  } else {
    // A meter without a target range of its own: the custom targets are used.
    if (meter) {
      meter->ShowWindow(ui::SW_HIDE);
      meter->SetState(0);
    }
    if (custom) {
      custom->SetState(1);
      custom->ShowWindow(ui::SW_HIDE);
    }
    Show(Control(kTargetRangeHeading), true);
  }
}

// The numbers are passed in the unit on display, with mgdl() telling which one it is. Without a
// low-target field the answer is 1, so a panel that was not built does not hold the reports back.
// A problem is logged even when there is no error line.
int CReportCreateReportsView::ValidateTargets() {
  CTxErrorCtrl* error = targetsPanel_ ? targetsPanel_->GetErrorCtrl() : nullptr;
  Show(error, false);
  if (!ControlAs<CTxEdit>(kLowTarget)) return 1;
  const TargetProblem problem = CheckTargets(mgdl(), fieldNumber(kLowTarget), fieldNumber(kHighTarget),
                                             fieldNumber(kHypoThreshold), ConfigInt("hypoThresholdMin"),
                                             ConfigInt("hypoThresholdMax"));
  if (problem.textId == 0) return 1;
  LogMessage(problem.message, 2);
  if (error) {
    error->SetText(problem.message);
    error->ShowWindow(ui::SW_SHOW);
  }
  return 0;
}

// Expects a passed ValidateTargets, as in OnDestroy, because the field values are written without
// a further check.
void CReportCreateReportsView::StoreTargets() {
  CReportSettings* s = working();
  CUIRenderer* h = host();
  if (!s || !ControlAs<CTxEdit>(kLowTarget)) return;
  if (auto* custom = ControlAs<CTxRadioCtrl>(kCustomTargetsRadio)) s->targets.useCustomTarget = custom->GetState() ? 1 : 0;
  // The three arrays here and loadedTexts_ and loadedMgdl_ run in the same order, low, high, hypo,
  // and are read with one index.
  const ui::UINT ids[] = {kLowTarget, kHighTarget, kHypoThreshold};
  double* values[] = {&s->targets.customTargetMin, &s->targets.customTargetMax, &s->targets.hypoThreshold};
  for (int i = 0; i < 3; ++i) {
    // An untouched field gives back the exact mg/dL value it was loaded from. Converting its text
    // would drift: 100 mg/dL is about 5.56 mmol/L but is shown with one decimal, so the way back
    // need not end at 100.
    const std::string text = fieldText(ids[i]);
    *values[i] = text == loadedTexts_[i] ? loadedMgdl_[i]
                                         : static_cast<double>(ToMgdlGlucose(static_cast<float>(fieldNumber(ids[i]))));
  }
  if (h) {
    // ShowMeterTargetRange puts the meter's range into the working copy; here the saved settings
    // in memory get it as well.
    h->reportSettings.targets.meterTargetLow = h->meterData.targetLow;
    h->reportSettings.targets.meterTargetHigh = h->meterData.targetHigh;
  }
}

// ---------------------------------------------------------------------------
// Report tiles

void CReportCreateReportsView::buildTilesPanel() {
  tilesPanel_ = makePanel(7);
  CTxGuidedDlg& p = *tilesPanel_;
  p.SetSetting(0, 3, eOneSection);
  p.SetCaption(GetLocalizedString(kTextReports), kCaptionGreen);
  const ui::Rect client = p.GetClientRect();
  const int w = client.Width();
  const int h = client.Height();
  // For a panel 980 wide and 190 high in the EN_US layout, step is 163 - 10 = 153, the first tile
  // stands at x = 28 and y = 42, and the second at x = 181. Other layouts start 10 pixels higher,
  // and two of them another 2.
  const int step = Trunc(w / 6) - 10;
  const int s = AnyLayout({"DE_DE", "IN_IN"}) ? 2 : 0;
  int x = Trunc(step / 2) - 48;
  const int y = Trunc(h / 2) - s - 53 - (IsLayoutLanguage("EN_US") ? 0 : 10);
  const ui::Point top = p.ClientToScreen(ui::Point(0, 0));
  const bool legacy = IsMeterAttachedMode34();
  for (size_t i = 0; i < reporttiles::kCount; ++i) {
    // In this mode the tiles from place 4 on are not made, but x still advances and the anchors
    // are still set, so the remaining tiles stand where they do otherwise.
    const bool leftOut = legacy && i >= 4;
    if (!leftOut) {
      // The exception ends the loop, and OnCreate then shows the panel with the tiles made so far.
      if (!tiles_.CreateTile(i, p, x, y)) throw std::runtime_error("tile image");
      tiles_.CreateCaption(i, p, ui::Rect(x, y + 100, x + step, h), kTileCaptionId, i == 0 ? 16 : 15);
    }
    if (i == 3) dailyAnchor_ = ui::Point(x + 200, y + top.y + 100);
    if (i == 4) mealAnchor_ = ui::Point(x + 100, y + top.y + 100);
    x += step;
  }
  p.ShowWindow(ui::SW_SHOW);
}

bool CReportCreateReportsView::IsChosen(int32_t kind) const {
  // A kind without a tile gives a negative place, which counts as not chosen.
  const int place = CReportTileSet::PlaceOfKind(kind);
  return place >= 0 && tiles_.Chosen(static_cast<size_t>(place));
}

// With kindFilter 0 it goes through the stored list and selects the tiles. With a kind it handles
// those items alone, which CreateMealTargetPopup uses to fill a new pop-up. The two call each
// other: the pop-up is entered in mealPopup_ before the inner call, so that call fills it, returns
// and does not build another.
void CReportCreateReportsView::LoadReportSelection(int kindFilter) {
  UpdateCreateButtons();
  CReportSettings* s = working();
  if (!s) return;
  auto select = [&](ui::UINT id) { tiles_.Select(id); };
  // Counts the slots that select nothing: empty, of an unknown kind, or without a tile in this
  // mode. If that is the whole list, the first tile is selected at the end. Slots passed over by
  // the filter are not counted.
  int misses = 0;
  for (std::optional<REPORT_ITEM>& slot : s->items) {
    if (!slot) {
      ++misses;
      continue;
    }
    REPORT_ITEM& item = *slot;
    if (kindFilter != 0 && item.kind != kindFilter) continue;
    const bool legacy = IsMeterAttachedMode34();
    switch (item.kind) {
      case kReportSnapshot:
      case kReportModalDay:
      // The kind less the first kind is used as the tile's place, which needs these three kinds to
      // be consecutive and in the order of the first tiles.
      case kReportLogBook: select(kTileIds[item.kind - kReportSnapshot]); break;
      case kReportDailyStatistics: {
        select(kDailyTile);
        // The range is optional in an item, and the assignments below need one to write into.
        if (!item.range) item.range = REPORT_DATE_RANGE {};
        CUIRenderer* h = host();
        auto midnight = [](const DATE_RECORD& d, std::time_t& into) {
          // Year 0 marks an unset date and leaves the member with the value it had, here the one
          // given by LoadDateRange.
          if (d.year != 0) into = LocalMidnight(d.year, d.month, d.day);
        };
        if (h && (h->returnFromViewer || h->screenShownAgain)) {
          // Back from the viewer, or the page built again in place (a
          // language switch): the daily range stored when it closed stays.
          h->returnFromViewer = 0;
          midnight(s->dateRange.date3, dailyStart_);
          midnight(s->dateRange.date4, dailyEnd_);
        } else {
          item.range->start = s->dateRange.GetStart();
          item.range->end = s->dateRange.GetEnd();
          midnight(item.range->start, dailyStart_);
          midnight(item.range->end, dailyEnd_);
        }
        // The pop-up is made even though it is not opened yet: BuildReportItems writes the daily
        // dates only while it exists.
        if (!dailyPopup_) CreateDateRangePopup();
        if (tilesPanel_) tilesPanel_->SendMessage(WM_TX_LABELCLICK, 0, kDailyLink);
        break;
      }
      case kReportMealEvent: {
        if (legacy) {
          ++misses;
          break;
        }
        select(kMealTile);
        if (!mealPopup_) CreateMealTargetPopup();
        if (mealPopup_) meal_.Fill(item);
        // The inner call from CreateMealTargetPopup ends here: the values are in the pop-up, and
        // the outer call or the tile's handler does the rest.
        if (kindFilter != 0) return;
        if (tilesPanel_) tilesPanel_->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
        break;
      }
      case kReportMeterSettings:
        if (legacy)
          ++misses;
        else
          select(kTileIds[5]);
        break;
      default: ++misses; break;
    }
  }
  if (misses == kReportItemCapacity) select(kTileIds[0]);
}

// Packs the chosen tiles, in tile order, into the first slots of the list. With tiles 0, 3 and 5
// chosen they go to slots 0, 1 and 2 and the later slots are emptied. A slot's old contents are
// the starting point of its new item, so what is not set here carries over.
void CReportCreateReportsView::BuildReportItems() {
  CReportSettings* s = working();
  if (!s) return;
  // With the kinds cleared, StoreMealTargets, called below, finds no old meal item in this list
  // and returns a new one built from the pop-up's values.
  for (std::optional<REPORT_ITEM>& slot : s->items)
    if (slot) slot->kind = 0;
  size_t n = 0;
  for (size_t i = 0; i < reporttiles::kCount && n < s->items.size(); ++i) {
    if (!tiles_.Chosen(i)) continue;
    REPORT_ITEM item = s->items[n] ? *s->items[n] : REPORT_ITEM {};
    const int32_t kind = reporttiles::kKinds[i];
    if (kind == kReportDailyStatistics) {
      if (dailyPopup_) {
        if (!item.range) item.range = REPORT_DATE_RANGE {};
        // Both date pairs of the item get the daily range, so it reads the same through either of
        // them.
        item.range->start = item.range->date3 = DateRecordOf(dailyStart_);
        item.range->end = item.range->date4 = DateRecordOf(dailyEnd_);
      }
    } else if (kind == kReportMealEvent) {
      if (StoreMealTargets() == 1) {
        item = currentItem_;
      } else if (spareMealItem_) {
        // The present entries did not pass, so the last targets that did are used.
        item = *spareMealItem_;
      } else {
        // Nothing stored yet and nothing valid now: the report takes no
        // place, so the reports after it still follow without a hole.
        continue;
      }
    }
    item.kind = kind;
    // The count moves on here alone, so a report that was passed over leaves no gap.
    s->items[n++] = item;
  }
  // The list ends at its first empty slot: nothing is left after it.
  for (; n < s->items.size(); ++n) s->items[n].reset();
}

// A click on the daily or meal tile with state 0 deselects it if its pop-up exists. Otherwise the
// pop-up is built anew and held open. The other tiles just change colour. The result is 0 after a
// deselection or when the page went away, and 1 otherwise.
ui::LRESULT CReportCreateReportsView::OnImageBtnClicked(ui::UINT id, int state) {
  const bool daily = id == kDailyTile;
  if (daily || (id == kMealTile && !IsMeterAttachedMode34())) {
    // A reference to the member itself, so that setting popup to null below also clears what the
    // rest of the page sees.
    CTxGuidedDlgOverlay*& popup = daily ? dailyPopup_ : mealPopup_;
    if (popup && state == 0) {
      tiles_.ShowPlain(id);
      tiles_.Deselect(id);
      UpdateCreateButtons();
      return 0;
    }
    if (popup) {
      popup->DestroyWindow();  // deletes itself
      popup = nullptr;
      // The helper object still points at the destroyed panel and has to let go of it before a new
      // one is created.
      if (daily)
        daily_.Forget();
      else
        meal_.Forget();
    }
    // The page can be destroyed while the pop-up is held open. This guard lives on the stack and
    // is asked before a member is touched again.
    ui::WeakWindow<CReportCreateReportsView> alive(this);
    if (daily) {
      CreateDateRangePopup();
      ShowDateRangePopup(0);
    } else {
      CreateMealTargetPopup();
      ShowMealTargetPopup(0);
    }
    if (!alive || closing_) return 0;
    tiles_.ColourCaption(id);
    UpdateCreateButtons();
    return 1;
  }
  tiles_.ColourCaption(id);
  UpdateCreateButtons();
  return 1;
}

intptr_t CReportCreateReportsView::holdPopup(CTxGuidedDlg* popup, const ui::Rect& screenRect, ui::UINT linkId) {
  return mealpopup::HoldTilePopup(this, popup, nullptr, screenRect, linkId);
}

// ---------------------------------------------------------------------------
// Daily-statistics pop-up

void CReportCreateReportsView::CreateDateRangePopup() {
  // Cleared first, so that a failed creation leaves null and the callers, which test the pointer,
  // skip the pop-up.
  dailyPopup_ = nullptr;
  if (!tilesPanel_) return;
  // French texts get 30 pixels more. ShowDateRangePopup adds the same amount to its rectangle,
  // from 100 left of the tile to 250 + e right of it, which again makes 350 + e; change both
  // together.
  const int e = AnyLayout({"FR_FR", "FR_CA"}) ? 30 : 0;
  if (!daily_.Create(*tilesPanel_, this, dailyAnchor_, ui::Size(350 + e, 120), kTextDateRange,
                     {kDailyLink, kDailyStartField, kDailyEndField, kDailyStartButton, kDailyEndButton, kDailyCaption,
                      kDailyError},
                     true))
    return;
  dailyPopup_ = daily_.panel();
  FillDateRangePopup();
}

void CReportCreateReportsView::FillDateRangePopup() {
  if (!dailyPopup_) return;
  daily_.ShowDates(dailyStart_, dailyEnd_);
  // The dates shown also go into the working settings, provided they form a valid range.
  StoreDailyRange();
}

// Ends here while the daily range is wrong, with the reason on the pop-up's error line. A good
// range puts its number of days on the tile and judges the create buttons again.
void CReportCreateReportsView::confirmDailyPopup() {
  reportEntriesValid = ValidateDateRange(dailyStart_, dailyEnd_, 0);
  if (reportEntriesValid == 0) return;
  if (!Tile(kDailyTile)) return;
  tiles_.ShowDayCount(kDailyTile, DailyDayCount(dailyStart_, dailyEnd_), true);
  UpdateCreateButtons();
}

// With reopen 0 the tile was just clicked, and cancelling leaves it unselected. Otherwise the
// pop-up was opened again from a chosen tile, and cancelling keeps that choice.
void CReportCreateReportsView::ShowDateRangePopup(int reopen) {
  CTxPersonalizationImage* tile = Tile(kDailyTile);
  if (!tile || !dailyPopup_) return;
  const int e = AnyLayout({"FR_FR", "FR_CA"}) ? 30 : 0;
  const ui::Rect t = tile->GetWindowRect();
  tile->SetState(0);
  ui::WeakWindow<CReportCreateReportsView> alive(this);
  const intptr_t result =
      holdPopup(dailyPopup_, ui::Rect(t.left - 100, t.bottom - 25, t.left + 250 + e, t.bottom + 100), kDailyLink);
  if (!alive || closing_) return;
  // Hidden and not destroyed: a click on the tile's edit link opens the same pop-up again, and
  // BuildReportItems asks whether it exists.
  if (dailyPopup_) dailyPopup_->ShowWindow(ui::SW_HIDE);
  Invalidate();
  if (result != ui::IDCANCEL || reopen != 0) tile->SetState(1);
}

void CReportCreateReportsView::openDailyCalendar(ui::UINT buttonId) {
  if (!dailyPopup_) return;
  const ui::UINT fieldId = buttonId == kDailyStartButton ? kDailyStartField : kDailyEndField;
  if (!dailyPopup_->GetControl(fieldId)) return;
  // Above the field: the pop-up stands low on the page.
  const ui::Point at = daily_.CalendarPlace(buttonId, 246);
  const int x = at.x;
  const int y = at.y;
  if (!calendar_.GetSafeHwnd() && calendar_.CreatePopup(x, y, this)) {
    const std::time_t shown = buttonId == kDailyStartButton ? dailyStart_ : dailyEnd_;
    calendar_.SetSelectedDate(ParseDateField(fieldId) == 1 ? shown : ReportNow());
  }
  pickingDailyStart_ = buttonId == kDailyStartButton;
  pickingDailyEnd_ = !pickingDailyStart_;
  // Drops a request still open for the page's own range, so that the picked date can go to the
  // daily fields alone.
  pickingStart_ = pickingEnd_ = false;
  Invalidate();
}

// ---------------------------------------------------------------------------
// Meal-target pop-up

std::array<int, 4> CReportCreateReportsView::mealStartingTargets() const {
  const CReportSettings* s = working();
  // Without settings the targets come from the configuration alone.
  return s ? mealpopup::StartingTargets(s->items) : mealpopup::ConfiguredTargets();
}

void CReportCreateReportsView::CreateMealTargetPopup() {
  mealPopup_ = nullptr;
  if (!meal_.Create(*this, this, mealAnchor_, GetClientRect().Width(), !mgdl(), mealStartingTargets(),
                    {kMealLink, kBeforeMealHeading, kAfterMealHeading, kMealError}))
    return;
  mealPopup_ = meal_.panel();
  // Puts stored meal targets over the starting values. It needs mealPopup_ set on the line above,
  // or it would come back here to build the pop-up.
  LoadReportSelection(kReportMealEvent);
}

int CReportCreateReportsView::ValidateMealTargets() { return meal_.Validate(); }

// Writes the pop-up's four values to the working list's meal item, to the spare one and, if there
// is one, to the saved settings, whose file is then written at once. Nothing is changed when the
// check fails. The result is left in currentItem_, where BuildReportItems picks it up.
int CReportCreateReportsView::StoreMealTargets() {
  CUIRenderer* h = host();
  CReportSettings* s = working();
  if (!s) return 0;
  REPORT_ITEM* saved = h ? FirstMealItem(h->reportSettings.items) : nullptr;
  REPORT_ITEM* current = FirstMealItem(s->items);
  REPORT_ITEM fresh {};
  // With no meal item in the list, a local one takes the values, and the copy at the end carries
  // them out of the method.
  if (!current) current = &fresh;
  if (ValidateMealTargets() == 0) return 0;
  // Made after the first passed check, so that an existing spare item means that valid targets
  // have been entered once.
  if (!spareMealItem_) spareMealItem_ = REPORT_ITEM {};
  if (mealPopup_) {
    const std::array<double, 4> values = meal_.Values();
    for (REPORT_ITEM* item : {current, &*spareMealItem_, saved}) {
      if (item) mealpopup::SetTargets(*item, values);
    }
    if (saved && !SaveReportSettings(GetReportSettingsPath(), h->reportSettings))
      LogMessage("Report settings not saved", 2);
  }
  current->kind = kReportMealEvent;
  spareMealItem_->kind = kReportMealEvent;
  currentItem_ = *current;
  return 1;
}

void CReportCreateReportsView::RestoreMealTargets() {
  meal_.Show(mealStartingTargets());
  // Run so that a message about the discarded entries does not stay beside the restored ones.
  ValidateMealTargets();
}

void CReportCreateReportsView::confirmMealPopup() {
  reportEntriesValid = ValidateMealTargets();
  if (reportEntriesValid == 0) return;
  tiles_.ShowEditable(kMealTile);
}

void CReportCreateReportsView::ShowMealTargetPopup(int reopen) {
  CTxPersonalizationImage* tile = Tile(kMealTile);
  if (!tile || !mealPopup_) return;
  const ui::Rect t = tile->GetWindowRect();
  tile->SetState(0);
  if (reopen != 0) tile->SetState(reopen);
  // As with the daily pop-up, the page may be gone by the time the pop-up is left.
  ui::WeakWindow<CReportCreateReportsView> alive(this);
  const intptr_t result =
      holdPopup(mealPopup_, ui::Rect(t.left - 100, t.bottom - 25, t.left + 250, t.bottom + 125), kMealLink);
  if (!alive || closing_) return;
  if (result == ui::IDCANCEL) {
    CUIRenderer* h = host();
    if (!h || h->meterPresent.load() == 0) return;
    tile->SetState(reopen != 0 ? 1 : 0);
    // Cancelling throws away what was typed and shows the stored targets again, or the configured
    // ones.
    RestoreMealTargets();
  } else {
    tile->SetState(1);
    // An accepted pop-up goes into the report list at once and does not wait for the page to
    // close.
    BuildReportItems();
  }
  if (mealPopup_) mealPopup_->ShowWindow(ui::SW_HIDE);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Messages

ui::LRESULT CReportCreateReportsView::onClicked(ui::UINT id, ui::LPARAM) {
  switch (id) {
    case kAutoSaveCheck:
      UpdateAutoSaveControls();
      UpdateCreateButtons();
      return 1;
    case kBrowseButton: return ChooseAutoSaveFolder();
    case kDailyStartButton:
    case kDailyEndButton: openDailyCalendar(id); return 1;
    case kDailyStartField:
    case kDailyEndField:
      ParseDateField(id);
      if (dailyPopup_) dailyPopup_->Invalidate();
      return 1;
    case kStartCalendarButton:
    case kEndCalendarButton: openCalendar(id); return 1;
    case kCustomTargetsRadio:
    case kMeterTargetsRadio: {
      auto* custom = ControlAs<CTxRadioCtrl>(kCustomTargetsRadio);
      auto* meter = ControlAs<CTxRadioCtrl>(kMeterTargetsRadio);
      // The page keeps the two radio buttons exclusive itself: it sets both on each click, one to
      // 1 and the other to 0.
      if (custom) custom->SetState(id == kCustomTargetsRadio ? 1 : 0);
      if (meter) meter->SetState(id == kMeterTargetsRadio ? 1 : 0);
      return 1;
    }
    default: return 0;
  }
}

ui::LRESULT CReportCreateReportsView::onComboSelChanged(ui::UINT id, int index) {
  if (id == kNamingList) {
    ShowPdfNameExample(index);
    UpdateCreateButtons();
    if (autoSavePanel_) autoSavePanel_->Invalidate();
    return 1;
  }
  if (id != kTimeFrameList) return 0;
  if (auto* list = ControlAs<CTxComboCtrl>(kTimeFrameList)) {
    list->SetText(list->GetString(index));
    list->Invalidate();
  }
  for (auto* button : {startCalendarButton_.get(), endCalendarButton_.get()})
    if (button && button->GetSafeHwnd()) button->SetState(1);
  // Comes before the two ParseDateField calls below: it writes the new dates into the fields, and
  // reading them back then clears an error mark left by an earlier wrong entry.
  ApplyTimeFrameChoice(index);
  if (CUIRenderer* h = host(); h && h->navigationView) h->navigationView->SetReadOnly(0, 0);
  UpdateCreateButtons();
  ParseDateField(kRangeStartField);
  ParseDateField(kRangeEndField);
  if (datePanel_) datePanel_->Invalidate();
  return 1;
}

ui::LRESULT CReportCreateReportsView::onLabelClick(ui::LPARAM id) {
  if (id == kDateLink) {
    ShowDateEditors();
    if (CUIRenderer* h = host(); h && h->navigationView) h->navigationView->SetReadOnly(0, 0);
    UpdateCreateButtons();
    ShowRangeTexts(rangeStart_, rangeEnd_);
    return 1;
  }
  if (id == kTargetsLink) {
    // A failed check already has its message on the panel; the navigation is still opened and the
    // create buttons brought up to date.
    if (ValidateTargets() == 0) EnableNavigationAndUpdate();
    ShowTargetEditors();
    return 1;
  }
  if (id == kDailyLink) {
    confirmDailyPopup();
    return 1;
  }
  if (id == kMealLink) {
    confirmMealPopup();
    return 1;
  }
  return 0;
}

ui::LRESULT CReportCreateReportsView::onEdited(ui::UINT id) {
  if (id >= kFirstName && id <= kPatientId) {
    // Stored before the example is made, since the example reads the names from the working
    // profile and not from the fields.
    StoreProfile();
    auto* list = ControlAs<CTxComboCtrl>(kNamingList);
    ShowPdfNameExample(list ? list->GetSelection() : 0);
    if (autoSavePanel_) autoSavePanel_->Invalidate();
    return 0;
  }
  if (id == kRangeStartField || id == kRangeEndField) {
    // A wrong date is neither stored nor does it change the time frame, but the buttons are judged
    // in both cases, so half-typed text switches them off.
    if (ParseDateField(id) == 1) {
      StoreDateRange();
      SelectCustomTimeFrame();
    }
    UpdateCreateButtons();
    return 0;
  }
  if (id >= kLowTarget && id <= kHypoThreshold) UpdateCreateButtons();
  // A daily date does not count for the create buttons, so they are not judged here; a good one is
  // stored and the pop-up redrawn.
  if ((id == kDailyStartField || id == kDailyEndField) && ParseDateField(id) == 1) {
    StoreDailyRange();
    if (dailyPopup_) dailyPopup_->Invalidate();
  }
  return 0;
}

ui::LRESULT CReportCreateReportsView::onEditKillFocus(ui::UINT id) {
  if (id < kLowTarget || id > kHypoThreshold) return 0;
  // A hypo threshold below 20 mg/dL is raised to it.
  const double floor = mgdl() ? kHypoFloorMgdl : std::trunc(209.0 / 18) / 10;
  // In mmol/L the limit works out as 209 / 18 = 11.61, cut to 11, divided by 10: 1.1. The text
  // written is that same value with the decimal sign in use. Leaving any of the three target
  // fields runs this test on the hypo field.
  if (fieldNumber(kHypoThreshold) < floor)
    if (auto* hypo = ControlAs<CTxEdit>(kHypoThreshold))
      hypo->SetText(mgdl() ? "20" : (CTxEdit::IsDecimal() ? "1.1" : "1,1"));
  UpdateCreateButtons();
  return 1;
}

// Moves the focus within the group the field belongs to and wraps round at its ends. The target
// fields are checked first: with a wrong value the focus stays where it is, with its text
// selected, and the result is 0.
ui::LRESULT CReportCreateReportsView::onTab(ui::UINT id, bool back) {
  static constexpr ui::UINT kProfileRing[] = {kFirstName, kMiddleInitial, kLastName, kPatientId};
  static constexpr ui::UINT kTargetRing[] = {kLowTarget, kHighTarget, kHypoThreshold};
  if (id >= kFirstName && id <= kPatientId) {
    FocusField(reportkit::NextInRing(kProfileRing, id, back));
    return 1;
  }
  if (id >= kBeforeMealLow && id <= kAfterMealHigh && mealPopup_) {
    // Tab: 11 -> 12 -> 13 -> 14 -> 11; Shift+Tab: 11 -> 13, 12 -> 11,
    // 13 -> 14, 14 -> 12.
    static constexpr ui::UINT kForward[4] = {kBeforeMealHigh, kAfterMealLow, kAfterMealHigh, kBeforeMealLow};
    static constexpr ui::UINT kBackward[4] = {kAfterMealLow, kBeforeMealLow, kAfterMealHigh, kBeforeMealHigh};
    // The offset from the first meal field picks the entry, which needs the four ids to be
    // consecutive in the order before low, before high, after low, after high.
    FocusField((back ? kBackward : kForward)[id - kBeforeMealLow]);
    return 1;
  }
  if (id >= kLowTarget && id <= kHypoThreshold) {
    if (ValidateTargets() == 0) {
      FocusField(id);
      return 0;
    }
    FocusField(reportkit::NextInRing(kTargetRing, id, back));
    return 1;
  }
  return 0;
}

// Hands the controls' messages to the handlers. For most of them wParam is the control's id and
// lParam the detail, but a label click carries its id in lParam and the calendar a pointer to the
// picked date. Other messages go to the base class.
ui::LRESULT CReportCreateReportsView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: return onClicked(static_cast<ui::UINT>(wParam), lParam);
    case WM_TX_COMBOSELCHANGED: return onComboSelChanged(static_cast<ui::UINT>(wParam), static_cast<int>(lParam));
    case WM_TX_LABELCLICK: return onLabelClick(lParam);
    case WM_TX_SELECTMONTHCAL: return onSelectMonthCal(reinterpret_cast<const TxPickedDate*>(lParam));
    case WM_TX_EDITEDCTRL: return onEdited(static_cast<ui::UINT>(wParam));
    case WM_TX_EDITCTRLKILLFOCUS: return onEditKillFocus(static_cast<ui::UINT>(wParam));
    case WM_TX_TABEDITCTRL: return onTab(static_cast<ui::UINT>(wParam), lParam != 0);
    case WM_TX_IMAGEBTNCLICKED: return OnImageBtnClicked(static_cast<ui::UINT>(wParam), static_cast<int>(lParam));
    case WM_TX_EDITCTRLCLICK: {
      const auto id = static_cast<ui::UINT>(wParam);
      if (id == kDailyStartField || id == kDailyEndField) {
        ParseDateField(id);
        if (dailyPopup_) dailyPopup_->Invalidate();
      } else {
        Invalidate();
      }
      return 1;
    }
    case WM_TX_CLICKEDITHOMESCREEN:
      // The 1 marks a pop-up opened again from a chosen tile, so that cancelling does not deselect
      // it. Without an existing pop-up the click does nothing.
      if (wParam == kDailyTile && dailyPopup_) ShowDateRangePopup(1);
      if (wParam == kMealTile && mealPopup_) ShowMealTargetPopup(1);
      return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Model and registration

CReportCreateReportsView* CReportCreateReportsModel::CreateView() {
  // Without a host there is no window to build the page in, and the caller gets null.
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportCreateReportsView(), *host, Place(ScreenPlace::Form));
}

bool RegisterCreateReportsScreen() {
  return RegisterScreenBuilder(kGroupReport, "CreateReports", [](CUIRenderer& host, const std::string&) {
    // Comes first because a closing page stores its values and a new one loads them while it is
    // being created; the old page has to be finished by then.
    host.DestroyViews(0);
    host.createReportsView = CReportCreateReportsModel(host).CreateView();
    // The report menu stays when the previous report screen left one.
    if (!host.navigationView) CreateReportNavigationView(host);
  });
}
