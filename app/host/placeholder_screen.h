#pragma once
// CPlaceholderScreen: the stand-in of a screen that is not built yet. A
// white panel that names its screen; it lives in the screen's host slot
// like the real screen will and deletes itself when its window is destroyed.

#include <string>

#include "platform/ui/ui.h"

class CPlaceholderScreen : public ui::Window {
 public:
  CPlaceholderScreen(int group, int screen, std::string name);

  // A visible child of the host at the rectangle; false when it could not
  // be made (the object is then deleted).
  static CPlaceholderScreen* CreateIn(ui::Window& host, const ui::Rect& rect, int group, int screen,
                                      const std::string& name);

  int group() const { return group_; }
  int screen() const { return screen_; }
  const std::string& name() const { return name_; }

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
  void PostNcDestroy() override { delete this; }

 private:
  int group_;
  int screen_;
  std::string name_;
};
