// The Button and Static controls.

#include <cairo.h>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/core.h"

namespace ui {

namespace {

// Supplies the default behaviour and painting of push, check, radio and owner-drawn buttons and of
// text labels. Creating either control first registers both window classes; after that, messages
// drive the work through DefWindowProc. A click by mouse, space key or BM_CLICK ends in release,
// which clears the press, shows the button up, updates an automatic check and then reports the
// click. pressing_ and spacePress_ tell which input owns the press, while pushed_ holds the look
// that painting reads. The label keeps no state here and works out its look from style, text and
// colours at each paint.
void registerControlClasses() {
  static const bool done = [] {
    WindowClass button;
    button.name = kButtonClass;
    button.style = CS_PARENTDC;
    RegisterClass(button);
    WindowClass stat;
    stat.name = kStaticClass;
    stat.style = CS_PARENTDC;
    RegisterClass(stat);
    return true;
  }();
  (void)done;
}

// Returns a copy, so a window with no font set can fall back to the system font without the caller
// handling null.
Font controlFont(const Window* w) {
  const Font* f = w->GetFont();
  return f ? *f : Font::System();
}

bool isPushType(UINT type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW; }
bool isRadioType(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

}  // namespace

// ---------------------------------------------------------------------------
// Button

bool Button::Create(std::string_view caption, DWORD style, const Rect& rect, Window* parent, UINT id) {
  registerControlClasses();
  return Window::Create(kButtonClass, caption, style | WS_CHILD, rect, parent, id);
}

// Packs the check value and the two flags into one word. With Win32's values, a checked, pushed
// and focused button gives 1 | 4 | 8 = 13.
UINT Button::GetState() const {
  UINT s = static_cast<UINT>(check_);
  if (pushed_) s |= BST_PUSHED;
  if (ui::GetFocus() == this) s |= BST_FOCUS;
  return s;
}

void Button::SetState(bool pushed) { SendMessage(BM_SETSTATE, pushed ? 1 : 0); }
int Button::GetCheck() const { return check_; }
void Button::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
void Button::SetButtonStyle(UINT style, bool redraw) { SendMessage(BM_SETSTYLE, style, redraw ? 1 : 0); }
void Button::Click() { SendMessage(BM_CLICK); }

void Button::OnBnClicked() { NotifyParent(BN_CLICKED); }

void Button::DrawItem(DRAWITEMSTRUCT* dis) {
  Window* parent = GetParent();
  // SendMessage returns only after the parent has drawn, so dis may point at a local of the
  // caller. The parent must not keep the pointer.
  if (parent && (GetStyle() & WS_CHILD))
    parent->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(dis));
}

void Button::setPushed(bool pushed) {
  // Mouse moves call this repeatedly during a drag; only a real change costs a repaint.
  if (pushed == pushed_) return;
  pushed_ = pushed;
  Invalidate();
  // An owner-drawn button shows a change of its state at once, before the
  // click is reported (as Win32 does): owners read what the paint saw.
  if (GetButtonStyle() == BS_OWNERDRAW) UpdateWindow();
}

void Button::release(bool click) {
  // Releasing the capture, painting and notifying can all run handlers that destroy the button.
  // The weak reference is tested after such calls, before a member is touched again.
  WeakWindow<Button> self(this);
  // The flags are cleared before the capture goes, so that a WM_CAPTURECHANGED arriving from
  // ReleaseCapture finds no press to cancel.
  pressing_ = false;
  spacePress_ = false;
  if (ui::GetCapture() == this) ReleaseCapture();
  if (!self.get()) return;
  setPushed(false);
  if (!self.get() || !click) return;
  if (GetButtonStyle() == BS_AUTOCHECKBOX) {
    // Whatever is not BST_CHECKED becomes checked, so an indeterminate box turns checked on the
    // first click and unchecked on the second.
    check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    Invalidate();
  } else if (GetButtonStyle() == BS_AUTORADIOBUTTON) {
    check_ = BST_CHECKED;
    Invalidate();
  }
  // Comes last: the handler sees the new check value, and nothing here touches the button
  // afterwards, so the handler may destroy it.
  OnBnClicked();
}

LRESULT Button::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT type = GetButtonStyle();
  switch (message) {
    case WM_GETDLGCODE:
      if (isPushType(type)) return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      if (isRadioType(type)) return DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Taking the focus runs focus handlers, which may destroy the button; the press starts only
      // if it survived.
      WeakWindow<Button> self(this);
      if (ui::GetFocus() != this) SetFocus();
      if (!self.get()) return 0;
      SetCapture();
      pressing_ = true;
      // A mouse press takes over from a space press in progress, so a later release of the space
      // key no longer clicks.
      spacePress_ = false;
      setPushed(true);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The capture keeps moves coming from outside the button. Dragging out shows it up and
      // dragging back shows it down, while pressing_ stays set throughout.
      if (pressing_ && !spacePress_ && ui::GetCapture() == this)
        setPushed(GetClientRect().Contains(PointFromLParam(lParam)));
      return 0;
    case WM_LBUTTONUP:
      // The release position alone decides the click: a pointer that left and came back still
      // clicks, one let go outside does not.
      if (pressing_ && !spacePress_ && ui::GetCapture() == this)
        release(GetClientRect().Contains(PointFromLParam(lParam)));
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to something else cancels a mouse press without a click. A space press
      // holds no capture and is left alone.
      if (pressing_ && !spacePress_) {
        pressing_ = false;
        setPushed(false);
      }
      return 0;
    case WM_KEYDOWN:
      // Testing pressing_ ignores the key's auto-repeat, and also a space typed while the mouse
      // holds the button down.
      if (wParam == VK_SPACE && !pressing_) {
        pressing_ = spacePress_ = true;
        setPushed(true);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && spacePress_) release(true);
      return 0;
    case WM_KILLFOCUS:
      // A press of either kind ends without a click when the focus leaves, since the key-up would
      // go to another window.
      if (pressing_) release(false);
      Invalidate();
      return 0;
    case WM_SETFOCUS:
    case WM_ENABLE:
      Invalidate();
      return 0;
    case WM_SETTEXT: {
      LRESULT r = Window::DefWindowProc(message, wParam, lParam);
      Invalidate();
      return r;
    }
    case BM_GETCHECK:
      return check_;
    case BM_SETCHECK:
      if (static_cast<int>(wParam) != check_) {
        check_ = static_cast<int>(wParam);
        Invalidate();
      }
      return 0;
    case BM_GETSTATE:
      return GetState();
    // Changes only the look: pressing_ stays as it was, so no click follows from this message.
    case BM_SETSTATE:
      setPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE:
      ModifyStyle(BS_TYPEMASK, static_cast<DWORD>(wParam) & BS_TYPEMASK);
      if (lParam) Invalidate();
      return 0;
    case BM_CLICK: {
      // Neither focus nor capture is taken. The pushed look is set first, so an owner-drawn button
      // paints down and then up, and that first paint may destroy the window.
      WeakWindow<Button> self(this);
      setPushed(true);
      if (self.get()) release(true);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Only owner-drawn buttons get their background here; paintStandard fills the whole client
      // area for the others. A null brush leaves the existing pixels in place.
      if (type == BS_OWNERDRAW) {
        Painter& p = *reinterpret_cast<Painter*>(wParam);
        const Brush* b = QueryCtlColor(p, WM_CTLCOLORBTN);
        if (!b || !b->null) p.FillSolidRect(GetClientRect(), b ? b->color : kColorBtnFace);
      }
      return 1;
    }
    case WM_PAINT: {
      // In this layer wParam carries a Painter pointer, not a device context handle, for both
      // erasing and painting.
      Painter& p = *reinterpret_cast<Painter*>(wParam);
      p.SelectFont(controlFont(this));
      if (type == BS_OWNERDRAW) {
        // The returned brush is not needed, as erasing has used it. The call is made again so that
        // colours a handler sets on this painter hold while DrawItem runs.
        QueryCtlColor(p, WM_CTLCOLORBTN);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = GetDlgCtrlID();
        dis.itemAction = ODA_DRAWENTIRE;
        if (pushed_) dis.itemState |= ODS_SELECTED;
        if (ui::GetFocus() == this) dis.itemState |= ODS_FOCUS;
        if (!IsWindowEnabled()) dis.itemState |= ODS_DISABLED;
        if (check_ == BST_CHECKED) dis.itemState |= ODS_CHECKED;
        dis.hwndItem = GetSafeHwnd();
        dis.dc = &p;
        dis.rcItem = GetClientRect();
        DrawItem(&dis);
      } else {
        paintStandard(p);
      }
      return 0;
    }
    default:
      return Window::DefWindowProc(message, wParam, lParam);
  }
}

void Button::paintStandard(Painter& p) {
  const UINT type = GetButtonStyle();
  const Rect c = GetClientRect();
  const bool enabled = IsWindowEnabled();
  const bool focused = ui::GetFocus() == this;
  // Defaults are set before QueryCtlColor so that a handler's colours replace them, not the other
  // way round.
  p.SetTextColor(enabled ? kColorWindowText : kColorGrayText);
  p.SetBkColor(kColorBtnFace);
  const Brush* b = QueryCtlColor(p, WM_CTLCOLORBTN);
  p.SetBkMode(TRANSPARENT);
  std::string text = GetWindowText();
  if (isPushType(type)) {
    // Disabled is tested first and so wins over pushed. The brush from QueryCtlColor plays no part
    // in a push button's face.
    COLORREF face = !enabled ? RGB(204, 204, 204) : pushed_ ? RGB(204, 228, 247) : RGB(225, 225, 225);
    COLORREF border = !enabled                                  ? RGB(191, 191, 191)
                      : pushed_                                 ? RGB(0, 84, 153)
                      : (focused || type == BS_DEFPUSHBUTTON) ? kColorHighlight
                                                                : RGB(173, 173, 173);
    p.FillSolidRect(c, face);
    p.FrameRect(c, border);
    if (focused && enabled) p.FrameRect(Rect(c).Deflate(1, 1), border);
    p.DrawText(std::string_view(text), c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // Unlike the owner-drawn case, a null brush here still gives a button-face fill.
  p.FillSolidRect(c, b && !b->null ? b->color : kColorBtnFace);
  const int box = 13;
  // Centres the 13-pixel box vertically: in a client area 21 high, (21 - 13) / 2 puts its top at
  // 4.
  Rect r = Rect::FromXYWH(0, (c.Height() - box) / 2, box, box);
  COLORREF mark = enabled ? RGB(51, 51, 51) : kColorGrayText;
  if (isRadioType(type)) {
    p.SelectPen(Pen(PS_SOLID, 1, mark));
    p.SelectBrush(Brush(kColorWindow));
    p.Ellipse(r);
    if (check_ == BST_CHECKED) {
      // Without an outline the dot is just its fill; deflating by 3 on each side leaves 7 of the
      // 13 pixels.
      p.SelectPen(Pen::Null());
      p.SelectBrush(Brush(mark));
      p.Ellipse(Rect(r).Deflate(3, 3));
    }
  } else {
    p.FillSolidRect(r, kColorWindow);
    p.FrameRect(r, mark);
    if (check_ == BST_CHECKED) {
      Pen pen(PS_SOLID, 2, mark);
      p.Line(Point(r.left + 3, r.top + 6), Point(r.left + 5, r.top + 9), pen);
      p.Line(Point(r.left + 5, r.top + 9), Point(r.left + 10, r.top + 3), pen);
    }
  }
  // The label starts 4 pixels right of the box, at x = 17.
  Rect t(box + 4, 0, c.right, c.bottom);
  p.DrawText(std::string_view(text), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------------------
// Static

bool Static::Create(std::string_view text, DWORD style, const Rect& rect, Window* parent, UINT id) {
  registerControlClasses();
  return Window::Create(kStaticClass, text, style | WS_CHILD, rect, parent, id);
}

void Static::OnStnClicked() { NotifyParent(STN_CLICKED); }

LRESULT Static::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      // HTTRANSPARENT lets the mouse reach what lies beneath, so a label without SS_NOTIFY is
      // never clicked.
      return (GetStyle() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetStyle() & SS_NOTIFY) OnStnClicked();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT: {
      LRESULT r = Window::DefWindowProc(message, wParam, lParam);
      Invalidate();
      return r;
    }
    case WM_ENABLE:
      Invalidate();
      return 0;
    case WM_ERASEBKGND:
      return 0;  // the class has no background brush: the paint fills it
    case WM_PAINT: {
      Painter& p = *reinterpret_cast<Painter*>(wParam);
      p.SelectFont(controlFont(this));
      p.SetTextColor(IsWindowEnabled() ? kColorWindowText : kColorGrayText);
      // Unanswered, the colours are the default handling's: the button face
      // behind the text.
      const Brush* b = QueryCtlColor(p, WM_CTLCOLORSTATIC);
      if (!b) p.SetBkColor(kColorBtnFace);
      if (!b || !b->null) {
        // The handler's background colour is saved around the fill, so the text is drawn with that
        // colour even if filling changes the painter's own.
        COLORREF bk = p.GetBkColor();
        p.FillSolidRect(GetClientRect(), b ? b->color : kColorBtnFace);
        p.SetBkColor(bk);
      }
      const DWORD style = GetStyle();
      UINT format = DT_EXPANDTABS;
      // The alignment styles are values of one masked field, not separate bits, hence the switch.
      // Types not listed are drawn as left-aligned, wrapped text.
      switch (style & SS_TYPEMASK) {
        case SS_CENTER:
          format |= DT_CENTER | DT_WORDBREAK;
          break;
        case SS_RIGHT:
          format |= DT_RIGHT | DT_WORDBREAK;
          break;
        case SS_LEFTNOWORDWRAP:
          format |= DT_LEFT;
          break;
        default:
          format |= DT_LEFT | DT_WORDBREAK;
          break;
      }
      // Vertical centring works on single-line text only, so wrapping must go: SS_CENTER with
      // SS_CENTERIMAGE ends as centred both ways on one line.
      if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      // SS_WORDELLIPSIS contains the SS_ENDELLIPSIS bit, so it needs a full comparison and must be
      // tested first.
      if ((style & SS_WORDELLIPSIS) == SS_WORDELLIPSIS)
        format |= DT_WORD_ELLIPSIS;
      else if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
      std::string text = GetWindowText();
      p.DrawText(std::string_view(text), GetClientRect(), format);
      return 0;
    }
    default:
      return Window::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace ui
