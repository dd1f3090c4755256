#pragma once
// tx::PanelPicture: the picture of a panel (the meter panel's meter and
// sync-problem pictures, the status bar's meter and state pictures).
//
// SEAM: this stands in for CTxPictureControl, which is not in this library
// yet. It takes the same calls (CreatePictureControl, SetImageFilePath,
// GetRealWidth, GetRealHeight); once CTxPictureControl is here, the panels
// take it instead and this file goes. It draws only what the panels need:
// one picture stretched over the window, or at its own size for a window
// created without a size, and it never reports clicks.

#include <string>

#include "platform/ui/controls/controls.h"

namespace tx {

class PanelPicture : public ui::Static {
 public:
  // A zero bottom or right becomes top + 1 or left + 1 and makes the window
  // take its picture's size. notifyClicks is accepted for the same call
  // shape; the panels' pictures never report clicks.
  bool CreatePictureControl(ui::Rect rect, ui::Window* parent, int notifyClicks, ui::UINT id);
  // Shows the file; reads its size (0 x 0 when it cannot be loaded) and,
  // when the window takes its picture's size, resizes it (1 x 1 without one).
  void SetImageFilePath(const std::string& path);
  int GetRealWidth() const { return width_; }
  int GetRealHeight() const { return height_; }

  void PreSubclassWindow() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  bool autoSize_ = false;
  int width_ = 0;
  int height_ = 0;
  std::string path_;
};

}  // namespace tx
