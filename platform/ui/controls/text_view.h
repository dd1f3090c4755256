#pragma once
// ui::TextView: plain text in a read-only scrolling column.

#include <string>
#include <string_view>

#include "platform/ui/controls/frame.h"

namespace ui {

// A read-only view of plain text (the window text): paragraphs word-wrapped
// to the view's width inside a margin, in the window's font, black on white;
// a vertical scroll bar when the text is taller than the view; the wheel and
// the keys Up, Down, Page Up, Page Down, Home and End scroll it (a click
// gives it the focus). Nothing in
// the text is interpreted: no markup, no links. The update offer shows the
// service's notes in it (HtmlSectionsAsText).
class TextView : public ScrollView {
 public:
  static constexpr int kMargin = 6;

  bool Create(DWORD style, const Rect& rect, Window* parent, UINT id);

 protected:
  void OnDraw(Painter& p) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, Point p) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  Font font() const;
  int wrapWidth() const;
  void layout();
};

}  // namespace ui
