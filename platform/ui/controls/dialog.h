#pragma once
// ui::Dialog (CDialog): a window that holds controls, modeless or modal.
//
// Dialogs are built in code, not from resource templates: a DialogTemplate
// gives the rectangle, styles, title and font, and the subclass creates its
// controls in OnInitDialog.
//
// - Modeless: Create(template, parent). With WS_CHILD in the template's style
//   the dialog is a child of parent (a panel), otherwise a top-level window
//   owned by parent.
// - Modal: DoModal() disables the owner (the parent's top-level window, else
//   the main window, else the active window), shows the dialog and runs a
//   nested message loop until EndDialog; it then re-enables and activates the
//   owner, destroys the dialog and returns EndDialog's result (-1 when the
//   dialog could not be made). Modal loops nest: a dialog may run another.
// - Keys (IsDialogMessage, from PreTranslateMessage): Tab and Shift+Tab move
//   the focus through the visible, enabled WS_TABSTOP children in creation
//   order (an edit getting the focus this way has its text selected); Enter
//   clicks the focused push button, else the default button (DM_GETDEFID,
//   IDOK unless set); Escape sends IDCANCEL. A control keeps a key by
//   answering WM_GETDLGCODE with DLGC_WANTTAB, DLGC_WANTALLKEYS...
// - WM_COMMAND IDOK calls OnOK and IDCANCEL OnCancel (default: EndDialog with
//   that id); WM_CLOSE posts IDCANCEL. EndDialog on a modeless dialog hides it.

#include <string>

#include "platform/ui/core/window.h"
#include "platform/ui/gfx/font.h"

namespace ui {

struct DialogTemplate {
  // Screen coordinates for a top-level dialog (DS_CENTER: only the size
  // counts, the dialog is centred over its owner), parent client coordinates
  // for a child dialog.
  Rect rect = Rect(0, 0, 300, 200);
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  DWORD exStyle = 0;
  std::string title;
  Font font = Font::DefaultGui();
};

// The window class of dialogs: the button-face background.
inline constexpr const char* kDialogClass = "Dialog";

class Dialog : public Window {
 public:
  Dialog() = default;
  // MFC's CDialog(IDD, parent): the template and parent that DoModal uses.
  explicit Dialog(DialogTemplate t, Window* parent = nullptr) : template_(std::move(t)), parent_(parent) {}

  void SetTemplate(DialogTemplate t) { template_ = std::move(t); }
  const DialogTemplate& GetTemplate() const { return template_; }
  void SetParentWindow(Window* parent) { parent_ = parent; }

  // A modeless dialog (CreateIndirect); OnInitDialog runs before it returns.
  bool Create(const DialogTemplate& t, Window* parent);
  intptr_t DoModal();
  void EndDialog(int result);
  bool IsModal() const { return modal_; }

  // The dialog's key handling (Tab, Enter, Escape); true when it took the message.
  bool IsDialogMessage(MSG* msg);
  // The next (or previous) visible, enabled WS_TABSTOP child after ctl,
  // wrapping around; the first one for a null ctl.
  Window* GetNextDlgTabItem(Window* ctl, bool previous = false) const;
  // Gives a control the focus (selecting an edit's text).
  void GotoDlgCtrl(Window* ctl);
  void NextDlgCtrl();
  void PrevDlgCtrl();
  void SetDefID(UINT id) { defId_ = id; }
  UINT GetDefID() const { return defId_; }

 protected:
  // After the dialog window exists, before it shows; create the controls
  // here. True gives the focus to the first tab stop.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  bool PreTranslateMessage(MSG* msg) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool createIndirect(const DialogTemplate& t, Window* parent);

  DialogTemplate template_;
  Window* parent_ = nullptr;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = -1;
  UINT defId_ = IDOK;
};

}  // namespace ui
