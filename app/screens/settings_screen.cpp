/*
 * Lets the user edit the meter's clock format, language and two sounds, and set its clock.
 * OnCreate builds three panels, fills them from the host's record and ends with
 * ArrangeForClockState, which lays them out for a clock in or out of step. Edits stay in the
 * controls and raise settingsDirty_; StoreClockAndLanguage and StoreSounds copy them into the
 * record and must run before SaveToMeter sends it. Setting the clock bypasses this path and acts
 * at once. A one-second timer keeps the two displayed times running.
 */
#include "app/screens/settings_screen.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <string>

#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/screens/editor_ask.h"
#include "app/screens/meter_clock.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/device_object.h"
#include "shell/text_date_utils.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextTitle = 1272;
constexpr int kTextMeterClock = 1067;
constexpr int kTextPcClock = 1055;
constexpr int kTextTimeFormat = 1051;
constexpr int kTextLanguage = 1148;
constexpr int kTextSetClock = 2003;
constexpr int kTextTwelveHour = 1006;
constexpr int kTextTwentyFourHour = 1007;
constexpr int kTextSounds = 1277;
constexpr int kTextNoteSound = 1229;
constexpr int kTextButtonSound = 1041;
constexpr int kTextOn = 1203;
constexpr int kTextOff = 1201;
constexpr int kTextUseComputerTime = 2015;
constexpr int kTextOutOfStep = 1304;
constexpr int kTextLanguageFallback = 2092;

constexpr ui::UINT kHeadingMeterClock = 2500;
constexpr ui::UINT kHeadingTimeFormat = 2501;
constexpr ui::UINT kHeadingLanguage = 2502;
constexpr ui::UINT kHeadingSounds = 2503;
constexpr ui::UINT kHeadingNoteSound = 2504;
constexpr ui::UINT kHeadingButtonSound = 2505;
constexpr ui::UINT kHeadingPcClock = 2506;
constexpr ui::UINT kTimeDisplayId = 123;
constexpr ui::UINT kDateDisplayId = 124;
constexpr ui::UINT kBandId = 147;

constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kAmber = ui::RGB(245, 220, 64);
constexpr ui::COLORREF kGrey = ui::RGB(222, 222, 222);

// The save request's change codes and the follow-up request after a failed
// save (clock type, language and the two sounds).
constexpr int kSaveCodes[] = {16, 14, 32, 71, 73};
// Each code is one below the save code at the same position, so the two lists must be kept in
// step.
constexpr int kReloadCodes[] = {15, 13, 31, 70, 72};

const char* const kDateFormat = "%A, %B %d, %Y";

// In these two layout languages the headings and radio buttons get 80 more pixels of width in most
// places.
bool WideLabels() { return IsLayoutLanguage("DE_DE") || IsLayoutLanguage("IN_IN"); }

std::string Picture(const char* name) { return GetAppConfigPath("imagePath") + name; }

// Throws when the label cannot be made, which ends the clock part of OnCreate at that point.
void Display(CTxStatic& label, const std::string& text, const ui::Rect& r, ui::Window* parent, ui::UINT id,
             ui::COLORREF colour) {
  if (!label.CreateStaticControl(text, r, parent, id, 0, 1, 0)) throw std::runtime_error("display");
  label.SetFontColor(23, "Arial", colour, 400, false, 0, 0);
  label.SetText(text);
}

// Hints start hidden; ArrangeForClockState decides which of the two is seen.
void Hint(CTxStaticWnd& hint, const std::string& text, const ui::Rect& r, ui::Window* parent, ui::COLORREF colour) {
  if (!hint.CreateWnd(text, r, parent, 0, false, 1, 1)) throw std::runtime_error("hint");
  hint.SetFontColor(16, "Arial", 400, colour, kWhite);
  hint.ShowWindow(ui::SW_HIDE);
}

void SetLabelText(CTxStatic& label, const std::string& text) {
  label.SetWindowText(text);
  label.SetText(text);
  label.Invalidate(true);
}

// Show and Move pass over a null pointer or a control without a window, so the layout code can run
// on a screen that was only partly built.
void Show(ui::Window* w, bool shown) {
  if (w && w->GetSafeHwnd()) w->ShowWindow(shown ? ui::SW_SHOW : ui::SW_HIDE);
}

void Move(ui::Window* w, int x, int y, int width, int height) {
  if (w && w->GetSafeHwnd()) w->MoveWindow(x, y, width, height, true);
}

}  // namespace

CMeterSettingsView::CMeterSettingsView() = default;
CMeterSettingsView::~CMeterSettingsView() = default;

CTxComboCtrl* CMeterSettingsView::languageList() const {
  return languagePanel_ ? dynamic_cast<CTxComboCtrl*>(languagePanel_->GetControl(kSettingsLanguage)) : nullptr;
}

// The id alone picks the panel. The ids of the clock radio buttons must therefore not exceed
// kSettingsTwentyFourHour, and those of the sound radio buttons must lie above it. Null when the
// panel was not made.
CTxRadioCtrl* CMeterSettingsView::Radio(ui::UINT id) const {
  CTxGuidedDlg* panel = id <= kSettingsTwentyFourHour ? clockPanel_ : soundPanel_;
  return panel ? dynamic_cast<CTxRadioCtrl*>(panel->GetControl(id)) : nullptr;
}

void CMeterSettingsView::BuildClockPanel(const std::string& timeFormatText) {
  clockPanel_ = MakeFormPanel(*this, ui::Rect(0, 79, 782, 79 + 189), false);
  const int r = WideLabels() ? 291 : 211;
  clockPanel_->AddHeading(GetLocalizedString(kTextMeterClock), "Arial", 18, 700, ui::Rect(21, 27, r, 45),
                          kHeadingMeterClock, 0, 0, 0);
  clockPanel_->AddHeading(GetLocalizedString(kTextPcClock), "Arial", 18, 700, ui::Rect(21, 66, r, 126),
                          kHeadingPcClock, 0, 0, 0);
  clockPanel_->AddHeading(timeFormatText, "Arial", 18, 700, ui::Rect(21, 144, 211, 194), kHeadingTimeFormat, 0, 0,
                          0);
  const std::string selected = Picture("Radio_Btn_Selected_WithoutBG.png");
  const std::string idle = Picture("Radio_Btn_Idle_WithoutBG.png");
  clockPanel_->AddRadioCtrl(GetLocalizedString(kTextTwelveHour), selected, idle, kBody, 16, "Arial", 400,
                            ui::Rect(225, 135, 375, 184), kSettingsTwelveHour, 0);
  clockPanel_->AddRadioCtrl(GetLocalizedString(kTextTwentyFourHour), selected, idle, kBody, 16, "Arial", 400,
                            ui::Rect(450, 135, 550, 184), kSettingsTwentyFourHour, 0);
  // The format controls are hidden rather than left out, so that loading and storing still find
  // the radio buttons and clktyp keeps its meaning.
  if (limitedMode_) {
    Show(clockPanel_->GetControl(kHeadingTimeFormat), false);
    Show(Radio(kSettingsTwelveHour), false);
    Show(Radio(kSettingsTwentyFourHour), false);
  }
  // The amber mark behind the meter time, sized by each tick.
  if (!highlight_.CreateStaticControl("", ui::Rect(221, 18, 222, 19), clockPanel_, kBandId, 0, 1, 0))
    throw std::runtime_error("highlight");
  highlight_.SetBkColor(kAmber);
  highlight_.ShowWindow(ui::SW_HIDE);
}

int CMeterSettingsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  CUIRenderer* host = Host();
  const std::string titleText = GetLocalizedString(kTextTitle);
  const std::string timeFormatText = GetLocalizedString(kTextTimeFormat);
  const std::string languageText = GetLocalizedString(kTextLanguage);
  const std::string setClockText = GetLocalizedString(kTextSetClock);
  HostViewServices* services = host ? host->viewServices() : nullptr;
  // Without a host the displays use the 12-hour clock.
  clockFormatEdit_ = host ? host->meterData.clktyp : 1;
  clockOutOfStep_ = services ? services->CheckMeterClock() : 0;
  limitedMode_ = IsMeterAttachedMode34() ? 1 : 0;

  // A title that cannot be made is passed over and the rest of the screen is still built.
  if (title_.CreateWnd(titleText, ui::Rect(1, 31, 639, 71), this, 0, false, 1, 1))
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);

  const int64_t now = std::time(nullptr);
  try {
    // Starts from the computer's time so that the count has a defined value when there is no host
    // and the conversion is skipped.
    meterClockTime_ = now;
    meterClockValid_ = host && MeterClockToTime(host->meterData, meterClockTime_);
    BuildClockPanel(timeFormatText);
    // The later start in Italian leaves the time 159 pixels (385 - 226) before the date instead of
    // 94.
    const int dateLeft = IsAppLanguage("IT_IT") ? 385 : 320;
    const std::string meterTimeText =
        meterClockValid_ ? FormatClockTime(meterClockTime_, clockFormatEdit_) : GetLocalizedString(kTextClockNotSet);
    Display(meterTime_, meterTimeText, ui::Rect(226, 20, 763, 55), clockPanel_, kTimeDisplayId, kBody);
    // The text given here does not stay: SetLabelText below puts in the meter's date, or nothing
    // when its clock is not valid.
    Display(meterDate_, "Wednesday, December 31, 9999999999", ui::Rect(dateLeft, 20, 763, 55), clockPanel_,
            kDateDisplayId, ui::RGB(0, 0, 0));
    std::string date;
    if (meterClockValid_) FormatTimeWithNames(kDateFormat, date, meterClockTime_);
    SetLabelText(meterDate_, date);
    Display(pcTime_, FormatClockTime(now, clockFormatEdit_), ui::Rect(226, 60, 763, 95), clockPanel_,
            kTimeDisplayId, kBody);
    SetTimer(kSettingsClockTimer, 1000);
    // Set only after the timer was asked for, so that OnDestroy stops it just when this point was
    // reached.
    timerStarted_ = true;
    date.clear();
    FormatTimeWithNames(kDateFormat, date, now);
    Display(pcDate_, date, ui::Rect(dateLeft, 60, 763, 95), clockPanel_, kDateDisplayId, ui::RGB(0, 0, 0));
  } catch (const std::exception&) {
    LogMessage("Date and time format are not set properly", 2);
  }

  // A separate block from the clock part, so a failure there still leaves the language and sound
  // panels to be built. That is why clockPanel_ is tested again below.
  try {
    if (clockPanel_) {
      Move(clockPanel_, 0, 79, 782, clockOutOfStep_ ? 253 : 189);
      clockPanel_->ShowWindow(ui::SW_SHOW);
    }
    const int r = WideLabels() ? 291 : 211;
    languagePanel_ = MakeFormPanel(*this, ui::Rect(0, 288, 782, 288 + 80), false);
    languagePanel_->AddHeading(languageText, "Arial", 18, 700, ui::Rect(21, 32, r, 70), kHeadingLanguage, 0, 0, 0);
    languagePanel_->AddDropDownCtrl(nullptr, 0, ui::Rect(223, 20, 478, 51), kSettingsLanguage, 0, 0);
    if (CTxComboCtrl* list = languageList()) list->SetCtrlFont(16, 400);
    languagePanel_->ShowWindow(ui::SW_SHOW);

    const int grow = WideLabels() ? 80 : 0;
    soundPanel_ = MakeFormPanel(*this, ui::Rect(0, 388, 782, 388 + 132), false);
    soundPanel_->AddHeading(GetLocalizedString(kTextSounds), "Arial", 18, 700, ui::Rect(21, 30, 211 + grow, 60),
                            kHeadingSounds, 0, 0, 0);
    soundPanel_->AddHeading(GetLocalizedString(kTextNoteSound), "Arial", 18, 700,
                            ui::Rect(223, 30, 450 + grow, 60), kHeadingNoteSound, 0, 0, 0);
    soundPanel_->AddHeading(GetLocalizedString(kTextButtonSound), "Arial", 18, 700,
                            ui::Rect(452, 30, 700 + grow, 60), kHeadingButtonSound, 0, 0, 0);
    const std::string selected = Picture("Radio_Btn_Selected_WithoutBG.png");
    const std::string idle = Picture("Radio_Btn_Idle_WithoutBG.png");
    const std::string on = GetLocalizedString(kTextOn);
    const std::string off = GetLocalizedString(kTextOff);
    soundPanel_->AddRadioCtrl(on, selected, idle, ui::RGB(245, 245, 245), 16, "Arial", 400,
                              ui::Rect(223, 53, 350, 73), kSettingsNoteSoundOn, 0);
    soundPanel_->AddRadioCtrl(off, selected, idle, ui::RGB(241, 241, 241), 16, "Arial", 400,
                              ui::Rect(223, 81, 350, 101), kSettingsNoteSoundOff, 0);
    soundPanel_->AddRadioCtrl(on, selected, idle, ui::RGB(245, 245, 245), 16, "Arial", 400,
                              ui::Rect(452, 53, 550, 73), kSettingsButtonSoundOn, 0);
    soundPanel_->AddRadioCtrl(off, selected, idle, ui::RGB(241, 241, 241), 16, "Arial", 400,
                              ui::Rect(452, 81, 550, 101), kSettingsButtonSoundOff, 0);
    soundPanel_->ShowWindow(ui::SW_SHOW);

    LoadClockAndLanguage();
    LoadSounds();
    // Must follow the loading: LoadClockAndLanguage selects the clock format through OnTxClicked,
    // which marks the screen as changed. Without the reset an untouched screen would ask about
    // unsaved changes.
    settingsDirty_ = 0;
    // The label was first made with clktyp as the record holds it; loading has since reduced
    // clockFormatEdit_ to 1 or 0, so the time is formatted again.
    if (meterTime_.GetSafeHwnd() && meterClockValid_)
      SetLabelText(meterTime_, FormatClockTime(meterClockTime_, clockFormatEdit_));
    // The amber mark fits the meter time from the start, not only from the
    // first tick on.
    FitHighlight();

    if (clockPanel_) {
      // The grey band is optional: if it cannot be made, the button and the hints still follow,
      // whereas a failing hint throws and ends the building.
      if (band_.CreateStaticControl("", ui::Rect(221, 93, 763, 204), clockPanel_, kBandId, 0, 0, 0)) {
        band_.SetBkColor(kGrey);
        band_.ShowWindow(ui::SW_HIDE);
      }
      // The button stands whatever the meter's clock holds: it is what sets it.
      if (setClock_.CreateButtonControl(setClockText, ui::Rect(221, 93, 301, 122), clockPanel_, kSettingsSetClock,
                                        0, 0))
        setClock_.SetState(1);
      Hint(inStepHint_, GetLocalizedString(kTextUseComputerTime), ui::Rect(320, 93, 763, 147), clockPanel_,
           ui::RGB(22, 22, 22));
      Hint(outOfStepHint_, GetLocalizedString(kTextOutOfStep) + " " + GetLocalizedString(kTextUseComputerTime),
           ui::Rect(227, 99, 751, 192), clockPanel_, ui::RGB(0, 0, 0));
      // The two bands lie under what they mark: the meter time, the hint and
      // the button.
      for (CTxStatic* under : {&band_, &highlight_})
        if (under->GetSafeHwnd())
          under->SetWindowPos(ui::HWND_BOTTOM, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    }
    // Comes last because it shows, hides and moves the controls made above, including the bands
    // and hints that start hidden.
    ArrangeForClockState();
  } catch (const std::exception&) {
    LogMessage("Meter settings screen not created properly", 2);
  }
  return 0;
}

void CMeterSettingsView::OnDestroy() {
  // The timer is stopped while the window still exists, before the base class handles the
  // destruction.
  if (timerStarted_) KillTimer(kSettingsClockTimer);
  timerStarted_ = false;
  CScreenView::OnDestroy();
}

// Lays the screen out for the present clockOutOfStep_. Out of step, the clock panel grows by 64
// pixels (189 to 253) to hold the warning, and the format row and both lower panels move down by
// the same 64 (144 to 208, 288 to 352, 388 to 452). A change to one of these numbers needs the
// others changed too. It can be called again at any time after the controls are built, as SetClock
// does.
void CMeterSettingsView::ArrangeForClockState() {
  const bool out = clockOutOfStep_ != 0;
  const bool wide = WideLabels();
  const int w = wide ? 270 : 190;
  const int w4 = wide ? 230 : 150;
  const int w5 = wide ? 180 : 100;
  if (clockPanel_) {
    Move(clockPanel_, 0, 79, 782, out ? 253 : 189);
    Move(clockPanel_->GetControl(kHeadingTimeFormat), 21, out ? 208 : 144, w, 50);
    Move(Radio(kSettingsTwelveHour), 225, out ? 199 : 135, w4, 49);
    Move(Radio(kSettingsTwentyFourHour), 450, out ? 199 : 135, w5, 49);
  }
  Show(&band_, out);
  Show(&outOfStepHint_, out);
  Show(&highlight_, out);
  Show(&inStepHint_, !out);
  Move(languagePanel_, 0, out ? 352 : 288, 782, 80);
  Move(soundPanel_, 0, out ? 452 : 388, 782, 132);
  if (setClock_.GetSafeHwnd()) {
    // The button is as wide as its caption but at least 80 pixels, since the translated texts
    // differ in length.
    const int width = std::max(setClock_.GetCaptionWidth(), 80);
    Move(&setClock_, out ? 225 : 221, out ? 172 : 93, width, 29);
    // The in-step hint beside the button, never under a long caption.
    if (inStepHint_.GetSafeHwnd()) {
      // A button 80 wide leaves the hint at 320, because 221 + 80 + 10 is only 311. A button 120
      // wide pushes it to 351, and its width shrinks to 763 - 351 = 412 to keep the right edge.
      const int left = std::max(320, 221 + width + 10);
      Move(&inStepHint_, left, 93, 763 - left, 54);
    }
  }
  // In limited mode these panels are only hidden. Their controls still exist, so the values loaded
  // into them are what a store writes back.
  Show(languagePanel_, !limitedMode_);
  Show(soundPanel_, !limitedMode_);
  for (ui::Window* panel : {static_cast<ui::Window*>(clockPanel_), static_cast<ui::Window*>(languagePanel_),
                            static_cast<ui::Window*>(soundPanel_)})
    if (panel && panel->GetSafeHwnd()) panel->Invalidate(true);
}

// Keeps the two buttons of a pair exclusive by setting both states here; a button that does not
// exist is skipped.
void CMeterSettingsView::SelectPair(ui::UINT selected, ui::UINT partner) {
  if (CTxRadioCtrl* r = Radio(selected)) r->SetState(1);
  if (CTxRadioCtrl* r = Radio(partner)) r->SetState(0);
}

// Handles clicks from the controls and is also called by LoadClockAndLanguage to select the loaded
// format. Both uses raise settingsDirty_, so code that loads must clear it afterwards.
void CMeterSettingsView::OnTxClicked(ui::UINT id) {
  switch (id) {
    case kSettingsTwelveHour:
    case kSettingsTwentyFourHour:
      settingsDirty_ = 1;
      SelectPair(id, id == kSettingsTwelveHour ? kSettingsTwentyFourHour : kSettingsTwelveHour);
      clockFormatEdit_ = id == kSettingsTwelveHour ? 1 : 0;
      // The displays take the new format at the next tick.
      Move(&meterTime_, 226, 20, 537, 35);
      Move(&pcTime_, 226, 60, 537, 35);
      break;
    case kSettingsNoteSoundOn:
    case kSettingsNoteSoundOff:
      settingsDirty_ = 1;
      SelectPair(id, id == kSettingsNoteSoundOn ? kSettingsNoteSoundOff : kSettingsNoteSoundOn);
      break;
    case kSettingsButtonSoundOn:
    case kSettingsButtonSoundOff:
      settingsDirty_ = 1;
      SelectPair(id, id == kSettingsButtonSoundOn ? kSettingsButtonSoundOff : kSettingsButtonSoundOn);
      break;
    // Either id only marks a change. The chosen language is read from the list when
    // StoreClockAndLanguage runs.
    case kSettingsLanguage:
    case kSettingsLanguage + 1:
      settingsDirty_ = 1;
      break;
    case kSettingsSetClock: SetClock(); break;
    default: break;
  }
}

// Acts at once instead of waiting for a save, and leaves settingsDirty_ as it is, so pending edits
// of the other settings stay pending. If the clock could not be set, the screen is left untouched.
void CMeterSettingsView::SetClock() {
  CUIRenderer* host = Host();
  if (!host) return;
  const int64_t now = std::time(nullptr);
  if (!SetMeterClockToPCTime(*host, now)) return;
  HostViewServices* services = host->viewServices();
  // The check is made again rather than taken as passed, so the warning stays up if the clocks
  // still differ. Without services the clock counts as in step.
  clockOutOfStep_ = services ? services->CheckMeterClock() : 0;
  meterClockTime_ = now;
  // The validity is worked out anew: a meter whose clock was not set before can now show a time
  // and a date.
  meterClockValid_ = MeterClockToTime(host->meterData, meterClockTime_);
  std::string date;
  if (meterClockValid_) FormatTimeWithNames(kDateFormat, date, meterClockTime_);
  if (meterDate_.GetSafeHwnd()) SetLabelText(meterDate_, date);
  if (!clockOutOfStep_)
    if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) bar->ShowMeterConnected();
  // Needed after the check because the warning, the button and the lower panels all depend on its
  // result.
  ArrangeForClockState();
}

// Runs once a second. The meter's time is counted on by one second per call from the value last
// taken from the record, while the computer's time is read afresh.
void CMeterSettingsView::Tick() {
  meterClockTime_ += 1;
  if (!meterTime_.GetSafeHwnd()) return;
  const std::string meterText =
      meterClockValid_ ? FormatClockTime(meterClockTime_, clockFormatEdit_) : GetLocalizedString(kTextClockNotSet);
  // The label is rewritten only when its text changes, which spares a redraw on ticks that alter
  // nothing visible.
  if (meterText != meterTime_.GetText()) SetLabelText(meterTime_, meterText);
  const std::string pcText = FormatClockTime(std::time(nullptr), clockFormatEdit_);
  if (pcTime_.GetSafeHwnd() && pcText != pcTime_.GetText()) SetLabelText(pcTime_, pcText);
  // The width of the time changes with its digits and format, so the amber mark is fitted again.
  FitHighlight();
}

void CMeterSettingsView::FitHighlight() {
  if (!highlight_.GetSafeHwnd() || !meterTime_.GetSafeHwnd()) return;
  const ui::Size size = meterTime_.GetTextSize();
  // Never over the meter date beside the time (a 12-hour time is wide).
  int right = static_cast<int>(size.cx * 1.4 + 226 + 1);
  if (meterDate_.GetSafeHwnd()) right = std::min(right, meterDate_.GetRectInParent().left - 2);
  highlight_.MoveWindow(ui::Rect(221, 18, right, static_cast<int>(size.cy * 1.3 + 20 + 4)), true);
}

ui::LRESULT CMeterSettingsView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  // The 1 tells the sending control that the click was handled; the base class does not see it.
  if (message == WM_TX_CLICKED) {
    OnTxClicked(static_cast<ui::UINT>(wParam));
    return 1;
  }
  if (message == ui::WM_TIMER && wParam == kSettingsClockTimer) {
    // Exceptions from formatting are stopped here so that they do not pass out through the window
    // procedure. A tick that succeeds still goes on to the base class.
    try {
      Tick();
    } catch (const std::exception&) {
      LogMessage("Timer problem", 2);
      return 0;
    }
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

// ---- Load and store

void CMeterSettingsView::LoadClockAndLanguage() {
  CUIRenderer* host = Host();
  if (!host) return;
  const DeviceObject& record = host->meterData;
  // Any clktyp other than 0 selects the 12-hour button. The call also sets clockFormatEdit_, which
  // the displays use.
  OnTxClicked(record.clktyp != 0 ? kSettingsTwelveHour : kSettingsTwentyFourHour);
  CTxComboCtrl* list = languageList();
  // Keeps the loop within 0 and kLanguageCapacity whatever count the record holds; a negative
  // count gives an empty list.
  const int count = std::clamp(record.languageCount, 0, kLanguageCapacity);
  int chosen = -1;
  // When Revert set the flag, the rows and languagePositions_ stay as they are and only the
  // selection is worked out again.
  if (!reloadingChoices_) {
    languagePositions_.clear();
    if (list) list->DeleteAllString();
  }
  for (int i = 0; i < count; ++i) {
    const int code = record.languageCodes[i];
    // The first match wins: with codes 5, 9, 9 and lang 9, position 1 is chosen.
    if (code == record.lang && chosen < 0) chosen = i;
    if (reloadingChoices_) continue;
    std::string name = GetAppConfigValue(std::to_string(code));
    if (name.empty()) {
      // The drop-down takes no empty text: a language without a configured
      // name still gets its row, so that row i stays the meter's code i.
      name = FormatChecked(GetLocalizedString(kTextLanguageFallback), {code}).value_or(std::to_string(code));
      if (name.empty()) name = std::to_string(code);
    }
    if (list) list->InsertString(i, name, false);
    // The list row and this entry are added together, because StoreClockAndLanguage uses the row
    // number as the index here.
    languagePositions_.push_back(code);
  }
  // The flag serves one load only; the next one rebuilds the list unless Revert sets it again.
  reloadingChoices_ = 0;
  // A language that the meter does not list shows the first row; an empty list gets no selection
  // (-1).
  if (chosen < 0) chosen = 0;
  if (list) list->SetSelection(languagePositions_.empty() ? -1 : chosen);
}

// Copies the controls into the host's record only; nothing is sent until SaveToMeter runs.
void CMeterSettingsView::StoreClockAndLanguage() {
  CUIRenderer* host = Host();
  if (!host) return;
  DeviceObject& record = host->meterData;
  const CTxRadioCtrl* twelve = Radio(kSettingsTwelveHour);
  record.clktyp = twelve && twelve->GetState() ? 1 : 0;
  const CTxComboCtrl* list = languageList();
  const int position = list ? list->GetSelection() : -1;
  // A meter that offers no language keeps the language it has.
  if (position >= 0 && position < static_cast<int>(languagePositions_.size()))
    record.lang = languagePositions_[static_cast<size_t>(position)];
}

// Only the value 1 loads as on. Another value shows as off and becomes 0 at the next store.
void CMeterSettingsView::LoadSounds() {
  CUIRenderer* host = Host();
  if (!host) return;
  const DeviceObject& record = host->meterData;
  if (record.noteSound == 1)
    SelectPair(kSettingsNoteSoundOn, kSettingsNoteSoundOff);
  else
    SelectPair(kSettingsNoteSoundOff, kSettingsNoteSoundOn);
  if (record.buttonSound == 1)
    SelectPair(kSettingsButtonSoundOn, kSettingsButtonSoundOff);
  else
    SelectPair(kSettingsButtonSoundOff, kSettingsButtonSoundOn);
}

void CMeterSettingsView::StoreSounds() {
  CUIRenderer* host = Host();
  if (!host) return;
  DeviceObject& record = host->meterData;
  const CTxRadioCtrl* note = Radio(kSettingsNoteSoundOn);
  const CTxRadioCtrl* button = Radio(kSettingsButtonSoundOn);
  record.noteSound = note && note->GetState() ? 1 : 0;
  record.buttonSound = button && button->GetState() ? 1 : 0;
}

namespace {

// The array reference makes the compiler refuse a list that does not hold exactly five codes,
// matching the count set here. The results are zeroed so that none from an earlier request
// remains.
void SetChangeList(DeviceObject& record, const int (&codes)[5]) {
  record.changeCount = 5;
  for (int i = 0; i < 5; ++i) {
    record.changeCodes[i] = codes[i];
    record.changeResults[i] = 0;
  }
}

}  // namespace

// Sends the record as it stands, so both store methods must have run first. Returns 0 on failure
// or without a host, and leaves settingsDirty_ to the caller.
int CMeterSettingsView::SaveToMeter() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  SetChangeList(host->meterData, kSaveCodes);
  const int ok = SaveRecordToMeter(&host->meterData, host);
  // After a failure the values are requested from the meter again; the controls are not refilled,
  // so the user's choices stay on the screen.
  if (!ok) ReloadFromMeter();
  return ok;
}

// Returns 1 whatever the request brings, so the result says nothing about its success.
int CMeterSettingsView::ReloadFromMeter() {
  CUIRenderer* host = Host();
  if (!host) return 1;
  SetChangeList(host->meterData, kReloadCodes);
  if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  return 1;
}

// Edits live only in the controls until they are stored, so loading the record again undoes them.
// The flag is cleared last because the loading raises it.
void CMeterSettingsView::Revert() {
  reloadingChoices_ = 1;
  LoadClockAndLanguage();
  LoadSounds();
  settingsDirty_ = 0;
}

// Returns 1 when the screen may be left. With discard the edits are dropped and the answer is 0,
// even if saveNoAsk is set too. Otherwise the user is asked unless saveNoAsk is set; Stay gives 0,
// Discard reverts and gives 1, and Save goes on to the store below.
int CMeterSettingsView::CanLeave(int saveNoAsk, int discard) {
  if (!settingsDirty_) return 1;
  if (discard) {
    Revert();
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(Host())) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard: Revert(); return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  StoreClockAndLanguage();
  StoreSounds();
  // Once a save was tried the answer is 1 whatever its result; after a failure the flag stays up,
  // so the edits still count as unsaved.
  if (SaveToMeter()) settingsDirty_ = 0;
  return 1;
}

// Saves without asking and, unlike CanLeave, hands back the result of the save. With nothing
// changed it reports success and sends nothing.
int CMeterSettingsView::SaveFromStatusBar() {
  if (!settingsDirty_) return 1;
  StoreClockAndLanguage();
  StoreSounds();
  const int ok = SaveToMeter();
  if (ok) settingsDirty_ = 0;
  return ok;
}

CMeterSettingsView* CMeterSettingsModel::CreateView() {
  // Without a host there is no parent window to create the view in.
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterSettingsView(), *host, Place(ScreenPlace::Form));
}
