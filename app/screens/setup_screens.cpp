/*
 * Guides the user through setting up a meter: a start page, a name form, a form for clock format
 * and language, and a last page that saves. The pages share the host's copy of the meter record
 * and its setupDirty flag; the two forms fill their controls from the record when created and
 * store back into it before moving on. WriteSetup then sends the record to the meter in two steps,
 * reached from the last page's Save or from ConfirmLeave, which the Finish buttons run. Navigation
 * can destroy the current view, so handlers fetch the host pointer first and use only locals after
 * it.
 */
#include "app/screens/setup_screens.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/screens/meter_clock.h"
#include "app/screens/support_block.h"
#include "controls/tx_edit.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

// Ids passed to GetLocalizedString. kTextStepName serves twice: as the caption of the first step
// and as the heading of the name form.
constexpr int kTextHomeHeading = 1328;
constexpr int kTextHomeExplanation = 1033;
constexpr int kTextStart = 1271;
constexpr int kTextStepName = 1188;
constexpr int kTextStepTime = 1306;
constexpr int kTextStepReady = 1227;
constexpr int kTextNext = 1192;
constexpr int kTextBack = 1215;
constexpr int kTextSave = 1245;
constexpr int kTextFinish = 1101;
constexpr int kTextLeaveTitle = 1082;
constexpr int kTextLeaveMessage = 1348;
constexpr int kTextNameTitle = 1098;
constexpr int kTextNameSubtitle = 1096;
constexpr int kTextNameNote = 1189;
constexpr int kTextFirstName = 1105;
constexpr int kTextInitial = 1182;
constexpr int kTextLastName = 1150;
constexpr int kTextPatientId = 1209;
constexpr int kTextTimeTitle = 1057;
constexpr int kTextTimeSubtitle = 1330;
constexpr int kTextClockHeading = 1055;
constexpr int kTextFormatHeading = 1051;
constexpr int kText12Hour = 1006;
constexpr int kText24Hour = 1007;
constexpr int kTextLanguageHeading = 1148;
constexpr int kTextReadyTitle = 1228;
constexpr int kTextReadySubtitle = 1347;
// Control ids of the panel headings. kNameHeading is also used to find the heading again, to move
// it and to measure its text for the note beside it.
constexpr ui::UINT kNameHeading = 100030;
constexpr ui::UINT kClockHeading = 2500;
constexpr ui::UINT kFormatHeading = 2501;
constexpr ui::UINT kLanguageHeading = 2502;

constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kCaptionGrey = ui::RGB(125, 125, 125);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRadioBackground = ui::RGB(247, 247, 247);

// Drops the fraction, so a share of a width becomes whole pixels: 98% of 801 is 784.98 and gives
// 784.
int Trunc(double v) { return static_cast<int>(v); }

// True when one of the codes is the layout language. The pages use it to reserve extra height for
// a text, and whatever lies below moves down by the same amount.
bool AnyLayout(std::initializer_list<const char*> codes) {
  for (const char* code : codes)
    if (IsLayoutLanguage(code)) return true;
  return false;
}

// The refresh's change list: a clock refresh that writes nothing.
constexpr int kRefreshCodes[] = {9, 11, 1, 3, 15, 13, 78};

// Throws when the label's window cannot be created, which ends the caller's try block: the
// controls that block would have created after it are skipped, and the page stays open with what
// it has.
void MakeLabel(CTxStaticWnd& label, int textId, const ui::Rect& r, ui::Window* parent, int size, int weight,
               ui::COLORREF color) {
  if (!label.CreateWnd(GetLocalizedString(textId), r, parent, 0, false, 1, 1)) throw std::runtime_error("label");
  label.SetFontColor(size, "Arial", weight, color, kWhite);
}

// The calling view may no longer exist when this returns. Fetch the host before the call and touch
// no member afterwards.
void GoTo(int group, int screen, bool forced, CUIRenderer* host) {
  CActionController::GetInstance().GoToScreen(group, screen, forced, host);
}

// Strips spaces and tabs from both ends, no other white space. For a text of two blanks b stops at
// 2, equal to e, and the result is empty.
std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The record field an edit of the name page edits.
struct NameField {
  ui::UINT id;
  // Text id of the caption under the edit. It is also the hint inside the edit, except for the
  // patient id, which gets an empty hint.
  int hint;
  int width;
  // Cast to eSection when the edit is added, so it must be a valid section number.
  int column;
  float shift;
  int shiftRight;
  CTxEdit::Validation mode;
  // Limit on typing, handed to SetValidation. It is separate from size, which is the number of
  // bytes the record's array holds.
  int maxLength;
  // Returns the record's array for this edit. The arrays may differ in length, so a function
  // yielding char* together with size lets one loop handle them all.
  char* (*field)(DeviceObject&);
  size_t size;
};

// The index in this table is also the index into captions_, so a new entry needs room there. An
// entry ties an edit to its array: the last name goes to ptname2 and the initial to ptname3,
// although the initial stands between the two names on the page.
constexpr NameField kNameFields[] = {
    {kSetupFirstName, kTextFirstName, 220, 1, 6.0f, 0, CTxEdit::kLetters, 30,
     [](DeviceObject& r) { return r.ptname1; }, sizeof(DeviceObject::ptname1)},
    {kSetupInitial, kTextInitial, 30, 2, 5.0f, 0, CTxEdit::kLetters, 1, [](DeviceObject& r) { return r.ptname3; },
     sizeof(DeviceObject::ptname3)},
    {kSetupLastName, kTextLastName, 220, 2, 1.5f, 1, CTxEdit::kLetters, 30,
     [](DeviceObject& r) { return r.ptname2; }, sizeof(DeviceObject::ptname2)},
    {kSetupPatientId, kTextPatientId, 220, 1, 6.0f, 0, CTxEdit::kLettersDigits, 16,
     [](DeviceObject& r) { return r.ptid; }, sizeof(DeviceObject::ptid)},
};

}  // namespace

// ---------------------------------------------------------------------------
// Set-up home

int CCenterScreenView::OnCreate(const ui::CREATESTRUCT& cs) {
  // A result of -1 from OnCreate makes the window's creation fail, so it is passed on. Later
  // failures are only logged and the page is still shown.
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    // Anchored to the bottom edge: in a view 600 high the block spans 441 to 560.
    if (!CreateSupportBlock(support_, *this, ui::Rect(21, cs.cy - 159, 521, cs.cy - 40)))
      throw std::runtime_error("support block");
    // Extra height for longer translations: d for the heading, e for the explanation. Both push
    // the start button down. In German b is 126 + 33 + 20 = 179, so the button spans 195 to 225;
    // with no extra it spans 142 to 172.
    const int d = IsLayoutLanguage("DE_DE") ? 33 : 0;
    const int e = AnyLayout({"FR_FR", "FR_CA", "DE_DE", "IT_IT"}) ? 20 : 0;
    const int r = IsLayoutLanguage("FR_CA") ? cs.cx + 58 : cs.cx - 2;
    if (!heading_.CreateWnd(GetLocalizedString(kTextHomeHeading), ui::Rect(21, 31, r, 83 + d), this, 0, false, 1, 1))
      throw std::runtime_error("heading");
    heading_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
    const int b = 126 + d + e;
    MakeLabel(explanation_, kTextHomeExplanation, ui::Rect(21, 69 + d, cs.cx - 2, b), this, 20, 700, kBody);
    if (!start_.CreateButtonControl(GetLocalizedString(kTextStart), ui::Rect(21, b + 16, 71, b + 46), this, 0, 0, 0))
      throw std::runtime_error("start button");
    // Without a host of this type, or without its services or status bar, the page works the same
    // and the bar is simply not updated.
    auto* host = dynamic_cast<CUIRenderer*>(GetParent());
    HostViewServices* services = host ? host->viewServices() : nullptr;
    if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowMeterConnected();
  } catch (const std::exception&) {
    LogMessage("Datas not retrieved properly", 2);
  }
  return 0;
}

ui::LRESULT CCenterScreenView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // The start button is created with id 0, and wParam is not looked at: a click message that
  // reaches this view starts the set-up.
  if (message == WM_TX_CLICKED) {
    StartSetup();
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

// Records the target group and screen on the host before running the action, because the action
// replaces this view. The informatics screen is chosen only when no meter is present and the
// redirect flag is 1; otherwise the name page opens.
void CCenterScreenView::StartSetup() {
  auto* host = dynamic_cast<CUIRenderer*>(GetParent());
  if (!host) return;
  // A second click that arrives when the name page is already recorded as current is dropped, so
  // the page is not built twice.
  if (host->currentGroup == kGroupMeter && host->currentScreen == kMeterSetupName) return;
  CActionController& controller = CActionController::GetInstance();
  host->currentGroup = kGroupMeter;
  if (host->meterPresent.load() == 0 && host->informaticsRedirect.load() == 1) {
    // The host records the screen it shows, so a later request for the
    // name page is not taken for the page already shown.
    host->currentScreen = kMeterInformatics;
    host->quickPrintArmed = 1;
    controller.RunAction(kGroupMeter, kMeterInformatics, host);
  } else {
    host->currentScreen = kMeterSetupName;
    controller.RunAction(kGroupMeter, kMeterSetupName, host);
  }
  // This view is gone now: only the host is used from here on.
  if (HostViewServices* services = host->viewServices()) services->FocusTabBar();
}

// ---------------------------------------------------------------------------
// What the pages share

CUIRenderer* CGuidedSetupPage::host() const { return dynamic_cast<CUIRenderer*>(GetParent()); }

// The buttons lie in id order starting at kSetupBackButton, so the id must be one of the page
// buttons' ids. There is no range check, and a smaller id would wrap around to a huge index.
CTxGradiantButton& CGuidedSetupPage::button(ui::UINT id) { return buttons_[id - kSetupBackButton]; }

// Lays out the step bar and returns its bottom edge, from which the pages stack their own
// controls. In a client area of 800 by 600 the bar spans 1 to 785 across and 24 to 60 down.
int CGuidedSetupPage::CreateSteps() {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int top = Trunc(c.Height() * 0.04);
  const ui::Rect r(1, top, 1 + Trunc(w * 0.98), top + 36);
  steps_.Init(3, r.Height(), 20, r.Width(), ui::Point(r.left, r.top), ui::RGB(217, 232, 178), ui::RGB(248, 248, 248),
              ui::RGB(119, 158, 34), ui::RGB(152, 152, 152), ui::RGB(222, 222, 222));
  steps_.SetString(0, GetLocalizedString(kTextStepName));
  steps_.SetString(1, GetLocalizedString(kTextStepTime));
  steps_.SetString(2, GetLocalizedString(kTextStepReady));
  steps_.SetPosition(step_);
  return r.bottom;
}

// The step bar is painted onto the page by this call, so it appears only when the page itself is
// redrawn.
void CGuidedSetupPage::OnDraw(ui::Painter& p) { steps_.Draw(p); }

// Creates the button in the slot that belongs to its id and throws on failure, like MakeLabel.
// Next keeps its normal look, while Back and Finish are made grey.
void CGuidedSetupPage::CreatePageButton(ui::UINT id, int textId, const ui::Rect& rect) {
  CTxGradiantButton& b = button(id);
  const bool finish = id == kSetupFinishButton;
  if (!b.CreateButtonControl(GetLocalizedString(textId), rect, this, id, finish ? 1 : 0, 0))
    throw std::runtime_error("button");
  if (id != kSetupNextButton) b.SetBtnAsGrey(1);
}

// Replaces the record's change list with the refresh codes and waits for the exchange with the
// meter. A list built earlier is lost, so build a new one before the next save. Returns 0 without
// a host or services, or when the exchange fails.
int CGuidedSetupPage::RefreshFromMeter() {
  CUIRenderer* h = host();
  HostViewServices* services = h ? h->viewServices() : nullptr;
  if (!services) return 0;
  DeviceObject& r = h->meterData;
  r.changeCount = static_cast<int32_t>(std::size(kRefreshCodes));
  for (size_t i = 0; i < std::size(kRefreshCodes); ++i) r.changeCodes[i] = kRefreshCodes[i];
  return services->WriteMeterDataAndWait(r) ? 1 : 0;
}

// Saves in two passes, each with its own change list; the second runs only if the first succeeded.
// When either fails, the record is refreshed from the meter, so it does not go on holding values
// the meter refused. The result is nonzero only when both passes succeeded.
int CGuidedSetupPage::WriteSetup(bool writeFile) {
  CUIRenderer* h = host();
  if (!h) return 0;
  BuildSetupChangeList(h);
  // Cleared after the change list is built, so the builder can still see what StoreDateTimeAt
  // recorded about the clock.
  h->setupClockUnread = 0;
  int ok = SaveRecordToMeter(&h->meterData, h);
  // The meter is marked as set up only once the rest is on it.
  if (ok) {
    BuildSetupDoneChangeList(h);
    ok = SaveRecordToMeter(&h->meterData, h);
  }
  if (ok) {
    // The set-up wrote the meter's clock: the screens and the status bar
    // show the meter's clock as it now is, not as it was before.
    if (HostViewServices* services = h->viewServices()) {
      const int outOfSync = services->CheckMeterClock();
      if (CStatusBarView* bar = services->GetStatusBarView()) {
        if (outOfSync)
          bar->ShowSyncProblem();
        else
          bar->ShowMeterConnected();
      }
    }
    // The report settings follow the profile only after a successful save. Failing to write their
    // file is logged but does not turn the set-up's result into a failure.
    h->CopyProfileToReportSettings();
    if (writeFile && !SaveReportSettings(GetReportSettingsPath(), *h->activeReportSettings))
      LogMessage("Report settings not saved after the set-up", 2);
  } else {
    RefreshFromMeter();
  }
  return ok;
}

// Asks whether to save, discard or stay. OK with secondChoice 1 discards, OK with another choice
// saves, and any other answer stays. With goOn other than 1 it does not navigate, and the caller
// acts on the result. Without a host it reports kLeaveSaved, so leaving is not held up.
int CGuidedSetupPage::ConfirmLeave(int goOn) {
  CUIRenderer* h = host();
  if (!h) return kLeaveSaved;
  CTxAlertBox box(GetLocalizedString(kTextLeaveTitle), GetLocalizedString(kTextLeaveMessage), 1, nullptr);
  const auto answer = box.DoModal();
  int result = kLeaveStay;
  int group = kGroupMeter;
  int screen = 0;
  if (answer == ui::IDOK && box.secondChoice == 1) {
    DiscardPage();
    result = kLeaveDiscarded;
    screen = kMeterSetupHome;
  } else if (answer == ui::IDOK) {
    StorePage();
    const int saved = WriteSetup(SaveWritesSettingsFile());
    // The result tells what the user chose, not whether the meter accepted it; a refused write
    // shows in the destination below.
    result = kLeaveSaved;
    // A refused save leaves the meter not set up: the set-up is offered
    // again, so the user can try again at once.
    group = saved ? SavedGroup() : kGroupMeter;
    screen = saved ? SavedScreen() : kMeterSetupHome;
  } else {
    // Nothing typed is lost when the user stays.
    StorePage();
  }
  // Must come before GoTo, while the page still exists. After GoTo only the local result is used.
  AfterLeaveAnswer(result);
  if (goOn == 1 && result != kLeaveStay) GoTo(group, screen, true, h);
  return result;
}

// ---------------------------------------------------------------------------
// Name page

int CMeterGuidedSetupEnterNameView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    const int w = cs.cx;
    const int h = cs.cy;
    // y runs down the page as each band is placed. With the step bar ending at 60 in a view 600
    // high, the title spans 82 to 122, the subtitle 120 to 150, the form 172 to 340 and the
    // buttons 360 to 390.
    int y = CreateSteps();
    MakeLabel(title_, kTextNameTitle, ui::Rect(1, y + 22, w - Trunc(w * 0.2), y + 62), this, 34, 400, kGreen);
    y += 47;
    MakeLabel(subtitle_, kTextNameSubtitle, ui::Rect(1, y + 13, w - Trunc(w * 0.2), y + 43), this, 16, 400, kBody);
    y += 45;
    const ui::Rect formRect(1, y + 20, 1 + Trunc(w * 0.98), y + 20 + Trunc(h * 0.28));
    y = formRect.bottom;
    ui::Rect heading;
    // An inner try, so that a form that fails to build still leaves the page its buttons. y was
    // already set to the form's bottom, and the code below checks form_ before using it.
    try {
      form_ = MakeFormPanel(*this, formRect, true);
      form_->SetSetting(0, 2, eThreeSections);
      form_->AddHeading(GetLocalizedString(kTextStepName), "Arial", 18, 700, 1, eFirstSection, kNameHeading, 0, 1, 0,
                        0);
      // Moves the heading up and left from its section's place and makes it 31 high. The rectangle
      // is kept, because the note beside it is aligned to it.
      if (ui::Window* hw = form_->GetControl(kNameHeading)) {
        form_->GetLocation(heading, 1, 0, 1);
        heading = heading.Offsetted(-9, -17);
        heading.bottom = heading.top + 31;
        hw->MoveWindow(heading, true);
      }
      for (const NameField& f : kNameFields) {
        // The patient id stands alone in the second row; the three name edits share the first.
        const int row = f.id == kSetupPatientId ? 2 : 1;
        const std::string hint = f.id == kSetupPatientId ? std::string() : GetLocalizedString(f.hint);
        form_->AddEditCtrl(hint, f.width, row,
                           static_cast<eSection>(f.column), f.id, f.shift, f.shiftRight, 0, false);
        if (CTxEdit* e = Edit(f.id)) e->SetValidation(f.mode, f.maxLength);
      }
      form_->ShowWindow(ui::SW_SHOWNORMAL);
    } catch (const std::exception&) {
      LogMessage("Patient Information not retrieved properly", 2);
    }
    // The note beside the heading and the captions under the edits lie on
    // the form, so the form never paints over them.
    if (form_ && form_->GetControl(kNameHeading)) {
      auto* hs = dynamic_cast<CTxStatic*>(form_->GetControl(kNameHeading));
      // The note starts 5 pixels after the end of the heading's text, so its place follows the
      // length of the translation.
      const int left = heading.left + (hs ? hs->GetTextSize().cx : 0) + 5;
      const ui::Rect noteRect(left, heading.top, form_->GetClientRect().right - 10, heading.bottom);
      // Centred as the heading's one line is.
      if (!headingNote_.CreateWnd(GetLocalizedString(kTextNameNote), noteRect, form_, 0, true, 0, 1))
        throw std::runtime_error("note");
      headingNote_.SetFontColor(18, "Arial", 400, kBody, kWhite);
    }
    for (size_t i = 0; i < std::size(kNameFields); ++i) {
      const NameField& f = kNameFields[i];
      if (!form_ || !form_->GetControl(f.id)) continue;
      // The captions are children of the form, so the edit's screen rectangle has to be converted
      // to the form's coordinates first.
      ui::Rect er = form_->GetControlRect(f.id);
      form_->ScreenToClient(&er);
      const int inset = Trunc(er.Width() * (f.id == kSetupInitial ? 0.2 : 0.03));
      ui::Rect caption(er.left + inset, er.bottom + 2, er.right, er.bottom + 18);
      if (f.id == kSetupInitial) {
        // The initial's edit is one letter wide: its caption wraps in the gap
        // up to the last name's edit.
        ui::Rect last = form_->GetControlRect(kSetupLastName);
        form_->ScreenToClient(&last);
        caption.left = er.left;
        caption.right = std::max(er.right, last.left - 4);
        caption.bottom = er.bottom + 46;
      }
      MakeLabel(captions_[i], f.hint, caption, form_, 13, 400, kCaptionGrey);
    }
    CreatePageButton(kSetupNextButton, kTextNext, ui::Rect(1, y + 20, 121, y + 50));
    const int right = Trunc(w * 0.98);
    CreatePageButton(kSetupFinishButton, kTextFinish, ui::Rect(right - 119, y + 20, right + 1, y + 50));
  } catch (const std::exception&) {
    LogMessage("Datas for dialog not retrieved properly", 2);
  }
  // Outside the try, so the edits that do exist are filled even after a failure above; missing
  // ones are logged.
  LoadNames();
  return 0;
}

// Null when the form was not built or the id does not belong to an edit, so callers must check.
CTxEdit* CMeterGuidedSetupEnterNameView::Edit(ui::UINT id) const {
  return form_ ? dynamic_cast<CTxEdit*>(form_->GetControl(id)) : nullptr;
}

void CMeterGuidedSetupEnterNameView::LoadNames() {
  CUIRenderer* h = host();
  if (!h) return;
  // Takes over the set-up's flag: changes stored by an earlier visit still count as unsaved when
  // the user comes back to this page.
  pageDirty = h->setupDirty;
  for (const NameField& f : kNameFields) {
    CTxEdit* e = Edit(f.id);
    if (!e) {
      LogMessage("Values are not set properly for name object", 2);
      continue;
    }
    char* field = f.field(h->meterData);
    // strnlen stops at the end of the array, so a name that fills it without a terminating zero is
    // not read past its end.
    const std::string text = AnsiToUtf8(std::string_view(field, strnlen(field, f.size)));
    e->CleanUp();
    e->SetText(text);
    if (text.empty()) e->EnableHintedText(1);
  }
}

// Writes the edits into the record only if the page is marked as changed, and passes that mark on
// to the host so the other pages know of it. The meter itself is not written here.
void CMeterGuidedSetupEnterNameView::StoreNames() {
  CUIRenderer* h = host();
  if (!h) return;
  if (pageDirty) h->setupDirty = 1;
  if (!pageDirty) return;
  for (const NameField& f : kNameFields) {
    CTxEdit* e = Edit(f.id);
    if (!e) {
      LogMessage("problem in getting values for name object", 2);
      continue;
    }
    // The edit is showing its hint, not an entry. Storing it would put the caption's words into
    // the record as a name, so the field stays as it is.
    if (e->IsHintedText()) continue;
    char* field = f.field(h->meterData);
    // Clears the whole array first: after a shorter name replaces a longer one, no letters of the
    // old one remain behind the terminator.
    std::memset(field, 0, f.size);
    CopyToNarrowBuffer(Trim(e->GetText()), field, f.size);
  }
  for (ui::UINT id : {kSetupFirstName, kSetupPatientId})
    if (CTxEdit* e = Edit(id)) e->SetSel(0, 0);
}

int CMeterGuidedSetupEnterNameView::RefreshNamesFromMeter() {
  CUIRenderer* h = host();
  if (!h) return 0;
  // The names are cleared before the refresh, so the names the record ends
  // with are the ones the meter's copy brings in. A refresh that brings no
  // copy puts the record's names back: they are never lost without the
  // meter's in their place.
  DeviceObject& r = h->meterData;
  // Buffers as large as the record's arrays, so putting them back restores every byte. The patient
  // id takes no part: it is neither cleared nor restored here.
  char name1[sizeof r.ptname1];
  char name2[sizeof r.ptname2];
  char name3[sizeof r.ptname3];
  std::memcpy(name1, r.ptname1, sizeof name1);
  std::memcpy(name2, r.ptname2, sizeof name2);
  std::memcpy(name3, r.ptname3, sizeof name3);
  std::memset(r.ptname1, 0, sizeof r.ptname1);
  std::memset(r.ptname2, 0, sizeof r.ptname2);
  std::memset(r.ptname3, 0, sizeof r.ptname3);
  if (RefreshFromMeter()) return 1;
  std::memcpy(r.ptname1, name1, sizeof name1);
  std::memcpy(r.ptname2, name2, sizeof name2);
  std::memcpy(r.ptname3, name3, sizeof name3);
  return 0;
}

// Runs its refresh after a save as well as after a discard, provided the set-up was marked as
// changed. The mark is removed even when the refresh brings nothing.
void CMeterGuidedSetupEnterNameView::AfterLeaveAnswer(int answer) {
  CUIRenderer* h = host();
  if (answer == kLeaveStay || !h || !h->setupDirty) return;
  RefreshNamesFromMeter();
  h->setupDirty = 0;
}

// Moves the focus around the four edits in a circle and selects all text in the edit reached. An
// id outside the ring does nothing.
void CMeterGuidedSetupEnterNameView::TabFrom(ui::UINT id, bool back) {
  static constexpr ui::UINT kRing[] = {kSetupFirstName, kSetupInitial, kSetupLastName, kSetupPatientId};
  for (size_t i = 0; i < std::size(kRing); ++i) {
    if (kRing[i] != id) continue;
    // The ring's size is added before subtracting 1 because i is unsigned. Back from the first
    // name gives (0 + 4 - 1) % 4 = 3, the patient id; forward from there gives (3 + 1) % 4 = 0.
    const size_t next = back ? (i + std::size(kRing) - 1) % std::size(kRing) : (i + 1) % std::size(kRing);
    if (CTxEdit* e = Edit(kRing[next])) {
      e->SetFocus();
      e->SetSel(0, -1);
    }
    return;
  }
}

ui::LRESULT CMeterGuidedSetupEnterNameView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED:
      if (wParam == kSetupNextButton) {
        CUIRenderer* h = host();
        // Stored before navigating, since the edits go away with the page. The host was fetched
        // before that for the same reason.
        StoreNames();
        GoTo(kGroupMeter, kMeterSetupTime, false, h);
      } else if (wParam == kSetupFinishButton) {
        ConfirmLeave(1);
      }
      return 1;
    case WM_TX_TABEDITCTRL: TabFrom(static_cast<ui::UINT>(wParam), lParam == 1); return 1;
    // This mark is what makes StoreNames write; without it the edits would be ignored when the
    // user moves on.
    case WM_TX_EDITEDCTRL: pageDirty = 1; return 1;
    default: return CGuidedSetupPage::WindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Date and time page

CMeterGuidedSetupTimeView::~CMeterGuidedSetupTimeView() = default;

// Five past two in the afternoon gives "14:05" or "02:05 pm", and midnight reads 12 in the short
// form. In a locale without am and pm texts, %p is empty and only the space remains.
std::string CMeterGuidedSetupTimeView::FormatCurrentTime(int use12Hour) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char buf[32] = {};
  if (!use12Hour) {
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
  }
  std::strftime(buf, sizeof buf, "%I:%M", &local);
  char ampm[16] = {};
  std::strftime(ampm, sizeof ampm, " %p", &local);
  std::string text = buf;
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // letters outside ASCII.
  for (char* c = ampm; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return text + ampm;
}

int CMeterGuidedSetupTimeView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  const int w = cs.cx;
  // y is advanced before each try block, so a band that fails leaves the ones below in their
  // places. If the subtitle ends at 150, the clock panel spans 170 to 267, the language panel 287
  // to 358 and the buttons 378 to 408.
  int y = 0;
  try {
    y = CreateSteps();
    const int titleExtra = AnyLayout({"DE_DE", "FR_FR", "ES_ES", "FR_CA", "ES_US", "IN_IN"}) ? 33 : 0;
    const ui::Rect title(1, y + 22, w - Trunc(w * 0.2), y + 62 + titleExtra);
    MakeLabel(title_, kTextTimeTitle, title, this, 34, 400, kGreen);
    const int subExtra = AnyLayout({"DE_DE", "FR_FR", "FR_CA", "IT_IT"}) ? 16 : 0;
    const ui::Rect sub(title.left, title.bottom - 2, w + title.left - Trunc(w * 0.252), title.bottom - 2 + 46 + subExtra);
    MakeLabel(subtitle_, kTextTimeSubtitle, sub, this, 16, 400, kBody);
    y = sub.bottom;
  } catch (const std::exception&) {
    LogMessage("Datas for dialog not retrieved properly", 2);
  }
  const int panelRight = 1 + Trunc(w * 0.98);
  const ui::Rect clockRect(1, y + 20, panelRight, y + 117);
  y = clockRect.bottom;
  try {
    clock_ = MakeFormPanel(*this, clockRect, true);
    clock_->SetSetting(0, 2, eTwoSections);
    clock_->AddHeading(GetLocalizedString(kTextClockHeading), "Arial", 18, 700, ui::Rect(21, 22, 300, 45),
                       kClockHeading, 0, 1, 0);
    clock_->AddHeading(GetLocalizedString(kTextFormatHeading), "Arial", 18, 700, ui::Rect(21, 60, 211, 92),
                       kFormatHeading, 0, 1, 0);
    const std::string selected = GetAppConfigPath("imagePath") + "Radio_Btn_Selected_WithoutBG.png";
    const std::string idle = GetAppConfigPath("imagePath") + "Radio_Btn_Idle_WithoutBG.png";
    clock_->AddRadioCtrl(GetLocalizedString(kText12Hour), selected, idle, kRadioBackground, 16, "Arial", 400,
                         ui::Rect(310, 60, 450, 82), kSetupRadio12Hour, 0);
    clock_->AddRadioCtrl(GetLocalizedString(kText24Hour), selected, idle, kRadioBackground, 16, "Arial", 400,
                         ui::Rect(475, 60, 575, 82), kSetupRadio24Hour, 0);
    // The live time beside its heading; the date after it is written once;
    // both as high as a line of their 23-pixel font, descenders included.
    if (!time_.CreateWnd(FormatCurrentTime(use12Hour), ui::Rect(310, 20, 400, 47), clock_, 123, false, 0, 1))
      throw std::runtime_error("time label");
    time_.SetFontColor(23, "Arial", 400, kBody, kWhite);
    std::string date;
    FormatTimeWithNames("%A, %B %d, %Y", date, std::time(nullptr));
    if (!date_.CreateWnd(date, ui::Rect(410, 20, 763, 47), clock_, 123, false, 0, 1))
      throw std::runtime_error("date label");
    date_.SetFontColor(23, "Arial", 400, ui::RGB(0, 0, 0), kWhite);
    // Ticks once a second and drives OnTimer; WindowProc stops it when the window is destroyed.
    SetTimer(kSetupClockTimer, 1000);
    clock_->ShowWindow(ui::SW_SHOWNORMAL);
  } catch (const std::exception&) {
    LogMessage("Problem in displaying date and time", 2);
  }
  const ui::Rect languageRect(1, y + 20, panelRight, y + 91);
  y = languageRect.bottom;
  try {
    language_ = MakeFormPanel(*this, languageRect, true);
    language_->SetSetting(0, 3, eTwoSections);
    // Drawn from the top of its rectangle, so that it stands level with the
    // drop-down's box (centred in its 43 pixels it would sit lower).
    language_->AddHeading(GetLocalizedString(kTextLanguageHeading), "Arial", 18, 700, ui::Rect(21, 27, 211, 70),
                          kLanguageHeading, 0, 0, 0);
    language_->AddDropDownCtrl(nullptr, 0, ui::Rect(223, 15, 478, 51), kSetupLanguageList, 0, 0);
    if (auto* list = dynamic_cast<CTxComboCtrl*>(language_->GetControl(kSetupLanguageList))) list->SetCtrlFont(16, 400);
    language_->ShowWindow(ui::SW_SHOWNORMAL);
    CreatePageButton(kSetupBackButton, kTextBack, ui::Rect(1, y + 20, 121, y + 50));
    CreatePageButton(kSetupNextButton, kTextNext, ui::Rect(141, y + 20, 261, y + 50));
    const int right = Trunc(w * 0.98);
    CreatePageButton(kSetupFinishButton, kTextFinish, ui::Rect(right - 119, y + 20, right + 1, y + 50));
  } catch (const std::exception&) {
    LogMessage("Datas for dialog not retrieved properly", 2);
  }
  // Needs the radios and the list to exist, so it comes after all panels.
  LoadTimeSettings();
  // The label was created before the record's format was loaded, so its text is written again with
  // the use12Hour that now applies.
  time_.SetText(FormatCurrentTime(use12Hour));
  return 0;
}

// Sets the two radios to opposite states and marks the page as changed. A caller that only shows
// stored values must put pageDirty back itself.
void CMeterGuidedSetupTimeView::Choose12Hour(int twelve) {
  if (clock_) {
    if (auto* r = dynamic_cast<CTxRadioCtrl*>(clock_->GetControl(kSetupRadio12Hour))) r->SetState(twelve);
    if (auto* r = dynamic_cast<CTxRadioCtrl*>(clock_->GetControl(kSetupRadio24Hour))) r->SetState(!twelve);
  }
  use12Hour = twelve;
  pageDirty = 1;
}

void CMeterGuidedSetupTimeView::LoadTimeSettings() {
  CUIRenderer* h = host();
  if (!h) return;
  const int dirty = h->setupDirty;
  pageDirty = dirty;
  // Sends the page the same message as a click, so radios and use12Hour are set in one place. That
  // also sets pageDirty, hence the restore right after.
  SendMessage(WM_TX_CLICKED, h->meterData.clktyp ? kSetupRadio12Hour : kSetupRadio24Hour, 0);
  pageDirty = dirty;
  auto* list = language_ ? dynamic_cast<CTxComboCtrl*>(language_->GetControl(kSetupLanguageList)) : nullptr;
  if (!list) return;
  list->DeleteAllString();
  const DeviceObject& r = h->meterData;
  // Stays 0 when no code in the list matches the record's language, so the first entry is then
  // selected.
  int chosen = 0;
  // The count comes from the record, so it is capped at the array's capacity. With a count of 0
  // the list stays empty and nothing is selected.
  const int count = std::min<int>(r.languageCount, kLanguageCapacity);
  for (int i = 0; i < count; ++i) {
    if (r.languageCodes[i] == r.lang) chosen = i;
    // Position i has to remain the index into languageCodes, because StoreDateTimeAt turns the
    // selection back into a code by it. Sorting or skipping entries would store the wrong
    // language.
    list->InsertString(i, GetAppConfigValue(std::to_string(r.languageCodes[i])), false);
  }
  if (count > 0) list->SetSelection(chosen);
}

// Uses the page's own time source if one is set, otherwise the system clock.
void CMeterGuidedSetupTimeView::StoreDateTime() { StoreDateTimeAt(now_ ? now_() : std::time(nullptr)); }

// Stores clock, format and language in the record and returns whether the clock could be stored.
// Format and language are stored even when the clock was not. pageDirty does not decide what is
// stored, only whether the set-up is marked as changed.
bool CMeterGuidedSetupTimeView::StoreDateTimeAt(int64_t now) {
  CUIRenderer* h = host();
  if (!h) return false;
  if (pageDirty) h->setupDirty = 1;
  DeviceObject& r = h->meterData;
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm local {};
  // Without the computer's local time there is no clock to store: the
  // record keeps the meter's, and the user learns why.
  const bool clockRead = localtime_r(&t, &local) != nullptr;
  h->setupClockUnread = clockRead ? 0 : 1;
  if (clockRead) {
    // The record counts years from 2000 and months from 1, while tm counts from 1900 and 0.
    // January 2025 is tm_year 125 and tm_mon 0, stored as 25 and 1.
    r.year = local.tm_year + 1900 - 2000;
    r.month = local.tm_mon + 1;
    r.day = local.tm_mday;
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
  } else {
    LogMessage("Set-up clock not stored: the computer's local time is not available", 2);
    TellLocalTimeUnreadable(h);
  }
  auto* twelve = clock_ ? dynamic_cast<CTxRadioCtrl*>(clock_->GetControl(kSetupRadio12Hour)) : nullptr;
  // A missing radio control counts as the 24-hour format.
  r.clktyp = twelve && twelve->GetState() ? 1 : 0;
  auto* list = language_ ? dynamic_cast<CTxComboCtrl*>(language_->GetControl(kSetupLanguageList)) : nullptr;
  const int at = list ? list->GetSelection() : -1;
  // The selection must lie within both the list and the record's codes. With no list, at is -1 and
  // the record keeps its language.
  if (at >= 0 && at < list->GetCount() && at < std::min<int>(r.languageCount, kLanguageCapacity))
    r.lang = r.languageCodes[at];
  return clockRead;
}

// The order matters: the refresh brings the meter's values into the record, the flag is cleared,
// and then the controls are filled. LoadTimeSettings copies setupDirty into pageDirty, so clearing
// it later would leave the page marked as changed.
void CMeterGuidedSetupTimeView::DiscardPage() {
  CUIRenderer* h = host();
  RefreshFromMeter();
  if (h) h->setupDirty = 0;
  LoadTimeSettings();
}

void CMeterGuidedSetupTimeView::OnTimer(ui::UINT_PTR id) {
  // The label may not exist if the clock panel failed to build, so its window is checked before
  // the text is set.
  if (id == kSetupClockTimer && time_.GetSafeHwnd()) {
    time_.SetText(FormatCurrentTime(use12Hour));
    time_.Invalidate(true);
  }
  CGuidedSetupPage::OnTimer(id);
}

ui::LRESULT CMeterGuidedSetupTimeView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // Stops the clock while the window still exists; the message then continues to the base class.
  if (message == ui::WM_DESTROY) KillTimer(kSetupClockTimer);
  if (message != WM_TX_CLICKED) return CGuidedSetupPage::WindowProc(message, wParam, lParam);
  switch (wParam) {
    case kSetupBackButton:
    case kSetupNextButton: {
      CUIRenderer* h = host();
      // Back stores the page just as Next does, so the choices are there when the user returns.
      StoreDateTime();
      GoTo(kGroupMeter, wParam == kSetupBackButton ? kMeterSetupName : kMeterSetupReadyToSave, false, h);
      break;
    }
    case kSetupFinishButton: ConfirmLeave(1); break;
    case kSetupRadio12Hour: Choose12Hour(1); break;
    case kSetupRadio24Hour: Choose12Hour(0); break;
    default: break;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Ready page

int CMeterGuidedSetupReadyToSaveView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    const int w = cs.cx;
    int y = CreateSteps();
    const int titleExtra = AnyLayout({"DE_DE", "FR_FR", "FR_CA", "IN_IN"}) ? 33 : 0;
    const ui::Rect title(1, y + 22, w - Trunc(w * 0.2), y + 62 + titleExtra);
    MakeLabel(title_, kTextReadyTitle, title, this, 34, 400, kGreen);
    y = title.bottom;
    const int subExtra = AnyLayout({"DE_DE", "FR_FR", "IT_IT", "FR_CA", "ES_ES", "ES_US", "NL_NL", "IN_IN"}) ? 16 : 0;
    const ui::Rect sub(0, y - 2, w - Trunc(w * 0.252) - 1, y + 18 + subExtra);
    MakeLabel(subtitle_, kTextReadySubtitle, sub, this, 16, 400, kBody);
    y = sub.bottom;
    CreatePageButton(kSetupBackButton, kTextBack, ui::Rect(1, y + 14, 121, y + 44));
    // The shared Next button carries the Save text on this page, which is why its click runs
    // SaveSetup below.
    CreatePageButton(kSetupNextButton, kTextSave, ui::Rect(140, y + 14, 260, y + 44));
    const int right = Trunc(w * 0.98);
    CreatePageButton(kSetupFinishButton, kTextFinish, ui::Rect(right - 119, y + 14, right + 1, y + 44));
  } catch (const std::exception&) {
    LogMessage("Datas for dialog not retrieved properly", 2);
  }
  return 0;
}

// Passes true so that a successful save also writes the report settings file.
int CMeterGuidedSetupReadyToSaveView::SaveSetup() { return WriteSetup(true); }

// Refreshes the record and clears the mark. Unlike on the time page nothing is reloaded, as this
// page has no entries to show.
void CMeterGuidedSetupReadyToSaveView::DiscardPage() {
  CUIRenderer* h = host();
  RefreshFromMeter();
  if (h) h->setupDirty = 0;
}

ui::LRESULT CMeterGuidedSetupReadyToSaveView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message != WM_TX_CLICKED) return CGuidedSetupPage::WindowProc(message, wParam, lParam);
  // Taken before anything can navigate; the code after ConfirmLeave relies on it, not on the view.
  CUIRenderer* h = host();
  switch (wParam) {
    case kSetupBackButton: GoTo(kGroupMeter, kMeterSetupTime, false, h); break;
    case kSetupNextButton:
      // A refused save leaves the meter not set up: back to the set-up's
      // start, to try again.
      if (SaveSetup())
        GoTo(kGroupReport, kReportReadyScreen, false, h);
      else
        GoTo(kGroupMeter, kMeterSetupHome, true, h);
      break;
    case kSetupFinishButton:
      // The clearing has to follow ConfirmLeave: discarding refreshes the record from the meter,
      // which could bring the names back if they were cleared first.
      if (ConfirmLeave(1) == kLeaveDiscarded && h) {
        // The page is gone: the names are cleared on the host's record.
        DeviceObject& r = h->meterData;
        std::memset(r.ptname1, 0, sizeof r.ptname1);
        std::memset(r.ptname3, 0, sizeof r.ptname3);
        std::memset(r.ptname2, 0, sizeof r.ptname2);
        std::memset(r.ptid, 0, sizeof r.ptid);
        GoTo(kGroupMeter, kMeterSetupHome, false, h);
      }
      break;
    default: break;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Models

CCenterScreenView* CMeterGuidedSetupScreenModel::CreateView() {
  // Without a host there is no parent window to create the view in, so the result is null; the
  // other models do the same. The start page takes the Status place, the three step pages the Form
  // place.
  if (!host) return nullptr;
  return CreateScreenWindow(new CCenterScreenView(), *host, Place(ScreenPlace::Status));
}

CMeterGuidedSetupEnterNameView* CMeterGuidedSetupEnterNameModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterGuidedSetupEnterNameView(), *host, Place(ScreenPlace::Form));
}

CMeterGuidedSetupTimeView* CMeterGuidedSetupTimeModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterGuidedSetupTimeView(), *host, Place(ScreenPlace::Form));
}

CMeterGuidedSetupReadyToSaveView* CMeterGuidedSetupReadyToSaveModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterGuidedSetupReadyToSaveView(), *host, Place(ScreenPlace::Form));
}
