#pragma once
// The standard controls the self-drawn controls derive from: Button, Static,
// Edit and PopupList. Each behaves as its Win32 counterpart does in the ways
// the program relies on, and its behaviour lives in DefWindowProc (the
// control class's own procedure), so a subclass filters messages first in
// WindowProc or its On... handlers and passes on what it lets through
// (Default(), or the base class's handler).
//
// Notifications go to the parent as WM_COMMAND (id, code) with the control's
// handle; a subclass takes them itself by overriding the virtual that MFC's
// reflection would call (OnBnClicked, OnStnClicked, DrawItem, CtlColor).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/window.h"
#include "platform/ui/gfx/image.h"
#include "platform/ui/gfx/painter.h"

namespace ui {

// The window classes of the controls (registered on first use).
inline constexpr const char* kButtonClass = "Button";
inline constexpr const char* kStaticClass = "Static";
inline constexpr const char* kEditClass = "Edit";
inline constexpr const char* kPopupListClass = "PopupList";

// The system colours the controls use by default.
inline constexpr COLORREF kColorBtnFace = RGB(240, 240, 240);
inline constexpr COLORREF kColorWindow = RGB(255, 255, 255);
inline constexpr COLORREF kColorWindowText = RGB(0, 0, 0);
inline constexpr COLORREF kColorGrayText = RGB(109, 109, 109);
inline constexpr COLORREF kColorHighlight = RGB(0, 120, 215);
inline constexpr COLORREF kColorHighlightText = RGB(255, 255, 255);

// ---------------------------------------------------------------------------
// Button: push button, check box, radio button or owner-drawn button.
//
// A press with the left button takes the focus and the capture and shows the
// button pushed while the pointer stays over it; releasing it over the button
// is a click (OnBnClicked), releasing it elsewhere is none. Space does the
// same from the keyboard. BS_AUTOCHECKBOX flips its check on a click.
// BS_OWNERDRAW buttons are painted by DrawItem with ODS_SELECTED while
// pushed, ODS_FOCUS while focused and ODS_DISABLED while disabled; their
// background is first filled with the WM_CTLCOLORBTN brush (the button face
// by default) unless OnEraseBkgnd is overridden.
class Button : public Window {
 public:
  // CButton::Create: a child window of parent with the caption.
  bool Create(std::string_view caption, DWORD style, const Rect& rect, Window* parent, UINT id);

  UINT GetState() const;  // BST_PUSHED, BST_FOCUS, BST_CHECKED
  void SetState(bool pushed);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  void SetButtonStyle(UINT style, bool redraw = true);
  // BM_CLICK: as a press and release over the button.
  void Click();

  // The click (MFC's reflected BN_CLICKED): sends WM_COMMAND (id,
  // BN_CLICKED) to the parent unless overridden.
  virtual void OnBnClicked();
  // Paints a BS_OWNERDRAW button: sends WM_DRAWITEM to the parent unless
  // overridden.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void setPushed(bool pushed);
  void paintStandard(Painter& p);
  void release(bool click);

  bool pushed_ = false;
  bool pressing_ = false;  // a press (mouse or space) is in progress
  bool spacePress_ = false;
  int check_ = BST_UNCHECKED;
};

// ---------------------------------------------------------------------------
// Static: a text label. With SS_NOTIFY a press on it is a click
// (OnStnClicked) and a second press in the double-click time a double click
// (OnStnDblClk; the class has CS_DBLCLKS, so a subclass gets
// WM_LBUTTONDBLCLK); without SS_NOTIFY the mouse passes through it to what
// lies under it. SS_OWNERDRAW statics are painted by DrawItem (ODT_STATIC,
// ODS_DISABLED while disabled) and nothing else. Its paint fills it with the WM_CTLCOLORSTATIC brush (the button
// face by default) and draws its text with its font in those colours:
// SS_LEFT word-wrapped, SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP, SS_CENTERIMAGE
// (one line, centred vertically), SS_NOPREFIX, SS_ENDELLIPSIS. It erases
// nothing, so a subclass that paints only its text shows its parent around it.
class Static : public Window {
 public:
  bool Create(std::string_view text, DWORD style, const Rect& rect, Window* parent, UINT id = 0xFFFF);

  // The click (MFC's reflected STN_CLICKED): sends WM_COMMAND (id,
  // STN_CLICKED) to the parent unless overridden.
  virtual void OnStnClicked();
  // The double click (STN_DBLCLK): sends WM_COMMAND (id, STN_DBLCLK) to the
  // parent unless overridden.
  virtual void OnStnDblClk();
  // Paints an SS_OWNERDRAW static: sends WM_DRAWITEM to the parent unless
  // overridden.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// ---------------------------------------------------------------------------
// Edit: a one-line text field.
//
// It keeps a caret and a selection (character positions, EM_GETSEL and
// EM_SETSEL), scrolls horizontally to keep the caret in view
// (ES_AUTOHSCROLL; without it typing stops at the right edge), aligns its
// text left, right (ES_RIGHT) or centred (ES_CENTER), stops typing and
// pasting at its text limit (EM_LIMITTEXT, 32767 by default) and refuses
// changes when read-only (ES_READONLY, EM_SETREADONLY). Its text lies in its
// formatting rectangle (EM_SETRECT / EM_GETRECT; the client area by default,
// and again after WM_SETFONT and WM_SIZE).
//
// Default keys: Left, Right (Ctrl: by word), Home, End, with Shift extending
// the selection; Delete; Shift+Delete cuts, Ctrl+Insert copies, Shift+Insert
// pastes. Default characters: printable ones replace the selection;
// backspace; Ctrl+A selects all, Ctrl+C copies, Ctrl+X cuts, Ctrl+V pastes;
// other control characters (Enter, Tab, Escape...) are ignored, so a
// dialog's Enter and Tab, or a subclass, handle them. The mouse places the
// caret, drags a selection and double-clicks a word. WM_CUT, WM_COPY,
// WM_PASTE and WM_CLEAR do what they say.
//
// The parent hears EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and EN_CHANGE (after
// a change by the user or EM_REPLACESEL, and after WM_SETTEXT unless
// ES_MULTILINE, as Win32) and EN_MAXTEXT. ES_MULTILINE is accepted (the
// formatting rectangle needs it on Windows) but the text stays one line.
class Edit : public Window {
 public:
  bool Create(DWORD style, const Rect& rect, Window* parent, UINT id);

  void SetSel(int start, int end, bool noScroll = false);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(std::string_view text, bool canUndo = false);
  void LimitText(int chars = 0);
  int GetLimitText() const;
  bool SetReadOnly(bool readOnly = true);
  void SetRect(const Rect* rect);    // EM_SETRECT
  void SetRectNP(const Rect* rect);  // EM_SETRECTNP
  Rect GetRect() const;              // EM_GETRECT
  int LineLength() const;            // characters of the text
  void Copy();
  void Cut();
  void Paste();
  void Clear();
  // The caret's position (a character index).
  int GetCaretIndex() const { return caret_; }

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int length() const { return static_cast<int>(starts_.size()) - 1; }
  std::string textBetween(int from, int to) const;
  void setText(std::string text);
  void measure();
  Font font() const;
  Rect formatRect() const;
  int originX() const;  // x of character 0
  int charFromX(int x) const;
  void scrollCaret();
  void select(int anchor, int caret, bool scroll = true);
  // Replaces the selection; byUser applies the limit and the width rule and
  // notifies the parent. Returns whether the text changed.
  bool replace(std::string_view text, bool byUser);
  void notify(UINT code);
  void keyDown(UINT vk);
  void character(uint32_t ch);
  void paint(Painter& p);
  int wordLeft(int from) const;
  int wordRight(int from) const;

  std::string text_;
  std::vector<size_t> starts_{0};  // byte offset of each character, and the end
  std::vector<int> xs_{0};         // x of each character boundary, from the text's start
  int anchor_ = 0;
  int caret_ = 0;
  int limit_ = 32767;
  int scrollX_ = 0;
  std::optional<Rect> rect_;  // the formatting rectangle when set
  bool modified_ = false;
  bool dragging_ = false;
};

// ---------------------------------------------------------------------------
// PopupList: the list of a drop-down: a top-level popup window (no caption,
// a tool window above its owner that never takes the activation) with rows of text in one column, a hot row
// drawn highlighted, an optional state picture per row (the check mark of the
// chosen row) and an exact-text search. The mouse moving over it makes the
// row under it hot. It closes itself (Close: capture released, hidden) when
// it loses the focus.
class PopupList : public Window {
 public:
  // A hidden popup owned by owner's top-level window.
  bool Create(DWORD style, const Rect& screenRect, Window* owner, UINT id);

  int InsertItem(int index, std::string_view text);  // returns the index, -1 on failure
  bool DeleteItem(int index);
  bool DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  std::string GetItemText(int index) const;
  bool SetItemText(int index, std::string_view text);
  // The first row from start + 1 on (from the top when start is -1) whose
  // text equals text, ignoring letter case as Win32's exact search does; -1
  // when none.
  int FindItemExact(std::string_view text, int start = -1) const;
  // The picture a row shows left of its text: 0 none, 1 the state image.
  bool SetItemStateImage(int index, int state);
  int GetItemStateImage(int index) const;
  // The state picture (the check mark), drawn with its colour key if any.
  void SetStateImage(const Image& image, const ImageAttributes& attributes = {});
  // The hot (highlighted) row; -1 for none.
  void SetHotItem(int index);
  int GetHotItem() const { return hot_; }
  // The row's rectangle in client coordinates (empty for a bad index).
  Rect GetItemRect(int index) const;
  int GetRowHeight() const;
  // The row at a client point, -1 when none.
  int HitTestRow(Point client) const;
  void SetColumnWidth(int width) { columnWidth_ = width; }
  // Releases the capture (when it has it) and hides the list.
  virtual void Close();

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Row {
    std::string text;
    int state = 0;
  };
  Font font() const;
  void paint(Painter& p);

  std::vector<Row> rows_;
  int hot_ = -1;
  int columnWidth_ = 0;
  Image stateImage_;
  ImageAttributes stateAttrs_;
};

}  // namespace ui
