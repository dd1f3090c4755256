/*
 * Keeps only the picture's path and size: SetImageFilePath loads the file to measure it, and each
 * paint loads it again to draw it. A window created without a width or height then takes the
 * picture's size.
 */
#include "controls/tx_panel_picture.h"

#include <algorithm>

#include "controls/tx_library.h"

using namespace ui;

namespace tx {

bool PanelPicture::CreatePictureControl(Rect rect, Window* parent, int, UINT id) {
  autoSize_ = false;
  if (rect.bottom == 0) {
    rect.bottom = rect.top + 1;
    autoSize_ = true;
  }
  if (rect.right == 0) {
    rect.right = rect.left + 1;
    autoSize_ = true;
  }
  return Create("", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void PanelPicture::PreSubclassWindow() {
  Static::PreSubclassWindow();
  ModifyStyle(0, SS_OWNERDRAW);
}

void PanelPicture::SetImageFilePath(const std::string& path) {
  path_ = path;
  const Image picture = LoadPicture(path);
  width_ = picture ? picture.Width() : 0;
  height_ = picture ? picture.Height() : 0;
  if (autoSize_ && GetSafeHwnd()) {
    // The top-left corner stays where it is in the parent; only the width and height follow the
    // picture.
    const Rect r = GetRectInParent();
    MoveWindow(r.left, r.top, std::max(width_, 1), std::max(height_, 1), true);
  }
  Invalidate(true);
}

void PanelPicture::DrawItem(DRAWITEMSTRUCT* dis) {
  Guarded("Picture not uploaded properly", 2, [&] {
    if (const Image picture = LoadPicture(path_)) dis->dc->DrawImage(picture, dis->rcItem);
  });
}

}  // namespace tx
