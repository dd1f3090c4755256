#pragma once
// CTxSliderCtrl: the zoom slider of the picture-cropping dialog. A
// self-drawn horizontal slider of pictures from the image folder: a minus
// button, the bar "SliderBar.png" with the thumb "Slider.png" on it, and a
// plus button. Clicking or dragging on the bar or the thumb moves the thumb;
// the buttons step by 4. Every paint reports the position to the parent with
// kMsgCropZoom (wParam = position) while it is at least the threshold.
//
// A missing picture is logged once per slider and ends the paint at that
// piece (minus, bar, plus, thumb in this order), so the position is not
// reported while the thumb cannot be shown. (It is logged rather than shown
// in a message box at every paint: closing such a box repaints the slider
// and opens it again.) A bar narrower than 100 pixels has no position
// steps: clicks on it and the plus button then leave the position alone.

#include <set>
#include <string>

#include "controls/tx_progress.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kMsgCropZoom = ui::WM_APP + 0x1023;
inline constexpr ui::UINT kSliderMinusId = 87687;
inline constexpr ui::UINT kSliderPlusId = 87688;

class CTxSliderCtrl : public ui::Static {
 public:
  // imageFolder ends with a separator. The owner then creates the window (a
  // child with SS_NOTIFY) and sets spacing and reportThreshold.
  CTxSliderCtrl(std::string imageFolder, int readOnly);

  int spacing = 0;
  int reportThreshold = 0;
  int reserved = 0;
  int position = 0;

  float StepWidth() const { return stepWidth_; }
  const ui::Rect& BarRect() const { return barRect_; }
  const ui::Rect& ThumbRect() const { return thumbRect_; }
  CTxPictureControl& MinusButton() { return minus_; }
  CTxPictureControl& PlusButton() { return plus_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  void OnLButtonUp(ui::UINT flags, ui::Point p) override;
  void OnMouseMove(ui::UINT flags, ui::Point p) override;

 private:
  // The picture of the image folder, or a null image (logged once per name).
  ui::Image picture(const std::string& name);
  // Sets the position from a point on the bar; nothing without steps.
  void positionFrom(ui::Point p);
  void paintPieces(ui::Painter& p);

  int barDrag_ = 0;
  int thumbDrag_ = 0;
  int readOnly_;
  float stepWidth_ = 0;
  ui::Rect barRect_;
  ui::Rect thumbRect_;
  std::string imageFolder_;
  CTxPictureControl minus_;
  CTxPictureControl plus_;
  std::set<std::string> reportedMissing_;
};
