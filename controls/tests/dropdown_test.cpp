// The drop-down list: the messages of a click, a pick and a silent
// SetSelection (traced on the parent and on the drop-down itself), empty
// and duplicate entries, where the list opens (upwards only when it would
// pass the bottom of the screen), hot tracking of empty and tiny lists, and the closed look
// (probed on headless snapshots, txdropdown-*.png).

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::CountNear;
using txtest::Px;

namespace {

constexpr COLORREF kButtonEnd = RGB(30, 120, 200);
constexpr UINT kId = 41;

// Records the messages its list sends it.
class TracedCombo : public CTxComboCtrl {
 public:
  std::vector<txtest::Parent::Note> fromList;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_TX_LISTITEMCLICK || m == WM_TX_CLICKED) fromList.push_back({m, w, l});
    return CTxComboCtrl::WindowProc(m, w, l);
  }
};

class DropDown : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ImagePainter p(30, 32);
    p.FillSolidRect(Rect(0, 0, 30, 32), kButtonEnd);
    picture = programDir_ + "dropdownbutton.png";
    ASSERT_TRUE(p.GetImage().SavePng(picture));
  }
  void Make(CTxComboCtrl& combo, int parentY = 20, Rect r = Rect(10, 10, 210, 0)) {
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, parentY, 500, 300)));
    ASSERT_TRUE(combo.CreateComboCtrl(picture, r, &parent, kId, "Choose a meal"));
  }
  void Fill(CTxComboCtrl& combo) {
    for (const char* s : {"Breakfast", "Lunch", "Dinner"}) combo.InsertString(combo.GetCount(), s, true);
  }
  // The list's row under a client y, as a press there picks it.
  Point RowPoint(CTxComboCtrl& combo, int row) {
    CTxListCtrl& list = combo.GetListCtrl();
    const int pitch = list.GetClientRect().Height() / list.GetItemCount();
    return list.ClientToScreen(Point(20, row * pitch + pitch / 2));
  }
  void Pick(CTxComboCtrl& combo, int row) {
    ui.Click(combo, Point(20, 16));
    ui.MouseMove(RowPoint(combo, row));
    ui.Click(RowPoint(combo, row));
  }

  txtest::Parent parent;
  std::string picture;
};

}  // namespace

TEST_F(DropDown, AClickOpensAPickReportsTwiceAndSetSelectionSaysNothing) {
  TracedCombo combo;
  Make(combo);
  Fill(combo);
  EXPECT_EQ(combo.GetRectInParent(), Rect(10, 10, 210, 42)) << "as high as its picture";
  EXPECT_EQ(combo.GetText(), "Choose a meal");
  EXPECT_EQ(combo.GetSelection(), -1);
  CTxListCtrl& list = combo.GetListCtrl();
  EXPECT_EQ(list.GetDlgCtrlID(), CTxListCtrl::kListId);

  // The click: only WM_TX_COMBODROPPED, and the list under the button.
  parent.notes.clear();
  ui.Click(combo, Point(20, 16));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_COMBODROPPED);
  EXPECT_EQ(parent.notes[0].wParam, 1u);
  EXPECT_EQ(parent.notes[0].lParam, reinterpret_cast<LPARAM>(static_cast<CTxComboCtrl*>(&combo)));
  EXPECT_TRUE(combo.IsDropped());
  EXPECT_TRUE(list.IsWindowVisible());
  EXPECT_EQ(GetCapture(), &list);
  const Rect b = combo.GetWindowRect();
  EXPECT_EQ(list.GetWindowRect(), Rect(b.left, b.bottom + 1, b.right, b.bottom + 3 * list.GetRowPitch()));
  Snapshot(list, "txdropdown-open-list");

  // The pick: WM_TX_CLICKED then WM_TX_COMBOSELCHANGED with the row; the
  // list told its drop-down first (row, previous row) then (18, row).
  parent.notes.clear();
  ui.MouseMove(RowPoint(combo, 1));
  EXPECT_EQ(list.GetHotItem(), 1);
  ui.Click(RowPoint(combo, 1));
  ASSERT_EQ(parent.notes.size(), 2u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  EXPECT_EQ(parent.notes[1].message, WM_TX_COMBOSELCHANGED);
  for (const auto& n : parent.notes) {
    EXPECT_EQ(n.wParam, kId);
    EXPECT_EQ(n.lParam, 1);
  }
  ASSERT_EQ(combo.fromList.size(), 2u);
  EXPECT_EQ(combo.fromList[0].message, WM_TX_LISTITEMCLICK);
  EXPECT_EQ(combo.fromList[0].wParam, 1u);
  EXPECT_EQ(combo.fromList[0].lParam, 1) << "the first pick: the picked row as the previous one";
  EXPECT_EQ(combo.fromList[1].message, WM_TX_CLICKED);
  EXPECT_EQ(combo.fromList[1].wParam, CTxListCtrl::kListId);
  EXPECT_EQ(combo.fromList[1].lParam, 1);
  EXPECT_FALSE(list.IsWindowVisible());
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(combo.GetText(), "Lunch");
  EXPECT_EQ(combo.GetSelection(), 1);
  EXPECT_EQ(list.GetItemStateImage(1), 1);

  // A second pick names the row chosen before.
  combo.fromList.clear();
  Pick(combo, 2);
  ASSERT_EQ(combo.fromList.size(), 2u);
  EXPECT_EQ(combo.fromList[0].lParam, 1);
  EXPECT_EQ(list.GetPreviousSelection(), 2);

  // SetSelection: the text and the check mark move, nothing is sent.
  parent.notes.clear();
  combo.SetSelection(0);
  EXPECT_EQ(combo.GetText(), "Breakfast");
  EXPECT_EQ(combo.GetSelection(), 0);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(list.GetItemStateImage(row), row == 0 ? 1 : 0);
  combo.SetSelection(-1);
  EXPECT_EQ(combo.GetText(), "Choose a meal");
  EXPECT_EQ(combo.GetSelection(), -1);
  EXPECT_TRUE(parent.notes.empty());

  // A press outside the open list closes it and does nothing else.
  ui.Click(combo, Point(20, 16));
  parent.notes.clear();
  ui.Click(Point(480, 300));
  EXPECT_FALSE(list.IsWindowVisible());
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_TRUE(parent.notes.empty());
  EXPECT_EQ(combo.GetSelection(), -1);
}

TEST_F(DropDown, EmptyAndDuplicateEntries) {
  CTxComboCtrl combo;
  Make(combo);
  Fill(combo);
  const struct {
    const char* text;
    bool unique;
    int count;
  } cases[] = {
      {"", false, 3}, {"", true, 3}, {"lunch", true, 3}, {"LUNCH", false, 4}, {"Snack", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    combo.InsertString(1, c.text, c.unique);
    EXPECT_EQ(combo.GetCount(), c.count);
  }
  EXPECT_EQ(combo.GetString(1), "Snack");
  const int pitch = combo.GetListCtrl().GetRowPitch();
  EXPECT_EQ(combo.GetListCtrl().GetTotalHeight(), 5 * pitch);
  combo.DeleteString(1);
  EXPECT_EQ(combo.GetCount(), 4);
  EXPECT_EQ(combo.GetListCtrl().GetTotalHeight(), 4 * pitch);
  // Emptied, the list keeps its height; a press in it picks nothing.
  combo.DeleteAllString();
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetListCtrl().GetTotalHeight(), 4 * pitch);
  parent.notes.clear();
  ui.Click(combo, Point(20, 16));
  const Point inside = combo.GetListCtrl().ClientToScreen(Point(20, 10));
  ui.MouseMove(inside);
  ui.Click(inside);
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_COMBODROPPED);
  EXPECT_FALSE(combo.GetListCtrl().IsWindowVisible());

  // AddString fills the list again from its own items, with its heights.
  CTxComboCtrl added;
  ASSERT_TRUE(added.CreateComboCtrl(picture, Rect(10, 60, 210, 0), &parent, kId + 1, ""));
  for (const char* s : {"7 days", "14 days"}) added.AddString(s);
  EXPECT_EQ(added.GetCount(), 2);
  EXPECT_EQ(added.GetString(1), "14 days");
  EXPECT_EQ(added.GetListCtrl().GetTotalHeight(), 2 * added.GetListCtrl().GetRowPitch());
}

TEST_F(DropDown, TheListOpensUpwardsOnlyWhenItWouldPassTheScreensBottom) {
  const struct {
    int screenHeight;
    int parentY;
    bool upwards;
  } cases[] = {{768, 20, false}, {768, 560, true}, {1024, 560, false}, {1024, 870, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parentY << " on a screen " << c.screenHeight << " high");
    ui.SetScreenSize(Size(1280, c.screenHeight));
    txtest::Parent host;
    ASSERT_TRUE(host.CreateTop(Rect::FromXYWH(20, c.parentY, 500, 200)));
    CTxComboCtrl combo;
    ASSERT_TRUE(combo.CreateComboCtrl(picture, Rect(10, 100, 210, 0), &host, kId, ""));
    Fill(combo);
    const Rect b = combo.GetWindowRect();
    const int total = combo.GetListCtrl().GetTotalHeight();
    ui.Click(combo, Point(20, 16));
    const Rect shown = combo.GetListCtrl().GetWindowRect();
    if (c.upwards)
      EXPECT_EQ(shown, Rect(b.left, b.bottom - 30 - total, b.right, b.bottom - 30));
    else
      EXPECT_EQ(shown, Rect(b.left, b.bottom + 1, b.right, b.bottom + total));
    if (c.upwards) {
      EXPECT_GT(b.bottom + total, c.screenHeight);
      if (c.screenHeight == 768) Snapshot(combo.GetListCtrl(), "txdropdown-open-upwards");
    }
    // Picking from it works alike.
    host.notes.clear();
    ui.MouseMove(RowPoint(combo, 2));
    ui.Click(RowPoint(combo, 2));
    EXPECT_EQ(combo.GetText(), "Dinner");
    EXPECT_EQ(host.notes.size(), 2u);
  }
}

// A drop-down widened after it was made opens its list as wide, and the
// rows take the whole width: a long entry shows whole.
TEST_F(DropDown, AWidenedDropDownShowsItsRowsWhole) {
  CTxComboCtrl combo;
  Make(combo, 20, Rect(10, 10, 110, 0));
  const std::string longest = "Last name_First name_M.I._Date";
  combo.InsertString(0, longest, true);
  std::vector<DrawnText> drawn;
  SetDrawnTextListener([&](const DrawnText& d) { drawn.push_back(d); });
  combo.MoveWindow(Rect(10, 10, 410, 42), true);
  ui.Click(combo, Point(20, 16));
  CTxListCtrl& list = combo.GetListCtrl();
  ASSERT_TRUE(list.IsWindowVisible());
  EXPECT_EQ(list.GetWindowRect().Width(), combo.GetWindowRect().Width());
  list.Invalidate();
  list.UpdateWindow();
  SetDrawnTextListener(nullptr);
  bool seen = false;
  for (const DrawnText& d : drawn)
    if (d.window == &list && d.text == longest) {
      seen = true;
      EXPECT_FALSE(d.shortened) << d.shown;
    }
  EXPECT_TRUE(seen);
  list.Close();
}

TEST_F(DropDown, EveryRowIsPickedByAClickOnItFirstAndLastIncluded) {
  // Lists of one to six rows, opening down and up; the press lands in the
  // middle of the row as it is drawn, with and without a mouse move over
  // the list first, and once more after the window system moved the open
  // list off the rectangle it was asked for (a click on the row the user
  // sees still picks it).
  const char* const names[] = {"7 days", "14 days", "21 days", "28 days", "Custom range", "Italiano"};
  const struct {
    int rows;
    int parentY;
    bool moveFirst;
    int shifted;  // pixels the window system moved the open list down
  } cases[] = {{1, 20, true, 0},  {3, 20, false, 0}, {5, 20, true, 0}, {6, 20, false, 0},
               {5, 560, true, 0}, {6, 560, false, 0}, {4, 20, true, 22}, {6, 560, false, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows at " << c.parentY << (c.moveFirst ? " moved" : "")
                                    << " shifted " << c.shifted);
    txtest::Parent host;
    ASSERT_TRUE(host.CreateTop(Rect::FromXYWH(20, c.parentY, 500, 200)));
    CTxComboCtrl combo;
    ASSERT_TRUE(combo.CreateComboCtrl(picture, Rect(10, 100, 210, 0), &host, kId, ""));
    combo.SetCtrlFont(16, FW_NORMAL);
    for (int i = 0; i < c.rows; ++i) combo.InsertString(i, names[i], false);
    CTxListCtrl& list = combo.GetListCtrl();
    for (int row = 0; row < c.rows; ++row) {
      SCOPED_TRACE(row);
      ui.Click(combo, Point(20, 16));
      ASSERT_TRUE(list.IsWindowVisible());
      if (c.shifted) list.SetWindowPos(nullptr, list.GetWindowRect().left, list.GetWindowRect().top + c.shifted, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      const Rect drawn = list.GetItemRect(row);
      const Point at = list.ClientToScreen(Point(drawn.left + 20, (drawn.top + drawn.bottom) / 2));
      if (c.moveFirst) ui.MouseMove(at);
      host.notes.clear();
      ui.Click(at);
      EXPECT_EQ(combo.GetSelection(), row);
      EXPECT_EQ(combo.GetText(), names[row]);
      ASSERT_EQ(host.notes.size(), 2u);
      EXPECT_EQ(host.notes[1].message, WM_TX_COMBOSELCHANGED);
      EXPECT_EQ(host.notes[1].lParam, row);
      EXPECT_FALSE(list.IsWindowVisible());
    }
  }
}

TEST_F(DropDown, TheOpenListIsChosenFromWithTheKeyboard) {
  TracedCombo combo;
  Make(combo);
  Fill(combo);
  combo.InsertString(3, "Snack", false);
  CTxListCtrl& list = combo.GetListCtrl();
  // Each case: the keys pressed in the open list, then the row chosen (-1:
  // closed without a pick, the choice before stays).
  const struct {
    std::vector<UINT> keys;
    int picked;
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, 0},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 3},           // from the chosen row 0 to the last
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 3},  // stays on the last
      {{VK_UP, VK_RETURN}, 2},
      {{VK_HOME, VK_RETURN}, 0},
      {{VK_END, VK_RETURN}, 3},
      {{VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN}, 0},  // stays on the first
      {{VK_DOWN, VK_ESCAPE}, -1},
  };
  int chosen = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case picking " << c.picked << " from " << chosen);
    ui.Click(combo, Point(20, 16));
    ASSERT_TRUE(list.IsWindowVisible());
    EXPECT_EQ(GetFocus(), &combo) << "the drop-down keeps the keys while its list is open";
    EXPECT_EQ(list.GetHotItem(), chosen) << "the keyboard starts from the chosen row";
    parent.notes.clear();
    combo.fromList.clear();
    for (UINT vk : c.keys) ui.PressKey(vk);
    EXPECT_FALSE(list.IsWindowVisible());
    EXPECT_FALSE(combo.IsDropped());
    if (c.picked < 0) {
      EXPECT_TRUE(parent.notes.empty());
      EXPECT_EQ(combo.GetSelection(), chosen);
      continue;
    }
    // The messages of a click on that row.
    ASSERT_EQ(parent.notes.size(), 2u);
    EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
    EXPECT_EQ(parent.notes[1].message, WM_TX_COMBOSELCHANGED);
    EXPECT_EQ(parent.notes[1].lParam, c.picked);
    ASSERT_EQ(combo.fromList.size(), 2u);
    EXPECT_EQ(combo.fromList[0].lParam, chosen < 0 ? c.picked : chosen);
    EXPECT_EQ(combo.GetSelection(), c.picked);
    EXPECT_EQ(combo.GetText(), combo.GetString(c.picked));
    chosen = c.picked;
  }
  // Closed, the keys are the button's again: Escape and arrows change nothing.
  parent.notes.clear();
  ui.PressKey(VK_DOWN);
  ui.PressKey(VK_ESCAPE);
  EXPECT_TRUE(parent.notes.empty());
  EXPECT_EQ(combo.GetSelection(), chosen);
  // The list goes when the drop-down loses the keyboard focus.
  ui.Click(combo, Point(20, 16));
  ASSERT_TRUE(list.IsWindowVisible());
  parent.SetFocus();
  EXPECT_FALSE(list.IsWindowVisible());
  EXPECT_FALSE(combo.IsDropped());
}

TEST_F(DropDown, HotTrackingOfEmptyAndTinyLists) {
  CTxComboCtrl combo;
  Make(combo);
  CTxListCtrl& list = combo.GetListCtrl();
  // No rows: the pointer moves over the open list without effect.
  Fill(combo);
  ui.Click(combo, Point(20, 16));
  combo.DeleteAllString();
  ui.MouseMove(list.ClientToScreen(Point(20, 20)));
  EXPECT_EQ(list.GetHotItem(), -1);
  // Rows in a list 2 pixels high: no row is under the pointer.
  Fill(combo);
  const Rect open = list.GetWindowRect();
  list.Place(Rect(open.left, open.top, open.right, open.top + 2));
  ui.MouseMove(list.ClientToScreen(Point(20, 1)));
  EXPECT_EQ(list.GetHotItem(), -1);
  // Back at its size, the row under the pointer is hot; below the list the
  // last row stays hot.
  combo.MoveDropDown();
  ui.MouseMove(RowPoint(combo, 1));
  EXPECT_EQ(list.GetHotItem(), 1);
  ui.MouseMove(list.ClientToScreen(Point(20, 400)));
  EXPECT_EQ(list.GetHotItem(), 2);
  combo.HideComboBox();
  EXPECT_FALSE(list.IsWindowVisible());
  EXPECT_EQ(list.GetHotItem(), -1) << "closing takes the highlight off";
}

TEST_F(DropDown, TheClosedLook) {
  CTxComboCtrl combo, longText, disabled, noPicture;
  Make(combo);
  Fill(combo);
  const Image shot = Snapshot(combo, "txdropdown-default");
  const int w = shot.Width(), h = shot.Height();
  // White at the top, greyer towards the bottom, the picture at the right
  // end (2 pixels narrower than itself), the outline around it all.
  EXPECT_EQ(shot.GetPixel(100, 3), Px(RGB(255, 255, 255)));
  const Argb low = shot.GetPixel(100, h - 3);
  EXPECT_LT(low & 0xFF, 0xF0u);
  EXPECT_GT(low & 0xFF, 0xD3u);
  EXPECT_EQ(shot.GetPixel(w - 20, 16), Px(kButtonEnd));
  EXPECT_EQ(shot.GetPixel(0, 16), Px(0xDFDFDF));
  EXPECT_EQ(shot.GetPixel(1, 16), Px(0xDFDFDF));
  EXPECT_EQ(shot.GetPixel(w - 1, 16), Px(0xDFDFDF));
  EXPECT_GT(CountNear(shot, 0x363636, 40), 20) << "the default text in dark grey";

  // A text too long for the button ends in "..." before the picture; the
  // cut counts characters, so letters of two bytes stay whole.
  ASSERT_TRUE(longText.CreateComboCtrl(picture, Rect(10, 60, 160, 0), &parent, kId + 1, ""));
  longText.InsertString(0, "Źdźbło żółte, gęś, łąka i jeszcze dłuższy tekst", false);
  longText.SetSelection(0);
  const Image cut = Snapshot(longText, "txdropdown-long-text");
  int rightmostText = -1;
  for (int y = 0; y < cut.Height(); ++y)
    for (int x = 0; x < cut.Width(); ++x)
      if ((cut.GetPixel(x, y) & 0xFF) < 0x70) rightmostText = std::max(rightmostText, x);  // dark grey text
  EXPECT_GT(rightmostText, 60);
  EXPECT_LT(rightmostText, cut.Width() - 30) << "the text stops before the picture";
  EXPECT_EQ(longText.GetText(), "Źdźbło żółte, gęś, łąka i jeszcze dłuższy tekst") << "painting keeps the text";

  // Painting shows the default text for an empty text and keeps it empty.
  combo.SetText("");
  ui.Snapshot(combo);
  EXPECT_EQ(combo.GetText(), "");

  // Disabled: grey text.
  ASSERT_TRUE(disabled.CreateComboCtrl(picture, Rect(10, 110, 210, 0), &parent, kId + 2, "Off"));
  disabled.SetState(0);
  EXPECT_FALSE(disabled.IsWindowEnabled());
  const Image grey = Snapshot(disabled, "txdropdown-disabled");
  EXPECT_GT(CountNear(grey, 0x9A9A9A, 20), 5);
  EXPECT_EQ(CountNear(grey, 0x363636, 20), 0);

  // Without its picture the button is still a line of text high.
  ASSERT_TRUE(noPicture.CreateComboCtrl(programDir_ + "gone.png", Rect(10, 160, 210, 0), &parent, kId + 3, "Text"));
  EXPECT_EQ(noPicture.GetRectInParent().Height(), GetTextMetrics(Font("Arial", 24)).height + 8);

  // SetCtrlFont: the button and the list rows alike.
  combo.SetCtrlFont(18, FW_BOLD);
  EXPECT_EQ(*combo.GetFont(), Font("Arial", 18, FW_BOLD));
  ASSERT_NE(combo.GetListCtrl().GetFont(), nullptr);
  EXPECT_EQ(*combo.GetListCtrl().GetFont(), Font("Arial", 18, FW_BOLD));
}

TEST_F(DropDown, AParentMayDeleteTheDropDownWhileAPickIsReported) {
  // A screen that leaves on a pick deletes its controls in the handler.
  struct Leaving : txtest::Parent {
    CTxComboCtrl* combo = nullptr;
    UINT deleteOn = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      const LRESULT r = txtest::Parent::WindowProc(m, w, l);
      if (m == deleteOn && combo) {
        delete combo;
        combo = nullptr;
      }
      return r;
    }
  };
  for (const UINT message : {WM_TX_CLICKED, WM_TX_COMBOSELCHANGED}) {
    SCOPED_TRACE(message);
    Leaving screen;
    ASSERT_TRUE(screen.CreateTop(Rect::FromXYWH(20, 20, 500, 300)));
    screen.deleteOn = message;
    screen.combo = new CTxComboCtrl;
    ASSERT_TRUE(screen.combo->CreateComboCtrl(picture, Rect(10, 10, 210, 0), &screen, kId, ""));
    Fill(*screen.combo);
    Pick(*screen.combo, 1);
    EXPECT_EQ(screen.combo, nullptr);
    EXPECT_EQ(screen.notes.size(), message == WM_TX_CLICKED ? 2u : 3u) << "dropped, clicked (, selection changed)";
    EXPECT_EQ(GetCapture(), nullptr);
  }
}
