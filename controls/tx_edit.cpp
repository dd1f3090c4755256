#include "controls/tx_edit.h"

#include <glib.h>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/decimal_separator.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

constexpr COLORREF kErrorText = 0x0000FF;  // red
constexpr COLORREF kDisabledText = 0x9A9A9A;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kCtrlV = 0x16;

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
// The upper half of Latin-1 but its no-break space.
bool isLatin1High(uint32_t c) { return c >= 0xA1 && c <= 0xFF; }
// Letters of every script beyond Latin-1 (Polish, Greek, Turkish names...).
bool isWideLetter(uint32_t c) { return c > 0xFF && g_unichar_isalpha(c); }
bool isLetter(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isLatin1High(c) || isWideLetter(c);
}
bool isPrintable(uint32_t c) { return (c >= 0x20 && c <= 0x7F) || isLatin1High(c) || isWideLetter(c); }

// Whether a mode's filter gives the character to the field (every mode but
// the decimal one, which has rules of its own).
bool modeAccepts(int mode, uint32_t c) {
  if (c == kBackspace) return mode >= CTxEdit::kLetters && mode <= CTxEdit::kPrintableNoComma2;
  switch (mode) {
    case CTxEdit::kLetters:
      return isLetter(c);
    case CTxEdit::kPrintable:
      return isPrintable(c);
    case CTxEdit::kDigits:
      return isDigit(c);
    case CTxEdit::kPrintableNoComma:
    case CTxEdit::kPrintableNoComma2:
      return isPrintable(c) && c != ',';
    case CTxEdit::kLettersDigits:
      // Digits first: g++ 12.2 -O2 folds "isLetter(c) || isDigit(c)" into
      // the letters-only case above (the filter table test catches it).
      return isDigit(c) || isLetter(c);
    case CTxEdit::kDate:
      return isDigit(c) || c == '-' || c == '/';
    default:
      return false;
  }
}

// The digit run of a date text around a character index: [first, last).
struct Run {
  int first = 0;
  int last = 0;
  int Length() const { return last - first; }
};
Run digitRunAt(const std::string& text, int at) {
  Run r{at, at};
  const int n = static_cast<int>(text.size());
  while (r.first > 0 && isDigit(static_cast<unsigned char>(text[r.first - 1]))) --r.first;
  while (r.last < n && isDigit(static_cast<unsigned char>(text[r.last]))) ++r.last;
  return r;
}
// Whether a text is made of digit runs between date separators, with at
// least one separator: a date whose parts can be typed over.
bool isDateText(const std::string& text) {
  bool separator = false;
  for (char c : text) {
    if (c == '/' || c == '-' || c == '.')
      separator = true;
    else if (!isDigit(static_cast<unsigned char>(c)))
      return false;
  }
  return separator;
}

}  // namespace

bool CTxEdit::decimalPoint_ = true;

// Arial 26 at its natural width: the layer draws fonts narrowed to a given
// average width wider than it measures them, which puts the caret beside
// its characters and clips right-aligned text.
CTxEdit::CTxEdit() : typingFont_("Arial", 26, FW_NORMAL), hintFont_("Arial", 26, FW_THIN, true) {}

int CTxEdit::CreateCtrl(const Rect& rect, Window* parent, UINT id, int rightAligned) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | (rightAligned ? ES_RIGHT : 0);
  if (!Create(style, rect, parent, id)) return 0;
  applyFont(true);
  return 1;
}

void CTxEdit::SetImage(const std::string& top, const std::string& bottom, const std::string& left,
                       const std::string& right) {
  topPicture_ = top;
  bottomPicture_ = bottom;
  leftPicture_ = left;
  rightPicture_ = right;
  tx::Guarded(tx::GetErrorText(5009), 2, [&] {
    const int w = GetClientRect().Width();
    const Image l = tx::LoadPicture(left);
    if (!l) return;
    leftPlace_ = Rect::FromXYWH(0, 0, l.Width(), l.Height());
    const Image r = tx::LoadPicture(right);
    if (!r) return;
    rightPlace_ = Rect::FromXYWH(w - r.Width(), 0, r.Width(), r.Height());
    const Image t = tx::LoadPicture(top);
    if (!t) return;
    topPlace_ = Rect::FromXYWH(0, 0, w - 1, t.Height());
    const Image b = tx::LoadPicture(bottom);
    if (!b) return;
    bottomPlace_ = Rect::FromXYWH(0, l.Height() - b.Height(), w - 1, b.Height());
    // Two pixels off the right end too: right-aligned numbers must not touch it.
    textArea_ = Rect(l.Width() + 2, t.Height() - 1, w - r.Width() - 2, l.Height());
    // The window keeps the width the pictures were placed for (a wider one
    // would show a white strip past the right end) and becomes the text
    // area's height, at its place.
    const Rect placed = GetRectInParent();
    MoveWindow(placed.left, placed.top, w, textArea_.bottom);
    applyFont(true);
  });
}

void CTxEdit::SetEditFont(int height, UINT weight) {
  typingFont_ = Font("Arial", height, static_cast<int>(weight));
  applyFont(true);
}

void CTxEdit::EnableHintedText(int enable) {
  hintEnabled_ = enable;
  hintShown_ = 1;
  showHintIfAllowed();
  applyFont();
  Invalidate(true);
}

void CTxEdit::SetHintedText(const std::string& hint) {
  hint_ = hint;
  showHintIfAllowed();
  if (appliedFont_) applyFont(true);  // the hint's size depends on its text
}

std::string CTxEdit::GetText() const {
  std::string text = GetWindowText();
  if (!hintAsDefault_ && CaseFold(text) == CaseFold(hint_)) return {};
  return text;
}

void CTxEdit::SetValidation(Validation mode, int maxLength) {
  mode_ = mode;
  maxLength_ = maxLength;
  LimitText(maxLength);
  decimalPoint_ = IsDecimal() != 0;
}

void CTxEdit::SetReadOnly(int readOnly) {
  readOnly_ = readOnly;
  hintShown_ = 0;
  applyFont();
}

void CTxEdit::SetState(int enabled) {
  hintShown_ = 0;
  readOnly_ = !enabled;
  textColor_ = enabled ? normalTextColor_ : kDisabledText;
  EnableWindow(enabled != 0);
  applyFont();
  Invalidate(true);
}

void CTxEdit::SetErrorState(int error) {
  error_ = error;
  Invalidate(true);
  UpdateWindow();
}

void CTxEdit::CleanUp() {
  hintShown_ = 0;
  applyFont();
}

int CTxEdit::IsTextInLimit(UINT vk) const {
  if (GetWindowTextLength() < maxLength_) return 1;
  return vk == VK_BACK || vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_DELETE;
}

int CTxEdit::IsDecimal() { return GetDecimalSeparator() != ","; }

uint32_t CTxEdit::separator() const { return decimalPoint_ ? '.' : ','; }

CTxEdit::Verdict CTxEdit::judge(uint32_t c) const {
  const std::vector<uint32_t> text = utf8::Decode(GetWindowText());
  const int length = static_cast<int>(text.size());
  int start = 0, end = 0;
  GetSel(start, end);
  const bool noSelection = start == end;
  const uint32_t sep = separator();
  int lastSep = -1;
  for (int i = 0; i < length; ++i)
    if (text[i] == sep) lastSep = i;

  // One separator at most, whatever the selection.
  if (mode_ == kDecimal && c == sep && lastSep >= 0) return Verdict::kRefuseSilently;
  // The length limit: only backspace at the maximum.
  if (noSelection && length >= maxLength_ && c != kBackspace) return Verdict::kRefuseSilently;
  // Pasting runs what it pastes through this filter.
  if (c == kCtrlV) return Verdict::kGive;
  if (mode_ != kDecimal) return modeAccepts(mode_, c) ? Verdict::kGive : Verdict::kRefuse;
  if (!isDigit(c) && c != sep && c != kBackspace) return Verdict::kRefuse;
  // Two decimals at most, counted at the caret behind the separator.
  if (lastSep >= 0 && noSelection && GetCaretIndex() > lastSep && c != kBackspace && length - lastSep - 1 > 1)
    return Verdict::kRefuseSilently;
  return Verdict::kGive;
}

void CTxEdit::pasteFiltered() {
  std::optional<std::string> clip = GetClipboardText();
  if (!clip) return;
  const std::string line = clip->substr(0, clip->find_first_of("\r\n"));
  for (uint32_t c : utf8::Decode(line))
    if (c >= 0x20 && c != 0x7F && judge(c) == Verdict::kGive) Edit::DefWindowProc(WM_CHAR, c, 0);
}

void CTxEdit::showHintIfAllowed() {
  if (!hasFocus_ && hintEnabled_ && hintShown_) SetWindowText(hint_);
}

void CTxEdit::applyFont(bool force) {
  if (!GetSafeHwnd()) return;
  const int wanted = hintShown_ && hintEnabled_ ? 1 : 0;
  if (!force && wanted == appliedFont_) return;
  appliedFont_ = wanted;
  // A hint wider than the text area (a one-letter field's "M.I.") is shown
  // in a smaller size of its font, so that it stays inside the frame; the
  // margin keeps the italic's overhang in.
  Font hint = hintFont_;
  if (wanted && !textArea_.IsEmpty())
    while (hint.height > 10 && GetTextExtent(hint, hint_).cx > textArea_.Width() - 3) --hint.height;
  const Font& font = wanted ? hint : typingFont_;
  SetFont(font, true);
  // A font change resets the text area; it is set again after each one.
  if (textArea_.IsEmpty()) return;
  // The line sits in the middle between the top and the bottom edge.
  Rect line = textArea_;
  const int inside = textArea_.bottom - bottomPlace_.Height() - topPlace_.Height();
  const int drop = topPlace_.Height() + (inside - GetTextMetrics(font).height) / 2 - textArea_.top;
  if (drop > 0) line.top += drop;
  SetRect(&line);
}

void CTxEdit::notifyHandler(UINT message, LPARAM lParam) {
  if (Window* handler = handler_.get())
    handler->SendMessage(message, GetDlgCtrlID(), lParam);
  else
    tx::SendTxNotification(*this, message, GetDlgCtrlID(), lParam);
}

void CTxEdit::leaveField() {
  hasFocus_ = 0;
  if (mode_ == kLetters) hintShown_ = GetText().empty();
  if (mode_ == kDecimal) {
    // A two-character number gets its decimal: "12" becomes "12.0", "5." "5.0".
    std::string text = GetWindowText();
    if (utf8::CharCount(text) == 2) {
      const std::string sep = utf8::Encode(separator());
      text += text.find(sep) != std::string::npos ? "0" : sep + "0";
      SetWindowText(text);
    }
  }
  showHintIfAllowed();
  applyFont();
  tx::SendTxNotification(*this, WM_TX_EDITCTRLKILLFOCUS, GetDlgCtrlID(), WM_TX_EDITCTRLKILLFOCUS);
}

bool CTxEdit::OnEraseBkgnd(Painter& p) {
  tx::Guarded(tx::GetErrorText(5009), 2, [&] {
    p.FillSolidRect(GetClientRect(), white_.color);
    const std::pair<const std::string*, const Rect*> pieces[] = {
        {&leftPicture_, &leftPlace_}, {&rightPicture_, &rightPlace_}, {&topPicture_, &topPlace_},
        {&bottomPicture_, &bottomPlace_}};
    for (const auto& [path, place] : pieces) {
      if (place->IsEmpty()) continue;
      if (const Image picture = tx::LoadPicture(*path)) p.DrawImage(picture, *place);
    }
  });
  return true;
}

void CTxEdit::OnSetFocus(Window*) {
  Default();
  hasFocus_ = 1;
  if (hintEnabled_ && hintShown_) SetWindowText("");
  hintShown_ = 0;
  applyFont();
}

void CTxEdit::OnKillFocus(Window*) {
  Default();
  leaveField();
}

void CTxEdit::OnKeyDown(UINT vk, UINT, UINT) {
  // Moving the caret ends the typing of a date part.
  if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END || vk == VK_DELETE) datePartWidth_ = 0;
  if (!readOnly_) Default();
}

void CTxEdit::OnKeyUp(UINT vk, UINT, UINT) {
  if (readOnly_) {
    leaveField();
    return;
  }
  tx::Guarded(tx::GetErrorText(5010), 2, [&] {
    Default();
    hintShown_ = GetText().empty();
    applyFont();
    if (vk != VK_RETURN && vk != VK_TAB && vk != VK_SHIFT && vk != VK_LSHIFT && vk != VK_RSHIFT)
      notifyHandler(WM_TX_EDITEDCTRL, 0);
  });
}

void CTxEdit::OnChar(UINT ch, UINT, UINT) {
  if (readOnly_) return;
  if (ch == '\r') {
    tx::SendTxNotification(*this, WM_TX_EDITCTRLKILLFOCUS, GetDlgCtrlID(), WM_TX_EDITCTRLKILLFOCUS);
    return;
  }
  if (ch == '\t') {
    tx::SendTxNotification(*this, WM_TX_TABEDITCTRL, GetDlgCtrlID(), GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
    return;
  }
  if (mode_ == kDate && typeDatePart(ch)) {
    notifyHandler(WM_TX_EDITEDCTRL, 0);
    return;
  }
  const Verdict verdict = judge(ch);
  if (verdict == Verdict::kRefuseSilently) return;
  WeakWindow<CTxEdit> self(this);
  if (verdict == Verdict::kGive) Default();
  if (self.get()) notifyHandler(WM_TX_EDITEDCTRL, 0);
}

void CTxEdit::OnLButtonDown(UINT, Point) {
  WeakWindow<CTxEdit> self(this);
  Default();
  if (!self.get()) return;
  if (mode_ == kDate && !readOnly_) selectDatePart();
  notifyHandler(WM_TX_EDITCTRLCLICK, WM_TX_EDITCTRLCLICK);
}

void CTxEdit::selectDatePart() {
  datePartWidth_ = 0;
  const std::string text = GetWindowText();
  if (!isDateText(text)) return;
  const Run run = digitRunAt(text, GetCaretIndex());
  if (run.Length() == 0) return;
  // The part is taken whole, as a date picker's: no dragging from here.
  if (GetCapture() == this) ReleaseCapture();
  SetSel(run.first, run.last);
}

bool CTxEdit::typeDatePart(UINT ch) {
  const std::string text = GetWindowText();
  if (!isDateText(text)) {
    datePartWidth_ = 0;
    return false;
  }
  int start = 0, end = 0;
  GetSel(start, end);
  const Run run = digitRunAt(text, end);
  if (ch == '/' || ch == '-' || ch == '.') {
    // A separator typed before another part moves on to that part (one
    // typed at the end is the filter's).
    if (run.last >= static_cast<int>(text.size())) return false;
    const Run next = digitRunAt(text, run.last + 1);
    SetSel(next.first, next.last);
    datePartWidth_ = 0;
    return true;
  }
  if (!isDigit(ch)) return false;
  const bool partSelected = start == run.first && end == run.last && run.Length() > 0;
  // A full field has no room for the digit: the part at the caret is typed over.
  const bool full = start == end && datePartWidth_ == 0 && GetWindowTextLength() >= maxLength_ && run.Length() > 0;
  if (partSelected || full) {
    // The part is typed over: a day or month takes two digits, a year its
    // four; then the next part is selected.
    datePartWidth_ = std::max(2, run.Length());
    SetSel(run.first, run.last);
  } else if (start != end || datePartWidth_ == 0) {
    return false;  // not inside a part: the filter decides
  }
  Edit::DefWindowProc(WM_CHAR, ch, 0);
  const std::string now = GetWindowText();
  const Run typed = digitRunAt(now, GetCaretIndex());
  if (typed.Length() >= datePartWidth_) {
    datePartWidth_ = 0;
    const int n = static_cast<int>(now.size());
    const Run next = typed.last < n ? digitRunAt(now, typed.last + 1) : typed;
    SetSel(next.first, next.last);
  }
  return true;
}

UINT CTxEdit::OnGetDlgCode() {
  // Tab and Enter are the field's own keys, not the dialog's navigation.
  return static_cast<UINT>(Default() | DLGC_WANTALLKEYS | DLGC_WANTTAB);
}

const Brush* CTxEdit::CtlColor(Painter& dc, UINT) {
  dc.SetTextColor(error_ ? kErrorText : textColor_);
  dc.SetBkMode(TRANSPARENT);
  return &white_;
}

LRESULT CTxEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PASTE) {
    if (!readOnly_) pasteFiltered();
    return 0;
  }
  return Edit::WindowProc(message, wParam, lParam);
}
