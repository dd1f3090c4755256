/*
 * Builds the dose-increment editor, holds it behind the access code and writes the choice to the
 * meter. OnCreate makes the controls, reads the lock state from the host's record, then loads the
 * radios and arranges what is visible. Clicks arrive through WindowProc in OnTxClicked, where a
 * radio marks the choice dirty and the unlock button compares the code. The chosen increment
 * enters the host's record in CanLeave, just before SaveToMeter sends it. lockRequired_ and
 * unlocked_ together decide what the view and the status bar show.
 */
#include "app/screens/dose_increment_screen.h"

#include <algorithm>
#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/screens/editor_ask.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"

namespace {

constexpr int kTextTitle = 1086;
constexpr int kTextHelp = 1290;
constexpr int kTextSubtitle = 1554;
constexpr int kTextLocked = 2004;
constexpr int kTextIncrement = 1678;
constexpr int kTextOneUnit = 1440;
constexpr int kTextHalfUnit = 1441;
constexpr int kTextCodeRequired = 1832;
constexpr int kTextCodeExplained = 2022;
constexpr int kTextWrongCode = 1833;
constexpr int kTextUnlock = 2052;
constexpr int kCodeLength = 5;
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kGrey = ui::RGB(0x7D, 0x7D, 0x7D);

// Cuts toward zero, so layout fractions lose their remainder: 38.9 gives 38.
int Trunc(double v) { return static_cast<int>(v); }

// The layout languages whose texts need the extra room.
bool LongHeaderLanguage() { return IsLayoutLanguage("DE_DE") || IsLayoutLanguage("IN_IN"); }
bool LongPanelLanguage() { return AnyLayoutLanguage({"DE_DE", "NL_NL", "ES_ES", "FR_FR", "FR_CA", "ES_US"}); }

// A control whose creation failed has no window handle and is passed over, so callers can run
// after an incomplete OnCreate.
void Show(ui::Window& w, bool shown) {
  if (w.GetSafeHwnd()) w.ShowWindow(shown ? ui::SW_SHOW : ui::SW_HIDE);
}

// Count and first slot are set together, so codes left from an earlier save are no longer counted.
void SetChangeList(DeviceObject& record, int code) {
  record.changeCount = 1;
  record.changeCodes[0] = code;
}

}  // namespace

// An empty configured value counts as none and yields the default. The view keeps no copy:
// OnTxClicked calls this at each unlock click.
std::string DoseIncrementAccessCode() {
  const std::string configured = GetAppConfigValue(kDoseAccessCodeKey);
  return configured.empty() ? std::string(kDoseAccessCodeDefault) : configured;
}

CDoseIncreamentsView::CDoseIncreamentsView() = default;
CDoseIncreamentsView::~CDoseIncreamentsView() = default;

// The order matters: LoadIncrement needs lockRequired_ to decide whether to disable the radios,
// and ArrangeForLock needs it together with unlocked_. A failure while building the controls is
// logged and creation goes on, so the later steps must cope with a null panel_ and with controls
// that have no window.
int CDoseIncreamentsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  hostBottom_ = cs.y + cs.cy;
  hostRight_ = cs.x + cs.cx;
  const int x = LongHeaderLanguage() ? 16 : 0;
  // With the bottom edge at 700, t is 28 + 10 = 38, or 54 with the 16 extra pixels. A right edge
  // at 1000 gives r = 200: the label ends there and the radios start at 210.
  const int t = Trunc(0.04 * hostBottom_ + 10 + x);
  const int r = Trunc(0.2 * hostRight_);
  try {
    ScreenText(lockHeading_, GetLocalizedString(kTextLocked), ui::Rect(0, t, 300, t + 35), this, 18, 700, kBlack);
    ScreenText(label_, GetLocalizedString(kTextIncrement) + ":", ui::Rect(0, t + 45, r, t + 80), this, 18, 700, kBlack);
    const std::string folder = GetAppConfigPath("imagePath");
    const std::string selected = folder + "Radio_Btn_Selected_WithoutBG.png";
    const std::string idle = folder + "Radio_Btn_Idle_WithoutBG.png";
    const int right = Trunc(0.5 * hostRight_);
    struct Choice {
      CTxRadioCtrl& radio;
      int text;
      ui::Rect rect;
      ui::UINT id;
    } choices[] = {{oneUnit_, kTextOneUnit, ui::Rect(r + 10, t + 45, right, t + 80), kDoseOneUnitRadio},
                   {halfUnit_, kTextHalfUnit, ui::Rect(r + 10, t + 78, right, t + 98), kDoseHalfUnitRadio}};
    for (Choice& c : choices) {
      // Throwing here also skips BuildCodePanel, which leaves panel_ null.
      if (!c.radio.CreateRadioButtonControl(GetLocalizedString(c.text), c.rect, this, c.id, 0))
        throw std::runtime_error("radio");
      c.radio.SetImage(selected, idle, kWhite);
      c.radio.SetFontColor(16, "Arial", 700);
    }
    // Must come after the lock heading is made, because the heading's bottom edge helps to place
    // the panel.
    BuildCodePanel(cs.cy, x);
  } catch (const std::exception&) {
    LogMessage("Problem in creating the dose increment controls", 2);
  }

  if (CUIRenderer* host = Host()) {
    DeviceObject& record = host->meterData;
    // Changes the host's copy of the record; nothing is sent to the meter at this point.
    if (record.insulinLock2 == 0) record.insulinCalcActive = 0;
    lockRequired_ = record.insulinLock2 != 0 ? 1 : 0;
  }
  if (panel_) Show(*panel_, lockRequired_ != 0);
  Show(lockHeading_, lockRequired_ != 0);
  LoadIncrement(0);
  if (CUIRenderer* host = Host()) host->settingsSaved = 0;
  unlocked_ = 0;
  ArrangeForLock();
  return 0;
}

// Throws when the edit, the button or the error line cannot be made, and OnCreate catches it.
// panel_ is assigned before its children exist, so a non-null panel_ does not prove that they were
// all created.
void CDoseIncreamentsView::BuildCodePanel(int viewHeight, int extraX) {
  const int e2 = LongPanelLanguage() ? 20 : 0;
  const int w2 = LongPanelLanguage() ? 50 : 0;
  // A view 500 pixels high gives 40 here, but a heading that ends at 73 pushes the panel down to
  // 78.
  const int top = Trunc(0.08 * viewHeight + extraX);
  // The panel stands under the lock heading, which keeps its own line.
  const int panelTop = std::max(top, lockHeading_.GetSafeHwnd() ? lockHeading_.GetRectInParent().bottom + 5 : top);
  const ui::Rect place(0, panelTop, 625, panelTop + 160 + e2);
  panel_ = MakeOneSectionPanel(*this, place);
  ui::Rect first;
  panel_->GetLocation(first, 1, 0, 1);
  const int l = first.left;
  ScreenText(boldLine_, GetLocalizedString(kTextCodeRequired), ui::Rect(l + 2, 21, l + 202 + w2, 41), panel_, 15, 700,
       kBody);
  ScreenText(explanation_, GetLocalizedString(kTextCodeExplained), ui::Rect(l + 2, 41, 615, 99), panel_, 15, 400, kBody);
  if (!codeEdit_.CreateCtrl(ui::Rect(20, 121 + e2, 239, 151 + e2), panel_, kDoseCodeEdit, 0))
    throw std::runtime_error("code edit");
  const std::string folder = GetAppConfigPath("imagePath");
  codeEdit_.SetImage(folder + "top.png", folder + "bottom.png", folder + "left.png", folder + "right.png");
  codeEdit_.SetValidation(CTxEdit::kPrintable, kCodeLength);
  if (!unlock_.CreateButtonControl(GetLocalizedString(kTextUnlock), ui::Rect(260, 121 + e2, 355, 151 + e2), panel_,
                                   kDoseUnlockButton, 0, 0))
    throw std::runtime_error("unlock button");
  unlock_.SetBtnAsGrey(1);
  unlock_.SetState(1);
  // The wrong-code line between the explanation and the edit.
  ui::Rect second;
  panel_->GetLocation(second, 2, 0, 1);
  // e2 moves the error line down by the same amount as the edit and the button.
  const int errorTop = second.top + e2 + 25;
  const ui::Rect errorPlace(l + 2, errorTop, 615, errorTop + 20);
  if (!error_.CreateErrorControl(GetLocalizedString(kTextWrongCode), errorPlace, panel_, kDoseCodeError, kRed, false,
                                 false))
    throw std::runtime_error("error line");
  error_.SetFontColor(15, "Arial", 700);
  error_.ShowWindow(ui::SW_HIDE);
}

// A nonzero doseIncrement selects one unit; zero, or a missing host, selects the half unit. A
// revert skips the disabling because the code may already have been accepted, and disabling the
// radios again would make an unlocked choice unusable.
void CDoseIncreamentsView::LoadIncrement(int reverting) {
  CUIRenderer* host = Host();
  const bool one = host && host->meterData.doseIncrement != 0;
  oneUnit_.SetState(one ? 1 : 0);
  halfUnit_.SetState(one ? 0 : 1);
  if (!reverting && lockRequired_) {
    if (oneUnit_.GetSafeHwnd()) oneUnit_.EnableWnd(0);
    if (halfUnit_.GetSafeHwnd()) halfUnit_.EnableWnd(0);
  }
  incrementDirty_ = 0;
}

// One test drives both sides, so the choice and the panel take turns. With lockRequired_ 1 and
// unlocked_ 0 the heading and panel show; once unlocked_ is 1 the label and radios replace them.
void CDoseIncreamentsView::ArrangeForLock() {
  const bool editable = unlocked_ || !lockRequired_;
  Show(label_, editable);
  Show(oneUnit_, editable);
  Show(halfUnit_, editable);
  if (panel_) Show(*panel_, !editable);
  // The heading says the choice is locked: it goes with the lock.
  Show(lockHeading_, !editable);
  // The error line is hidden here but not shown; OnTxClicked shows it before calling this method.
  if (editable) Show(error_, false);
  Invalidate();
  ApplyStatusButtons();
}

void CDoseIncreamentsView::SetStatusButtonsByLock(int on) {
  statusButtonsByLock_ = on;
  // Forgetting the last state makes the next ApplyStatusButtons call the bar even if the lock has
  // not changed. With on at 0 that call returns early and the buttons stay as they are.
  buttonsShown_ = -1;
  ApplyStatusButtons();
}

// buttonsShown_ is recorded after the bar has been told. While the host has no bar yet, nothing is
// recorded and the next OnDraw tries again; afterwards repeated draws stop at the comparison.
void CDoseIncreamentsView::ApplyStatusButtons() {
  if (!statusButtonsByLock_) return;
  const int show = unlocked_ || !lockRequired_ ? 1 : 0;
  if (show == buttonsShown_) return;
  CUIRenderer* host = Host();
  HostViewServices* services = host ? host->viewServices() : nullptr;
  CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr;
  if (!bar) return;
  bar->ShowStatusBarButtons(show != 0);
  buttonsShown_ = show;
}

void CDoseIncreamentsView::OnDraw(ui::Painter& p) {
  p.FillSolidRect(GetClientRect(), kWhite);
  ApplyStatusButtons();
}

int CDoseIncreamentsView::OnTxClicked(ui::UINT id) {
  switch (id) {
    case kDoseOneUnitRadio:
    case kDoseHalfUnitRadio:
      // A click on the radio that is already selected also counts as a change.
      incrementDirty_ = 1;
      oneUnit_.SetState(id == kDoseOneUnitRadio ? 1 : 0);
      halfUnit_.SetState(id == kDoseOneUnitRadio ? 0 : 1);
      break;
    case kDoseUnlockButton: {
      if (codeEdit_.GetWindowText() == DoseIncrementAccessCode()) {
        oneUnit_.EnableWnd(1);
        halfUnit_.EnableWnd(1);
        codeEdit_.SetState(0);
        unlock_.SetState(0);
        if (boldLine_.GetSafeHwnd()) boldLine_.SetFontColor(15, "Arial", 700, kGrey, kWhite);
        Show(error_, false);
        unlocked_ = 1;
      } else {
        Show(error_, true);
        // While a lock is required, this keeps the choice uneditable, so ArrangeForLock below
        // leaves the error line visible.
        unlocked_ = 0;
      }
      ArrangeForLock();
      break;
    }
    default: break;
  }
  return 1;
}

int CDoseIncreamentsView::SaveToMeter() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  SetChangeList(host->meterData, kDoseSaveCode);
  const int ok = WriteRecordToMeter(&host->meterData, host);
  if (!ok) {
    // The list must change before the record goes out again, or the save code would be sent a
    // second time.
    SetChangeList(host->meterData, kDoseRereadCode);
    if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  }
  host->settingsSaved = 1;
  return ok;
}

// Returns 1 when the screen may be left. The discard argument restores the old choice and returns
// 0, while Discard in the question restores it and returns 1. saveNoAsk skips the question and
// goes straight to the save.
int CDoseIncreamentsView::CanLeave(int saveNoAsk, int discard) {
  if (!incrementDirty_) return 1;
  if (discard) {
    LoadIncrement(1);
    LogMessage("Dose increment changes cancelled successfully", 2);
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard:
        LoadIncrement(1);
        LogMessage("Dose increment changes cancelled successfully", 2);
        return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  // Until this line the record holds the old increment, which is what lets LoadIncrement undo an
  // edit. The dirty flag below is cleared only when the write succeeds.
  if (CUIRenderer* host = Host()) host->meterData.doseIncrement = oneUnit_.GetState() ? 1 : 0;
  if (SaveToMeter()) {
    incrementDirty_ = 0;
    LogMessage("Dose increment saved successfully", 2);
  }
  return 1;
}

ui::LRESULT CDoseIncreamentsView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // wParam carries the control id. The message ends here and does not reach the base class.
  if (message == WM_TX_CLICKED) return OnTxClicked(static_cast<ui::UINT>(wParam));
  return CScreenView::WindowProc(message, wParam, lParam);
}

CDoseIncreamentsView* CMeterDoseIncreamentsModel::CreateView() {
  if (!host) return nullptr;
  const ui::Rect c = host->GetClientRect();
  return CreateScreenWindow(new CDoseIncreamentsView(), *host,
                            EditorUnderHeaderRect(HeaderedEditor::DoseIncrements, c.Width(), c.Height()));
}

CHeaderView* CMeterDoseIncreamentsModel::CreateHeaderView() {
  if (!host) return nullptr;
  // The leading :: selects the free function; without it the name would resolve to this method,
  // which takes no arguments.
  CHeaderView* header = ::CreateHeaderView(*host, HeaderedEditor::DoseIncrements, kTextTitle);
  if (!header) return nullptr;
  header->SetHelpText(GetLocalizedString(kTextHelp));
  // The line may have no window, since the header only logs a failed control and still opens.
  if (header->extraLine().GetSafeHwnd()) {
    header->extraLine().SetText(GetLocalizedString(kTextSubtitle));
    header->extraLine().SetFontColor(16, "Arial", 100, kBody, kWhite);
  }
  header->UseWithoutToggle();
  header->ShowWindow(ui::SW_SHOWNORMAL);
  return header;
}
