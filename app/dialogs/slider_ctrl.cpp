/*
 * Painting does the layout as well as the drawing, and the input handlers work from what it left
 * behind. They read barRect_, thumbRect_ and stepWidth_, change position and invalidate; the next
 * paint then reports the position and moves the thumb. Before a paint has reached the bar the step
 * is 0, so no point can set a position.
 */
#include "app/dialogs/slider_ctrl.h"

#include <algorithm>
#include <cmath>

#include "shell/app_log.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

CTxSliderCtrl::CTxSliderCtrl(std::string imageFolder, int readOnly)
    : readOnly_(readOnly), imageFolder_(std::move(imageFolder)) {}

ui::Image CTxSliderCtrl::picture(const std::string& name) {
  ui::Image image = ui::LoadImageCached(imageFolder_ + name);
  if (!image && reportedMissing_.insert(name).second) LogMessage("Slider: the picture \"" + name + "\" is missing", 2);
  return image;
}

void CTxSliderCtrl::OnPaint(ui::Painter& p) {
  tx::Guarded("Slider control creation problem", 2, [&] { paintPieces(p); });
}

void CTxSliderCtrl::paintPieces(ui::Painter& p) {
  const ui::Rect client = GetClientRect();
  const int B = client.bottom;
  p.FillSolidRect(client, ui::RGB(0xFF, 0xFF, 0xFF));

  // The pieces in order; a missing picture ends the paint there, so the
  // position is reported only by a slider that shows its thumb.
  const ui::Image minus = picture("Minus.png");
  if (!minus) return;
  const int mw = minus.Width();
  const int mh = minus.Height();
  // The button is made during painting because its place depends on the picture's size; the handle
  // check keeps later paints from making it again.
  if (!minus_.GetSafeHwnd()) {
    const int y = B / 2 - mh / 2;
    minus_.CreatePictureControl(ui::Rect(0, y, mw, y + mh), this, 1, kSliderMinusId);
    minus_.SetImageFilePath(imageFolder_ + "Minus.png");
    // Read-only rests on this disabling as far as the buttons go: WindowProc does not look at
    // readOnly_ when a click arrives.
    minus_.EnableWindow(!readOnly_);
  }

  const ui::Image bar = picture("SliderBar.png");
  if (!bar) return;
  {
    const int x = spacing / 2 + mw;
    const int y = B / 2 - bar.Height() / 2;
    p.DrawImage(bar, x, y);
    barRect_ = ui::Rect(x, y, x + bar.Width(), y + bar.Height());
    // The division is between integers, so a step is a whole number of pixels: a bar of 250 gives
    // 2, one of 199 gives 1 and one of 99 gives 0.
    stepWidth_ = static_cast<float>(bar.Width() / 100);
  }

  const ui::Image plus = picture("Plus.png");
  if (!plus) return;
  if (!plus_.GetSafeHwnd()) {
    const int x2 = barRect_.right + spacing / 2;
    const int y = B / 2 - plus.Height() / 2;
    plus_.CreatePictureControl(ui::Rect(x2, y, x2 + plus.Width(), y + plus.Height()), this, 1, kSliderPlusId);
    plus_.SetImageFilePath(imageFolder_ + "Plus.png");
    plus_.EnableWindow(!readOnly_);
  }

  const ui::Image thumb = picture("Slider.png");
  if (!thumb) return;
  if (position >= reportThreshold && GetParent())
    GetParent()->SendMessage(kMsgCropZoom, static_cast<ui::WPARAM>(position), 0);
  const int tw = thumb.Width();
  // Centres the thumb on the position: position 50, step 2, bar left 30 and a thumb 20 wide give
  // 50 * 2 + 30 - 10 = 120. The limits below move only the drawn thumb and leave position as it
  // is.
  int left = static_cast<int>(position * stepWidth_ + barRect_.left - tw / 2.0);
  left = std::max(left, static_cast<int>(barRect_.left));
  if (left + tw >= barRect_.right) left = barRect_.right - tw;
  p.DrawImage(thumb, left, 0);
  thumbRect_ = ui::Rect(left, 0, left + tw, thumb.Height());
}

void CTxSliderCtrl::positionFrom(ui::Point p) {
  if (stepWidth_ <= 0) return;
  // The fraction is dropped: with the bar's left at 30 and a step of 2, x = 131 gives 50.
  position = static_cast<int>((p.x - barRect_.left) / stepWidth_);
}

void CTxSliderCtrl::OnLButtonDown(ui::UINT flags, ui::Point p) {
  if (readOnly_) return;
  // The bar is tested first, so a press where the two overlap starts a bar drag, which is then
  // bounded by the bar and not by the thumb.
  if (barRect_.Contains(p)) {
    positionFrom(p);
    barDrag_ = 1;
    Invalidate();
  } else if (thumbRect_.Contains(p)) {
    positionFrom(p);
    thumbDrag_ = 1;
    Invalidate();
  } else {
    barDrag_ = thumbDrag_ = 0;
  }
  ui::Static::OnLButtonDown(flags, p);
}

void CTxSliderCtrl::OnLButtonUp(ui::UINT flags, ui::Point p) {
  barDrag_ = thumbDrag_ = 0;
  ui::Static::OnLButtonUp(flags, p);
}

void CTxSliderCtrl::OnMouseMove(ui::UINT flags, ui::Point p) {
  if (barDrag_) {
    if (barRect_.Contains(p)) {
      positionFrom(p);
      Invalidate();
    } else {
      barDrag_ = 0;
    }
  } else if (thumbDrag_) {
    // This is the thumb's place at the last paint; a move that leaves it ends the drag, even with
    // the button still down.
    if (thumbRect_.Contains(p)) {
      positionFrom(p);
      Invalidate();
    } else {
      thumbDrag_ = 0;
    }
  }
  ui::Static::OnMouseMove(flags, p);
}

ui::LRESULT CTxSliderCtrl::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED && (wParam == kSliderMinusId || wParam == kSliderPlusId)) {
    if (wParam == kSliderMinusId) {
      position = std::max(position - 4, 0);
    } else if (stepWidth_ > 0) {
      // The upper limit is the number of steps that fit on the bar, not a fixed 100: 250 pixels at
      // step 2 give 125, so plus at 123 stops at 125.
      const float limit = static_cast<float>(barRect_.Width()) / stepWidth_;
      position = position + 4 <= limit ? position + 4 : static_cast<int>(limit);
    }
    Invalidate();
    return 1;
  }
  return ui::Static::WindowProc(message, wParam, lParam);
}
