/*
 * Builds the waiting boxes' shared template and creates and moves their picture; `rect` carries
 * the last position from one move to the next.
 */
#include "app/dialogs/wait_box.h"

ui::DialogTemplate WaitBoxTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 316, 100);
  t.dialogUnits = true;
  t.style = ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_SYSMENU;
  return t;
}

bool CreateFlyingPicture(CTxPictureControl& picture, ui::Window& box, const ui::Rect& rect,
                         const std::string& path, int id) {
  if (!ui::LoadImageCached(path)) return false;
  picture.CreatePictureControl(rect, &box, 0, id);
  picture.SetImageFilePath(path);
  picture.SetWindowPos(ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
  return true;
}

void MoveFlyingPicture(CTxPictureControl& picture, ui::Window& box, ui::Rect& rect, int left, int top) {
  if (!picture.GetSafeHwnd()) return;
  picture.MoveWindow(left, top, 50, 50, false);
  picture.Invalidate();
  // The old area has to be invalidated before `rect` is overwritten, or the picture would leave a
  // trace where it was.
  box.InvalidateRect(&rect);
  rect = ui::Rect(ui::Point(left, top), ui::Size(50, 50));
}
