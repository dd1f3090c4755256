// Dialogs: modeless and modal, key navigation; and the layer's message box.

#include "platform/ui/controls/dialog.h"

#include <algorithm>
#include <memory>

#include "platform/ui/controls/common_dialogs.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"

namespace ui {

namespace {

// Creates dialog windows from a DialogTemplate and runs them, either modeless or in a nested
// message loop. Create and DoModal both go through createIndirect, which makes the window hidden,
// lets OnInitDialog add the controls and only then allows it to be shown. A dialog finishes
// through EndDialog, which merely records result_ and ended_; DoModal's loop watches ended_ and
// does the teardown. Keys pass through IsDialogMessage, which moves the focus or turns Enter and
// Escape into WM_COMMAND. The message box at the end is a Dialog subclass that sizes itself from
// its text and buttons.
void registerDialogClass() {
  static const bool done = [] {
    WindowClass cls;
    cls.name = kDialogClass;
    cls.background = kColorBtnFace;
    RegisterClass(cls);
    return true;
  }();
  (void)done;
}

// The window a modal dialog without a parent belongs to (MFC's GetSafeOwner):
// the main window, or the dialog running in front of it.
Window* safeOwner(Window* parent) {
  Window* owner = parent ? parent->GetTopLevelParent() : GetMainWindow();
  if (!owner) owner = GetActiveWindow();
  // A disabled candidate usually has a modal dialog in front of it. Taking the enabled active
  // window instead makes nested dialogs stack on each other rather than on the window that is
  // already blocked.
  if (owner && !owner->IsWindowEnabled()) {
    Window* active = GetActiveWindow();
    if (active && active != owner && active->IsWindowEnabled()) owner = active;
  }
  return owner;
}

// A control that answers DLGC_BUTTON without either push button flag does not count, so Enter on
// it goes to the default button instead of clicking it.
bool isPushButton(LRESULT code) { return (code & DLGC_BUTTON) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)); }

}  // namespace

bool Dialog::createIndirect(const DialogTemplate& t, Window* parent) {
  registerDialogClass();
  // Reset on each creation, so one Dialog object can be run again after an earlier EndDialog.
  // OnInitDialog may already call EndDialog, so the reset has to come before it.
  ended_ = false;
  result_ = -1;
  Rect r = t.rect;
  // The window is always created hidden, so the user does not see it before its controls exist.
  // The template's own WS_VISIBLE is looked at again further down.
  DWORD style = t.style & ~WS_VISIBLE;
  if (!(style & WS_CHILD) && (style & DS_CENTER)) {
    Window* over = parent ? parent->GetTopLevelParent() : nullptr;
    Size screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    Rect area = over && over->IsWindowVisible() ? over->GetWindowRect() : Rect(0, 0, screen.cx, screen.cy);
    // Centres over the owner but stays on the screen. With a 1920 pixel screen, an owner at 1800
    // that is 100 wide and a dialog 200 wide, the centre gives 1750 and the clamp 1720. The inner
    // max keeps the upper bound from going below 0 when the dialog is wider than the screen, as
    // std::clamp needs ordered bounds.
    int x = std::clamp(area.left + (area.Width() - r.Width()) / 2, 0, std::max(0, screen.cx - r.Width()));
    int y = std::clamp(area.top + (area.Height() - r.Height()) / 2, 0, std::max(0, screen.cy - r.Height()));
    r = Rect::FromXYWH(x, y, r.Width(), r.Height());
  }
  if (!CreateEx(t.exStyle, kDialogClass, t.title, style, r, parent, 0)) return false;
  // The font message and OnInitDialog can run code that destroys this window, so the weak
  // reference is asked after each of them before going on.
  WeakWindow<Dialog> self(this);
  SetFont(t.font, false);
  if (!self.get()) return false;
  bool focusFirst = OnInitDialog();
  if (!self.get()) return false;
  if (focusFirst) {
    if (Window* first = GetNextDlgTabItem(nullptr)) {
      // Shown later: the focus goes there when the dialog is activated.
      detail::Core::D(this).savedFocus = first->GetSafeHwnd();
      if (first->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL) first->SendMessage(EM_SETSEL, 0, -1);
    }
  }
  if (t.style & WS_VISIBLE) {
    ShowWindow(SW_SHOW);
    // A child dialog is not activated like a top-level one, so the saved focus would not be
    // applied and the focus is set directly. The tab stop is looked up again because showing the
    // window may have changed things.
    if (focusFirst && (t.style & WS_CHILD))
      if (Window* first = GetNextDlgTabItem(nullptr)) first->SetFocus();
  }
  return self.get() != nullptr;
}

bool Dialog::Create(const DialogTemplate& t, Window* parent) {
  template_ = t;
  parent_ = parent;
  modal_ = false;
  return createIndirect(t, parent);
}

intptr_t Dialog::DoModal() {
  // Chosen before anything is disabled, since safeOwner decides by which windows are enabled and
  // active.
  Window* owner = safeOwner(parent_);
  WeakWindow<Window> ownerWeak(owner);
  bool enableOwner = false;
  // Only a window that was enabled is disabled, and only then is it enabled again at the end. An
  // owner that an outer dialog has already disabled therefore stays disabled.
  if (owner && owner->IsWindowEnabled()) {
    owner->EnableWindow(false);
    enableOwner = true;
  }
  DialogTemplate t = template_;
  // A modal dialog is a top-level popup whatever the template says. Without WS_VISIBLE,
  // createIndirect leaves the showing to the code below, which skips it when OnInitDialog has
  // already ended the dialog.
  t.style = (t.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  modal_ = true;
  bool made = createIndirect(t, owner);
  WeakWindow<Dialog> self(made ? this : nullptr);
  if (made && self.get() && !ended_) ShowWindow(SW_SHOW);
  // The loop also stops when the window is destroyed without EndDialog; the result is then
  // IDCANCEL. The weak reference is tested first, so ended_ is read only while the window exists.
  if (made) RunModalLoop([&] { return !self.get() || ended_; });
  const int result = self.get() ? result_ : (made ? IDCANCEL : -1);
  // The owner must be enabled before the dialog is hidden, because a disabled window could not
  // take the activation back.
  if (enableOwner)
    if (Window* o = ownerWeak.get()) o->EnableWindow(true);
  if (self.get()) {
    modal_ = false;
    ShowWindow(SW_HIDE);  // the activation goes back to the owner
    DestroyWindow();
  }
  // Covers the case where hiding and destroying the dialog left no window active.
  if (Window* o = ownerWeak.get())
    if (o->IsWindowVisible() && o->IsWindowEnabled() && !GetActiveWindow()) SetActiveWindow(o);
  return made ? result : -1;
}

// Destroys nothing. A modal dialog stays up until DoModal's loop sees ended_, so a handler can go
// on using its controls after this call; a modeless one is hidden and its window lives on.
void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (!modal_) ShowWindow(SW_HIDE);
}

bool Dialog::OnInitDialog() { return true; }
void Dialog::OnOK() { EndDialog(IDOK); }
void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}

bool Dialog::PreTranslateMessage(MSG* msg) { return IsDialogMessage(msg); }

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Posted, not sent, so the command runs after WM_CLOSE has returned. It takes the same path
      // as the Cancel button, and a subclass that overrides OnCancel or OnCommand sees both.
      PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL) ? GetDlgItem(IDCANCEL)->GetSafeHwnd() : nullptr));
      return 0;
    case DM_GETDEFID:
      // The id is in the low word and the DC_HASDEFID mark in the high word, which is why
      // IsDialogMessage takes LOWORD of the answer.
      return MAKELPARAM(static_cast<int>(defId_), static_cast<int>(DC_HASDEFID));
    case DM_SETDEFID:
      defId_ = static_cast<UINT>(wParam);
      return 1;
    case WM_NEXTDLGCTL:
      // A nonzero lParam means wParam is the handle of the control to go to; otherwise wParam
      // gives the direction, nonzero for the previous tab stop.
      if (lParam)
        GotoDlgCtrl(FromHandle(reinterpret_cast<HWND>(wParam)));
      else
        GotoDlgCtrl(GetNextDlgTabItem(ui::GetFocus(), wParam != 0));
      return 0;
    default:
      return Window::DefWindowProc(message, wParam, lParam);
  }
}

// Walks all the children from the current one, not only the tab stops, so it also works when the
// current control is itself no tab stop or has just been disabled.
Window* Dialog::GetNextDlgTabItem(Window* ctl, bool previous) const {
  std::vector<Window*> kids = GetChildren();
  std::vector<Window*> stops;
  for (Window* k : kids)
    if ((k->GetStyle() & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) && k->IsWindowEnabled()) stops.push_back(k);
  if (stops.empty()) return nullptr;
  // The control itself or the child of the dialog that holds it.
  Window* own = ctl;
  while (own && own->GetParent() != this && (own->GetStyle() & WS_CHILD)) own = own->GetParent();
  // A focus outside this dialog, or on the dialog itself, counts as no current control: the search
  // gives the first stop, or the last one when going backwards.
  if (own && own->GetParent() != this) own = nullptr;
  if (!own) return previous ? stops.back() : stops.front();
  auto pos = std::find(kids.begin(), kids.end(), own);
  const int n = static_cast<int>(kids.size());
  int i = static_cast<int>(pos - kids.begin());
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index positive: with 5 children, going back
    // from index 0 gives -1, then 4. Step n comes back to the starting control, so a lone tab stop
    // finds itself.
    Window* k = kids[((previous ? i - step : i + step) % n + n) % n];
    if (std::find(stops.begin(), stops.end(), k) != stops.end()) return k;
  }
  return nullptr;
}

void Dialog::GotoDlgCtrl(Window* ctl) {
  if (!ctl) return;
  // The messages below can lead to the control being destroyed, so it is checked before each
  // further use.
  WeakWindow<Window> w(ctl);
  if (ctl->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL)
    if (w.get()) ctl->SendMessage(EM_SETSEL, 0, -1);
  if (w.get()) ctl->SetFocus();
}

void Dialog::NextDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(ui::GetFocus(), false)); }
void Dialog::PrevDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(ui::GetFocus(), true)); }

bool Dialog::IsDialogMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  Window* target = FromHandle(msg->hwnd);
  // Keys for windows outside this dialog are left alone; returning false lets the message go on to
  // its normal dispatch.
  if (!target || (target != this && !IsChild(target))) return false;
  // The message itself is passed along, so a control can decide by the particular key whether it
  // wants it.
  const LRESULT code = target->SendMessage(WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (code & DLGC_WANTMESSAGE) return false;
  switch (msg->wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      GotoDlgCtrl(GetNextDlgTabItem(ui::GetFocus(), GetKeyState(VK_SHIFT) < 0));
      return true;
    case VK_RETURN: {
      Window* focus = ui::GetFocus();
      if (focus && IsChild(focus) && isPushButton(focus->SendMessage(WM_GETDLGCODE))) {
        SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                    reinterpret_cast<LPARAM>(focus->GetSafeHwnd()));
        return true;
      }
      const UINT id = LOWORD(static_cast<WPARAM>(SendMessage(DM_GETDEFID)));
      Window* button = GetDlgItem(id);
      // A disabled default button swallows Enter: nothing is clicked, and the key does not reach
      // the control either. Escape treats a disabled Cancel the same way.
      if (button && !button->IsWindowEnabled()) return true;
      SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
      return true;
    }
    case VK_ESCAPE: {
      Window* cancel = GetDlgItem(IDCANCEL);
      if (cancel && !cancel->IsWindowEnabled()) return true;
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The message box: the text, an icon for MB_ICON..., and the type's buttons.

namespace {

const char* buttonText(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    case IDNO:
      return "&No";
    default:
      return "";
  }
}

class MessageBoxDialog : public Dialog {
 public:
  explicit MessageBoxDialog(const MessageBoxRequest& r) : request_(r) {}

 protected:
  bool OnInitDialog() override {
    const Font font = Font::FromPointSize("Arial", 90);
    const std::vector<int> ids = MessageBoxButtons(request_.type);
    const UINT icon = request_.type & MB_ICONMASK;
    const int iconSize = icon ? 32 : 0;
    const int margin = 16, buttonW = 88, buttonH = 26, gap = 8;
    // The text wraps at 420 pixels.
    ImagePainter measure;
    measure.SelectFont(font);
    DrawTextResult m = measure.DrawTextEx(request_.text, Rect(0, 0, 420, 0), DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int textW = std::max(m.rect.Width(), 1);
    const int textH = std::max(m.rect.Height(), iconSize);
    // Two buttons take 2 * 88 + 8 = 184 pixels. With a 32 pixel icon and text 100 wide the upper
    // row needs 148, so the content is 184 and the box 216 wide.
    const int buttonsW = static_cast<int>(ids.size()) * buttonW + (static_cast<int>(ids.size()) - 1) * gap;
    const int contentW = std::max(iconSize + (icon ? margin : 0) + textW, buttonsW);
    const int w = contentW + 2 * margin, h = margin + textH + margin + buttonH + margin;
    MoveWindow(GetWindowRect().left, GetWindowRect().top, w, h);
    CenterWindow();
    text_.Create(request_.text, SS_LEFT | SS_NOPREFIX | WS_VISIBLE,
                 Rect::FromXYWH(margin + iconSize + (icon ? margin : 0), margin, textW, textH), this, 0xFFFF);
    text_.SetFont(font);
    const int def = MessageBoxDefaultButton(request_.type);
    // The button row is aligned to the right margin; in the 216 pixel example it starts at 16.
    int x = w - margin - buttonsW;
    for (size_t i = 0; i < ids.size(); ++i) {
      buttons_.push_back(std::make_unique<Button>());
      buttons_[i]->Create(buttonText(ids[i]),
                         (ids[i] == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_VISIBLE | WS_TABSTOP,
                         Rect::FromXYWH(x, h - margin - buttonH, buttonW, buttonH), this, static_cast<UINT>(ids[i]));
      buttons_[i]->SetFont(font);
      x += buttonW + gap;
    }
    SetDefID(static_cast<UINT>(def));
    iconRect_ = icon ? Rect::FromXYWH(margin, margin, iconSize, iconSize) : Rect();
    if (Window* d = GetDlgItem(static_cast<UINT>(def))) GotoDlgCtrl(d);
    // The focus has been given to the default button above; true would make createIndirect choose
    // the first tab stop instead.
    return false;
  }
  bool OnCommand(WPARAM wParam, LPARAM) override {
    const int id = LOWORD(wParam);
    const std::vector<int> ids = MessageBoxButtons(request_.type);
    // Only the ids of buttons this box has can end it. A Yes/No box therefore ignores Escape and
    // stays open, while a box with OK alone answers IDOK to it.
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
      EndDialog(id);
      return true;
    }
    // Escape and the close box answer Cancel where the box has it.
    if (id == IDCANCEL && ids.size() == 1 && ids[0] == IDOK) EndDialog(IDOK);
    return true;
  }
  void OnPaint(Painter& p) override {
    if (iconRect_.IsEmpty()) return;
    const UINT icon = request_.type & MB_ICONMASK;
    // Icons other than error and warning share the blue disc; the question mark differs from the
    // information sign only by its glyph.
    COLORREF c = icon == MB_ICONERROR ? RGB(232, 17, 35) : icon == MB_ICONWARNING ? RGB(255, 185, 0) : RGB(0, 120, 215);
    p.SelectPen(Pen::Null());
    p.SelectBrush(Brush(c));
    p.Ellipse(iconRect_);
    p.SelectFont(Font("Arial", 26, FW_BOLD));
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    const char* glyph = icon == MB_ICONERROR ? "x" : icon == MB_ICONWARNING ? "!" : icon == MB_ICONQUESTION ? "?" : "i";
    p.DrawText(std::string_view(glyph), iconRect_, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 private:
  MessageBoxRequest request_;
  Static text_;
  std::vector<std::unique_ptr<Button>> buttons_;
  Rect iconRect_;
};

}  // namespace

int CommonDialogs::MessageBox(const MessageBoxRequest& request) {
  DialogTemplate t;
  // A provisional size: OnInitDialog measures the text, resizes the window and centres it again.
  t.rect = Rect(0, 0, 200, 100);
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.title = request.caption;
  MessageBoxDialog box(request);
  box.SetTemplate(t);
  box.SetParentWindow(request.owner);
  intptr_t r = box.DoModal();
  // A box that could not be made reports IDCANCEL, so the caller does not see DoModal's -1.
  return r < 0 ? IDCANCEL : static_cast<int>(r);
}

}  // namespace ui
