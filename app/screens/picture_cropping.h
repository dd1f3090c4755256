#pragma once
// The cropping dialog of the home-screen picture chooser: the user picks a
// JPEG file, zooms it with the slider and drags it under a fixed frame of
// 160 x 165 pixels (the meter's home screen); Save writes the framed part
// as "hs17.bmp" (a 32-bit bitmap) in the shared data folder and ends the
// dialog with IDOK. Cancel, or closing the dialog, ends it with IDCANCEL and
// leaves "hs17.bmp" as it was.
//
// - CHomeScreenCroppingDlg: the 500 x 600 dialog with its two texts, the
//   zoom slider and the buttons Browse, Cancel and Save.
// - CPreviewContainer: the rounded frame inside the dialog; it prepares the
//   source picture (a picture of 600 pixels or more on a side is decoded
//   scaled down and written as "tmp.jpg" in the shared data folder), fits
//   it, zooms and drags it.
// - CImagePreviewStatic: the picture window inside the container; it shows
//   the picture faded with the frame's part clear, and writes the crop.
//
// GUI thread only; the dialog runs modally.

#include <memory>
#include <optional>
#include <string>

#include "app/dialogs/slider_ctrl.h"
#include "controls/tx_gradient_button.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kMsgCropSaved = ui::WM_APP + 0x1025;
inline constexpr ui::UINT kCropBrowseId = 291;
inline constexpr ui::UINT kCropCancelId = 292;
inline constexpr ui::UINT kCropSaveId = 293;
inline constexpr ui::UINT kCropPictureId = 4643;
// The crop frame: the meter's home-screen size.
inline constexpr int kCropFrameWidth = 160;
inline constexpr int kCropFrameHeight = 165;
// Longer side of a scaled-down source picture.
inline constexpr int kCropSourceMaxSide = 600;

// The size of a picture scaled so that its longer side is 600 pixels (a
// square picture becomes 600 x 600); none when both sides are under 600.
std::optional<ui::Size> MaxSideSize(ui::Size own);

// The file name's extension is "jpg" or "jpeg" in any letter case.
bool IsJpegFileName(const std::string& path);

class CImagePreviewStatic : public ui::Static {
 public:
  // The picture window of a container; frameInContainer is where the crop
  // frame lies in the container's client area.
  CImagePreviewStatic() = default;

  // Shows the picture (already loaded by the container) and repaints.
  void SetPicture(ui::Image picture);
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  const ui::Image& picture() const { return picture_; }

  // The part of the picture under the frame (picture pixels), from the
  // frame's and this window's places in the container.
  ui::Rect GetCropSource() const;
  // Writes the framed part (160 x 165, or narrower or lower for a smaller
  // picture) as a 32-bit bitmap to path; false with nothing written when
  // there is no picture or the file cannot be written.
  bool WriteCrop(const std::string& path) const;

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  void OnLButtonUp(ui::UINT flags, ui::Point p) override;
  void OnMouseMove(ui::UINT flags, ui::Point p) override;
  void OnStnDblClk() override;

 private:
  // The crop frame in this window's client coordinates.
  ui::Rect frameHere() const;

  ui::Image picture_;
  std::string hint_;
  ui::Point press_;
  bool pressed_ = false;
};

class CPreviewContainer : public ui::Static {
 public:
  CPreviewContainer() = default;
  ~CPreviewContainer() override;

  // Makes the container in the dialog (its place follows the dialog's client
  // size) showing the picture: a bitmap as it is, any other picture through
  // PrepareSourcePicture; either decoded once, at most 600 pixels on a side.
  // A picture that cannot be loaded leaves it empty. With noPicture the
  // picture carries the hint text (1538).
  void CreateContainer(ui::Window* dialog, const std::string& picturePath, int noPicture);
  // The picture shown, or a scaled-down copy of it ("tmp.jpg" in the shared
  // data folder) for a picture of 600 pixels or more on a side. The picture
  // is decoded at the size shown (scaled while it is decoded) and kept for
  // CreateContainer; when it cannot be used (or the copy cannot be written)
  // the path comes back unchanged and the preview has nothing more to decode.
  std::string PrepareSourcePicture(const std::string& path);
  // Enlarges (positive) or shrinks the picture about its centre by steps
  // slider steps; 1 when it changed.
  int Zoom(int steps);
  // Moves the picture by (dx, dy); with commit the place is kept, else it is
  // a trial from the kept place.
  void DragPicture(int dx, int dy, int commit);

  // The container's place in the dialog for a client size.
  static ui::Rect PlaceIn(int dialogWidth, int dialogHeight);
  // The crop frame in the container's client coordinates.
  ui::Rect FrameRect() const;

  CImagePreviewStatic* pictureWindow() { return picture_.GetSafeHwnd() ? &picture_ : nullptr; }
  const ui::Rect& pictureRect() const { return pictureRect_; }
  double zoomStep() const { return zoomStep_; }
  const std::string& shownPath() const { return shownPath_; }

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  void OnMouseMove(ui::UINT flags, ui::Point p) override;

 private:
  void placePicture(const ui::Rect& r);

  CImagePreviewStatic picture_;
  ui::Image prepared_;  // the picture at the preview's size, until shown
  std::string shownPath_;
  std::string tempPath_;
  ui::Rect pictureRect_;
  ui::Rect trialRect_;
  bool trial_ = false;
  ui::Point press_;
  bool pressed_ = false;
  double ratio_ = 1.0;
  double zoomStep_ = 0;
};

class CHomeScreenCroppingDlg : public ui::Dialog {
 public:
  // The first picture ("hs18.bmp" from the chooser) and whether it stands
  // for no picture (Save disabled and the hint shown until a JPEG is chosen).
  CHomeScreenCroppingDlg(std::string picturePath, int noPicture, ui::Window* parent);
  ~CHomeScreenCroppingDlg() override;

  CPreviewContainer* container() { return container_.get(); }
  CTxSliderCtrl* slider() { return slider_.get(); }
  CTxGradiantButton& button(ui::UINT id) { return buttons_[id - kCropBrowseId]; }
  int lastStep() const { return lastStep_; }

  // Browse with a chosen file (what the file dialog's answer leads to): a
  // JPEG replaces the picture and the slider; any other file changes nothing.
  void UsePicture(const std::string& path);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  void OnButtonClicked(ui::UINT id);
  void OnZoomChanged(int step);
  void makeContainer(const std::string& path, int noPicture);
  void makeSlider(int readOnly);
  // Places the slider and the buttons under the container.
  void layout();

  std::string firstPath_;
  int noPicture_;
  std::string imageFolder_;
  std::unique_ptr<CPreviewContainer> container_;
  std::unique_ptr<CTxSliderCtrl> slider_;
  CTxGradiantButton buttons_[3];
  int lastStep_ = 0;
};
