#pragma once
// The header strip above the editors laid out as forms under a heading (the
// notes, reminders and dose-increment editors): the editor's green title, a
// help text under it, a thin grey rule, an on/off toggle (shown by the notes
// editor only) and, for the dose increments, a third text line.
//
// A click on the toggle sends kMsgHeaderToggle to the body view (the editor
// under the header, when one is set): wParam the toggle's new state, lParam
// the toggle control; then the help text becomes text 1333 and two line
// breaks, whatever the state.
//
// An editor's Model makes the strip with CreateHeaderView, which places it
// and gives it the editor's title; the Model then sets the help text (or
// moves it to the help rectangle and hides the toggle) as its editor needs.

#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/screen_layout.h"
#include "app/screens/screen_view.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"

class CUIRenderer;

// From the header to its body view: wParam the toggle's state (1 on, 0 off),
// lParam the CTxInsulinButtonControl.
inline constexpr ui::UINT kMsgHeaderToggle = 0x9456;
// The toggle's control id.
inline constexpr ui::UINT kHeaderToggleId = 0x54321;

// Where the header's windows go for a header cx pixels wide (the window
// rectangle's width) on the screen it is made for.
struct HeaderLayout {
  ui::Rect title;
  ui::Point toggle;
  ui::Rect help;      // where the help text is created
  ui::Rect helpRect;  // where an editor without the toggle moves it
  ui::Rect extra;     // the dose increments' third line; empty elsewhere
  int contentBottom = 0;
};
// languageTitle: the title grows 6 px (DE_DE, FR_FR, NL_NL, FR_CA, IN_IN);
// languageExtra: the dose increments' extra line moves 16 px down (DE_DE,
// IN_IN).
HeaderLayout ComputeHeaderLayout(int cx, HeaderedEditor editor, bool languageTitle, bool languageExtra);
// The y of the grey rule in a client area clientBottom high.
int HeaderRuleY(HeaderedEditor editor, int contentBottom, int clientBottom);

class CHeaderView : public CScreenView {
 public:
  explicit CHeaderView(HeaderedEditor editor) : editor_(editor) {}

  // The title's text in the editors' title look ("Arial" 34, weight 400,
  // green on white).
  void SetTitle(const std::string& text);
  // The help text ("Arial" 16, thin, dark grey on white); repaints its place.
  void SetHelpText(const std::string& text);
  // For the editors without the toggle: hides it and moves the help text to
  // the help rectangle.
  void UseWithoutToggle();
  // The editor that receives kMsgHeaderToggle (null: none).
  void SetBodyView(ui::Window* body) { bodyView_ = body; }
  ui::Window* bodyView() const { return bodyView_; }
  // What the toggle's click does (the factory sends it once after the
  // screen stands, so the editor starts with the toggle's state).
  void SendToggleClick();

  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& helpText() { return help_; }
  CTxStaticWnd& extraLine() { return extra_; }
  CTxInsulinButtonControl& toggle() { return toggle_; }
  const HeaderLayout& layout() const { return layout_; }
  int RuleY() const;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& p) override;

 private:
  HeaderedEditor editor_;
  HeaderLayout layout_;
  ui::Window* bodyView_ = nullptr;
  CTxStaticWnd title_;
  CTxStaticWnd help_;
  CTxStaticWnd extra_;
  CTxInsulinButtonControl toggle_;
};

// The header of an editor on the host at its place (HeaderStripRect), with
// the title text titleTextId; null when it could not be made.
CHeaderView* CreateHeaderView(CUIRenderer& host, HeaderedEditor editor, int titleTextId);

// A row of the editors under the header: a rectangle with rounded corners
// (each corner a cubic curve over 20 px), a white-to-grey gradient and a grey
// outline, or the blue one of the row being edited (current). Nothing for an
// empty rectangle.
void DrawEditorRowFrame(ui::Painter& p, const ui::Rect& r, bool current);

// The pictures of a row's move buttons and its delete cross, in the image
// folder.
struct EditorRowPictures {
  std::string upActive, upDisabled, downActive, downDisabled, cross;
};
EditorRowPictures LoadEditorRowPictures();

// The base of the editors whose rows need more room than the screen gives
// (notes, reminders): a scrolling view that owns itself once its window
// stands, as the screens' Views do, with the row pictures loaded when its
// window is made.
class CRowEditorView : public ui::ScrollView, public CEditorLeave, public CEditorRecordSaver {
 protected:
  // Makes view's window (with a vertical scroll bar) as a child of host at
  // rect; the view owns itself from then on. False, the view deleted, when
  // the window could not be made.
  static bool MakeWindow(CRowEditorView* view, CUIRenderer& host, const ui::Rect& rect);
  // The parent screen host (null when the parent is none).
  CUIRenderer* Host() const;
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void PostNcDestroy() override;

  EditorRowPictures pictures_;

 private:
  bool ownsSelf_ = false;
};
