/*
 * Shows one month in a pop-up window and reports the day that is pressed. A date enters through
 * SetSelectedDate and goes to CBrelixCalView, whose fillGrid spreads the day numbers over 42 cell
 * windows. A press on a cell calls DayPicked, which sends the date up; the pop-up then destroys
 * its window and passes a copy to its owner. Shown and selected dates are kept apart, so the arrow
 * buttons turn the month without touching the selection. CreatePopup has to come before
 * SetSelectedDate, because the view exists only while the window does.
 */
#include "controls/tx_month_cal.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdio>

#include "shell/dates.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

constexpr int kWidth = 260;
constexpr int kHeight = 246;
constexpr int kTextCalendarWeekdayFirst = 1710;  // "Su" .. 1716 "Sa"
constexpr COLORREF kDayText = RGB(67, 67, 67);
constexpr COLORREF kSelectedText = RGB(225, 225, 225);
constexpr COLORREF kSelection = 0xDEBF8B;
constexpr UINT kViewId = 1665;

// 0 Sunday .. 6 Saturday (1 January 1875, day ordinal 1, was a Friday).
int weekday(int year, int month, int day) { return ((GetDayOrdinal(month, day, year) + 4) % 7 + 7) % 7; }

// The month indexes the table directly, so it must be 1 to 12; fillGrid checks this before it
// calls.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A vertical cairo gradient from y0 to y1 over the rectangle.
void fillGradient(cairo_t* cr, double x, double y, double w, double h, double y0, double y1,
                  std::initializer_list<std::array<double, 5>> stops) {
  // A stop is {offset, red, green, blue, alpha}, all from 0 to 1. Offsets run from y0 to y1, not
  // over the rectangle; cairo continues the end colours beyond them.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y0, 0, y1);
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(pattern, s[0], s[1], s[2], s[3], s[4]);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so ours is released here; otherwise each
  // call would leak one.
  cairo_pattern_destroy(pattern);
}

}  // namespace

// ---------------------------------------------------------------------------
// CCalDayView

void CCalDayView::SetDay(int day) {
  day_ = day;
  Invalidate(true);
}

void CCalDayView::SetSelected(bool selected) {
  selected_ = selected;
  Invalidate(true);
}

// OnPaint adds only the number to this background, so the setters invalidate with erasing; without
// it a new number would be drawn over the old one.
bool CCalDayView::OnEraseBkgnd(Painter& p) {
  p.FillSolidRect(GetClientRect(), selected_ ? kSelection : RGB(255, 255, 255));
  return true;
}

void CCalDayView::OnPaint(Painter& p) {
  if (day_ == 0) return;
  char text[8];
  const int digits = std::snprintf(text, sizeof text, "%d", day_);
  p.SetBkMode(TRANSPARENT);
  p.SetTextColor(selected_ ? kSelectedText : kDayText);
  // Centres the number in the 34-pixel cell at about 8 pixels a digit: "7" starts at x = 13, "24"
  // at x = 9.
  p.TextOut(17 - 4 * digits, 4, text);
}

void CCalDayView::OnLButtonDown(UINT, Point) {
  // An empty cell is no date: it takes no selected look and picks nothing.
  if (day_ < 1 || day_ > 31) return;
  if (auto* view = dynamic_cast<CBrelixCalView*>(GetParent())) view->DayPicked(day_);
}

// ---------------------------------------------------------------------------
// CBrelixCalView

int CBrelixCalView::OnCreate(const CREATESTRUCT& cs) {
  if (Window::OnCreate(cs) == -1) return -1;
  previous_ = std::make_unique<CTxUpDownButton>(tx::GetImagePath("Cal_btn_time_left_enable.png"),
                                                tx::GetImagePath("btn_time_left_disable.png"));
  previous_->CreateControl("", Rect(10, 8, 0, 0), *this, kPreviousMonthId);
  next_ = std::make_unique<CTxUpDownButton>(tx::GetImagePath("Cal_btn_time_right_enable.png"),
                                            tx::GetImagePath("btn_time_right_disable.png"));
  next_->CreateControl("", Rect(232, 8, 0, 0), *this, kNextMonthId);
  // The cells keep their places: column c at x = 8 + 35c, row r at y = 76 + 26r.
  for (int c = 0; c < 7; ++c)
    for (int r = 0; r < 6; ++r) {
      // Cells are stored column by column, six to a column, because Cell(column, row) reads index
      // column * 6 + row. Swapping the loops would scatter the day numbers.
      auto cell = std::make_unique<CCalDayView>();
      cell->Create("", "", WS_CHILD | WS_VISIBLE, Rect::FromXYWH(8 + 35 * c, 76 + 26 * r, 34, 25), this, kCellId);
      cells_.push_back(std::move(cell));
    }
  return 0;
}

void CBrelixCalView::SetDate(int year, int month, int day) {
  shownYear_ = selectedYear_ = year;
  shownMonth_ = selectedMonth_ = month;
  shownDay_ = selectedDay_ = day;
  fillGrid();
  Invalidate(true);
}

void CBrelixCalView::fillGrid() {
  // Without a valid month, or before OnCreate has made the 42 cells, the grid stays as it was;
  // this also keeps the table and cell indexes in range.
  if (shownYear_ < 1 || shownMonth_ < 1 || shownMonth_ > 12 || cells_.size() != 42) return;
  const int first = weekday(shownYear_, shownMonth_, 1);
  const int days = daysInMonth(shownYear_, shownMonth_);
  for (int i = 0; i < 42; ++i) {
    // A 30-day month starting on a Wednesday has first = 3: day 1 falls on i = 3 (column 3, row 0)
    // and day 30 on i = 32 (column 4, row 4). The worst case, 6 blanks and 31 days, takes 37 of
    // the 42 cells.
    const int day = i - first + 1;
    Cell(i % 7, i / 7).SetDay(day >= 1 && day <= days ? day : 0);
  }
  // The old highlight is cleared before the new one is set, since both may be the same cell.
  if (highlighted_) highlighted_->SetSelected(false);
  highlighted_ = nullptr;
  if (shownMonth_ == selectedMonth_ && shownYear_ == selectedYear_ && selectedDay_ >= 1 && selectedDay_ <= days) {
    const int i = first + selectedDay_ - 1;
    highlighted_ = &Cell(i % 7, i / 7);
    highlighted_->SetSelected(true);
  }
}

void CBrelixCalView::stepMonth(int delta) {
  // OnPaint draws nothing for a day below 1, so a month reached by an arrow gets day 1; the
  // selected date is left alone.
  shownDay_ = 1;
  if (shownYear_ >= 1) {
    shownMonth_ += delta;
    // The month is reset, not wrapped by remainder, so delta may only be -1 or 1: December 2023
    // plus 1 gives January 2024.
    if (shownMonth_ < 1) {
      shownMonth_ = 12;
      --shownYear_;
    } else if (shownMonth_ > 12) {
      shownMonth_ = 1;
      ++shownYear_;
    }
  }
  fillGrid();
  Invalidate(true);
}

void CBrelixCalView::DayPicked(int day) {
  shownDay_ = day;
  selectedDay_ = day;
  // The shown month becomes the selected one before fillGrid runs; otherwise a day picked after
  // turning the month would get no highlight.
  selectedMonth_ = shownMonth_;
  selectedYear_ = shownYear_;
  fillGrid();
  TxPickedDate date{shownYear_, shownMonth_, day, weekday(shownYear_, shownMonth_, day) + 1};
  // The pop-up destroys its window while handling this message, so nothing after it may use the
  // view.
  tx::SendTxNotification(*this, WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<LPARAM>(&date));
}

LRESULT CBrelixCalView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_CLICKED && (wParam == kPreviousMonthId || wParam == kNextMonthId)) {
    stepMonth(wParam == kPreviousMonthId ? -1 : 1);
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

void CBrelixCalView::OnPaint(Painter& p) {
  if (shownYear_ < 1 || shownMonth_ < 1 || shownDay_ < 1) return;  // no date yet: nothing
  tx::Guarded("Calendar text doesn't exist", 2, [&] {
    const Rect c = GetClientRect();
    const int w = c.Width(), h = c.Height(), b = h - 6;
    p.SelectFont(Font("Arial", 18, FW_NORMAL));
    p.SetBkMode(TRANSPARENT);
    cairo_t* cr = p.cr();
    cairo_save(cr);
    // The body, a faint grey gradient with a grey outline.
    fillGradient(cr, 0, 39, w, b - 39, 40, b, {{0.2, 0.7, 0.7, 0.7, 0.2}, {0.7, 0.4, 0.4, 0.4, 0.2}});
    // The half-pixel offsets centre the 1-pixel line on whole pixels, which keeps the outline
    // sharp.
    cairo_rectangle(cr, 0.5, 39.5, w - 1, b - 40);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The green title band.
    fillGradient(cr, 0, 0, w, 40, 0, 40, {{0, 0.717, 0.826, 0.462, 0.8}, {0.6, 0.607, 0.752, 0.278, 1.0}});
    // The shadow under the body.
    fillGradient(cr, 1, b + 1, w - 1, h, b, b + 6, {{0, 0, 0, 0, 0.15}, {0.8, 0.8, 0.8, 0.8, 0.3}});
    cairo_restore(cr);

    // The title: a light shadow, then the text a pixel lower right.
    char year[16];
    std::snprintf(year, sizeof year, " %04d", shownYear_);
    const std::string title = tx::GetLocalizedString(kTextMonthFirst + shownMonth_ - 1) + year;
    // Counts characters, not bytes, so that accented month names stay centred; nine characters in
    // a width of 260 start at 130 - 36 = 94.
    const int x = w / 2 - 4 * static_cast<int>(utf8::CharCount(title));
    p.SetTextColor(0xC8C8C8);
    p.TextOut(x - 1, 9, title);
    p.SetTextColor(0xFAFAFA);
    p.TextOut(x, 10, title);

    p.SetTextColor(0x434343);
    for (int col = 0; col < 7; ++col) {
      // The same column formula as in OnCreate keeps the headings above their cells, so the two
      // must change together.
      const int cx = 8 + 35 * col;
      p.FillSolidRect(Rect(cx, 50, cx + 34, 75), 0xD1D1D1);
      p.TextOut(cx, 50, tx::GetLocalizedString(kTextCalendarWeekdayFirst + col));
    }
  });
}

// ---------------------------------------------------------------------------
// CTxMonthCalPopup

CTxMonthCalPopup::~CTxMonthCalPopup() { DestroyWindow(); }

int CTxMonthCalPopup::CreatePopup(int x, int y, Window* owner) {
  if (!GetClassInfo(kTxMonthCalClass)) {
    WindowClass cls;
    cls.name = kTxMonthCalClass;
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    cls.cursor = Cursor::Arrow;
    cls.background = RGB(255, 255, 255);
    RegisterClass(cls);
  }
  owner_ = WeakWindow<Window>(owner);
  // The 268 is the width of 260 plus the margin of 8: with the owner's right edge at 1000, x = 900
  // becomes 732 and x = 700 stays.
  if (owner) x = std::min(x, owner->GetWindowRect().right - 268);
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kTxMonthCalClass, "", WS_POPUP | WS_VISIBLE,
                  Rect::FromXYWH(x, y, kWidth, kHeight), nullptr)
             ? 1
             : 0;
}

void CTxMonthCalPopup::SetSelectedDate(std::time_t time) {
  std::tm local{};
  if (!view_ || !localtime_r(&time, &local)) return;
  // The C library counts years from 1900 and months from 0.
  view_->SetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int CTxMonthCalPopup::OnCreate(const CREATESTRUCT& cs) {
  if (Window::OnCreate(cs) == -1) return -1;
  // A press outside the pop-up (its edge pixels count as inside), or in
  // another program, closes it.
  mouseHook_ = SetMouseHook([popup = GetSafeHwnd()](UINT, const Point* screen) {
    Window* w = Window::FromHandle(popup);
    if (w && (!screen || !w->GetWindowRect().Contains(*screen))) w->DestroyWindow();
  });
  view_ = new CBrelixCalView;
  view_->Create("", "", WS_CHILD | WS_VISIBLE, Rect(0, 0, kWidth, kHeight), this, kViewId);
  return 0;
}

void CTxMonthCalPopup::OnDestroy() {
  // A picked day closes the pop-up from inside the view's own DayPicked, so the view must outlive
  // this call; an immediate delete would free it while its code is still running.
  if (view_) view_->DeleteLater();
  view_ = nullptr;
  Window::OnDestroy();
  if (mouseHook_) UnhookMouseHook(mouseHook_);
  mouseHook_ = 0;
}

LRESULT CTxMonthCalPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_SELECTMONTHCAL && lParam) {
    // The pop-up closes first; the owner gets its own copy of the date.
    TxPickedDate date = *reinterpret_cast<const TxPickedDate*>(lParam);
    DestroyWindow();
    // DestroyWindow ends the window, not this object, so owner_ can still be read; it is a weak
    // reference and is tested in case the owner has gone.
    if (Window* owner = owner_.get()) owner->SendMessage(WM_TX_SELECTMONTHCAL, 0, reinterpret_cast<LPARAM>(&date));
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}
