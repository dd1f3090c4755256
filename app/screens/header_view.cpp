/*
 * Provides the title strip above the settings editors and common pieces for editors made of rows.
 * ComputeHeaderLayout turns a width and an editor kind into rectangles; OnCreate stores them in
 * layout_, which later calls rely on. A toggle click enters WindowProc, which passes the state to
 * bodyView_ and then replaces the help text. For row editors there are the button pictures, the
 * rounded row frame and a scroll view that owns itself once its window exists.
 */
#include "app/screens/header_view.h"

#include <cairo.h>

#include <algorithm>

#include "app/dialogs/rounded_panel.h"
#include "app/host/ui_renderer.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"

namespace {

constexpr int kTextOn = 1203;
constexpr int kTextOff = 1201;
constexpr int kTextToggleHelp = 1333;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::COLORREF kRule = ui::RGB(0xAE, 0xAE, 0xAE);

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

// For the dose editor with cx 1001, r is 700: help spans 122 to 700, or 20 to 600 without the
// toggle. The extra line starts at 117, or 133 with languageExtra, and contentBottom is 170 or
// 186. For the notes editor r is 600 and contentBottom 130.
HeaderLayout ComputeHeaderLayout(int cx, HeaderedEditor editor, bool languageTitle, bool languageExtra) {
  HeaderLayout l;
  const int e = languageTitle ? 6 : 0;
  l.title = ui::Rect(19, 30, cx - 1, 57 + e);
  l.toggle = ui::Point(20, 72);
  // The notes editor keeps its help text short beside the toggle.
  const bool notes = editor == HeaderedEditor::Notes;
  const int k = notes ? 100 : 0;
  const int t = notes ? -10 : 0;
  const int r = Trunc(0.7 * (cx - 1) - k);
  l.helpRect = ui::Rect(20, 70, r - 100, 120 + t);
  l.help = ui::Rect(122, 70, r, 120 + t);
  int bottom = 120 + t;
  if (editor == HeaderedEditor::DoseIncrements) {
    const int g = languageExtra ? 16 : 0;
    const int top = 120 + t + g - 3;
    l.extra = ui::Rect(20, top, r - 100, top + 33);
    bottom = top + 33;
  }
  l.contentBottom = bottom + 20;
  return l;
}

// Two editors hang the rule on their content: a dose contentBottom of 170 puts it at 167.
// Reminders leaves the switch and measures from the window's bottom edge instead.
int HeaderRuleY(HeaderedEditor editor, int contentBottom, int clientBottom) {
  switch (editor) {
    case HeaderedEditor::Notes: return contentBottom - 4;
    case HeaderedEditor::DoseIncrements: return contentBottom - 3;
    case HeaderedEditor::Reminders: break;
  }
  return clientBottom - 17;
}

int CHeaderView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  const bool languageTitle = AnyLayoutLanguage({"DE_DE", "FR_FR", "NL_NL", "FR_CA", "IN_IN"});
  const bool languageExtra = AnyLayoutLanguage({"DE_DE", "IN_IN"});
  layout_ = ComputeHeaderLayout(cs.cx, editor_, languageTitle, languageExtra);
  // Each control on its own: a missing toggle picture leaves the texts.
  // The title's window reaches 12 px below its layout line, so that the
  // 34-pixel title font shows its letters whole (the toggle and the help
  // text start lower still).
  ui::Rect titleWindow = layout_.title;
  // The cap keeps the title off the help text: 57 + 12 ends at 69, and the taller 63 + 12 = 75 is
  // cut to 69 as well.
  titleWindow.bottom = std::min(titleWindow.bottom + 12, layout_.help.top - 1);
  bool made = title_.CreateWnd("", titleWindow, this, 0, false, 1, 1);
  // The creation call stands left of && made, so an earlier failure does not short-circuit it and
  // the remaining controls are still tried.
  made = toggle_.CreateButtonControl(layout_.toggle.x, layout_.toggle.y, GetLocalizedString(kTextOn),
                                     GetLocalizedString(kTextOff), this, kHeaderToggleId) &&
         made;
  made = help_.CreateWnd("", layout_.help, this, 0, false, 1, 1) && made;
  if (editor_ == HeaderedEditor::DoseIncrements) made = extra_.CreateWnd("", layout_.extra, this, 0, false, 1, 1) && made;
  if (!made) LogMessage("Exception is thrown if the button creation is not success", 2);
  return 0;
}

void CHeaderView::SetTitle(const std::string& text) {
  if (!title_.GetSafeHwnd()) return;
  title_.SetText(text);
  title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
}

void CHeaderView::SetHelpText(const std::string& text) {
  if (!help_.GetSafeHwnd()) return;
  help_.SetText(text);
  help_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  // The rectangle goes from screen to the parent's client coordinates, because the parent's area
  // behind the text is invalidated as well as the text itself.
  if (ui::Window* parent = GetParent()) {
    ui::Rect r = help_.GetWindowRect();
    parent->ScreenToClient(&r);
    parent->InvalidateRect(&r, true);
  }
  help_.Invalidate();
}

// Needs layout_ from OnCreate. The toggle is hidden, not destroyed, and the help text moves left
// from 122 to 20 to use its place.
void CHeaderView::UseWithoutToggle() {
  if (toggle_.GetSafeHwnd()) toggle_.ShowWindow(ui::SW_HIDE);
  if (help_.GetSafeHwnd()) help_.MoveWindow(layout_.helpRect, true);
}

// Takes the same path through WindowProc as a real click, but reports the toggle's present state
// without changing it.
void CHeaderView::SendToggleClick() { SendMessage(WM_TX_CLICKED, kHeaderToggleId, toggle_.GetState()); }

int CHeaderView::RuleY() const {
  return HeaderRuleY(editor_, layout_.contentBottom, GetClientRect().bottom);
}

void CHeaderView::OnDraw(ui::Painter& p) {
  const ui::Rect c = GetClientRect();
  p.FillSolidRect(c, kWhite);
  const int y = RuleY();
  p.Line(ui::Point(21, y), ui::Point(c.right - 220, y), ui::Pen(ui::PS_SOLID, 1, kRule));
}

ui::LRESULT CHeaderView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    // Clicks from other controls are answered with 1 and have no effect.
    if (wParam != kHeaderToggleId) return 1;
    toggle_.Invalidate();  // its new state shows at once
    // SendMessage returns after the body has handled the new state, so the help text below changes
    // last. The body also gets the toggle's address in lParam.
    if (bodyView_ && bodyView_->GetSafeHwnd())
      bodyView_->SendMessage(kMsgHeaderToggle, static_cast<ui::WPARAM>(toggle_.GetState()),
                             reinterpret_cast<ui::LPARAM>(&toggle_));
    SetHelpText(GetLocalizedString(kTextToggleHelp) + "\r\n\r\n");
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

CHeaderView* CreateHeaderView(CUIRenderer& host, HeaderedEditor editor, int titleTextId) {
  const ui::Rect c = host.GetClientRect();
  const ui::Rect r = HeaderStripRect(editor, c.Width(), c.Height(), HeaderLanguagePixels(editor, host));
  CHeaderView* header = CreateScreenWindow(new CHeaderView(editor), host, r);
  // The title can be set only now, since SetTitle ignores a header whose title has no window.
  if (header) header->SetTitle(GetLocalizedString(titleTextId));
  return header;
}

EditorRowPictures LoadEditorRowPictures() {
  const std::string folder = GetAppConfigPath("imagePath");
  // The values are positional, so their order must match EditorRowPictures.
  return {folder + "Btn_Stepper_Up_Active.png", folder + "Btn_Stepper_Up_Disabled.png",
          folder + "Btn_Stepper_Down_Active.png", folder + "Btn_Stepper_Down_Disabled.png", folder + "Cross_Icon.png"};
}

void DrawEditorRowFrame(ui::Painter& p, const ui::Rect& r, bool current) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  cairo_t* cr = p.cr();
  if (!cr) return;
  cairo_save(cr);
  // cairo_save does not cover the current path, so a leftover one would otherwise be filled and
  // stroked with the row.
  cairo_new_path(cr);
  RoundedBoxPath(cr, r.left, r.top, r.right, r.bottom);
  // The gradient runs from y 0 to 256 in drawing coordinates, not from the row's own top, so a
  // row's shade depends on where it stands. Below 256 cairo continues the last colour.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 256);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.956, 0.956, 0.956, 0.3);
  cairo_set_source(cr, g);
  // Keeps the path, so the stroke below draws the border along the same outline.
  cairo_fill_preserve(cr);
  p.NoteDrawnFill(r);
  // The context holds its own reference to the source, so ours can be dropped here.
  cairo_pattern_destroy(g);
  cairo_set_line_width(cr, 1);
  if (current)
    cairo_set_source_rgba(cr, 56 / 255.0, 166 / 255.0, 224 / 255.0, 1);
  else
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// On failure the view is deleted here and the caller's pointer is no longer valid. ownsSelf_ is
// still false then, so PostNcDestroy, if DestroyWindow leads to it, does not delete the view a
// second time.
bool CRowEditorView::MakeWindow(CRowEditorView* view, CUIRenderer& host, const ui::Rect& rect) {
  if (!view->Create("", "", ui::WS_CHILD | ui::WS_CLIPCHILDREN | ui::WS_VSCROLL, rect, &host, 0)) {
    if (view->GetSafeHwnd()) view->DestroyWindow();
    delete view;
    return false;
  }
  view->ownsSelf_ = true;
  return true;
}

// Null when the parent is missing or is not a CUIRenderer, so callers must check.
CUIRenderer* CRowEditorView::Host() const { return dynamic_cast<CUIRenderer*>(GetParent()); }

int CRowEditorView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::ScrollView::OnCreate(cs) == -1) return -1;
  pictures_ = LoadEditorRowPictures();
  return 0;
}

void CRowEditorView::PostNcDestroy() {
  // Must stay the last statement, because the object no longer exists after it.
  if (ownsSelf_) delete this;
}
