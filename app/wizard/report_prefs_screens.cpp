/*
 * Builds four report preference screens and carries their choices between the controls and the
 * host's report settings. CreateView makes a view at the host's form place; OnCreate then finds
 * the host, lays out title, subtitle and form, and loads the controls from reportSettings. While a
 * screen is open its choices live in the controls. OnDestroy puts them into both settings copies
 * through ForBothCopies and then calls SaveSavedCopy, in that order because the file is written
 * from a copy just changed. The time frame is also applied whenever Validate runs, and the
 * auto-save screen locks the navigation and releases it when it goes.
 */
#include "app/wizard/report_prefs_screens.h"

#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "platform/ui/controls/common_dialogs.h"
#include "reports/report_generation.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"

using namespace reportkit;

namespace {

constexpr int kTextTimeframeTitle = 1307;
constexpr int kTextTimeframeSubtitle = 1254;
constexpr int kTextTimeframeHeading = 1270;
// The order matters: each text's place here becomes its index in the drop-down, and that index is
// stored as dateRange.timeFrame. Index 1, text 1445, is the 14 days that OnCreate preselects.
// Reordering the list would change what already saved settings mean.
constexpr int kTextDays[] = {1444, 1445, 1446, 1447};

constexpr int kTextAutoSaveTitle = 1018;
constexpr int kTextAutoSaveSubtitle = 1261;
constexpr int kTextNoFolder = 1753;

constexpr int kTextPrintColourTitle = 1217;
constexpr int kTextPrintColourSubtitle = 1255;
constexpr int kTextBlackWhite = 1027;
constexpr int kTextColour = 1053;

constexpr int kTextQuickPrintTitle = 1220;
constexpr int kTextQuickPrintSubtitle = 1260;
constexpr int kTextQuickPrintBox = 1093;

// The form of a preference screen at (1, top), width x height, on template 101.
CTxGuidedDlg* MakeForm(ui::Window& view, int top, int width, int height) {
  // The qualifier picks the reportkit version, which turns an exception into null; the global
  // function of the same name, which it wraps, lets the exception through.
  return reportkit::MakeFormPanel(view, ui::Rect(1, top, 1 + width, top + height));
}

// The title of a preference screen: (1, a - 5, W - 0.2 W, a + 40).
ui::Rect TitleRect(int w, int a) { return ui::Rect(1, a - 5, w - Trunc(0.2 * w), a + 40); }

// The form place every preference View takes: left 0.2 W0, 0.78 W0 wide.
template <typename V>
V* MakePreferenceView(CScreenModel& model) {
  // Without a host there is neither a parent window nor a place to put the view, so the caller
  // gets null and no view is allocated.
  if (!model.host) return nullptr;
  return CreateScreenWindow(new V(), *model.host, model.Place(ScreenPlace::Form));
}

// The title and subtitle of the print colour and quick print screens, then
// their form (height formShare of the view's): the title at (1, a - 5,
// W - 0.2 W, a + 40), a = 0.06 H; the subtitle from a + 35 down to
// a + 20 + subtitleBottom (16 more in the longer languages); the form 20
// below the subtitle's bottom less raise. Returns the form, null when it
// could not be made.
CTxGuidedDlg* BuildTitledForm(ui::Window& view, CTxStatic& title, CTxStatic& subtitle, int titleText,
                              int subtitleText, int subtitleBottom, int raise, double formShare) {
  // For a view 600 high with subtitleBottom 35, raise 6 and formShare 0.3: a is 36, the title
  // spans 31 to 76, the subtitle 71 to 91, and the form starts at 91 - 6 + 20 = 105 and is 180
  // high. In a longer language the subtitle ends at 107 and the form starts at 121, so the form
  // moves down with the text.
  const ui::Rect c = view.GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int a = Trunc(0.06 * h);
  MakeLabel(title, GetLocalizedString(titleText), TitleRect(w, a), view, 34, kGreen, 400);
  const int top = a + 20;
  const int extra = AnyLayout({"DE_DE", "FR_FR", "ES_US", "FR_CA", "ES_ES", "NL_NL", "IT_IT"}) ? 16 : 0;
  const ui::Rect sub(1, top + 15, 597, top + subtitleBottom + extra);
  MakeLabel(subtitle, GetLocalizedString(subtitleText), sub, view, 16, kBody, 400);
  return MakeForm(view, sub.bottom - raise + 20, Trunc(0.98 * w), Trunc(formShare * h));
}

}  // namespace

// ---- Time frame ----

int CReportPreferencesTimeframeView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  // Looked up once and kept for the view's lifetime; null when the parent is not a CUIRenderer,
  // which the later steps test for.
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int a = Trunc(0.06 * h);
  MakeLabel(title_, GetLocalizedString(kTextTimeframeTitle), TitleRect(w, a), *this, 34, kGreen, 400);
  // For a view 600 high, a is 36 and top 58: the subtitle spans 73 to 105, and the form starts at
  // 58 + 45 + 20 = 123, 18 below it.
  int top = a + 22;
  MakeLabel(subtitle_, GetLocalizedString(kTextTimeframeSubtitle), ui::Rect(1, top + 15, 597, top + 47), *this,
            16, kBody, 400);
  top += 45;
  form_ = MakeForm(*this, top + 20, Trunc(0.98 * w), Trunc(0.135 * h));
  if (!form_) {
    LogMessage("Values set for timeframe object are not correct", 2);
    // Returning 0 rather than -1 keeps the window, showing title and subtitle alone. choice_ stays
    // null, which ApplyTimeframe checks before it reads anything.
    return 0;
  }
  form_->SetSetting(100, 1, eTwoSections);
  form_->AddHeading(GetLocalizedString(kTextTimeframeHeading), "Arial", 18, 700, 1, eFirstSection,
                    kTimeframeHeading, 0, 1, 1, 0);
  if (ui::Window* heading = form_->GetControl(kTimeframeHeading)) {
    ui::Rect cell;
    form_->GetLocation(cell, 1, 0, 1);
    heading->MoveWindow(ui::Rect(22, cell.top + 4, cell.right, cell.bottom), true);
  }
  form_->AddDropDownCtrl(1, eFirstSection, kTimeframeChoice, 0, 65, -68.5f, 3);
  // Null when the control is missing or of another type, so the code below tests the pointer again
  // before each use.
  choice_ = dynamic_cast<CTxComboCtrl*>(form_->GetControl(kTimeframeChoice));
  if (CTxComboCtrl* combo = choice()) {
    for (int text : kTextDays) combo->AddString(GetLocalizedString(text));
    // A starting choice that stands if the host turns out to be missing; otherwise the saved one
    // replaces it below.
    combo->SetSelection(1);
    combo->HideComboBox();
  }
  form_->ShowWindow(ui::SW_SHOW);
  // The saved choice; a custom range (4) shows as 14 days.
  CUIRenderer* host = host_;
  CTxComboCtrl* combo = choice();
  if (!host || !combo) {
    LogMessage("Values set for timeframe object are not correct", 2);
    return 0;
  }
  // ApplyTimeframe later reads the drop-down and not this code, so a custom range opened here is
  // stored as choice 1 once the screen is applied or left.
  const int code = host->reportSettings.dateRange.timeFrame;
  combo->SetSelection(code == 4 ? 1 : code);
  return 0;
}

// Reads the choice straight from the drop-down, so it can run repeatedly while the screen is open.
// It gives 1 even when the host or the drop-down is missing, in which case nothing is changed; as
// Validate passes this result on, this screen never reports an incomplete choice.
int CReportPreferencesTimeframeView::ApplyTimeframe() {
  CUIRenderer* host = host_;
  CTxComboCtrl* combo = choice();
  if (!host || !combo) {
    LogMessage("Problem in getting values for timeframe object", 2);
    return 1;
  }
  const int code = combo->GetSelection();
  // The clock is read once, before both copies are changed, so that they cannot get different
  // ranges if the day turns between the two calls.
  const std::time_t now = ReportNow();
  ForBothCopies(host, [&](CReportSettings& s) {
    s.dateRange.timeFrame = code;
    // No choice (-1) gives a range of today alone.
    ComputeReportDateRange(s.dateRange, now);
  });
  return 1;
}

// The choice is applied before the base class's teardown, since the drop-down belongs to the form
// and the form deletes itself with its window. The file is written last, from the copy that
// ApplyTimeframe has updated.
void CReportPreferencesTimeframeView::OnDestroy() {
  const int applied = ApplyTimeframe();
  CScreenView::OnDestroy();
  if (applied) SaveSavedCopy(host_);
}

ui::LRESULT CReportPreferencesTimeframeView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    // A new selection needs no work here: the choice is picked up from the drop-down when it is
    // applied.
    case WM_TX_CLICKED:
    case WM_TX_COMBOSELCHANGED: return 1;
    case WM_TX_SELECTMONTHCAL: return 0;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CReportPreferencesTimeframeView* CReportPreferencesTimeframeModel::CreateView() {
  return MakePreferenceView<CReportPreferencesTimeframeView>(*this);
}

// ---- Auto-save ----

int CReportPreferencesAutoSaveView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int a = Trunc(0.06 * h);
  MakeTextWnd(title_, GetLocalizedString(kTextAutoSaveTitle), TitleRect(w, a), *this, 34, 400, kGreen);
  // For a view 600 high, top is 56 and the subtitle spans 71 to 106, and Build gets 101 as its
  // top. With the 16 extra for a longer language these become 71 to 122 and 117.
  int top = a + 20;
  const int extra = AnyLayout({"FR_FR", "DE_DE", "NL_NL", "FR_CA", "IN_IN", "ES_US"}) ? 16 : 0;
  MakeTextWnd(subtitle_, GetLocalizedString(kTextAutoSaveSubtitle), ui::Rect(1, top + 15, 597, top + 50 + extra),
              *this, 16, 400, kBody);
  top += 45 + extra;
  // The Danish allowance goes by the application language, the other widths here by the layout
  // language. The third value of look is 100 for the EN_US layout, 120 for others, and 160 when
  // Danish adds its 40.
  const int danish = IsAppLanguage("DA_DA") ? 40 : 0;
  const AutoSaveFormLook look {kAutoSaveNaming, kAutoSaveOn, IsLayoutLanguage("EN_US") ? 100 : 120 + danish, danish,
                               18, kBody, 400, 17, -5, 19, -20};
  if (!autoSave_.Build(*this, top, w, h, look)) {
    LogMessage("Problem in setting values for controls ", 2);
    return 0;
  }
  // The order counts: loadControls fills the check box from the saved settings, and only then can
  // its state decide which controls are enabled.
  loadControls();
  autoSave_.EnableControls(autoSave_.AutoSaveChecked());
  autoSave_.form()->Invalidate(true);
  return 0;
}

void CReportPreferencesAutoSaveView::loadControls() {
  CUIRenderer* host = host_;
  if (!host || !autoSave_.naming() || !autoSave_.autoSaveBox()) {
    LogMessage("Problem in setting values for controls ", 2);
    return;
  }
  const REPORT_AUTO_SAVE& saved = host->reportSettings.autoSave;
  onNamingChanged(saved.namingChoice);
  autoSave_.Fill(saved);
}

// With a strip, the lock is passed on to it in either direction. Without one, a request to lock is
// dropped and only unlocking goes on, reaching the tabs and the status bar directly.
void CReportPreferencesAutoSaveView::lockNavigation(int lock) {
  CUIRenderer* host = host_;
  if (!host) return;
  if (host->navigationView) {
    host->navigationView->SetReadOnly(lock, 1);
    return;
  }
  if (lock) return;
  // The strip went first (a screen change that takes it): the tab bar and
  // the status bar's two buttons are unlocked all the same.
  HostViewServices* services = host->viewServices();
  if (!services) return;
  services->SetTabsReadOnly(0);
  if (CStatusBarView* bar = services->GetStatusBarView())
    if (StatusBarPanel* panel = bar->panel()) {
      panel->SetButtonState(2, true);
      panel->SetButtonState(3, true);
    }
}

// A style of 1 or more counts as a choice; 0 or -1 hides the preview and locks the navigation.
// Validate must come after the lock, because it lifts it again when auto-save is off: style 0 with
// the box unchecked locks first and ends unlocked. The file name preview comes last and can show
// the preview again.
void CReportPreferencesAutoSaveView::onNamingChanged(int style) {
  autoSave_.ShowPreview(style >= 1);
  lockNavigation(style >= 1 ? 0 : 1);
  Validate();
  if (autoSave_.ShowFileNamePreview(host_, style)) autoSave_.ShowPreview(true);
}

// With auto-save off nothing has to be complete, so a missing style or folder does not hold the
// user on the screen, and an error left from before is cleared. With it on, the form's own check
// decides the result.
int CReportPreferencesAutoSaveView::Validate() {
  if (!autoSave_.AutoSaveChecked()) {
    autoSave_.HideError();
    lockNavigation(0);
    return 1;
  }
  return autoSave_.Check();
}

void CReportPreferencesAutoSaveView::TakeFolder(const std::string& folder) {
  autoSave_.TakeFolder(folder);
  // The test is on the folder the form now holds, not on the argument, so the lock agrees with
  // what OnDestroy will store.
  if (autoSave_.folder().empty()) {
    lockNavigation(1);
    return;
  }
  autoSave_.HideError();
  lockNavigation(0);
}

ui::LRESULT CReportPreferencesAutoSaveView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    const auto id = static_cast<ui::UINT>(wParam);
    if (id == kAutoSaveBrowse) {
      // Cancelled: nothing changes.
      if (const std::optional<std::string> chosen = CAutoSaveForm::BrowseFolder(*this)) TakeFolder(*chosen);
    } else if (id == kAutoSaveOn && autoSave_.form()) {
      const int on = autoSave_.AutoSaveChecked();
      autoSave_.EnableControls(on);
      autoSave_.form()->Invalidate(true);
      // Switching auto-save off drops its demands at once: the error line goes and the navigation
      // is free again.
      if (!on) {
        Validate();
        lockNavigation(0);
      }
    }
    return 1;
  }
  if (message == WM_TX_COMBOSELCHANGED) {
    // lParam carries the newly selected style; the sender's id is not looked at.
    onNamingChanged(static_cast<int>(lParam));
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

// The unlock stands before the early return, so the navigation is freed even when the form was
// never built. In that case, or without a host, the settings and the file keep their earlier
// values.
void CReportPreferencesAutoSaveView::OnDestroy() {
  CScreenView::OnDestroy();
  CUIRenderer* host = host_;
  // The lock belongs to this screen: whatever replaces it (a meter pulled
  // out, the tab bar) finds the navigation usable.
  lockNavigation(0);
  if (!host || !autoSave_.form()) {
    LogMessage("values for controls doesn't exist", 2);
    return;
  }
  const int naming = autoSave_.NamingChoice();
  // Only the switch is corrected when the folder is empty; the naming style is still stored. With
  // the box checked, style 2 and no folder, the settings get enabled 0 and style 2.
  int enabled = autoSave_.AutoSaveChecked();
  const std::string folder = autoSave_.folder();
  if (enabled && folder.empty()) {
    // Saving into no folder would write beside the root: auto-save stays off.
    LogMessage(GetLocalizedString(kTextNoFolder), 2);
    enabled = 0;
  }
  ForBothCopies(host, [&](CReportSettings& s) {
    s.autoSave.namingChoice = naming;
    s.autoSave.enabled = enabled;
    s.autoSave.folder = folder;
  });
  SaveSavedCopy(host);
}

CReportPreferencesAutoSaveView* CReportPreferencesAutoSaveModel::CreateView() {
  return MakePreferenceView<CReportPreferencesAutoSaveView>(*this);
}

// ---- Print colour ----

int CReportPreferencesPrintColorView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  // Gives null when the form could not be made; the view then stays with its title and subtitle
  // only, and no tile is created.
  form_ = BuildTitledForm(*this, title_, subtitle_, kTextPrintColourTitle, kTextPrintColourSubtitle, 35, 6, 0.3);
  if (!form_) return 0;
  form_->SetSetting(0, 2, eTwoSections);
  try {
    const ui::Rect fc = form_->GetClientRect();
    const int fw = fc.Width();
    const int fh = fc.Height();
    // For a form 780 by 180: step is 151, x is 18 and t is 15, so the tiles start at 18 and 169
    // and the captions at height 135. A form less than 150 high makes t negative and pushes the
    // tiles above its top edge.
    const int step = fw / 5 - 5;
    const int x = step / 2 - 57;
    const int t = fh / 2 - 75;
    const std::string pictures = GetAppConfigPath("imagePath");
    // In these languages the captions get bounded widths, 150 and 120, so that long text wraps.
    // With step 151 they span 15 to 165 and 186 to 306 and stay apart. In the others both run to
    // the form's right edge.
    const bool narrow = AnyLayout({"FR_FR", "DE_DE", "ES_US", "ES_ES", "IN_IN", "FR_CA"});
    if (blackWhite_.CreateImage(x, t, pictures + "BlackandWhite_Icon.png", pictures + "psok.png", form_,
                                kPrintBlackWhiteTile, 0, 0, 0))
      blackWhite_.SetGradiantColorRange(0xFFFDFDFD, 0xFFF2F2F2);
    const ui::Rect bwCaption =
        narrow ? ui::Rect(x - 3, t + 120, x + 147, fh) : ui::Rect(x + 17, t + 120, fw, fh);
    if (blackWhiteCaption_.CreateStaticControl(GetLocalizedString(kTextBlackWhite), bwCaption, form_,
                                               kPrintBlackWhiteCaption, 0, 0, 0))
      blackWhiteCaption_.SetFontColor(15, "Arial", kGrey, 700, false, 0, 0);
    if (colour_.CreateImage(x + step, t, pictures + "Color_Icon.png", pictures + "psok.png", form_, kPrintColourTile,
                            0, 0, 0))
      colour_.SetGradiantColorRange(0xFFFCFCFC, 0xFFF0F0F0);
    const ui::Rect colourCaption = narrow ? ui::Rect(x + step + 17, t + 120, x + step + 137, fh)
                                          : ui::Rect(x + step + 17, t + 120, fw, fh);
    if (colourCaption_.CreateStaticControl(GetLocalizedString(kTextColour), colourCaption, form_, kPrintColourCaption,
                                           0, 0, 0))
      colourCaption_.SetFontColor(15, "Arial", kGrey, 700, false, 0, 0);
  } catch (const std::exception&) {
    // A picture that fails to load with an exception costs the tiles and captions not yet made,
    // not the screen.
    LogMessage("Images are not loaded properly", 2);
  }
  form_->ShowWindow(ui::SW_SHOW);
  // Any stored colour value other than 0 selects the colour tile.
  CUIRenderer* host = host_;
  const bool colour = host && host->reportSettings.printColor != 0;
  // The first selection takes the same path as a click, so both tiles are set by one piece of
  // code. It has to follow the creation of the tiles. Without a host, black-and-white is selected.
  SendMessage(WM_TX_IMAGEBTNCLICKED, colour ? kPrintColourTile : kPrintBlackWhiteTile, 0);
  return 0;
}

ui::LRESULT CReportPreferencesPrintColorView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_IMAGEBTNCLICKED) {
    // One tile is switched off and the other on, so exactly one is selected afterwards. Any id
    // other than the black-and-white tile's selects colour.
    const bool blackWhite = static_cast<ui::UINT>(wParam) == kPrintBlackWhiteTile;
    (blackWhite ? colour_ : blackWhite_).SetState(0);
    (blackWhite ? blackWhite_ : colour_).SetState(1);
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

// The colour tile alone tells the choice, since the two tiles are kept opposite. The value is
// stored as 0 or 1, so a saved 5, which shows as colour, is written back as 1. Both helpers do
// nothing for a null host, so none is tested here.
void CReportPreferencesPrintColorView::OnDestroy() {
  CUIRenderer* host = host_;
  const int colour = colour_.GetState() ? 1 : 0;
  ForBothCopies(host, [&](CReportSettings& s) { s.printColor = colour; });
  SaveSavedCopy(host);
  CScreenView::OnDestroy();
}

CReportPreferencesPrintColorView* CReportPreferencesPrintColorModel::CreateView() {
  return MakePreferenceView<CReportPreferencesPrintColorView>(*this);
}

// ---- Quick print ----

int CReportPreferencesQuickPrintView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = HostOf(*this);
  form_ = BuildTitledForm(*this, title_, subtitle_, kTextQuickPrintTitle, kTextQuickPrintSubtitle, 50, 5, 0.097);
  if (!form_) return 0;
  form_->SetSetting(0, 1, eOneSection);
  ui::Rect cell;
  form_->GetLocation(cell, 1, 0, 1);
  if (box_.CreateCheckBoxControl(GetLocalizedString(kTextQuickPrintBox),
                                 ui::Rect(cell.left, cell.top, cell.right + 400, cell.bottom), form_,
                                 kQuickPrintBox)) {
    box_.SetFontColor(16, "Arial", 100, kBody);
    box_.SetBkColor(kFormFill);
    // Moves the box to the form's 22 margin. Taking 3 off the height keeps its bottom on the
    // cell's: a cell from 10 to 40 gives a top of 13 and a height of 27.
    box_.MoveWindow(22, cell.top + 3, 400, cell.bottom - cell.top - 3, true);
  }
  form_->ShowWindow(ui::SW_SHOW);
  if (CUIRenderer* host = host_) box_.SetState(host->reportSettings.quickPrint);
  return 0;
}

ui::LRESULT CReportPreferencesQuickPrintView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) return 1;  // the check box keeps its own state
  return CScreenView::WindowProc(message, wParam, lParam);
}

// Without a host nothing is stored. Otherwise the box's state goes into both copies as 0 or 1,
// whether or not the user touched it. quickPrintSuppressed is a field of the host and not of the
// settings, so the file written here does not carry it.
void CReportPreferencesQuickPrintView::OnDestroy() {
  CScreenView::OnDestroy();
  CUIRenderer* host = host_;
  if (!host) return;
  const int on = box_.GetState() ? 1 : 0;
  ForBothCopies(host, [&](CReportSettings& s) { s.quickPrint = on; });
  // No automatic quick print again until a meter is attached anew.
  host->quickPrintSuppressed = 1;
  SaveSavedCopy(host);
}

CReportPreferencesQuickPrintView* CReportPreferencesQuickPrintModel::CreateView() {
  return MakePreferenceView<CReportPreferencesQuickPrintView>(*this);
}
