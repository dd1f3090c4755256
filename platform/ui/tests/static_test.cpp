// Static controls: SS_OWNERDRAW painted through DrawItem (the parent's
// WM_DRAWITEM, or a subclass's own), and double clicks on the class.

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

constexpr UINT kId = 77;

// A picture control: an owner-drawn static that paints itself (MFC's
// reflected DrawItem) and logs the double clicks it gets.
class PictureStatic : public Static {
 public:
  std::vector<DRAWITEMSTRUCT> drawn;
  int doubleClicks = 0;

  void DrawItem(DRAWITEMSTRUCT* dis) override {
    drawn.push_back(*dis);
    Painter& p = *dis->dc;
    const Rect r = dis->rcItem;
    p.FillSolidRect(r, (dis->itemState & ODS_DISABLED) ? RGB(200, 200, 200) : RGB(245, 245, 245));
    p.SelectPen(Pen(PS_SOLID, 1, RGB(210, 210, 210)));
    p.SelectBrush(Brush(RGB(56, 166, 224)));
    p.RoundRect(Rect(r).Deflate(8, 8), Size(12, 12));
    p.SetBkMode(TRANSPARENT);
    p.SetTextColor(RGB(255, 255, 255));
    p.SelectFont(Font("Arial", 16, FW_BOLD));
    p.DrawText(std::string_view("owner-drawn"), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 protected:
  LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    if (m == WM_LBUTTONDBLCLK) ++doubleClicks;
    return Static::WindowProc(m, wp, lp);
  }
};

class OwnerStaticTest : public UiTest {
 protected:
  TestWindow top{"top", &log};
  std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
  std::vector<DRAWITEMSTRUCT> parentDraws;

  void SetUp() override {
    top.CreateTop(Rect(100, 100, 400, 260));
    top.fill = RGB(255, 255, 255);
    top.hook = [this](UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
      if (m == WM_COMMAND) commands.emplace_back(LOWORD(wp), HIWORD(wp));
      if (m == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        parentDraws.push_back(*dis);
        dis->dc->FillSolidRect(dis->rcItem, RGB(0, 128, 0));
        *r = 1;
        return true;
      }
      return false;
    };
  }
};

TEST_F(OwnerStaticTest, OwnerDrawnStaticIsPaintedByItsParentOrItself) {
  Static plain;
  ASSERT_TRUE(plain.Create("text", WS_VISIBLE | SS_OWNERDRAW, Rect(10, 10, 60, 40), &top, kId));
  PictureStatic picture;
  ASSERT_TRUE(picture.Create("", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, Rect(80, 10, 280, 140), &top, kId + 1));
  top.UpdateWindow();

  // Without a DrawItem of its own, the parent paints it (WM_DRAWITEM).
  ASSERT_FALSE(parentDraws.empty());
  EXPECT_EQ(parentDraws.back().CtlType, ODT_STATIC);
  EXPECT_EQ(parentDraws.back().CtlID, kId);
  EXPECT_EQ(parentDraws.back().hwndItem, plain.GetSafeHwnd());
  EXPECT_EQ(parentDraws.back().rcItem, Rect(0, 0, 50, 30));
  EXPECT_EQ(ui.ProbePixel(plain, Point(25, 15)), Px(RGB(0, 128, 0)));  // no text drawn over it

  // A subclass's DrawItem paints it and the parent hears nothing of it.
  ASSERT_FALSE(picture.drawn.empty());
  EXPECT_EQ(parentDraws.size(), 1u);
  EXPECT_EQ(picture.drawn.back().CtlType, ODT_STATIC);
  EXPECT_EQ(picture.drawn.back().itemAction, UINT(ODA_DRAWENTIRE));
  EXPECT_EQ(picture.drawn.back().itemState, 0u);
  EXPECT_EQ(ui.ProbePixel(picture, Point(2, 2)), Px(RGB(245, 245, 245)));
  std::string err;
  ASSERT_TRUE(ui.SaveSnapshot(top, "ui-static-ownerdraw.png", &err)) << err;

  picture.EnableWindow(false);
  top.UpdateWindow();
  EXPECT_EQ(picture.drawn.back().itemState, UINT(ODS_DISABLED));
  EXPECT_EQ(ui.ProbePixel(picture, Point(2, 2)), Px(RGB(200, 200, 200)));
}

TEST_F(OwnerStaticTest, DoubleClicksReachTheStaticAndItsParent) {
  struct Case {
    const char* name;
    DWORD style;
    int gapMs;  // between the two clicks
    std::vector<std::pair<UINT, UINT>> commands;
    int doubleClicks;  // WM_LBUTTONDBLCLK seen by the control
  } cases[] = {
      {"notify, quick", SS_NOTIFY, 100, {{kId, STN_CLICKED}, {kId, STN_DBLCLK}}, 1},
      {"notify, slow", SS_NOTIFY, 1000, {{kId, STN_CLICKED}, {kId, STN_CLICKED}}, 0},
      {"no notify: the mouse passes through", 0, 100, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    PictureStatic s;
    ASSERT_TRUE(s.Create("", WS_VISIBLE | SS_OWNERDRAW | c.style, Rect(10, 10, 110, 60), &top, kId));
    ui.AdvanceClock(2000);  // no earlier click counts
    ui.Click(s, Point(20, 20));
    ui.AdvanceClock(c.gapMs);
    ui.Click(s, Point(21, 20));
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(s.doubleClicks, c.doubleClicks);
    s.DestroyWindow();
  }
}

}  // namespace
}  // namespace uitest
