/*
 * Lets the user switch a weekly pattern on or off and edit its low and high glucose targets, in
 * mg/dL or mmol/L. LoadPattern fills the controls from the host's record, and messages from the
 * switch and edits reach OnSwitchClicked, OnTabInTarget or the dirty_ flag through WindowProc.
 * CanLeave decides whether the page may close; to save, it runs ValidateTargets, StorePattern and
 * SaveToMeter in that order. The record holds mg/dL, so mmol/L values are converted on the way in
 * and out, and targets the user did not change are kept exactly.
 */
#include "app/screens/weekly_pattern_screen.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/editor_ask.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/decimal_separator.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/glucose_units.h"

namespace {

constexpr int kTextTitle = 1325;
constexpr int kTextOn = 1203;
constexpr int kTextOff = 1201;
constexpr int kTextAbout = 1332;
constexpr int kTextRange = 1540;
constexpr int kTextDays = 1603;
constexpr int kTextHeading = 1357;
constexpr int kTextMgdlLimits = 1508;
constexpr int kTextMmolLimits = 1555;
constexpr int kTextHighBelowLow = 1507;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kGrey = ui::RGB(0x7D, 0x7D, 0x7D);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kRule = ui::RGB(0xAE, 0xAE, 0xAE);

// Stored targets outside this range (mg/dL) count as missing.
constexpr int kStoredLowest = 19;
// Both bounds are themselves accepted: 19 and 501 are kept, 18 and 502 are dropped. The range is
// wider than the entry limits, so a stored 60 is displayed but then fails validation.
constexpr int kStoredHighest = 501;

struct Limits {
  double lowest;
  double highest;
};
// The inclusive limits for typed targets. The mmol/L pair matches what LoadPattern displays for
// this one: 70 becomes 3.9 and 180 becomes 10.0.
constexpr Limits kMgdlLimits {70, 180};
constexpr Limits kMmolLimits {3.9, 10.0};

int Trunc(double v) { return static_cast<int>(v); }

bool TallLanguage() { return AnyLayoutLanguage({"FR_FR", "FR_CA", "DE_DE", "IN_IN", "ES_US", "ES_ES", "NL_NL"}); }

// The configured value is in mg/dL. A missing or non-numeric text gives 0, as atoi does.
int ConfiguredTarget(const char* key) { return std::atoi(GetAppConfigValue(key).c_str()); }

// Replaces the whole list with one entry; codes noted earlier no longer count.
void SetChangeList(DeviceObject& record, int code) {
  record.changeCount = 1;
  record.changeCodes[0] = code;
}

// The user's separator, or "." when it is empty.
std::string SeparatorOrPoint(const std::string& separator) { return separator.empty() ? "." : separator; }

}  // namespace

// Reads a number independently of the C locale by turning the user's separator into a point first:
// "5,6" with "," gives 5.6. Blank or unreadable text gives 0, which ValidateTargets rejects as out
// of range. Reading stops at the first character that does not fit, so "5.6x" is still 5.6.
double ReadTypedNumber(const std::string& text, const std::string& separator) {
  std::string s = text;
  const std::string sep = SeparatorOrPoint(separator);
  if (sep != ".")
    for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, at + 1)) s.replace(at, sep.size(), ".");
  size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  if (s[start] == '+') ++start;
  double value = 0;
  const auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), value, std::chars_format::fixed);
  (void)end;
  return error == std::errc() ? value : 0;
}

// Cuts and does not round: "5.67" becomes "5.6". Both the user's separator and a point are
// recognised, and the rightmost one counts, so "1,234.56" with "," becomes "1,234.5". Text without
// a separator, or with its only one in first place, is returned unchanged.
std::string CutToOneDecimal(const std::string& text, const std::string& separator) {
  const std::string sep = SeparatorOrPoint(separator);
  size_t at = text.rfind(sep);
  size_t width = sep.size();
  const size_t point = text.rfind('.');
  if (point != std::string::npos && (at == std::string::npos || point > at)) {
    at = point;
    width = 1;
  }
  if (at == std::string::npos || at == 0) return text;
  const size_t keep = at + width + 1;
  return text.size() > keep ? text.substr(0, keep) : text;
}

std::string FormatShownNumber(const char* format, double value, const std::string& separator) {
  // A format that FormatChecked rejects yields an empty text instead of an exception.
  std::string text = FormatChecked(format, {value}).value_or(std::string());
  const std::string sep = SeparatorOrPoint(separator);
  if (sep != ".")
    if (const size_t at = text.find('.'); at != std::string::npos) text.replace(at, 1, sep);
  return text;
}

CMeterSetUpExtrasWPView::CMeterSetUpExtrasWPView() = default;
CMeterSetUpExtrasWPView::~CMeterSetUpExtrasWPView() = default;

// Returns the rectangle for one control and moves cursor_, the running vertical position, so it is
// not a pure query. The kinds have to be asked once each in the order 5, 6, 11, 12, 8, 9, 10, 13;
// another order shifts everything below. An unknown kind gives an empty rectangle.
ui::Rect CMeterSetUpExtrasWPView::LayoutArea(int kind) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int p = Trunc(0.01 * w);
  // For a client width of 650, p is 6 and q is 650 - 260 - 6 + 22 = 406, so the text column runs
  // from 102 to 508.
  const int q = w - Trunc(0.4 * w) - p + 22;
  ui::Rect r;
  switch (kind) {
    case 5:
      r = ui::Rect(p - 6, 30, w - 6 - Trunc(0.2 * w), 40 + Trunc(0.046 * h));
      cursor_ = r.bottom - 13;
      break;
    case 6:
      r = ui::Rect(p + 96, cursor_ + 15, p + 96 + q, 0);
      r.bottom = r.top + 35 + (IsLayoutLanguage("EN_US") ? 0 : 25);
      cursor_ = r.bottom - 8;
      break;
    case 11:
      r = ui::Rect(p + 96, cursor_ + 20, p + 96 + q, 0);
      r.bottom = r.top + 48 + (TallLanguage() ? 16 : 0);
      cursor_ = r.bottom - 5;
      break;
    case 12:
      r = ui::Rect(p + 96, cursor_ + 20, p + 96 + q, 0);
      r.bottom = r.top + 35;
      cursor_ = r.bottom;
      // The rule drawn by OnDraw lies 15 pixels below this text, and the heading of kind 8 is
      // placed from it, not from cursor_.
      separatorY_ = r.bottom + 15;
      break;
    case 8:
      r = ui::Rect(p + 96, separatorY_ + 19, p + 96 + q, separatorY_ + 19 + 17);
      cursor_ = r.bottom - 3;
      break;
    // Wide enough for "10.0" (mmol/L) in the edits' font.
    case 9: r = ui::Rect(p + 96, cursor_ + 12, p + 152, cursor_ + 12 + 60); break;
    case 10:
      r = ui::Rect(p + 176, cursor_ + 12, p + 232, cursor_ + 12 + 60);
      cursor_ = r.bottom - 33;
      break;
    case 13: r = ui::Rect(p + 94, cursor_ + 20, p + 594, cursor_ + 40); break;
    default: break;
  }
  return r;
}

int CMeterSetUpExtrasWPView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  const ui::Rect titleRect = LayoutArea(5);
  if (title_.CreateWnd(GetLocalizedString(kTextTitle), titleRect, this, 0, false, 1, 1))
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
  // Has to come between kinds 5 and 6, while cursor_ still refers to the title.
  switch_.CreateButtonControl(titleRect.left, cursor_ + 18, GetLocalizedString(kTextOn), GetLocalizedString(kTextOff),
                              this, kPatternSwitchId);
  struct Line {
    CTxStaticWnd& text;
    int id;
    int kind;
    int weight;
  } lines[] = {{text1_, kTextAbout, 6, 400}, {text2_, kTextRange, 11, 400}, {text3_, kTextDays, 12, 400},
               {heading_, kTextHeading, 8, 700}};
  // LayoutArea runs as an argument of the creation call, so the position advances even if a text
  // cannot be created and the later ones stay in place.
  for (Line& l : lines)
    if (l.text.CreateWnd(GetLocalizedString(l.id), LayoutArea(l.kind), this, 0, false, 1, 1))
      l.text.SetFontColor(16, "Arial", l.weight, kBody, kWhite);

  CUIRenderer* host = Host();
  // The unit has to be known before the edits are created, because it selects decimal or
  // digits-only input for them.
  mmol_ = host && host->meterData.glucoseUnit == 0 ? 1 : 0;
  try {
    const std::string folder = GetAppConfigPath("imagePath");
    for (auto [edit, id, kind] : {std::tuple<CTxEdit*, ui::UINT, int> {&low_, kPatternLowEdit, 9},
                                  std::tuple<CTxEdit*, ui::UINT, int> {&high_, kPatternHighEdit, 10}}) {
      if (!edit->CreateCtrl(LayoutArea(kind), this, id, 1)) throw std::runtime_error("target edit");
      edit->SetImage(folder + "top.png", folder + "bottom.png", folder + "left.png", folder + "right.png");
      if (mmol_)
        edit->SetValidation(CTxEdit::kDecimal, 4);
      else
        edit->SetValidation(CTxEdit::kDigits, 3);
      edit->EnableHintedText(0);
    }
    const ui::Rect lowRect = low_.GetRectInParent();
    // The dash in the middle of the gap: at 34 pixels its glyph is wider
    // than the 10 pixels the gap's left part leaves, and beside the high
    // edit it would read as a minus sign of the high target.
    const ui::Rect dashRect(lowRect.right + 7, lowRect.top - 4, lowRect.right + 19, lowRect.bottom);
    if (!dash_.CreateWnd("-", dashRect, this, 0, false, 1, 1)) throw std::runtime_error("dash");
    dash_.SetFontColor(34, "Arial", 400, kBody, kWhite);
    const ui::Rect highRect = high_.GetRectInParent();
    const ui::Rect unitRect(highRect.right + 8, highRect.top + 6, highRect.right + 58, highRect.bottom);
    if (!unit_.CreateWnd(host ? GlucoseUnitText(host->meterData) : "", unitRect, this, 0, false, 1, 1))
      throw std::runtime_error("unit");
    unit_.SetFontColor(16, "Arial", 400, kBody, kWhite);
    if (!error_.CreateErrorControl("", LayoutArea(13), this, kPatternError, kRed, false, true))
      throw std::runtime_error("error line");
    error_.SetImage(folder + "alert.png");
    error_.SetFontColor(15, "Arial", 700);
    error_.ShowWindow(ui::SW_HIDE);
  } catch (const std::exception&) {
    LogMessage("Problem in edit control and error control", 2);
  }
  // Stands after the try block, so the stored pattern is loaded even if a control failed; the
  // handle checks in the methods it reaches skip edits that do not exist.
  LoadPattern(1);
  if (host) host->settingsSaved = 0;
  return 0;
}

void CMeterSetUpExtrasWPView::OnDraw(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  p.FillSolidRect(c, kWhite);
  p.Line(ui::Point(1, separatorY_), ui::Point(c.right, separatorY_), ui::Pen(ui::PS_SOLID, 1, kRule));
}

std::string CMeterSetUpExtrasWPView::Shown(double value) const {
  CUIRenderer* host = Host();
  const char* format = host ? GlucoseFormat(host->meterData) : "%.0f";
  return FormatShownNumber(format, value, ui::GetDecimalSeparator());
}

double CMeterSetUpExtrasWPView::EditNumber(const CTxEdit& edit) const {
  return ReadTypedNumber(edit.GetWindowText(), ui::GetDecimalSeparator());
}

void CMeterSetUpExtrasWPView::LoadPattern(int applySwitch) {
  CUIRenderer* host = Host();
  if (!host) return;
  const DeviceObject& r = host->meterData;
  mmol_ = r.glucoseUnit == 0 ? 1 : 0;
  patternOn_ = r.targetOn == 1 ? 1 : 0;
  // Targets of 0 or outside the stored range fall back to the configured one: 600 is replaced, 60
  // is kept.
  auto stored = [](int v, const char* key) {
    if (v < kStoredLowest || v > kStoredHighest) v = 0;
    return v > 0 ? v : ConfiguredTarget(key);
  };
  const int low = stored(r.targetLow, "customGlucoseTargetMin");
  const int high = stored(r.targetHigh, "customGlucoseTargetMax");
  // Taken only at the first load in mmol/L. StorePattern compares the edits with the shown values
  // and, when they are equal, writes back the stored mg/dL number, which a conversion there and
  // back could alter.
  if (mmol_ && !remembered_) {
    remembered_ = true;
    storedLow_ = low;
    storedHigh_ = high;
    shownLow_ = RoundToOneDecimal(ToDisplayGlucose(low));
    shownHigh_ = RoundToOneDecimal(ToDisplayGlucose(high));
  }
  // Rounds to tenths of a mmol/L at 18 mg/dL each: for 100, 1009 / 18 is 56.05, cut to 56 and
  // shown as 5.6. In mg/dL the number is shown as it is.
  auto display = [this](int v) { return mmol_ ? std::trunc((10.0 * v + 9) / 18) / 10 : static_cast<double>(v); };
  if (low_.GetSafeHwnd()) low_.SetWindowText(Shown(display(low)));
  if (high_.GetSafeHwnd()) high_.SetWindowText(Shown(display(high)));
  if (applySwitch) {
    switch_.SetState(patternOn_);
    // Sent synchronously, so OnSwitchClicked has enabled or greyed the controls and checked the
    // targets before the next line runs.
    SendMessage(WM_TX_CLICKED, kPatternSwitchId, patternOn_);
  }
  // Has to stay last: the switch message sent above can mark the page as changed although the user
  // did nothing.
  dirty_ = 0;
}

void CMeterSetUpExtrasWPView::OnSwitchClicked(ui::UINT id, int state) {
  // The first click after this flag is set comes from loading, not from the user, so it does not
  // count as a change.
  if (skipFirstClick_)
    skipFirstClick_ = 0;
  else
    dirty_ = 1;
  const int on = state != 0 ? 1 : 0;
  if (low_.GetSafeHwnd()) low_.SetState(on);
  if (high_.GetSafeHwnd()) high_.SetState(on);
  // The low edit takes the focus while it can be typed in.
  if (on && low_.GetSafeHwnd()) low_.SetFocus();
  if (dash_.GetSafeHwnd()) dash_.SetFontColor(34, "Arial", 400, on ? kBody : kGrey, kWhite);
  if (heading_.GetSafeHwnd()) heading_.EnableWnd(on != 0);
  if (unit_.GetSafeHwnd()) unit_.EnableWnd(on != 0);
  if (id == kPatternSwitchId) {
    patternOn_ = on;
    if (on) {
      struct Target {
        CTxEdit& edit;
        const char* key;
      } targets[] = {{low_, "customGlucoseTargetMin"}, {high_, "customGlucoseTargetMax"}};
      for (Target& t : targets) {
        if (!t.edit.GetSafeHwnd()) continue;
        double v = EditNumber(t.edit);
        // The edit holds the displayed unit, so the mg/dL bounds are converted before the
        // comparison. An empty edit reads as 0 and gets the configured target as well.
        if (v < ToDisplayGlucose(kStoredLowest) || v > ToDisplayGlucose(kStoredHighest)) v = 0;
        if (v <= 0) t.edit.SetWindowText(Shown(ToDisplayGlucose(ConfiguredTarget(t.key))));
      }
      ValidateTargets();
    } else if (error_.GetSafeHwnd()) {
      error_.ShowWindow(ui::SW_HIDE);
    }
  }
  RepaintErrorArea();
}

// Invalidates the error line's area in this window, so that the background is painted again after
// the message was shown, changed or hidden.
void CMeterSetUpExtrasWPView::RepaintErrorArea() {
  if (!error_.GetSafeHwnd()) return;
  const ui::Rect r = error_.GetRectInParent();
  InvalidateRect(&r, true);
}

void CMeterSetUpExtrasWPView::FocusWhole(CTxEdit& edit) {
  if (!edit.GetSafeHwnd()) return;
  edit.SetFocus();
  edit.SetSel(0, -1);
}

void CMeterSetUpExtrasWPView::ShowError(const std::string& message, CTxEdit* focus) {
  if (error_.GetSafeHwnd()) {
    error_.SetText(message);
    error_.ShowWindow(ui::SW_SHOW);
  }
  LogMessage(message, 2);
  if (focus) FocusWhole(*focus);
}

// Returns 1 when the targets may be stored, and without any check when the pattern is off. It also
// has side effects: it shortens the typed texts, shows or hides the error line and may move the
// focus to the offending edit.
int CMeterSetUpExtrasWPView::ValidateTargets() {
  if (!patternOn_) return 1;
  const std::string separator = ui::GetDecimalSeparator();
  // An edit that was never created keeps 0 and therefore fails the range check.
  double values[2] = {0, 0};
  CTxEdit* edits[2] = {&low_, &high_};
  for (int i = 0; i < 2; ++i) {
    if (!edits[i]->GetSafeHwnd()) continue;
    const std::string text = edits[i]->GetWindowText();
    const std::string cut = CutToOneDecimal(text, separator);
    // The text is rewritten so that the user sees the number that is checked: in mmol/L "3.95"
    // becomes "3.9" and passes.
    if (cut != text) edits[i]->SetWindowText(cut);
    values[i] = ReadTypedNumber(cut, separator);
  }
  const double low = values[0];
  const double high = values[1];
  if (error_.GetSafeHwnd()) error_.ShowWindow(ui::SW_HIDE);
  const Limits limits = mmol_ ? kMmolLimits : kMgdlLimits;
  auto rangeMessage = [&] {
    if (mmol_)
      return FormatLanguageText(kTextMmolLimits, "Enter targets between %.1f and %.1f mmol/L.",
                                {limits.lowest, limits.highest});
    // The limits are doubles; the casts match the %d in the text.
    return FormatLanguageText(kTextMgdlLimits, "Enter targets between %d and %d mg/dL.",
                              {static_cast<int>(limits.lowest), static_cast<int>(limits.highest)});
  };
  int valid = 1;
  if (low < limits.lowest || low > limits.highest) {
    ShowError(rangeMessage(), &low_);
    valid = 0;
  } else if (high > limits.highest || high < limits.lowest) {
    ShowError(rangeMessage(), &high_);
    valid = 0;
  } else if (high < low) {
    // Reached only when both targets are in range, for example 120 and 110 mg/dL. Equal targets
    // pass. The focus stays where it is, as either number could be the one to change.
    ShowError(GetLocalizedString(kTextHighBelowLow), nullptr);
    valid = 0;
  }
  RepaintErrorArea();
  return valid;
}

// Copies the controls into the host's record without writing to the meter. On 0 the targets,
// switch and time in the record are untouched. With the pattern off the targets already there are
// kept.
int CMeterSetUpExtrasWPView::StorePattern() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  DeviceObject& r = host->meterData;
  mmol_ = r.glucoseUnit == 0 ? 1 : 0;
  if (patternOn_ && !ValidateTargets()) return 0;
  r.targetOn = switch_.GetState() ? 1 : 0;
  if (r.targetOn == 1) {
    auto toMgdl = [this](const CTxEdit& edit, double shown, int stored) {
      const double v = EditNumber(edit);
      if (mmol_ && remembered_ && v == shown) return stored;
      // The conversion to int drops any fraction of the mg/dL result.
      return static_cast<int>(ToMgdlGlucose(static_cast<float>(v)));
    };
    r.targetLow = toMgdl(low_, shownLow_, storedLow_);
    r.targetHigh = toMgdl(high_, shownHigh_, storedHigh_);
  }
  // The time of the store, with the pattern off too.
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  if (localtime_r(&now, &local)) {
    r.targetSetTime[0] = local.tm_mon + 1;
    r.targetSetTime[1] = local.tm_mday;
    r.targetSetTime[2] = local.tm_year + 1900;
    r.targetSetTime[3] = local.tm_hour;
    r.targetSetTime[4] = local.tm_min;
    r.targetSetTime[5] = local.tm_sec;
  } else {
    // No local time: a month or day of 0 cannot occur, but 0 is a real hour, minute and second, so
    // those get -1.
    r.targetSetTime[0] = r.targetSetTime[1] = r.targetSetTime[2] = 0;
    r.targetSetTime[3] = r.targetSetTime[4] = r.targetSetTime[5] = -1;
  }
  return 1;
}

// Expects StorePattern to have filled the record. Whether or not the write succeeds, the report
// settings take over the record's targets and settingsSaved is set; the result tells the caller
// which case it was.
int CMeterSetUpExtrasWPView::SaveToMeter() {
  CUIRenderer* host = Host();
  if (!host) return 0;
  SetChangeList(host->meterData, kPatternSaveCode);
  const int ok = WriteRecordToMeter(&host->meterData, host);
  if (!ok) {
    // After a failed write the list is replaced by the reread code before the record is sent
    // again, so the save code is not repeated.
    SetChangeList(host->meterData, kPatternRereadCode);
    if (HostViewServices* services = host->viewServices()) services->WriteMeterDataAndWait(host->meterData);
  }
  host->reportSettings.targets.customTargetMin = host->meterData.targetLow;
  host->reportSettings.targets.customTargetMax = host->meterData.targetHigh;
  host->settingsSaved = 1;
  return ok;
}

// Returns 1 when the page may be left and 0 when it stays. An unchanged page can be left at once.
// A discard request takes precedence over saveNoAsk, reloads the record and still returns 0.
int CMeterSetUpExtrasWPView::CanLeave(int saveNoAsk, int discard) {
  if (!dirty_) return 1;
  if (discard) {
    LoadPattern(1);
    LogMessage("Weekly Pattern changes cancelled successfully", 2);
    return 0;
  }
  // Checked before the question, so invalid targets keep the user on the page without asking.
  if (patternOn_ && !ValidateTargets()) {
    LogMessage("Save failed due to invalid data in the weekly pattern", 2);
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard:
        // The page is about to close, so the switch is not set again; only the values are reloaded
        // and dirty_ is cleared.
        LoadPattern(0);
        LogMessage("Weekly Pattern changes cancelled successfully", 2);
        return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  if (!StorePattern()) return 0;
  // A failed write does not hold the user back: the page may still be left, but dirty_ stays set.
  if (SaveToMeter()) {
    dirty_ = 0;
    LogMessage("Weekly Pattern saved successfully", 2);
  }
  return 1;
}

// Tab moves between the two edits in a ring, and only with valid targets; otherwise
// ValidateTargets has already shown the error and chosen the focus.
void CMeterSetUpExtrasWPView::OnTabInTarget(ui::UINT id) {
  if (!ValidateTargets()) return;
  if (id == kPatternLowEdit)
    FocusWhole(high_);
  else if (id == kPatternHighEdit)
    FocusWhole(low_);
}

ui::LRESULT CMeterSetUpExtrasWPView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: OnSwitchClicked(static_cast<ui::UINT>(wParam), static_cast<int>(lParam)); return 1;
    // Typing only marks the page as changed. The targets are checked on tab, on switching the
    // pattern on and on leaving, so half-typed numbers raise no error.
    case WM_TX_EDITEDCTRL: dirty_ = 1; return 1;
    case WM_TX_TABEDITCTRL: OnTabInTarget(static_cast<ui::UINT>(wParam)); return 1;
    case WM_TX_EDITCTRLKILLFOCUS: return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CMeterSetUpExtrasWPView* CMeterSetUpExtrasWPModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterSetUpExtrasWPView(), *host, Place(ScreenPlace::Form));
}
