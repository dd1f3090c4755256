// Buttons (click semantics, capture, owner drawing with item states),
// statics (notify or pass-through) and the popup list of a drop-down.

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

constexpr UINT kButtonId = 7;

// An owner-drawn button as the program's buttons are: it reports clicks
// itself and records the item state of every paint.
class OwnerButton : public Button {
 public:
  std::vector<UINT> states;
  int clicks = 0;
  std::vector<UINT> statesAtClick;  // what the paints had seen when the click came

  void PreSubclassWindow() override { ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW | BS_NOTIFY); }
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    states.push_back(dis->itemState);
    dis->dc->FillSolidRect(dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
  }
  void OnBnClicked() override {
    ++clicks;
    statesAtClick = states;
  }
};

class ButtonTest : public UiTest {
 protected:
  TestWindow top{"top", &log};
  OwnerButton button;
  std::vector<std::pair<UINT, UINT>> commands;  // (id, code) the parent received

  void SetUp() override {
    top.CreateTop(Rect(0, 0, 300, 200));
    top.hook = [this](UINT m, WPARAM wp, LPARAM, LRESULT*) {
      if (m == WM_COMMAND) commands.push_back({LOWORD(wp), HIWORD(wp)});
      return false;
    };
    ASSERT_TRUE(button.Create("Go", WS_VISIBLE | WS_TABSTOP, Rect(20, 20, 120, 60), &top, kButtonId));
    ui.Pump();
  }
  Point In() { return button.ClientToScreen(Point(10, 10)); }
  Point Out() { return button.ClientToScreen(Point(150, 10)); }
};

TEST_F(ButtonTest, PressTakesFocusAndCaptureAndShowsThePushedState) {
  EXPECT_EQ(button.GetButtonStyle(), BS_OWNERDRAW);  // set before the window was used
  ui.MouseMove(In());
  ui.MouseDown(In());
  EXPECT_EQ(GetCapture(), &button);
  EXPECT_EQ(GetFocus(), &button);
  EXPECT_TRUE(button.GetState() & BST_PUSHED);
  EXPECT_EQ(ui.ProbePixel(button, Point(5, 5)), Px(RGB(200, 0, 0)));
  ui.MouseMove(Out());  // pushed only while the pointer is over it
  EXPECT_FALSE(button.GetState() & BST_PUSHED);
  ui.MouseMove(In());
  EXPECT_TRUE(button.GetState() & BST_PUSHED);
  ui.MouseUp(In());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(button.clicks, 1);
  EXPECT_EQ(ui.ProbePixel(button, Point(5, 5)), Px(RGB(0, 0, 200)));
}

TEST_F(ButtonTest, AReleaseOutsideIsNoClick) {
  ui.MouseMove(In());
  ui.MouseDown(In());
  ui.MouseMove(Out());
  ui.MouseUp(Out());
  EXPECT_EQ(button.clicks, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(button.GetState() & BST_PUSHED);
  // Nor is a press elsewhere released over the button.
  ui.MouseDown(Out());
  ui.MouseMove(In());
  ui.MouseUp(In());
  EXPECT_EQ(button.clicks, 0);
  // Losing the capture ends the press without a click.
  ui.MouseDown(In());
  ReleaseCapture();
  ui.MouseUp(In());
  EXPECT_EQ(button.clicks, 0);
}

TEST_F(ButtonTest, OwnerDrawingSeesTheItemStatesAndPaintsBeforeTheClick) {
  button.states.clear();
  ui.Click(button);
  // The pushed look and the released look were painted before the click was
  // reported, so an owner reading what the paint saw gets this click's.
  ASSERT_GE(button.statesAtClick.size(), 2u);
  EXPECT_TRUE(button.statesAtClick[button.statesAtClick.size() - 2] & ODS_SELECTED);
  EXPECT_FALSE(button.statesAtClick.back() & ODS_SELECTED);
  EXPECT_TRUE(button.statesAtClick.back() & ODS_FOCUS);
  button.EnableWindow(false);
  ui.Pump();
  EXPECT_TRUE(button.states.back() & ODS_DISABLED);
  EXPECT_FALSE(button.states.back() & ODS_FOCUS);
  ui.Click(button);  // a disabled button takes no clicks
  EXPECT_EQ(button.clicks, 1);
}

TEST_F(ButtonTest, SpaceClicksAPlainButtonReportsToItsParent) {
  Button plain;
  ASSERT_TRUE(plain.Create("OK", WS_VISIBLE | BS_PUSHBUTTON, Rect(20, 80, 120, 110), &top, 9));
  plain.SetFocus();
  ui.KeyDown(VK_SPACE);
  EXPECT_TRUE(plain.GetState() & BST_PUSHED);
  ui.KeyUp(VK_SPACE);
  ui.Click(plain);
  EXPECT_EQ(commands, (std::vector<std::pair<UINT, UINT>>{{9, BN_CLICKED}, {9, BN_CLICKED}}));
  // An automatic check box flips on each click.
  Button check;
  ASSERT_TRUE(check.Create("Check", WS_VISIBLE | BS_AUTOCHECKBOX, Rect(20, 120, 120, 140), &top, 10));
  ui.Click(check);
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);
  ui.Click(check);
  EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
}

TEST_F(ButtonTest, AnOwnerDrawnButtonNotOverriddenAsksItsParentToDrawIt) {
  Button plain;
  int drawn = 0;
  top.hook = [&](UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      EXPECT_EQ(dis->CtlID, 11u);
      EXPECT_EQ(dis->CtlType, ODT_BUTTON);
      ++drawn;
    }
    return false;
  };
  ASSERT_TRUE(plain.Create("", WS_VISIBLE | BS_OWNERDRAW, Rect(150, 20, 200, 60), &top, 11));
  ui.Pump();
  EXPECT_EQ(drawn, 1);
}

// --- Static

class StaticTest : public UiTest {
 protected:
  TestWindow top{"top", &log};
  TestWindow under{"under", &log};
  std::vector<std::pair<UINT, UINT>> commands;

  void SetUp() override {
    top.CreateTop(Rect(0, 0, 300, 200));
    top.hook = [this](UINT m, WPARAM wp, LPARAM, LRESULT*) {
      if (m == WM_COMMAND) commands.push_back({LOWORD(wp), HIWORD(wp)});
      return false;
    };
    under.CreateChild(&top, Rect(0, 0, 300, 200), 1);
  }
};

TEST_F(StaticTest, WithNotifyAPressIsAClickWithoutItTheMousePassesThrough) {
  Static label, link;
  ASSERT_TRUE(label.Create("label", WS_VISIBLE, Rect(10, 10, 100, 30), &under, 20));
  ASSERT_TRUE(link.Create("link", WS_VISIBLE | SS_NOTIFY, Rect(10, 40, 100, 60), &under, 21));
  log.Clear();
  ui.Click(label);
  EXPECT_EQ(log.Matching("under:WM_LBUTTONDOWN").size(), 1u);  // through to the window under it
  ui.Click(link);
  EXPECT_EQ(log.Matching("under:WM_LBUTTONDOWN").size(), 1u);
  // under is not the parent that hears the click: the static's parent is.
  EXPECT_TRUE(commands.empty());
  Static topLink;
  ASSERT_TRUE(topLink.Create("top link", WS_VISIBLE | SS_NOTIFY, Rect(150, 150, 250, 170), &top, 22));
  topLink.BringWindowToTop();
  ui.Click(topLink);
  EXPECT_EQ(commands, (std::vector<std::pair<UINT, UINT>>{{22, STN_CLICKED}}));
}

TEST_F(StaticTest, ATextPaintsInTheColoursTheParentAnswers) {
  Static label;
  Brush yellow(RGB(255, 255, 0));
  top.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_CTLCOLORSTATIC) return false;
    reinterpret_cast<Painter*>(wp)->SetTextColor(RGB(255, 0, 0));
    *r = reinterpret_cast<LRESULT>(&yellow);
    return true;
  };
  ASSERT_TRUE(label.Create("IIII", WS_VISIBLE | SS_CENTERIMAGE, Rect(150, 10, 250, 40), &top, 23));
  label.SetFont(Font("Arial", 30, FW_BOLD));
  EXPECT_EQ(ui.ProbePixel(label, Point(99, 0)), Px(RGB(255, 255, 0)));
  bool red = false;
  for (int x = 0; x < 100 && !red; ++x) red = ui.ProbePixel(label, Point(x, 15)) == Px(RGB(255, 0, 0));
  EXPECT_TRUE(red);
}

// A label that paints only its text, as the program's labels do.
class TextOnlyLabel : public Static {
 protected:
  void OnPaint(Painter& p) override {
    p.SetBkMode(TRANSPARENT);
    p.DrawText(std::string_view("x"), GetClientRect(), DT_SINGLELINE);
  }
};

TEST_F(StaticTest, ASubclassThatPaintsOnlyItsTextShowsItsParentAroundIt) {
  under.fill = RGB(0, 0, 255);
  TextOnlyLabel label;
  ASSERT_TRUE(label.Create("", WS_VISIBLE, Rect(10, 10, 100, 40), &under, 24));
  EXPECT_EQ(ui.ProbePixel(label, Point(80, 25)), Px(RGB(0, 0, 255)));
  Static plain;
  ASSERT_TRUE(plain.Create("", WS_VISIBLE, Rect(10, 50, 100, 80), &under, 25));
  EXPECT_EQ(ui.ProbePixel(plain, Point(80, 25)), Px(kColorBtnFace));  // the default paint fills it
}

// --- PopupList

class PopupListTest : public UiTest {
 protected:
  TestWindow frame{"frame", &log};
  TestWindow field{"field", &log};
  PopupList list;

  void SetUp() override {
    frame.CreateTop(Rect(0, 0, 400, 300));
    field.CreateChild(&frame, Rect(10, 10, 110, 40), 1);
    field.SetFocus();
    ASSERT_TRUE(list.Create(WS_BORDER, Rect(10, 41, 110, 141), &field, 18));
    for (const char* s : {"Breakfast", "Lunch", "Dinner"}) list.InsertItem(list.GetItemCount(), s);
    list.SetFont(Font("Arial", 16));
  }
};

TEST_F(PopupListTest, RowsSearchAndStateImages) {
  EXPECT_EQ(list.GetOwner(), &frame);
  EXPECT_TRUE(list.GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.FindItemExact("lunch"), 1);  // letter case does not count
  EXPECT_EQ(list.FindItemExact("Lunc"), -1);  // the whole text only
  EXPECT_EQ(list.FindItemExact("Breakfast", 0), -1);  // from the row after start
  list.InsertItem(1, "Snack");
  EXPECT_EQ(list.GetItemText(2), "Lunch");
  list.DeleteItem(1);
  const int h = list.GetRowHeight();
  EXPECT_EQ(list.GetItemRect(2), Rect(1, 1 + 2 * h, 99, 1 + 3 * h));
  EXPECT_EQ(list.HitTestRow(Point(5, 1 + h + 1)), 1);
  EXPECT_EQ(list.HitTestRow(Point(5, 1 + 3 * h + 1)), -1);

  Image check = Image::Create(12, 12, 0xFF00AA00);
  list.SetStateImage(check);
  list.SetItemStateImage(2, 1);
  list.ShowWindow(SW_SHOWNA);
  Rect r = list.GetItemRect(2);
  EXPECT_EQ(ui.ProbePixel(list, Point(r.left + 4, r.top + h / 2)), 0xFF00AA00u);
  Rect r0 = list.GetItemRect(0);
  EXPECT_EQ(ui.ProbePixel(list, Point(r0.left + 4, r0.top + h / 2)), Px(RGB(255, 255, 255)));
}

TEST_F(PopupListTest, TheRowUnderThePointerIsHot) {
  list.ShowWindow(SW_SHOWNA);
  const int h = list.GetRowHeight();
  ui.MouseMove(list.ClientToScreen(Point(20, 1 + h + h / 2)));
  EXPECT_EQ(list.GetHotItem(), 1);
  Rect r = list.GetItemRect(1);
  EXPECT_EQ(ui.ProbePixel(list, Point(r.right - 3, r.top + 2)), Px(kColorHighlight));
  list.SetHotItem(-1);
  EXPECT_EQ(ui.ProbePixel(list, Point(r.right - 3, r.top + 2)), Px(RGB(255, 255, 255)));
}

TEST_F(PopupListTest, ItNeverTakesTheFocusAndClosesWhenToldItLostIt) {
  // Shown and clicked, the list leaves the activation and the keys to its
  // owner's control.
  list.ShowWindow(SW_SHOW);
  list.SetCapture();
  EXPECT_EQ(GetActiveWindow(), &frame);
  EXPECT_EQ(GetFocus(), &field);
  ui.Click(list.ClientToScreen(Point(20, 20)));
  EXPECT_EQ(GetActiveWindow(), &frame);
  EXPECT_EQ(GetFocus(), &field);
  // Its owner closes it by telling it that it lost the focus.
  list.SetCapture();
  list.SendMessage(WM_KILLFOCUS);
  EXPECT_FALSE(list.IsWindowVisible());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PopupListTest, ItStaysAboveATopmostOwner) {
  TestWindow topmost{"topmost", &log};
  topmost.CreateEx(WS_EX_TOPMOST, "", "topmost", WS_POPUP | WS_VISIBLE, Rect(0, 0, 400, 300), nullptr);
  PopupList owned;
  ASSERT_TRUE(owned.Create(WS_BORDER, Rect(10, 10, 100, 100), &topmost, 19));
  EXPECT_TRUE(owned.GetExStyle() & WS_EX_TOPMOST);
  owned.ShowWindow(SW_SHOWNA);
  EXPECT_EQ(WindowFromPoint(Point(50, 50)), &owned);
}

}  // namespace
}  // namespace uitest
