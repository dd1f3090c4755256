// The month calendar: the day grid of months of every shape, the
// highlight of the selected day, a pick and what the owner gets, the
// pop-up's place, and presses inside, on the edge and outside. Probed on
// headless snapshots with the language texts of a test file.

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/tests/solid_picture.h"
#include "controls/tests/test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_month_cal.h"

using namespace ui;
using txtest::Px;

namespace {

// As a COLORREF the lowest byte is red: 0x8B red, 0xBF green and 0xDE blue, a light blue.
constexpr COLORREF kSelection = 0xDEBF8B;

// An owner that keeps a copy of each picked date (the pointer it gets is
// only valid while the message is handled).
class Owner : public txtest::Parent {
 public:
  std::vector<TxPickedDate> picks;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Copies the whole date while the pointer is still valid; keeping the pointer would leave it
    // dangling once the handler returns. The message then goes on to the base class.
    if (message == WM_TX_SELECTMONTHCAL) picks.push_back(*reinterpret_cast<const TxPickedDate*>(lParam));
    return Parent::WindowProc(message, wParam, lParam);
  }
};

// Noon keeps the date clear of clock changes around midnight, and -1 lets mktime find out whether
// summer time applies. The tm fields count years from 1900 and months from 0, so March 2015 is
// stored as 115 and 2.
std::time_t localDate(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class MonthCalendar : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Written before InitStaticInstances, which reads the configuration only at the first
    // start-up. The pictures come last, because GetImageFolder depends on the value read there.
    WriteConfig({{"imagePath", "images/"}});
    std::filesystem::create_directories(programDir_ + "images");
    InitStaticInstances();
    // Holds just a few month and weekday names; no test here checks the wording of the others.
    SetDLLLanguageFile(WriteLanguage("lang.xml", {{"1401", "March"}, {"1408", "August"}, {"1710", "Su"},
                                                  {"1711", "Mo"}, {"1716", "Sa"}}));
    for (const char* name : {"Cal_btn_time_left_enable.png", "btn_time_left_disable.png",
                             "Cal_btn_time_right_enable.png", "btn_time_right_disable.png"})
      txtest::SolidPicture(tx::GetImageFolder(), name, 24, 28, {RGB(90, 150, 40)});
    ASSERT_TRUE(owner.CreateTop(Rect::FromXYWH(20, 20, 600, 400)));
  }
  // The date is set only after the window exists, and the pop-up shows nothing until then. The
  // view belongs to the pop-up, so tests fetch it again after each opening.
  CBrelixCalView& Open(int x, int y, int year, int month, int day) {
    EXPECT_EQ(popup.CreatePopup(x, y, &owner), 1);
    popup.SetSelectedDate(localDate(year, month, day));
    return *popup.GetCalendarView();
  }
  // The day numbers of the grid, row by row.
  std::vector<int> Grid(CBrelixCalView& view) {
    // Gives 42 numbers, with 0 for an empty cell. Cell takes the column first and the row second,
    // although the loops run row by row.
    std::vector<int> days;
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 7; ++c) days.push_back(view.Cell(c, r).GetDay());
    return days;
  }
  // Collects addresses, so a test can compare against the very cell it expects and also notice a
  // second selected one.
  std::vector<CCalDayView*> Selected(CBrelixCalView& view) {
    std::vector<CCalDayView*> cells;
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 7; ++c)
        if (view.Cell(c, r).IsSelected()) cells.push_back(&view.Cell(c, r));
    return cells;
  }

  Owner owner;
  // One object is opened and closed repeatedly. As it is declared after the owner, it is destroyed
  // first.
  CTxMonthCalPopup popup;
};

}  // namespace

TEST_F(MonthCalendar, TheGridStartsOnTheFirstsWeekdayAndEndsOnTheMonthsLastDay) {
  const struct {
    const char* name;
    int year, month;
    // The index of the first day in a grid whose weeks start on Sunday, which equals that day's
    // weekday counted from 0. August 2015 has 6, so its 31 days end at index 36, in the sixth row.
    int firstCell, days;
  } months[] = {
      {"March 2015 starts on a Sunday", 2015, 3, 0, 31},
      {"August 2015 starts on a Saturday", 2015, 8, 6, 31},
      {"February 2016, a leap year", 2016, 2, 1, 29},
      {"February 2015 fills four rows", 2015, 2, 0, 28},
      {"January 2016 starts on a Friday: sixth row", 2016, 1, 5, 31},
      {"December 1999", 1999, 12, 3, 31},
  };
  for (const auto& m : months) {
    SCOPED_TRACE(m.name);
    CBrelixCalView& view = Open(100, 100, m.year, m.month, 1);
    std::vector<int> expected(42, 0);
    // In January 2016 day 31 lands at 5 + 31 - 1 = 35, the first cell of the sixth row.
    for (int d = 1; d <= m.days; ++d) expected[m.firstCell + d - 1] = d;
    EXPECT_EQ(Grid(view), expected);
    popup.DestroyWindow();
  }
}

TEST_F(MonthCalendar, TheSelectedDayIsHighlightedOnlyInItsMonthAndPaintingChangesNothing) {
  CBrelixCalView& view = Open(100, 100, 2015, 3, 10);
  // 10 March 2015 is a Tuesday in the second row.
  ASSERT_EQ(Selected(view), std::vector<CCalDayView*>{&view.Cell(2, 1)});
  const Image shot = Snapshot(popup, "txmonthcal-march-2015");
  // Cells are 35 x 26 and start at (8, 76). Column 2 of row 1 begins at (78, 102), and the probe
  // sits two pixels inside it, at (80, 104).
  EXPECT_EQ(shot.GetPixel(8 + 35 * 2 + 2, 76 + 26 + 2), Px(kSelection));
  EXPECT_EQ(shot.GetPixel(8 + 2, 76 + 2), Px(RGB(255, 255, 255))) << "an unselected cell";
  EXPECT_EQ(shot.GetPixel(8 + 30, 52), Px(0xD1D1D1)) << "the weekday row";
  const Argb band = shot.GetPixel(130, 30);
  EXPECT_GT((band >> 8) & 0xFF, (band >> 16) & 0xFF) << "the title band is green";
  EXPECT_GT(txtest::CountNear(shot, 0xFAFAFA, 8), 20) << "the title";

  // Place and numbers are stored before the month changes, to compare with them after the repaint
  // and the return to March.
  const Rect cellAt = view.Cell(3, 4).GetRectInParent();
  const std::vector<int> march = Grid(view);
  ui.Click(view, Point(240, 20));  // next month
  EXPECT_EQ(view.GetShownMonth(), 4);
  // The selected date stays 10 March; the cell that holds it in March must not be marked in April,
  // where it stands for another day.
  EXPECT_TRUE(Selected(view).empty());
  view.Invalidate();
  ui.Pump();
  EXPECT_TRUE(Selected(view).empty()) << "a repaint selects nothing";
  EXPECT_EQ(view.Cell(3, 4).GetRectInParent(), cellAt) << "nor moves the cells";
  ui.Click(view, Point(18, 20));  // back to March
  EXPECT_EQ(Selected(view), std::vector<CCalDayView*>{&view.Cell(2, 1)});
  EXPECT_EQ(Grid(view), march);
  // Across the year's end.
  for (int i = 0; i < 3; ++i) ui.Click(view, Point(18, 20));
  // Three steps back from March lead through February and January to December, and the year has to
  // fall with the last one.
  EXPECT_EQ(view.GetShownMonth(), 12);
  EXPECT_EQ(view.GetShownYear(), 2014);
}

TEST_F(MonthCalendar, APickSendsTheDateToTheOwnerAndClosesThePopup) {
  CBrelixCalView& view = Open(100, 100, 2015, 2, 20);
  // The shown month now differs from the selected date's month. The pick must report the month on
  // display, March, and not February.
  ui.Click(view, Point(240, 20));  // March 2015
  ui.Click(view.Cell(0, 0), Point(10, 10));
  EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
  ASSERT_EQ(owner.picks.size(), 1u);
  EXPECT_EQ(owner.picks[0].year, 2015);
  EXPECT_EQ(owner.picks[0].month, 3);
  EXPECT_EQ(owner.picks[0].day, 1);
  // Weekdays count from 1 for Sunday to 7 for Saturday, one more than tm_wday.
  EXPECT_EQ(owner.picks[0].dayOfWeek, 1) << "Sunday";
  ui.Click(Point(5, 5));  // the hook is gone with the pop-up
  ui.Pump();

  // Open again: a Saturday pick gives 7.
  CBrelixCalView& again = Open(100, 100, 2015, 3, 10);
  ui.Click(again.Cell(6, 0), Point(10, 10));
  ASSERT_EQ(owner.picks.size(), 2u);
  EXPECT_EQ(owner.picks[1].day, 7);
  // March 2015 starts on a Sunday, so the last cell of the first row is the 7th and the day equals
  // the weekday number.
  EXPECT_EQ(owner.picks[1].dayOfWeek, 7);
}

TEST_F(MonthCalendar, AnEmptyCellPicksNothingAndKeepsItsLook) {
  // August 2015 begins in the last cell of the first row, so the six cells before it are empty.
  CBrelixCalView& view = Open(100, 100, 2015, 8, 12);
  ui.Click(view.Cell(0, 0), Point(10, 10));  // before 1 August
  EXPECT_NE(popup.GetSafeHwnd(), nullptr);
  EXPECT_TRUE(owner.picks.empty());
  EXPECT_FALSE(view.Cell(0, 0).IsSelected());
  EXPECT_EQ(ui.ProbePixel(view.Cell(0, 0), Point(3, 3)), Px(RGB(255, 255, 255)));
}

TEST_F(MonthCalendar, ThePopupEndsEightPixelsInsideItsOwnersRightEdge) {
  // The owner's window spans x 20 .. 619.
  const struct {
    // The owner's right edge is 620 and the pop-up is 260 wide, so the largest left edge is 620 -
    // 8 - 260 = 352. An x of 100 stays, 400 is pulled back to 352, and without an owner 400 is
    // kept.
    int x;
    bool withOwner;
    Rect expected;
  } cases[] = {{100, true, Rect::FromXYWH(100, 100, 260, 246)},
               {400, true, Rect::FromXYWH(620 - 268, 100, 260, 246)},
               {400, false, Rect::FromXYWH(400, 100, 260, 246)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    ASSERT_EQ(popup.CreatePopup(c.x, 100, c.withOwner ? &owner : nullptr), 1);
    EXPECT_EQ(popup.GetWindowRect(), c.expected);
    EXPECT_TRUE(popup.GetExStyle() & WS_EX_TOPMOST);
    // Without an owner a pick closes the pop-up and goes nowhere.
    popup.SetSelectedDate(localDate(2015, 3, 1));
    ui.Click(popup.GetCalendarView()->Cell(0, 0), Point(10, 10));
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
  }
  // Two of the three rounds had an owner, so the third pick must not have reached it.
  EXPECT_EQ(owner.picks.size(), 2u);
}

TEST_F(MonthCalendar, APressOnTheEdgeKeepsThePopupAndOnePixelOutsideClosesIt) {
  const struct {
    const char* name;
    // The pop-up covers x from 100 to 359 and y from 100 to 345, so 360 and 346 are the first
    // pixels outside. The table mixes the buttons, since the rule is not limited to the left one.
    Point at;
    MouseButton button;
    bool stays;
  } presses[] = {
      {"top-left edge pixel", Point(100, 100), MouseButton::Left, true},
      {"bottom-right edge pixel", Point(359, 345), MouseButton::Right, true},
      {"left of it", Point(99, 200), MouseButton::Left, false},
      {"right of it", Point(360, 200), MouseButton::Right, false},
      {"below it", Point(200, 346), MouseButton::Middle, false},
      {"above it, on the owner", Point(200, 99), MouseButton::Left, false},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    Open(100, 100, 2015, 3, 10);
    ui.MouseDown(p.at, p.button);
    ui.MouseUp(p.at, p.button);
    EXPECT_EQ(popup.GetSafeHwnd() != nullptr, p.stays);
    // Closes the pop-ups that survived their press, so that each case opens a new one.
    popup.DestroyWindow();
  }
  EXPECT_TRUE(owner.picks.empty());
}

TEST_F(MonthCalendar, NothingIsDrawnBeforeADateIsSet) {
  // Opened directly, because the fixture's Open would set a date at once.
  ASSERT_EQ(popup.CreatePopup(100, 100, &owner), 1);
  const Image shot = Snapshot(popup, "txmonthcal-no-date");
  EXPECT_EQ(shot.GetPixel(130, 20), Px(RGB(255, 255, 255))) << "no title band";
  EXPECT_EQ(shot.GetPixel(40, 60), Px(RGB(255, 255, 255))) << "no weekday row";
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(popup.GetCalendarView()->Cell(c, r).GetDay(), 0);
}
