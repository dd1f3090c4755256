// The Edit control: a one-line text field with caret, selection, horizontal
// scrolling, alignment, text limit, read-only state, formatting rectangle
// and the clipboard.

#include <cairo.h>

#include <algorithm>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/core.h"
#include "platform/ui/text/text_engine.h"
#include "platform/ui/text/utf8.h"

namespace ui {

namespace {

// Implements a one-line edit field whose public methods mostly send messages to the control
// itself, so direct calls and outside messages meet in DefWindowProc. The text is kept as UTF-8,
// while positions count characters: starts_ maps them to byte offsets and xs_ to pixels, and
// measure must rebuild both after a change of text or font. The selection runs from anchor_ to
// caret_ in either direction and is moved by select. Typing, deleting, cutting and pasting all end
// in replace, which applies the limits and notifies the parent.
void registerEditClass() {
  static const bool done = [] {
    WindowClass cls;
    cls.name = kEditClass;
    cls.style = CS_DBLCLKS | CS_PARENTDC;
    cls.cursor = Cursor::IBeam;
    RegisterClass(cls);
    return true;
  }();
  (void)done;
}

// The first line of a text (what a one-line field takes from the clipboard).
std::string firstLine(std::string_view s) {
  // Without a line break find_first_of gives npos, and substr then takes the whole text.
  // "ab\r\ncd" gives "ab", and a text that begins with a break gives an empty string.
  size_t end = s.find_first_of("\r\n");
  return std::string(s.substr(0, end));
}

}  // namespace

bool Edit::Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
  registerEditClass();
  return Window::Create(kEditClass, "", style | WS_CHILD, rect, parent, id);
}

// --- Public helpers (messages underneath, as CEdit)

void Edit::SetSel(int start, int end, bool noScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

void Edit::GetSel(int& start, int& end) const {
  const_cast<Edit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
}

void Edit::ReplaceSel(std::string_view text, bool canUndo) {
  // A string_view need not end in a NUL, but EM_REPLACESEL reads a C string. The copy lives until
  // SendMessage returns.
  std::string copy(text);
  SendMessage(EM_REPLACESEL, canUndo ? 1 : 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

void Edit::LimitText(int chars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
int Edit::GetLimitText() const { return static_cast<int>(const_cast<Edit*>(this)->SendMessage(EM_GETLIMITTEXT)); }
bool Edit::SetReadOnly(bool readOnly) { return SendMessage(EM_SETREADONLY, readOnly ? 1 : 0) != 0; }
void Edit::SetRect(const Rect* rect) { SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
void Edit::SetRectNP(const Rect* rect) { SendMessage(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(rect)); }

Rect Edit::GetRect() const {
  Rect r;
  const_cast<Edit*>(this)->SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

int Edit::LineLength() const { return static_cast<int>(const_cast<Edit*>(this)->SendMessage(EM_LINELENGTH)); }
void Edit::Copy() { SendMessage(WM_COPY); }
void Edit::Cut() { SendMessage(WM_CUT); }
void Edit::Paste() { SendMessage(WM_PASTE); }
void Edit::Clear() { SendMessage(WM_CLEAR); }

// --- Internals

std::string Edit::textBetween(int from, int to) const {
  // Clamping to against from makes a reversed range give an empty string instead of a negative
  // length.
  from = std::clamp(from, 0, length());
  to = std::clamp(to, from, length());
  return text_.substr(starts_[from], starts_[to] - starts_[from]);
}

Font Edit::font() const {
  const Font* f = GetFont();
  return f ? *f : Font::System();
}

void Edit::measure() {
  // One entry for each character start plus one for the end of the text, so an index equal to
  // length() is valid here and in xs_. For "aé" the offsets are 0, 1 and 3.
  starts_ = utf8::CharStarts(text_);
  xs_.assign(starts_.size(), 0);
  const Font f = font();
  const detail::LineMeasure line(f, text_);
  for (size_t i = 1; i < starts_.size(); ++i) xs_[i] = line.X(starts_[i]);
}

void Edit::setText(std::string text) {
  text_ = std::move(text);
  measure();
  // A shorter text can leave the old selection past its end, where it would index outside starts_
  // and xs_.
  anchor_ = std::min(anchor_, length());
  caret_ = std::min(caret_, length());
}

Rect Edit::formatRect() const { return rect_ ? *rect_ : GetClientRect(); }

// Gives the x of the first character. Alignment counts only while the text is narrower than the
// field; a wider text is placed by scrollX_ whatever the style.
int Edit::originX() const {
  Rect r = formatRect();
  const int width = xs_.back();
  const DWORD align = GetStyle() & (ES_CENTER | ES_RIGHT);
  // The spare pixel is room for the caret after the last character: a text 40 wide in a field from
  // 0 to 100 starts at 59 and ends at 99, the last visible column.
  if (width < r.Width() && align == ES_RIGHT) return r.right - 1 - width;
  if (width < r.Width() && align == ES_CENTER) return r.left + (r.Width() - width) / 2;
  return r.left - scrollX_;
}

// Gives the boundary nearest to x, not the character under it: a character from 0 to 7 has its
// middle at 4, so 3 gives the position before it and 4 the one after. Points beyond the text give
// its nearer end.
int Edit::charFromX(int x) const {
  const int rel = x - originX();
  for (int i = 0; i < length(); ++i)
    if (rel < (xs_[i] + xs_[i + 1] + 1) / 2) return i;
  return length();
}

void Edit::scrollCaret() {
  Rect r = formatRect();
  const int width = r.Width();
  const int textWidth = xs_.back();
  int s = scrollX_;
  if (textWidth < width) {
    s = 0;
  } else {
    const int cx = xs_[caret_];
    // Keep the caret inside, with a quarter of the field of context when it
    // has to move.
    if (cx < s) s = std::max(0, cx - width / 4);
    // With a field of 100, a text of 300 and the caret at 250, s goes from 0 to 250 - 100 + 1 + 25
    // = 176, which puts the caret at 74 in the field.
    if (cx >= s + width) s = cx - width + 1 + width / 4;
    // The upper bound leaves one pixel for the caret at the end of the text: 300 - 100 + 1 = 201
    // shows it at 99.
    s = std::clamp(s, 0, std::max(0, textWidth - width + 1));
  }
  if (s != scrollX_) {
    scrollX_ = s;
    Invalidate();
  }
}

void Edit::select(int anchor, int caret, bool scroll) {
  // Callers rely on this clamping: the arrow keys, Delete and the like pass caret_ - 1 or caret_ +
  // 1 without looking at the ends.
  anchor = std::clamp(anchor, 0, length());
  caret = std::clamp(caret, 0, length());
  if (anchor != anchor_ || caret != caret_) {
    anchor_ = anchor;
    caret_ = caret;
    Invalidate();
  }
  if (scroll) scrollCaret();
}

void Edit::notify(UINT code) { NotifyParent(code); }

// Replaces the selection, or inserts at the caret when there is none, and puts the caret after the
// new text. False means the text was left as it was. An empty text deletes the selection.
bool Edit::replace(std::string_view text, bool byUser) {
  const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  std::string insert(text);
  if (byUser) {
    // The text limit: what does not fit is cut off; nothing fitting is refused.
    std::vector<size_t> ins = utf8::CharStarts(insert);
    // The selected characters are about to go, so they count as room: limit 10, length 8 and 3
    // selected leave 5. The result can be negative, as setText does not apply the limit.
    int room = limit_ - (length() - (to - from));
    int n = static_cast<int>(ins.size()) - 1;
    if (n > room) {
      WeakWindow<Edit> self(this);
      notify(EN_MAXTEXT);
      if (!self.get()) return false;
      n = std::max(0, room);
      // Cuts at a character start, so no UTF-8 sequence is split.
      insert.resize(ins[n]);
      if (n == 0 && from == to) return false;
    }
    // Without automatic scrolling the text must fit the formatting rectangle.
    if (!(GetStyle() & ES_AUTOHSCROLL) && !insert.empty()) {
      std::string candidate = text_.substr(0, starts_[from]) + insert + text_.substr(starts_[to]);
      // Unlike the character limit, a text that is too wide is refused as a whole and the
      // selection stays.
      if (detail::LineWidth(font(), candidate) > formatRect().Width()) {
        WeakWindow<Edit> self(this);
        notify(EN_MAXTEXT);
        return false;
      }
    }
  }
  // Nothing to insert and nothing selected: no change is reported and modified_ stays as it is.
  if (insert.empty() && from == to) return false;
  const int inserted = static_cast<int>(utf8::CharStarts(insert).size()) - 1;
  // From here starts_ and xs_ describe the old text, so measure has to run before the caret is
  // scrolled into view.
  text_ = text_.substr(0, starts_[from]) + insert + text_.substr(starts_[to]);
  measure();
  anchor_ = caret_ = from + inserted;
  modified_ = true;
  Invalidate();
  scrollCaret();
  // The parent may destroy the control while handling EN_UPDATE, so EN_CHANGE is sent only if it
  // still exists. The notifications come last, when the text, caret and scroll position agree.
  WeakWindow<Edit> self(this);
  notify(EN_UPDATE);
  if (self.get()) notify(EN_CHANGE);
  return true;
}

// Skips blanks to the left, then the word before them: in "ab cd" position 5 gives 3, and 3 gives
// 0.
int Edit::wordLeft(int from) const {
  auto space = [&](int i) { return text_[starts_[i]] == ' ' || text_[starts_[i]] == '\t'; };
  int i = from;
  while (i > 0 && space(i - 1)) --i;
  while (i > 0 && !space(i - 1)) --i;
  return i;
}

// Skips the rest of the word and the blanks after it, so it stops at the start of the next word:
// in "ab cd" position 0 gives 3.
int Edit::wordRight(int from) const {
  auto space = [&](int i) { return text_[starts_[i]] == ' ' || text_[starts_[i]] == '\t'; };
  int i = from;
  while (i < length() && !space(i)) ++i;
  while (i < length() && space(i)) ++i;
  return i;
}

void Edit::keyDown(UINT vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool readOnly = GetStyle() & ES_READONLY;
  const int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
  // With Shift the anchor stays and the selection grows or shrinks; without it both ends move
  // together and the selection is dropped.
  auto moveTo = [&](int pos) { select(shift ? anchor_ : pos, pos); };
  switch (vk) {
    case VK_LEFT:
      // A plain arrow key with a selection only collapses it to the edge on that side; the caret
      // does not move a further character.
      if (!shift && lo != hi && !ctrl)
        select(lo, lo);
      else
        moveTo(ctrl ? wordLeft(caret_) : caret_ - 1);
      break;
    case VK_RIGHT:
      if (!shift && lo != hi && !ctrl)
        select(hi, hi);
      else
        moveTo(ctrl ? wordRight(caret_) : caret_ + 1);
      break;
    case VK_HOME:
      moveTo(0);
      break;
    case VK_END:
      moveTo(length());
      break;
    case VK_DELETE:
      if (readOnly) break;
      if (shift) {
        Cut();
      } else {
        // With no selection the next character is selected first. At the end of the text the clamp
        // leaves the selection empty, and replace then does nothing.
        if (lo == hi) select(caret_, caret_ + 1, false);
        replace("", true);
      }
      break;
    case VK_INSERT:
      if (ctrl)
        Copy();
      else if (shift && !readOnly)
        Paste();
      break;
    default:
      break;
  }
}

// Takes characters after keyboard translation, so the Ctrl shortcuts arrive as control codes.
// Select all and copy work in a read-only field too; the rest is ignored there.
void Edit::character(uint32_t ch) {
  const bool readOnly = GetStyle() & ES_READONLY;
  switch (ch) {
    case 1:  // Ctrl+A
      select(0, length());
      return;
    case 3:  // Ctrl+C
      Copy();
      return;
    case 0x16:  // Ctrl+V
      if (!readOnly) Paste();
      return;
    case 0x18:  // Ctrl+X
      if (!readOnly) Cut();
      return;
    case 8:  // backspace
      if (readOnly) return;
      if (anchor_ == caret_) {
        if (caret_ == 0) return;
        select(caret_ - 1, caret_, false);
      }
      replace("", true);
      return;
    default:
      break;
  }
  // The remaining control codes, Tab and Enter among them, are not inserted as text.
  if (ch < 0x20 || ch == 0x7F || readOnly) return;
  replace(utf8::Encode(ch), true);
}

void Edit::paint(Painter& p) {
  const Font f = font();
  p.SelectFont(f);
  const bool enabled = IsWindowEnabled();
  const bool readOnly = GetStyle() & ES_READONLY;
  p.SetTextColor(enabled ? kColorWindowText : kColorGrayText);
  p.SetBkColor(enabled && !readOnly ? kColorWindow : kColorBtnFace);
  // Comes after the default colours so that the parent can replace them; the code below reads them
  // back from the painter.
  QueryCtlColor(p, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  const Rect r = formatRect();
  const int lineHeight = GetTextMetrics(f).height;
  const Rect line(r.left, r.top, r.right, r.top + lineHeight);
  p.SaveDC();
  p.IntersectClipRect(r);
  if (p.GetBkMode() == OPAQUE) p.FillSolidRect(line.Intersect(r), p.GetBkColor());
  const int x0 = originX();
  cairo_t* cr = p.cr();
  auto colour = [&](COLORREF c) { cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0); };
  p.NoteDrawnText(text_, r, x0, r.top);
  colour(p.GetTextColor());
  detail::DrawLine(cr, f, text_, x0, r.top);
  const bool focused = ui::GetFocus() == this;
  const int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
  // Without the focus the selection is hidden unless ES_NOHIDESEL is set, but anchor_ and caret_
  // keep it.
  if (lo != hi && (focused || (GetStyle() & ES_NOHIDESEL))) {
    Rect sel(x0 + xs_[lo], line.top, x0 + xs_[hi], line.bottom);
    p.FillSolidRect(sel, kColorHighlight);
    cairo_save(cr);
    cairo_rectangle(cr, sel.left, sel.top, sel.Width(), sel.Height());
    cairo_clip(cr);
    // Drawn again over the selection: told again (a check sees the text
    // over its selection, not covered by it).
    p.NoteDrawnText(text_, r, x0, r.top);
    colour(kColorHighlightText);
    // The whole line is drawn again from the same origin, clipped to the selection, so the
    // highlighted glyphs fall exactly on the first ones and keep their spacing.
    detail::DrawLine(cr, f, text_, x0, r.top);
    cairo_restore(cr);
  }
  if (focused) {
    // A caret past the right edge is drawn in the last column, where the clip would otherwise hide
    // it.
    int cx = std::min(x0 + xs_[caret_], r.right - 1);
    colour(p.GetTextColor());
    cairo_rectangle(cr, cx, line.top, 1, lineHeight);
    cairo_fill(cr);
  }
  p.RestoreDC(-1);
}

LRESULT Edit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      setText(cs && cs->name ? cs->name : "");
      return Window::DefWindowProc(message, wParam, lParam);
    }
    case WM_GETDLGCODE:
      // DLGC_HASSETSEL makes the dialog select the text when Tab brings the focus here. Tab and
      // Enter are not claimed, so the dialog handles them.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // As Win32: the caret goes to the start, the change is reported.
      Window::DefWindowProc(message, wParam, lParam);
      setText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      anchor_ = caret_ = 0;
      scrollX_ = 0;
      modified_ = false;
      Invalidate();
      // Win32 reports a WM_SETTEXT as a change only for one-line edits.
      if (!(GetStyle() & ES_MULTILINE)) {
        WeakWindow<Edit> self(this);
        notify(EN_UPDATE);
        if (self.get()) notify(EN_CHANGE);
      }
      return 1;
    }
    case WM_GETTEXT:
      // In this layer lParam points to a std::string, not to a buffer with a size. The result
      // counts characters, not bytes.
      if (lParam) *reinterpret_cast<std::string*>(lParam) = text_;
      return length();
    case WM_GETTEXTLENGTH:
      return length();
    case WM_SETFONT: {
      LRESULT r = Window::DefWindowProc(message, wParam, lParam);
      // The new font must be measured before scrollCaret, which works from the pixel positions in
      // xs_.
      rect_.reset();  // the formatting rectangle is set again after a font change
      scrollX_ = 0;
      measure();
      scrollCaret();
      return r;
    }
    case WM_SIZE:
      rect_.reset();
      scrollCaret();
      Invalidate();
      return 0;
    case WM_SETFOCUS:
      Invalidate();
      scrollCaret();
      notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      dragging_ = false;
      Invalidate();
      notify(EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Invalidate();
      return 0;
    case WM_KEYDOWN:
      keyDown(static_cast<UINT>(wParam));
      return 0;
    case WM_CHAR:
      character(static_cast<uint32_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      WeakWindow<Edit> self(this);
      if (ui::GetFocus() != this) SetFocus();
      // Taking the focus notifies the parent, whose handler may destroy this control; without the
      // check the code below would use a dead object.
      if (!self.get()) return 0;
      const int pos = charFromX(PointFromLParam(lParam).x);
      select((wParam & MK_SHIFT) ? anchor_ : pos, pos);
      SetCapture();
      dragging_ = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      // Both conditions are needed: dragging_ tells that the press began here, and the capture
      // that no other window has taken the mouse since.
      if (dragging_ && ui::GetCapture() == this) select(anchor_, charFromX(PointFromLParam(lParam).x));
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        if (ui::GetCapture() == this) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      const int pos = charFromX(PointFromLParam(lParam).x);
      // The + 1 lets wordLeft find the start of the word when the position is already on it: in
      // "ab cd" position 3 gives 3 to 5, where wordLeft(3) would give 0. Blanks after a word are
      // selected with it, so position 0 gives 0 to 3.
      select(wordLeft(std::min(length(), pos + 1)), wordRight(pos));
      return 0;
    }
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return 0;
    case WM_COPY:
      // With nothing selected the clipboard keeps its content.
      if (anchor_ != caret_) SetClipboardText(textBetween(std::min(anchor_, caret_), std::max(anchor_, caret_)));
      return 0;
    case WM_CUT:
      if (anchor_ == caret_ || (GetStyle() & ES_READONLY)) return 0;
      SetClipboardText(textBetween(std::min(anchor_, caret_), std::max(anchor_, caret_)));
      replace("", true);
      return 0;
    case WM_CLEAR:
      if (!(GetStyle() & ES_READONLY)) replace("", true);
      return 0;
    case WM_PASTE:
      if (!(GetStyle() & ES_READONLY))
        if (std::optional<std::string> clip = GetClipboardText()) replace(firstLine(*clip), true);
      return 0;
    case EM_GETSEL: {
      const int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
      if (wParam) *reinterpret_cast<int*>(wParam) = lo;
      if (lParam) *reinterpret_cast<int*>(lParam) = hi;
      // The packed result has 16 bits for each end, so positions above 65535 come back whole only
      // through the pointers.
      return MAKELPARAM(lo, hi) & 0xFFFFFFFF;
    }
    case EM_SETSEL: {
      // Going through intptr_t brings back the -1 that SetSel widened to WPARAM.
      int start = static_cast<int>(static_cast<intptr_t>(wParam));
      int end = static_cast<int>(lParam);
      if (start == -1) {
        start = end = caret_;  // only deselects
      } else {
        if (start < 0 || start > length()) start = length();
        // An end of -1 means the end of the text, so 0 and -1 select everything, as the dialog
        // does when it moves the focus.
        if (end < 0 || end > length()) end = length();
      }
      select(start, end, false);
      return 0;
    }
    case EM_SCROLLCARET:
      scrollCaret();
      return 1;
    case EM_REPLACESEL:
      replace(lParam ? reinterpret_cast<const char*>(lParam) : "", true);
      return 0;
    case EM_LIMITTEXT:
      // Zero removes the limit in practice. A text that is already longer is not cut; the limit
      // acts on later input in replace.
      limit_ = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return limit_;
    case EM_SETREADONLY:
      ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
      Invalidate();
      return 1;
    case EM_LINELENGTH:
      return length();
    case EM_GETMODIFY:
      return modified_ ? 1 : 0;
    case EM_SETMODIFY:
      modified_ = wParam != 0;
      return 0;
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<Rect*>(lParam) = formatRect();
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      // A null rectangle goes back to the client area. A rectangle set here lasts until the next
      // WM_SIZE or WM_SETFONT, which drop it.
      if (lParam)
        rect_ = *reinterpret_cast<const Rect*>(lParam);
      else
        rect_.reset();
      scrollX_ = 0;
      scrollCaret();
      if (message == EM_SETRECT) Invalidate();
      return 0;
    case EM_POSFROMCHAR: {
      int i = static_cast<int>(wParam);
      // The position after the last character is valid and gives the end of the text.
      if (i < 0 || i > length()) return -1;
      return MAKELPARAM(originX() + xs_[i], formatRect().top);
    }
    case EM_CHARFROMPOS:
      return charFromX(GET_X_LPARAM(lParam));
    case WM_ERASEBKGND: {
      Painter& p = *reinterpret_cast<Painter*>(wParam);
      const bool plain = IsWindowEnabled() && !(GetStyle() & ES_READONLY);
      const Brush* b = QueryCtlColor(p, plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
      // The parent's brush comes first, and a null brush leaves the background as it is. With no
      // brush at all the colour follows the state: the window colour for an enabled, writable
      // field, the button face otherwise.
      if (!b || !b->null) p.FillSolidRect(GetClientRect(), b ? b->color : plain ? kColorWindow : kColorBtnFace);
      return 1;
    }
    case WM_PAINT:
      paint(*reinterpret_cast<Painter*>(wParam));
      return 0;
    default:
      return Window::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace ui
