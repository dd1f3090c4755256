// The page of the tab bar, the time picker and the month calendar. The tab
// bars sit in holders of their own (a bar is as wide as its parent); the
// pictures are the program's.

#include "controls/tx_date_time.h"
#include "controls/tx_library.h"
#include "controls/tx_month_cal.h"
#include "controls/tx_tab_ctrl.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

constexpr int kGap = 27;

// A tab bar takes its parent's width: each sits in a holder of its own.
struct TabBarHolder : Window {
  CTxTabCtrl bar{101, tx::GetImagePath("header-bk.PNG"), tx::GetImagePath("header-butterfly.PNG"), this};
};

void addTabBars(Page& page) {
  const int x = 24;
  int y = 30;
  page.Heading("CTxTabCtrl", Point(x, 4));
  const struct {
    const char* caption;
    UINT activeTab;
    int width;
  } bars[] = {
      {"Meter tab active", CTxTabCtrl::kTab1Id, 950},
      {"Reports tab active (read-only)", CTxTabCtrl::kTab2Id, 950},
      {"Narrow bar: background squeezed before the end picture", CTxTabCtrl::kTab1Id, 520},
  };
  for (const auto& b : bars) {
    y += 16;
    const Rect r = Rect::FromXYWH(x, y, b.width, 55);
    auto& holder = page.Add<TabBarHolder>(b.caption, r);
    holder.Create("", "", WS_CHILD | WS_VISIBLE, r, &page, 0);
    CTxTabCtrl& bar = holder.bar;
    bar.Create(101);
    for (auto [which, family, caption] : {std::tuple{CTxTabCtrl::TAB1, "meter", "Meter"},
                                          std::tuple{CTxTabCtrl::TAB2, "report", "Reports"}}) {
      const std::string f = family;
      bar.SetButtonImages(which, tx::GetImagePath(f + "_active_left.png"), tx::GetImagePath(f + "_active_mid.png"),
                          tx::GetImagePath(f + "_active_right.png"), tx::GetImagePath(f + "_inactive_left.png"),
                          tx::GetImagePath(f + "_inactive_mid.png"), tx::GetImagePath(f + "_inactive_right.png"));
      bar.SetButtonCaption(which, caption);
    }
    bar.SetStateImages(b.activeTab);
    bar.SetReadOnly(b.activeTab == CTxTabCtrl::kTab2Id);
    bar.ShowWindow(SW_SHOW);
    y += 55 + kGap;
  }
}

// The picker has no window: it is shown by its parts, children of a holder.
struct PickerHolder : Window {
  CTxDateTime picker;
};

void addTimePickers(Page& page) {
  const int x = 24;
  int y = 400;
  UINT id = 900;
  page.Heading("CTxDateTime", Point(x, y - 42));
  const struct {
    const char* caption;
    int is24Hour, hour, minutes, am, enabled;
  } pickers[] = {
      {"12-hour: 9:05 PM", 0, 21, 5, 1, 1},
      {"24-hour layout: label beside the arrows", 1, 21, 5, 1, 1},
      {"24-hour, disabled", 1, 7, 45, 1, 0},
  };
  for (const auto& p : pickers) {
    const Rect r = Rect::FromXYWH(x, y, 200, 34);
    auto& holder = page.Add<PickerHolder>(p.caption, r);
    holder.Create("", "", WS_CHILD | WS_VISIBLE, r, &page, 0);
    holder.SetBackgroundColor(kPageColor);
    CTxDateTime& picker = holder.picker;
    picker.CreateDateTimeCtrl(Rect(1, 1, 101, 33), &holder, id, p.is24Hour);
    id += 1;
    if (p.is24Hour) picker.ShowAmPmWindow(1, 1);
    picker.SetAMPM(p.am);
    picker.SetHour(p.hour);
    picker.SetMinutes(p.minutes);
    picker.SetState(p.enabled);
    y += 34 + kGap + 16;
  }
}

// The pop-up is a topmost window of its own, which a page snapshot does not
// hold: the page shows the calendar view the pop-up is filled with.
void addCalendar(Page& page) {
  const Point at(560, 400);
  page.Heading("CTxMonthCalPopup (its calendar view)", Point(at.x, at.y - 42));
  const Rect r = Rect::FromXYWH(at.x, at.y, 260, 246);
  auto& view = page.Add<CBrelixCalView>("10 March 2015 selected", r);
  view.Create("", "", WS_CHILD | WS_VISIBLE, r, &page, 1665);
  view.SetDate(2015, 3, 10);
}

}  // namespace

void BuildTabTimeCalendarPage(Page& page, const std::string&) {
  addTabBars(page);
  addTimePickers(page);
  addCalendar(page);
}

}  // namespace gallery
