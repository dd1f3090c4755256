/*
 * Draws a progress bar, a row of step shapes and a picture. The bar fixes its rectangles on
 * creation; SetProgress then turns a percentage into a length, which it keeps for repaints and
 * also paints at once. The step row has no window: Init lays out the steps, the captions are set
 * after it, and Draw paints them on the owner's painter. The picture control sizes its window when
 * it gets a path and loads the file again for each paint.
 */
#include "controls/tx_progress.h"

#include <cairo.h>

#include <algorithm>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kBarInset = 8;
// Shared by the progress window's region, its frame and the rounded end steps.
constexpr int kCorner = 10;

// A caption font of the step indicator: Arial 15 with a fixed average width.
Font captionFont(int width, int weight) {
  Font f("Arial", 15, weight);
  f.width = width;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxProgressCtrl

CTxProgressCtrl::CTxProgressCtrl() { RegisterWindowClass(); }

int CTxProgressCtrl::RegisterWindowClass() {
  // The class brush is system colour 14 (highlight text): white.
  return tx::RegisterLibraryClass(kTxProgressClass, kWhite) ? 1 : 0;
}

int CTxProgressCtrl::OnCreate(const CREATESTRUCT& cs) {
  if (Window::OnCreate(cs) == -1) return -1;
  // Progress and painting both work from these rectangles. A 200 x 36 window gives an inner area
  // of (8, 8, 192, 28), and the bar starts there with no width, from 8 to 8.
  client_ = Rect(0, 0, cs.cx, cs.cy);
  inner_ = Rect(client_).Deflate(kBarInset, kBarInset);
  bar_ = Rect(inner_.left, inner_.top, inner_.left, inner_.bottom);
  SetWindowRgn(Region::FromRoundRect(client_, kCorner, kCorner));
  return 0;
}

bool CTxProgressCtrl::OnEraseBkgnd(Painter& p) {
  p.FillSolidRect(client_, kWhite);
  return true;
}

void CTxProgressCtrl::OnPaint(Painter& p) {
  DrawProgressBorder(p);
  // The bar comes from the stored length and not from position_, which can differ from it once the
  // bar is complete.
  if (barLength_ > 0) FillGradient(barLength_, 0, client_, p, bar_);
}

void CTxProgressCtrl::SetProgress(int percent) {
  position_ = percent;
  if (complete_) return;
  // The full length is the inner width less the inner height. An inner area 184 wide and 20 high
  // gives 164 pixels at 100 %, so 50 % is 82 and the bar's right edge lies at 8 + 82 = 90.
  const int l = inner_.left, r = inner_.right, t = inner_.top, b = inner_.bottom;
  // Past 100 % the bar is as long as at 100 %: a longer one would run over
  // the frame to the window's edge.
  barLength_ = ((r - l) - (b - t)) / 100.0 * std::min(percent, 100);
  if (percent < 100) {
    bar_.right = static_cast<int>(l + barLength_);
  } else {
    // From here on calls only store the percentage, until ResetProgress with a nonzero value
    // clears the flag.
    complete_ = 1;
    bar_.right = r - (b - t) / 2;
  }
  ClientPainter dc(this);
  FillGradient(barLength_, 0, client_, dc, bar_);
}

void CTxProgressCtrl::ResetProgress(int rearm) {
  complete_ = rearm ? 0 : 1;
  ClientPainter dc(this);
  dc.FillSolidRect(client_, kWhite);
  DrawProgressBorder(dc);
}

void CTxProgressCtrl::FillGradient(double x, double, const Rect& client, Painter& dc, const Rect& bar) {
  if (client.left > bar.left || bar.right > client.right) return;
  // Half the bar's height serves as the outline's line width and as part of the length. With a
  // height of 20 and left at 8, x = 82 gives d = 10 and rectangles 100 wide.
  const int d = bar.Height() / 2;
  // The rectangles are x + left + d wide, so the bar's end lies a little
  // past the bar rectangle's right edge, as the bar has always been drawn.
  const double width = x + bar.left + d;
  cairo_t* cr = dc.cr();
  cairo_save(cr);
  // The gradient runs from top to bottom: it darkens down to the middle and keeps that colour
  // below, because cairo extends a gradient's last stop.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(bar.left, bar.top, bar.left, bar.bottom);
  cairo_pattern_add_color_stop_rgb(gradient, 0.0, 1.0, 0.7, 0.4);
  cairo_pattern_add_color_stop_rgb(gradient, 0.5, 0.87, 0.47, 0.2);
  cairo_set_source(cr, gradient);
  cairo_new_path(cr);
  cairo_rectangle(cr, bar.left, bar.top - 1, width, bar.Height());
  cairo_set_line_width(cr, d);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  // The thick outline goes first, reaching half its line width beyond the rectangle, which gives
  // the bevelled corners. Stroking also clears the path, so the rectangle is added again for the
  // fill.
  cairo_stroke(cr);
  cairo_rectangle(cr, bar.left, bar.top, width, bar.Height());
  cairo_fill(cr);
  // The context holds its own reference to the source, so this gives up only the one from
  // creation.
  cairo_pattern_destroy(gradient);
  cairo_restore(cr);
}

void CTxProgressCtrl::DrawProgressBorder(Painter& dc) {
  const double L = client_.left, T = client_.top;
  const double w = client_.Width() - 1, h = client_.Height() - 2;
  if (w <= 0 || h <= 0) return;
  const double c = kCorner;
  cairo_t* cr = dc.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  // Each corner is a cubic curve whose two control points lie on the corner.
  cairo_move_to(cr, L, T + c);
  cairo_curve_to(cr, L, T, L, T, L + c, T);
  cairo_line_to(cr, L + w - c, T);
  cairo_curve_to(cr, L + w, T, L + w, T, L + w, T + c);
  cairo_line_to(cr, L + w, T + h - c);
  cairo_curve_to(cr, L + w, T + h, L + w, T + h, L + w - c, T + h);
  cairo_line_to(cr, L + c, T + h);
  cairo_curve_to(cr, L, T + h, L, T + h, L, T + h - c);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// CTxSequenceIndicator

int CTxSequenceIndicator::Init(UINT count, UINT h, UINT notch, UINT length, Point origin, COLORREF currentFill,
                               COLORREF otherFill, COLORREF currentText, COLORREF otherText, COLORREF outline) {
  // Checked before the division by count below; steps from an earlier Init stay as they are.
  if (count == 0) return 0;
  // Set only by the last call inside the guard, so a failure on the way leaves 0.
  int result = 0;
  tx::Guarded("Sequence indicator not initialised properly", 2, [&] {
    // The captions go with the old steps, so they have to be set again after each Init.
    FreeResources();
    count_ = count;
    height_ = h;
    notch_ = notch;
    // Whole pixels only: 500 pixels for 3 steps give 166 each, and the 2 left over go to the last
    // step, which ends at the full length.
    stepWidth_ = length / count;
    origin_ = origin;
    currentFill_ = currentFill;
    otherFill_ = otherFill;
    currentText_ = currentText;
    otherText_ = otherText;
    outline_ = outline;
    steps_.resize(count);
    // The test for the first step wins, so a single step is kind 0 and a last step always has one
    // before it.
    for (UINT i = 0; i < count; ++i) steps_[i].kind = i == 0 ? 0 : i + 1 == count ? 1 : 2;
    font_ = captionFont(6, FW_NORMAL);
    boldFont_ = captionFont(7, FW_BOLD);
    result = setPoints(length);
  });
  return result;
}

int CTxSequenceIndicator::setPoints(UINT length) {
  const int x0 = origin_.x, y0 = origin_.y;
  // Signed copies, because a term such as L - n / 2 can be negative and would wrap in unsigned
  // arithmetic.
  const int h = static_cast<int>(height_), w = static_cast<int>(stepWidth_), n = static_cast<int>(notch_);
  const int end = x0 + static_cast<int>(length);
  if (count_ == 1) {
    // The only step is the whole row (there is no last step to share it with).
    steps_[0].rect = Rect(x0, y0, end, y0 + h);
    return 1;
  }
  // The end pieces meet in the middle of the row, measured from its origin.
  const int middle = x0 + static_cast<int>(length / 2);
  // With 500 pixels from 0 the end pieces are 0 to 250 and 250 to 500. With three steps the
  // chevron's rectangle, 166 to 332, lies over the place where they meet.
  steps_.front().rect = Rect(x0, y0, middle, y0 + h);
  steps_.back().rect = Rect(middle, y0, end, y0 + h);
  for (UINT i = 1; i + 1 < count_; ++i) {
    const int L = x0 + static_cast<int>(i) * w;
    // The outline is shifted against this rectangle by half a notch. For 166 to 332 and a notch of
    // 20, the left corners lie at 156 and the point at 342, which is also where the next chevron's
    // notch ends, so neighbours interlock.
    steps_[i].rect = Rect(L, y0, L + w, y0 + h);
    // A chevron pointing right, with a notch on its left.
    steps_[i].points = {{L - n / 2, y0},         {L + w - n / 2, y0},     {L + w + n / 2, y0 + h / 2},
                        {L + w - n / 2, y0 + h - 1}, {L - n / 2, y0 + h - 1}, {L + n / 2, y0 + h / 2},
                        {L - n / 2, y0}};
  }
  return 1;
}

int CTxSequenceIndicator::SetString(UINT index, const std::string& caption) {
  if (index < steps_.size()) steps_[index].caption = caption;
  return 1;
}

int CTxSequenceIndicator::Next() {
  if (current_ + 1 < static_cast<int>(count_)) ++current_;
  return 1;
}

int CTxSequenceIndicator::Prev() {
  if (current_ > 0) --current_;
  return 1;
}

int CTxSequenceIndicator::FreeResources() {
  // count_ and the current step keep their values, which is why Draw tests the list itself for
  // being empty.
  steps_.clear();
  return 1;
}

Rect CTxSequenceIndicator::GetStepRect(UINT index) const { return index < steps_.size() ? steps_[index].rect : Rect(); }

std::vector<Point> CTxSequenceIndicator::GetStepOutline(UINT index) const {
  return index < steps_.size() ? steps_[index].points : std::vector<Point>();
}

int CTxSequenceIndicator::Draw(Painter& dc) {
  const bool drawn = tx::Guarded("Sequence indicator not drawn properly", 2, [&] {
    dc.SelectPen(Pen(PS_SOLID, 1, outline_));
    auto paint = [&](UINT i) {
      const bool current = static_cast<int>(i) == current_;
      const COLORREF fill = current ? currentFill_ : otherFill_;
      dc.SelectBrush(Brush(fill));
      if (steps_[i].kind == 2)
        dc.Polygon(steps_[i].points);
      else
        dc.RoundRect(steps_[i].rect, Size(kCorner, kCorner));
      drawTextStr(dc, i, fill, current ? currentText_ : otherText_, current);
    };
    if (steps_.empty()) return;
    // The end pieces first: the middle chevrons cover their inner halves.
    paint(0);
    if (count_ > 1) paint(count_ - 1);
    for (UINT i = 1; i + 1 < count_; ++i) paint(i);
  });
  return drawn ? 1 : 0;
}

int CTxSequenceIndicator::drawTextStr(Painter& dc, UINT index, COLORREF background, COLORREF text, bool bold) {
  dc.SetBkColor(background);
  dc.SetTextColor(text);
  const Font previous = dc.SelectFont(bold ? boldFont_ : font_);
  const Step& step = steps_[index];
  Rect r = step.rect;
  const int halfNotch = static_cast<int>(notch_ / 2);
  if (step.kind == 0 && count_ > 1) {
    // The first step's rectangle runs on under the chevrons, so its text stops where the second
    // step starts.
    r.right = steps_[1].rect.left;
    r.bottom = steps_[1].rect.bottom;
  } else if (step.kind == 1) {
    const Rect& before = steps_[index - 1].rect;
    // The text starts past the point of the step before: with that step ending at 332 and a notch
    // of 20, at 342.
    r = Rect(before.right + halfNotch, before.top, r.right, r.bottom);
  } else if (step.kind == 2) {
    r.left += halfNotch;
  }
  // Measured in the font selected above, so a caption may fit on one line in the normal font and
  // wrap once its step is current and bold.
  if (dc.GetTextExtent(step.caption).cx > r.Width()) {
    // Too wide for one line: word-wrapped from a little below the top.
    r.top += 3;
    dc.DrawText(std::string_view(step.caption), r, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  } else {
    dc.DrawText(std::string_view(step.caption), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  dc.SelectFont(previous);
  return 1;
}

// ---------------------------------------------------------------------------
// CTxPictureControl

void CTxPictureControl::PreSubclassWindow() {
  Static::PreSubclassWindow();
  // SS_OWNERDRAW is a value of the type field and not a separate flag, so the old type bits are
  // cleared first.
  ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

bool CTxPictureControl::CreatePictureControl(Rect rect, Window* parent, int notifyClicks, UINT id) {
  if (rect.bottom == 0) {
    rect.bottom = rect.top + 1;
    autoSize_ = true;
  }
  if (rect.right == 0) {
    rect.right = rect.left + 1;
    autoSize_ = true;
  }
  // Held weakly, so a click after the parent is gone finds no target and is dropped.
  notify_ = WeakWindow<Window>(parent);
  notifyClicks_ = notifyClicks != 0;
  // Without SS_NOTIFY a static control reports no clicks to its parent.
  return Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, rect, parent, id);
}

void CTxPictureControl::SetImageFilePath(const std::string& path) {
  path_ = path;
  const Image picture = tx::LoadPicture(path);
  width_ = picture.Width();
  height_ = picture.Height();
  if (!GetSafeHwnd()) return;
  // The window takes the picture's size here, once, rather than in every
  // paint; a missing picture leaves it 1 x 1.
  Rect r = GetRectInParent();
  const bool missing = height_ == 0;
  // A side of one pixel counts as not given: a 100 x 1 window keeps its width and takes the
  // picture's height. With autoSize_ both sides follow the picture, even if only one was zero.
  if (r.Height() == 1 || autoSize_) r.bottom = r.top + (missing ? 1 : height_);
  if (r.Width() == 1 || autoSize_) r.right = r.left + (missing ? 1 : width_);
  MoveWindow(r, true);
  Invalidate(true);
}

void CTxPictureControl::DrawItem(DRAWITEMSTRUCT* dis) {
  tx::Guarded("Picture not uploaded properly", 2, [&] {
    const Image picture = tx::LoadPicture(path_);
    if (picture) dis->dc->DrawImage(picture, dis->rcItem);
  });
}

void CTxPictureControl::OnStnClicked() {
  if (!notifyClicks_) return;
  if (Window* target = notify_.get()) target->SendMessage(WM_TX_CLICKED, GetDlgCtrlID(), 0);
}
