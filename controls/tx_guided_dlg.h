#pragma once
// CTxGuidedDlg: the form panel of the control library. A modeless child
// dialog made from a template of the main program (a pop-up template becomes
// a borderless child), painted as a rounded card with a white-to-grey
// gradient and a thin border that turns blue while the panel is
// highlighted, with a caption, an optional sub-caption, grey lines and
// triangles, and a small edit-option link at its top right whose click
// toggles the highlight.
//
// Its builders place headings, edit boxes, drop-down lists, radio buttons,
// check boxes and one error line, either at a rectangle or on a grid of rows
// and columns computed once, at the first builder or GetLocation, from the
// client size of that moment:
//   unit = H / (3 rows + 1), row height = 2 units, margin = trunc(0.04 W),
//   column width = percent x W / 100 - margin;
//   cell (row r from 1, column k from 0): left = k x column + (k + 1) x margin,
//   top = r x unit + (r - 1) x row height, one column wide, one row high.
// The panel owns what its builders make (a control whose window could not be
// made is not kept); screens reach the controls by id (GetControl).
//
// The WM_TX_ notifications of its children (WM_TX_CLICKED,
// WM_TX_IMAGEBTNCLICKED, WM_TX_COMBOSELCHANGED, WM_TX_LABELCLICK,
// WM_TX_CLICKEDITHOMESCREEN, WM_TX_EDITEDCTRL, WM_TX_TABEDITCTRL,
// WM_TX_EDITCTRLKILLFOCUS, WM_TX_EDITCTRLCLICK) go on to its parent unchanged
// and the child is answered 1. Esc and WM_CLOSE do not close it. The object
// deletes itself once its window is destroyed: make it with new, and delete
// it yourself only when its window was never made.

#include <memory>
#include <string>
#include <vector>

#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "platform/ui/controls/dialog.h"

typedef struct _cairo cairo_t;

struct LINEINFO {
  ui::Point from;
  ui::Point to;
  ui::COLORREF color = 0;
};

struct TRIANGLEINFO {
  ui::Point points[3];
  ui::COLORREF color = 0;
};

// A control's grid column, counted from 0.
enum eSection : int { eFirstSection = 0, eSecondSection = 1, eThirdSection = 2 };
// The layout type of SetSetting: 0, 1 and 2 choose the default column widths
// 100, 40 and 30 percent.
enum eNoSection : int { eOneSection = 0, eTwoSections = 1, eThreeSections = 2 };

class CTxGuidedDlg : public ui::Dialog {
 public:
  // The panel of the template formTemplate stands for (templateId), under parent.
  CTxGuidedDlg(ui::UINT templateId, ui::Window* parent, ui::DialogTemplate formTemplate);
  CTxGuidedDlg();
  ~CTxGuidedDlg() override;

  // --- Window
  // Creates the window from the template as a modeless dialog of parent,
  // remembering the template id.
  virtual bool Create(ui::UINT templateId, ui::Window* parent);
  using ui::Dialog::Create;
  // Create(template id, &parent); 1 whether or not the window was made.
  int CreateContainer(ui::Window& parent);
  // Registers the window class "Guided Dialog" (white background); nothing
  // in the program needs it, panels are made from templates.
  static bool RegisterWindowClass();

  // --- Layout
  // Rows and column percent (0 with type 0, 1 or 2: 100, 40 or 30); a grid
  // already computed stays as it is.
  void SetSetting(int columnPercent, int rows, eNoSection type);
  // Computes the grid once, from the client size of this moment.
  void InitializeLayoutCal();
  // For kind 1, 2, 3, 4 or 7 the grid cell of row and column; any other
  // kind leaves r unchanged.
  void GetLocation(ui::Rect& r, int row, int column, int kind);
  // The window's size, its top-left corner kept; no repaint. The grid stays.
  void SetSize(int width, int height);
  void SizeIncreasedBy(int dx, int dy);
  // rows more (grow) or fewer: the client area taller or shorter by
  // rows x (row height + unit) + 2 units; repaints. The grid stays.
  void SetSize(int rows, bool grow);

  // --- Builders (every window is a child of the panel with the given id)
  void AddHeading(const std::string& text, const std::string& face, int height, int weight, int row,
                  eSection column, ui::UINT id, int clickable, int oneLine, int shiftPercent, int topOffset);
  void AddHeading(const std::string& text, const std::string& face, int height, int weight, ui::Rect rect,
                  ui::UINT id, int rightAligned, int oneLine, int topOffset);
  void AddEditCtrl(const std::string& hint, int row, eSection column, ui::UINT id, float shiftPercent, int inset,
                   int topOffset, bool rightAligned);
  void AddEditCtrl(const std::string& hint, int row, eSection column, ui::UINT id, bool rightAligned);
  void AddEditCtrl(const std::string& hint, int width, int row, eSection column, ui::UINT id, float shiftPercent,
                   int shiftRight, int topOffset, bool rightAligned);
  void AddEditCtrl(const std::string& hint, int width, int row, eSection column, ui::UINT id, bool rightAligned);
  void AddEditCtrl(const std::string& hint, ui::Rect rect, ui::UINT id, bool rightAligned);
  // The panel's one error line (red); a second call moves it, with its new
  // text and id, to the new place.
  void AddErrorCtrl(const std::string& text, int width, int row, eSection column, ui::UINT id, float shiftPercent,
                    int shiftRight, int topOffset, int small);
  // 260 (+ extraWidth) x 20 at left = column x column width + margin, top =
  // row x row height - 20 (nothing when negative); no items.
  void AddDropDownCtrl(int row, eSection column, ui::UINT id, int small, int extraWidth, float shiftPercent,
                       int topOffset);
  void AddDropDownCtrl(const std::string* items, int count, int row, eSection column, ui::UINT id, int small,
                       int topOffset);
  void AddDropDownCtrl(const std::string* items, int count, ui::Rect rect, ui::UINT id, int small, int topOffset);
  void AddDropDownCtrl(const std::string* items, int count, int row, eSection column, ui::UINT id,
                       float shiftPercent, bool shiftRight, int extraWidth, int topOffset);
  void AddRadioCtrl(const std::string& caption, const std::string& selectedPicture,
                    const std::string& unselectedPicture, ui::COLORREF background, int fontHeight,
                    const std::string& face, int fontWeight, ui::Rect rect, ui::UINT id, int multiline);
  // followPrevious: placed after the last radio button (beside it, or below
  // with below) and in its group.
  void AddRadioCtrl(const std::string& caption, const std::string& selectedPicture,
                    const std::string& unselectedPicture, int row, eSection column, ui::COLORREF background,
                    int fontHeight, const std::string& face, int fontWeight, ui::UINT id, int extraWidth,
                    bool followPrevious, bool below, float shiftPercent, int shiftRight, int topOffset,
                    int multiline);
  void AddCheckBoxCtrl(const std::string& caption, ui::Rect rect, ui::COLORREF background, ui::UINT id);
  // The colour has no effect.
  void AddCheckBoxCtrl(const std::string& caption, int row, eSection column, ui::COLORREF background, ui::UINT id,
                       bool followPrevious, bool below);

  // --- Lookup
  // The panel's child with that id; null when there is none.
  ui::Window* GetControl(ui::UINT id) const;
  // The child's window rectangle in screen coordinates; empty when there is none.
  ui::Rect GetControlRect(ui::UINT id) const;

  // --- Drawing
  void SetCaption(const std::string& text, ui::COLORREF color);
  void SetSubCaption(const std::string& text, ui::COLORREF color);
  void SetCaptionLocation(const ui::Rect& r) { captionRect_ = r; }
  void SetCaptionBackgroundFill(ui::COLORREF color);
  // A flat grey card from now on.
  void SetSameColor() { sameColor_ = 1; }
  void SetHighlight(bool highlight);
  void SetDisableAutoHighlight(bool disable) { autoHighlightDisabled_ = disable ? 1 : 0; }
  // Creates or replaces the edit-option link at the top right (the last
  // argument has no effect).
  void SetEditOption(const std::string& caption, ui::UINT id, ui::COLORREF color, int fontHeight, int fontWeight,
                     bool unused = false);
  void AddLine(ui::Point from, ui::Point to);
  void AddTriangle(ui::Point a, ui::Point b, ui::Point c);

  // The lines (grey, half transparent), then the triangles (flat grey) over them.
  virtual void DrawVectorShapes(cairo_t* cr);
  // The caption (11-point Arial; the stored caption rectangle takes the
  // text's extent) and the sub-caption after it on the same bottom line;
  // nothing without a caption.
  virtual void DrawCaptions(ui::Painter& dc);
  // The card, then DrawVectorShapes; then the window's rounded region. A
  // client 3 pixels or less across or high draws nothing and keeps the region.
  virtual void DrawDialog(ui::Painter& dc);

  bool IsHighlighted() const { return highlight_ != 0; }
  const ui::Rect& GetCaptionRect() const { return captionRect_; }
  CTxButtonStatic* GetEditOptionLink() const { return editLink_.get(); }
  CTxErrorCtrl* GetErrorCtrl() const { return errorLine_.get(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
  // Keys are not pre-translated: they reach the focused control as they are.
  bool PreTranslateMessage(ui::MSG* msg) override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override {}
  void OnClose() override {}
  void PreSubclassWindow() override;
  void PostNcDestroy() override;
  void OnPaint(ui::Painter& p) override;

 private:
  // The grid cell of row and column (grid computed first).
  ui::Rect cell(int row, int column);
  // trunc(client width x percent / 100).
  int shiftOf(float percent) const;
  void addEdit(const std::string& hint, const ui::Rect& rect, ui::UINT id, bool rightAligned);
  void addDropDown(const std::string* items, int count, const ui::Rect& rect, ui::UINT id, int small);
  void onLabelClick(ui::LPARAM lParam);

  std::vector<std::unique_ptr<CTxStatic>> headings_;
  std::vector<std::unique_ptr<CTxEdit>> edits_;
  std::vector<std::unique_ptr<CTxComboCtrl>> dropDowns_;
  std::vector<std::unique_ptr<CTxRadioCtrl>> radios_;
  std::vector<std::unique_ptr<CTxCtrlCheckBox>> checkBoxes_;
  std::vector<LINEINFO> lines_;
  std::vector<TRIANGLEINFO> triangles_;
  int sameColor_ = 0;
  int highlight_ = 0;
  int autoHighlightDisabled_ = 0;
  int rows_ = 1;
  int columnWidth_ = 0;
  int rowHeight_ = 0;
  int columnPercent_ = 0;
  ui::UINT templateId_ = 0;
  bool layoutComputed_ = false;
  ui::Font subCaptionFont_;
  ui::UINT editOptionId_ = 0xFFFFFFFF;
  int margin_ = 0;
  int unit_ = 0;
  std::string caption_, subCaption_;
  ui::COLORREF captionColor_ = 0x05AE78;
  ui::COLORREF subCaptionColor_ = 0;
  ui::Rect captionRect_{15, 8, 85, 38};
  bool captionFill_ = false;
  ui::COLORREF captionFillColor_ = 0;
  std::string editOptionCaption_;
  ui::COLORREF editOptionColor_ = 0x05AE78;
  std::unique_ptr<CTxButtonStatic> editLink_;
  std::unique_ptr<CTxErrorCtrl> errorLine_;
};
