#pragma once
// The month calendar: CTxMonthCalPopup, a small topmost pop-up (260 x 246)
// that shows one month at a time in a CBrelixCalView: a green title band
// with the month's name and year between two arrow buttons, a row of
// weekday names and a grid of 7 x 6 day cells (CCalDayView). A click on a
// day sends the date to the pop-up's owner as WM_TX_SELECTMONTHCAL and closes
// the pop-up; a mouse press anywhere outside the pop-up closes it too.
// Month names are the language texts 1399 (January) to 1410, weekday names
// 1710 (Sunday) to 1716.

#include <ctime>
#include <memory>
#include <vector>

#include "controls/tx_buttons.h"
#include "platform/ui/core/window.h"

// The date WM_TX_SELECTMONTHCAL carries (lParam points to it): valid while
// the message is being handled; the receiver copies what it needs and frees
// nothing.
struct TxPickedDate {
  int year = 0;
  int month = 0;      // 1-12
  int day = 0;        // 1-31
  int dayOfWeek = 0;  // 1 Sunday .. 7 Saturday
};

// The window class of the pop-up.
inline constexpr const char* kTxMonthCalClass = "TxMonthCalendar";

// One day cell: its day number (0 = an empty cell), drawn dark grey on
// white, or light on the selection colour when selected. A press on a cell
// with a day picks it.
class CCalDayView : public ui::Window {
 public:
  void SetDay(int day);
  int GetDay() const { return day_; }
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }

 protected:
  bool OnEraseBkgnd(ui::Painter& p) override;
  void OnPaint(ui::Painter& p) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;

 private:
  int day_ = 0;
  bool selected_ = false;
};

// The calendar of one month. The day numbers and the highlighted cell follow
// the shown and selected dates whenever they change (never while painting).
class CBrelixCalView : public ui::Window {
 public:
  static constexpr ui::UINT kPreviousMonthId = 20050;
  static constexpr ui::UINT kNextMonthId = 20051;
  static constexpr ui::UINT kCellId = 7777;


  // Shows the date's month with the date selected.
  void SetDate(int year, int month, int day);
  int GetShownYear() const { return shownYear_; }
  int GetShownMonth() const { return shownMonth_; }
  // The cell of a column (0 Sunday .. 6 Saturday) and a row (0-5).
  CCalDayView& Cell(int column, int row) { return *cells_[column * 6 + row]; }
  // A cell's pick: the day becomes the selected date, which goes to the
  // parent as WM_TX_SELECTMONTHCAL.
  void DayPicked(int day);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnPaint(ui::Painter& p) override;

 private:
  void fillGrid();
  void stepMonth(int delta);

  int shownYear_ = 0, shownMonth_ = 0, shownDay_ = 0;
  int selectedMonth_ = 0, selectedYear_ = 0, selectedDay_ = 0;
  std::vector<std::unique_ptr<CCalDayView>> cells_;
  std::unique_ptr<CTxUpDownButton> previous_, next_;
  CCalDayView* highlighted_ = nullptr;
};

class CTxMonthCalPopup : public ui::Window {
 public:
  CTxMonthCalPopup() = default;
  ~CTxMonthCalPopup() override;

  // Opens the pop-up at (x, y) on the screen, moved left so that it ends 8
  // pixels inside the owner's right edge when it would pass it (no owner: as
  // given). Returns 1 when the window was made, else 0. Only one pop-up of
  // an object is open at a time; it can be opened again after it closed.
  int CreatePopup(int x, int y, ui::Window* owner);
  // Shows the local date of the time and selects it (after CreatePopup).
  void SetSelectedDate(std::time_t time);
  CBrelixCalView* GetCalendarView() const { return view_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  ui::WeakWindow<ui::Window> owner_;
  int mouseHook_ = 0;
  CBrelixCalView* view_ = nullptr;  // owned; deleted when the window goes
};
