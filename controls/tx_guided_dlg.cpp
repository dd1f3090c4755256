/*
 * Builds a form panel from child controls and paints it as a card. The builders get a rectangle
 * from the caller or from a grid, adjust it, create the control as a child window and keep it in
 * the panel's own containers only if its window was made. The grid is computed once from the
 * client size and shared by the row and column builders, so rows and column percent have to be set
 * before the first of them runs. Notifications from the children pass through the window procedure
 * to the parent, and a click on the edit-option link also flips the highlight. Painting goes from
 * the card to the lines and triangles on it, then to the captions.
 */
#include "controls/tx_guided_dlg.h"

#include <cairo.h>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/surface.h"

using namespace ui;

namespace {

constexpr COLORREF kHeadingColor = 0x363636;
constexpr COLORREF kShapeColor = 0xE1E1E1;
constexpr COLORREF kEditOptionBackground = 0xE7E7E7;
constexpr int kCornerRadius = 20;

// Runs a guarded builder: a failure inside it, or a window that was not
// made (the body answers false), writes the message to the program's log.
template <typename Body>
void guardedBuild(std::string_view message, Body&& body) {
  // Stays false until the body has run to its end. It is looked at only when Guarded returns true,
  // so the message is written here just for a body that finished but answered false.
  bool made = false;
  if (tx::Guarded(message, 2, [&] { made = body(); }) && !made) tx::ReportFailure(message, 2);
}

// The caption's extent as the panel's own device context measures it (its
// default font), from the rectangle's top-left corner.
Rect measureCaption(const std::string& caption, const Rect& r, bool multiline) {
  // DT_CALCRECT measures without drawing. The result replaces the height of the grid cell, so a
  // control placed this way is as high as its text and not as its row.
  ImagePainter p;
  return p.DrawTextEx(caption, r, DT_CALCRECT | (multiline ? DT_WORDBREAK : DT_SINGLELINE)).rect;
}

// Places a control after the last one of its kind: beside it one margin to
// its right, or below with its bottom at the end of the given row.
void followPrevious(Rect& r, const Window& previous, bool below, int row, int rowHeight, int margin) {
  // The previous control's rectangle is in the panel's client coordinates, the same as the grid
  // cells, so the two can be combined directly.
  const Rect p = previous.GetRectInParent();
  if (below) {
    // With rows 62 high, row 2 and a previous control 20 high, the bottom is 3 x 62 = 186 and the
    // top 166. The left edge stays the one the caller worked out.
    r.bottom = (row + 1) * rowHeight;
    r.top = r.bottom - p.Height();
  } else {
    // Only the left edge moves here. Both callers pass the rectangle through measureCaption next,
    // which works out the size again from the new corner.
    r.left = p.right + margin;
  }
}

}  // namespace

CTxGuidedDlg::CTxGuidedDlg(UINT templateId, Window* parent, DialogTemplate formTemplate)
    : Dialog(std::move(formTemplate), parent), templateId_(templateId) {}

// The initializer replaces the default 15, 8, 85, 38 of the header, so a panel made this way
// starts with a default Rect as its caption place until SetCaptionLocation gives it one.
CTxGuidedDlg::CTxGuidedDlg() : captionRect_() {}

// The controls are released here in a fixed order, while the other members and the Dialog base
// still exist. Left to the compiler they would go in reverse order of declaration, the error line
// first.
CTxGuidedDlg::~CTxGuidedDlg() {
  headings_.clear();
  edits_.clear();
  dropDowns_.clear();
  radios_.clear();
  checkBoxes_.clear();
  errorLine_.reset();
  editLink_.reset();
}

// ---------------------------------------------------------------------------
// Window

bool CTxGuidedDlg::Create(UINT templateId, Window* parent) {
  templateId_ = templateId;
  const DialogTemplate t = GetTemplate();
  return Dialog::Create(t, parent);
}

int CTxGuidedDlg::CreateContainer(Window& parent) {
  Create(templateId_, &parent);
  return 1;
}

bool CTxGuidedDlg::RegisterWindowClass() {
  return tx::RegisterLibraryClass(kTxGuidedDialogClass, GetSysColor(COLOR_BTNHIGHLIGHT));
}

// WS_POPUP and WS_CHILD exclude each other, so a single call takes the one away and sets the
// other.
void CTxGuidedDlg::PreSubclassWindow() {
  Dialog::PreSubclassWindow();
  // Every template becomes a borderless child of the parent.
  ModifyStyle(WS_POPUP | WS_BORDER | WS_SYSMENU, WS_CHILD);
}

bool CTxGuidedDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  subCaptionFont_ = Font("Arial", 14, FW_NORMAL);
  return true;
}

// The base handling has to come first and the deletion last: no member may be touched once the
// object is gone.
void CTxGuidedDlg::PostNcDestroy() {
  Dialog::PostNcDestroy();
  delete this;
}

// Answering false for WM_KEYDOWN skips the base class, so Tab, Enter and Esc get no dialog
// treatment here. Other messages, WM_CHAR and WM_SYSKEYDOWN among them, still go through the base.
bool CTxGuidedDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) return false;
  return Dialog::PreTranslateMessage(msg);
}

LRESULT CTxGuidedDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TX_LABELCLICK:
      // The highlight changes before the notification goes out, so a parent that asks
      // IsHighlighted while handling the click sees the new state.
      onLabelClick(lParam);
      [[fallthrough]];
    case WM_TX_CLICKED:
    case WM_TX_IMAGEBTNCLICKED:
    case WM_TX_COMBOSELCHANGED:
    case WM_TX_CLICKEDITHOMESCREEN:
    case WM_TX_EDITEDCTRL:
    case WM_TX_TABEDITCTRL:
    case WM_TX_EDITCTRLKILLFOCUS:
    case WM_TX_EDITCTRLCLICK:
      // The screen gets its controls' notifications as if they were its own.
      tx::SendTxNotification(*this, message, wParam, lParam);
      return 1;
    default:
      return Dialog::WindowProc(message, wParam, lParam);
  }
}

void CTxGuidedDlg::onLabelClick(LPARAM lParam) {
  // lParam carries the id of the label that was clicked. Clicks from any id but the edit option's
  // leave the highlight alone and are just passed on; an id of 0 never toggles it.
  if (autoHighlightDisabled_ || editOptionId_ == 0 || static_cast<UINT>(lParam) != editOptionId_) return;
  SetHighlight(!highlight_);
}

// ---------------------------------------------------------------------------
// Layout

void CTxGuidedDlg::SetSetting(int columnPercent, int rows, eNoSection type) {
  // The new row count counts at once for the row check in AddHeading, even when the grid has
  // already been computed and keeps its old measures.
  rows_ = rows;
  columnPercent_ = columnPercent;
  // A percent other than 0 is taken as given and the type then plays no part.
  if (columnPercent_ == 0) {
    constexpr int kDefaultPercent[] = {100, 40, 30};
    if (type >= 0 && type <= 2) columnPercent_ = kDefaultPercent[type];
  }
}

// A client of 400 x 310 with 3 rows at 40 percent gives unit 310 / 10 = 31, row height 62, margin
// 16 and column width 160 - 16 = 144. The divisor counts three units for each row, one of gap and
// two of height, plus one gap below the last row. Division drops the remainder: a height of 315
// also gives 31, and the 5 spare pixels stay at the bottom. The window must already have its
// intended size.
void CTxGuidedDlg::InitializeLayoutCal() {
  if (layoutComputed_) return;
  layoutComputed_ = true;
  const Rect c = GetClientRect();
  const int w = c.Width();
  unit_ = c.Height() / (3 * rows_ + 1);
  rowHeight_ = 2 * unit_;
  margin_ = static_cast<int>(0.04 * w);
  columnWidth_ = columnPercent_ * w / 100 - margin_;
}

// With unit 31, row height 62, margin 16 and column width 144, row 1 column 0 is (16, 31, 160, 93)
// and row 2 column 1 is (176, 124, 320, 186). Rows start at 1: row 0 would have its top at -62,
// above the client area.
Rect CTxGuidedDlg::cell(int row, int column) {
  InitializeLayoutCal();
  const int left = column * columnWidth_ + (column + 1) * margin_;
  const int top = row * unit_ + (row - 1) * rowHeight_;
  return Rect(left, top, left + columnWidth_, top + rowHeight_);
}

void CTxGuidedDlg::GetLocation(Rect& r, int row, int column, int kind) {
  // Even a kind that leaves r unchanged fixes the grid from the present client size.
  InitializeLayoutCal();
  if (kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 7) r = cell(row, column);
}

// Taken from the present client width, not from the width the grid was computed with. At 400
// pixels, 2.5 percent gives 10; a negative percent turns the direction of the shift round.
int CTxGuidedDlg::shiftOf(float percent) const {
  return static_cast<int>(static_cast<float>(GetClientRect().Width()) * percent / 100.0f);
}

void CTxGuidedDlg::SetSize(int width, int height) {
  // A child window is moved in its parent's coordinates, so the old corner has to be read in those
  // too, not in screen coordinates.
  const Rect r = GetRectInParent();
  MoveWindow(r.left, r.top, width, height, false);
}

void CTxGuidedDlg::SizeIncreasedBy(int dx, int dy) {
  const Rect r = GetRectInParent();
  MoveWindow(r.left, r.top, r.Width() + dx, r.Height() + dy, false);
}

void CTxGuidedDlg::SetSize(int rows, bool grow) {
  tx::Guarded("Width and height are not properly given", 2, [&] {
    // rows_ changes, but unit_ and rowHeight_ keep their values, so existing cells stay where they
    // are and further rows continue at the same spacing. With unit 31, one row more adds 62 + 31 +
    // 62 = 155 pixels. The grid has to be computed beforehand, since both measures are 0 until
    // then and the height would not change.
    rows_ += grow ? rows : -rows;
    const int change = rows * (rowHeight_ + unit_) + 2 * unit_;
    const Rect r = GetRectInParent();
    MoveWindow(r.left, r.top, r.Width(), r.Height() + (grow ? change : -change), true);
  });
}

// ---------------------------------------------------------------------------
// Builders

void CTxGuidedDlg::AddHeading(const std::string& text, const std::string& face, int height, int weight, int row,
                              eSection column, UINT id, int clickable, int oneLine, int shiftPercent, int topOffset) {
  Rect r = cell(row, column);
  // Checked against the current row count, which SetSize can raise or lower. A heading beyond the
  // last row is dropped without a message, though the grid has been computed by then.
  if (row > rows_) return;
  // Headings have a fixed height of 31 in place of the row's height.
  r.bottom = r.top + 31;
  if (shiftPercent) {
    // A positive percent moves the heading left with its width kept: 5 percent of 400 is 20
    // pixels.
    const int shift = GetClientRect().Width() * shiftPercent / 100;
    r.left -= shift;
    r.right -= shift;
  }
  // Only the top moves, so a positive offset also makes the label lower: 5 leaves 26 of the 31
  // pixels.
  r.top += topOffset;
  auto label = std::make_unique<CTxStatic>();
  // The clickable form is a different overload, chosen by the unsigned 0u, and takes no oneLine
  // setting.
  const bool made = clickable ? label->CreateStaticControl(text, r, this, id, 0u)
                              : label->CreateStaticControl(text, r, this, id, 0, oneLine, 0);
  if (!made) return;
  label->SetFontColor(height, face, kHeadingColor, weight, false, 0, 0);
  // The vector holds pointers, so the control object stays at its address when the vector grows
  // and its window can go on using it.
  headings_.push_back(std::move(label));
}

// Works without the grid, so it neither computes it nor checks a row.
void CTxGuidedDlg::AddHeading(const std::string& text, const std::string& face, int height, int weight, Rect rect,
                              UINT id, int rightAligned, int oneLine, int topOffset) {
  rect.top += topOffset;
  auto label = std::make_unique<CTxStatic>();
  if (!label->CreateStaticControl(text, rect, this, id, rightAligned, oneLine, 0)) return;
  label->SetFontColor(height, face, kHeadingColor, weight, false, 0, 0);
  headings_.push_back(std::move(label));
}

void CTxGuidedDlg::addEdit(const std::string& hint, const Rect& rect, UINT id, bool rightAligned) {
  auto edit = std::make_unique<CTxEdit>();
  // When the window is not made, the unique_ptr deletes the control on return and the list keeps
  // only controls with windows.
  if (!edit->CreateCtrl(rect, this, id, rightAligned)) return;
  edit->SetImage(tx::GetImagePath("top.png"), tx::GetImagePath("bottom.png"), tx::GetImagePath("left.png"),
                 tx::GetImagePath("right.png"));
  edit->SetHintedText(hint);
  edits_.push_back(std::move(edit));
}

void CTxGuidedDlg::AddEditCtrl(const std::string& hint, int row, eSection column, UINT id, float shiftPercent,
                               int inset, int topOffset, bool rightAligned) {
  Rect r = cell(row, column);
  const int shift = shiftOf(shiftPercent);
  // With a cell from 16 to 160 and a shift of 20, inset gives 36 to 160, a narrower box, while the
  // other branch moves the whole box to -4 to 140.
  if (inset) {
    r.left += shift;
  } else {
    r.left -= shift;
    r.right -= shift;
  }
  r.top += topOffset;
  addEdit(hint, r, id, rightAligned);
}

void CTxGuidedDlg::AddEditCtrl(const std::string& hint, int row, eSection column, UINT id, bool rightAligned) {
  addEdit(hint, cell(row, column), id, rightAligned);
}

void CTxGuidedDlg::AddEditCtrl(const std::string& hint, int width, int row, eSection column, UINT id,
                               float shiftPercent, int shiftRight, int topOffset, bool rightAligned) {
  Rect r = cell(row, column);
  const int shift = shiftOf(shiftPercent);
  r.left += shiftRight ? shift : -shift;
  // Computed after the shift, so the box has exactly the requested width whichever way it moved.
  r.right = r.left + width;
  r.top += topOffset;
  addEdit(hint, r, id, rightAligned);
}

void CTxGuidedDlg::AddEditCtrl(const std::string& hint, int width, int row, eSection column, UINT id,
                               bool rightAligned) {
  Rect r = cell(row, column);
  r.right = r.left + width;
  addEdit(hint, r, id, rightAligned);
}

void CTxGuidedDlg::AddEditCtrl(const std::string& hint, Rect rect, UINT id, bool rightAligned) {
  addEdit(hint, rect, id, rightAligned);
}

void CTxGuidedDlg::AddErrorCtrl(const std::string& text, int width, int row, eSection column, UINT id,
                                float shiftPercent, int shiftRight, int topOffset, int small) {
  guardedBuild("Error control creation problem", [&] {
    Rect r = cell(row, column);
    const int shift = shiftOf(shiftPercent);
    r.left += shiftRight ? shift : -shift;
    r.right = r.left + width;
    r.top += topOffset;
    if (errorLine_) {
      // The panel has one error line: it moves to the new place, with the
      // new text and id, at the height its creation gives it.
      errorLine_->SetText(text);
      errorLine_->SetDlgCtrlID(id);
      // The height comes from small alone; the row height in r is not used. Since the same object
      // is moved, a pointer obtained from GetErrorCtrl stays good.
      errorLine_->MoveWindow(r.left, r.top, r.Width(), small ? 15 : 40, true);
      return true;
    }
    auto line = std::make_unique<CTxErrorCtrl>();
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red. If creation fails, errorLine_
    // stays empty and the next call tries to create the line again.
    if (!line->CreateErrorControl(text, r, this, id, 0x0000FF, small != 0, true)) return false;
    errorLine_ = std::move(line);
    return true;
  });
}

void CTxGuidedDlg::addDropDown(const std::string* items, int count, const Rect& rect, UINT id, int small) {
  guardedBuild("Combo control creation problem", [&] {
    auto combo = std::make_unique<CTxComboCtrl>();
    const std::string picture = tx::GetImagePath(small ? "dropdownbtn_small.png" : "dropdownbutton.png");
    if (!combo->CreateComboCtrl(picture, rect, this, id, "")) return false;
    // A null items pointer gives an empty list whatever count says.
    for (int i = 0; items && i < count; ++i) combo->InsertString(i, items[i], false);
    dropDowns_.push_back(std::move(combo));
    return true;
  });
}

void CTxGuidedDlg::AddDropDownCtrl(int row, eSection column, UINT id, int small, int extraWidth, float shiftPercent,
                                   int topOffset) {
  InitializeLayoutCal();
  Rect r;
  // This overload does not use cell. With the column width 144, margin 16 and row height 62,
  // column 1 starts at 160 instead of 176, and row 1 spans 42 to 62.
  r.left = column * columnWidth_ + margin_;
  r.top = row * rowHeight_ - 20;
  // Tested before topOffset is added, so an offset cannot bring back a row that starts above the
  // client area, such as row 0 at -20.
  if (r.top < 0) return;
  r.right = r.left + 260 + extraWidth;
  r.bottom = r.top + 20;
  // The percent refers to the list's own width, not to the panel's: 10 percent of 260 is 26.
  const int shift = static_cast<int>(static_cast<float>(r.Width()) * shiftPercent / 100.0f);
  r.left -= shift;
  r.right -= shift;
  r.top += topOffset;
  addDropDown(nullptr, 0, r, id, small);
}

void CTxGuidedDlg::AddDropDownCtrl(const std::string* items, int count, int row, eSection column, UINT id, int small,
                                   int topOffset) {
  Rect r = cell(row, column);
  r.top += topOffset;
  addDropDown(items, count, r, id, small);
}

void CTxGuidedDlg::AddDropDownCtrl(const std::string* items, int count, Rect rect, UINT id, int small,
                                   int topOffset) {
  rect.top += topOffset;
  addDropDown(items, count, rect, id, small);
}

void CTxGuidedDlg::AddDropDownCtrl(const std::string* items, int count, int row, eSection column, UINT id,
                                   float shiftPercent, bool shiftRight, int extraWidth, int topOffset) {
  Rect r = cell(row, column);
  // The extra width is added before the shift is taken from the total: 144 + 56 = 200 pixels at 10
  // percent shift by 20. A shift to the right moves the left edge only and narrows the list.
  r.right += extraWidth;
  const int shift = static_cast<int>(static_cast<float>(r.Width()) * shiftPercent / 100.0f);
  if (shiftRight) {
    r.left += shift;
  } else {
    r.left -= shift;
    r.right -= shift;
  }
  r.top += topOffset;
  addDropDown(items, count, r, id, 0);
}

void CTxGuidedDlg::AddRadioCtrl(const std::string& caption, const std::string& selectedPicture,
                                const std::string& unselectedPicture, COLORREF background, int fontHeight,
                                const std::string& face, int fontWeight, Rect rect, UINT id, int multiline) {
  // A radio button that could not be made is dropped silently here, whereas the grid overload logs
  // it.
  auto radio = std::make_unique<CTxRadioCtrl>();
  if (!radio->CreateRadioButtonControl(caption, rect, this, id, multiline)) return;
  radio->SetImage(selectedPicture, unselectedPicture, background);
  radio->SetFontColor(fontHeight, face, fontWeight);
  radios_.push_back(std::move(radio));
}

void CTxGuidedDlg::AddRadioCtrl(const std::string& caption, const std::string& selectedPicture,
                                const std::string& unselectedPicture, int row, eSection column, COLORREF background,
                                int fontHeight, const std::string& face, int fontWeight, UINT id, int extraWidth,
                                bool followPreviousOne, bool below, float shiftPercent, int shiftRight, int topOffset,
                                int multiline) {
  guardedBuild("Radio control doesn't exist", [&] {
    // The order of the steps matters. A follower placed beside its predecessor has its left edge
    // overwritten, so the shift has no effect on its position, while one placed below keeps the
    // shifted left edge. Measuring comes after that, because it starts from the final corner.
    Rect r = cell(row, column);
    const int shift = shiftOf(shiftPercent);
    if (shiftRight) {
      r.left += shift;
    } else {
      r.left -= shift;
      r.right -= shift;
    }
    if (followPreviousOne && !radios_.empty())
      followPrevious(r, *radios_.back(), below, row, rowHeight_, margin_);
    r = measureCaption(caption, r, multiline != 0);
    // The caption was measured in the default font, but the button gets its own font below.
    // extraWidth is the caller's means to make room for the difference.
    r.right += extraWidth;
    r.top += topOffset;
    auto radio = std::make_unique<CTxRadioCtrl>();
    if (!radio->CreateRadioButtonControl(caption, r, this, id, multiline)) return false;
    radio->SetImage(selectedPicture, unselectedPicture, background);
    radio->SetFontColor(fontHeight, face, fontWeight);
    // A follower belongs to the group of the button before it.
    if (followPreviousOne) radio->ModifyStyle(WS_GROUP, 0);
    radios_.push_back(std::move(radio));
    return true;
  });
}

void CTxGuidedDlg::AddCheckBoxCtrl(const std::string& caption, Rect rect, COLORREF background, UINT id) {
  rect.right += 20;
  auto box = std::make_unique<CTxCtrlCheckBox>();
  if (!box->CreateCheckBoxControl(caption, rect, this, id)) return;
  box->SetBkColor(background);
  checkBoxes_.push_back(std::move(box));
}

void CTxGuidedDlg::AddCheckBoxCtrl(const std::string& caption, int row, eSection column, COLORREF, UINT id,
                                   bool followPreviousOne, bool below) {
  guardedBuild("Check box control problem", [&] {
    Rect r = cell(row, column);
    if (followPreviousOne && !checkBoxes_.empty())
      followPrevious(r, *checkBoxes_.back(), below, row, rowHeight_, margin_);
    r = measureCaption(caption, r, false);
    // The measurement covers the caption text alone; the 50 pixels are for the rest of the
    // control.
    r.right += 50;
    auto box = std::make_unique<CTxCtrlCheckBox>();
    if (!box->CreateCheckBoxControl(caption, r, this, id)) return false;
    checkBoxes_.push_back(std::move(box));
    return true;
  });
}

// ---------------------------------------------------------------------------
// Lookup

Window* CTxGuidedDlg::GetControl(UINT id) const { return GetDlgItem(id); }

Rect CTxGuidedDlg::GetControlRect(UINT id) const {
  const Window* control = GetDlgItem(id);
  // The builders take client coordinates, so this screen rectangle has to be converted before it
  // can serve to place another control.
  return control ? control->GetWindowRect() : Rect();
}

// ---------------------------------------------------------------------------
// Drawing

void CTxGuidedDlg::SetCaption(const std::string& text, COLORREF color) {
  // Storing the text does not repaint: it shows at the next paint.
  caption_ = text;
  captionColor_ = color;
}

void CTxGuidedDlg::SetSubCaption(const std::string& text, COLORREF color) {
  subCaption_ = text;
  subCaptionColor_ = color;
}

void CTxGuidedDlg::SetCaptionBackgroundFill(COLORREF color) {
  // Nothing switches the fill off again; a later call can only change its colour.
  captionFill_ = true;
  captionFillColor_ = color;
}

void CTxGuidedDlg::SetHighlight(bool highlight) {
  highlight_ = highlight ? 1 : 0;
  Invalidate(true);
}

// Lines and triangles are kept in client coordinates and only ever added, so a repeated call draws
// the same shape again on top.
void CTxGuidedDlg::AddLine(Point from, Point to) { lines_.push_back({from, to, kShapeColor}); }

void CTxGuidedDlg::AddTriangle(Point a, Point b, Point c) { triangles_.push_back({{a, b, c}, kShapeColor}); }

void CTxGuidedDlg::SetEditOption(const std::string& caption, UINT id, COLORREF color, int fontHeight, int fontWeight,
                                 bool) {
  editOptionCaption_ = caption;
  editOptionColor_ = color;
  // The old link goes before the new one is created, so two children with the same id never exist
  // side by side.
  editLink_.reset();
  const Rect c = GetClientRect();
  auto link = std::make_unique<CTxButtonStatic>();
  // The rectangle is provisional; the final place is set once the text has been measured.
  if (!link->CreateButtonControl(Rect(c.left, c.top + 10, c.left + 35, c.top + 20), caption, this, id)) return;
  editOptionId_ = id;
  link->SetText(caption);
  link->SetFontColor(fontHeight, "Arial", color, fontWeight, false);
  link->SetBkColor(kEditOptionBackground);
  // Measured in the panel's default font; its right edge stays 5 pixels
  // inside the panel's.
  const Size extent = GetTextExtent(Font::System(), caption);
  // In a client 400 wide, a caption of 60 pixels gives a link from 325 to 395. The move comes
  // after SetFontColor, which sets a height of its own. The top is the caption's at this moment,
  // so SetCaptionLocation has to be called first, and a later resize of the panel does not move
  // the link.
  link->MoveWindow(c.right - extent.cx - 15, captionRect_.top, extent.cx + 10, extent.cy, true);
  editLink_ = std::move(link);
}

void CTxGuidedDlg::OnPaint(Painter& p) {
  // The card covers the whole panel, so the captions have to be drawn after it.
  DrawDialog(p);
  DrawCaptions(p);
  // The edit-option link paints after the card by itself: children always
  // paint over their parent here.
}

void CTxGuidedDlg::DrawDialog(Painter& dc) {
  const Rect client = GetClientRect();
  // The outline starts at 1, so with a client width of 400 it runs from 1 to 398 and the border
  // stays inside the window.
  const int w = client.Width() - 3;
  const int h = client.Height() - 3;
  if (w <= 0 || h <= 0) return;

  cairo_surface_t* surface = CreateCairoSurface(dc);
  cairo_t* cr = cairo_create(surface);
  const double x0 = 1, y0 = 1, x1 = 1 + w, y1 = 1 + h, r = kCornerRadius;
  cairo_move_to(cr, x0, y0 + r);
  // Both control points lie on the corner itself, which draws the curve closer to the corner than
  // a circular arc would be.
  cairo_curve_to(cr, x0, y0, x0, y0, x0 + r, y0);
  cairo_line_to(cr, x1 - r, y0);
  cairo_curve_to(cr, x1, y0, x1, y0, x1, y0 + r);
  cairo_line_to(cr, x1, y1 - r);
  cairo_curve_to(cr, x1, y1, x1, y1, x1 - r, y1);
  cairo_line_to(cr, x0 + r, y1);
  cairo_curve_to(cr, x0, y1, x0, y1, x0, y1 - r);
  cairo_close_path(cr);

  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, client.Height());
  if (sameColor_) {
    // Two equal stops make the gradient flat, so both cases share the fill below.
    cairo_pattern_add_color_stop_rgba(gradient, 0, 0.94, 0.94, 0.94, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 0.9, 0.94, 0.94, 0.94, 1);
  } else {
    cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, 0.9, 0.9, 0.9, 1);
  }
  cairo_set_source(cr, gradient);
  // The path is preserved because the border is stroked along it; a plain fill would clear it.
  cairo_fill_preserve(cr);
  dc.NoteDrawnFill(Rect(1, 1, 1 + w, 1 + h));
  // The context holds its own reference to the pattern, so ours can be released while it is still
  // the source.
  cairo_pattern_destroy(gradient);

  cairo_set_line_width(cr, 1);
  if (highlight_)
    cairo_set_source_rgba(cr, 56 / 255.0, 166 / 255.0, 224 / 255.0, 1);
  else
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.5);
  cairo_stroke(cr);

  // Runs while the context is still alive and after the border, so the shapes lie over the card.
  // They rely on the line width of 1 set above.
  DrawVectorShapes(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // Set at every paint, so a resized panel gets its matching rounded outline the next time it is
  // drawn.
  SetWindowRgn(Region::FromRoundRect(client, 16, 16), true);
}

void CTxGuidedDlg::DrawVectorShapes(cairo_t* cr) {
  cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.5);
  for (const LINEINFO& line : lines_) {
    cairo_move_to(cr, line.from.x, line.from.y);
    cairo_line_to(cr, line.to.x, line.to.y);
    // Stroking clears the path, so each line stands alone. The line width is whatever the caller
    // left in the context.
    cairo_stroke(cr);
  }
  // Triangles after the lines: they cover them.
  for (const TRIANGLEINFO& t : triangles_) {
    cairo_move_to(cr, t.points[0].x, t.points[0].y);
    cairo_line_to(cr, t.points[1].x, t.points[1].y);
    cairo_line_to(cr, t.points[2].x, t.points[2].y);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.901, 0.901, 0.901);
    cairo_fill(cr);
  }
}

void CTxGuidedDlg::DrawCaptions(Painter& dc) {
  if (caption_.empty()) return;
  // Fills the rectangle as stored before this paint measures the text: at first the given
  // location, afterwards the extent found by the paint before.
  if (captionFill_) dc.FillSolidRect(captionRect_, captionFillColor_);
  const Font previous = dc.SelectFont(Font::FromPointSize("Arial", 110));
  dc.SetTextColor(captionColor_);
  dc.SetBkMode(TRANSPARENT);
  // The stored rectangle keeps its corner and takes the text's extent.
  std::string text = caption_;
  dc.DrawText(text, captionRect_, DT_CALCRECT | DT_LEFT | DT_TOP);
  dc.DrawText(std::string_view(caption_), captionRect_, DT_LEFT | DT_TOP);
  // Has to be measured while the caption font is still selected; the sub-caption's font replaces
  // it below.
  const Size captionExtent = dc.GetTextExtent(caption_);
  if (!subCaption_.empty()) {
    // On the caption's bottom line, right after it.
    dc.SelectFont(subCaptionFont_);
    dc.SetTextColor(subCaptionColor_);
    const Size subExtent = dc.GetTextExtent(subCaption_);
    // With the caption's top at 8, a caption 18 high and a sub-caption 14 high, the text starts at
    // 12 and both end at 26.
    dc.TextOut(captionRect_.right, captionRect_.top + captionExtent.cy - subExtent.cy, subCaption_);
  }
  // Gives the painter back with the font it came with.
  dc.SelectFont(previous);
}
