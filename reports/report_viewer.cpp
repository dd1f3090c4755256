/*
 * Shows a built report set one page at a time and keeps the panel's report list and page counter
 * in step with it. ShowReportSet hands the set to the page dispatcher and places the windows; each
 * paint then draws the map's current page through the dispatcher, or a placeholder when its report
 * cannot be drawn. The dispatcher calls back for scroll position and client size, which get fixed
 * answers off the GUI thread. Create must run before ShowReportSet, which uses the child windows.
 */
#include "reports/report_viewer.h"

#include <algorithm>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/gfx/surface.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_drawing.h"
#include "reports/report_grid.h"
#include "reports/report_output.h"

namespace {

// The logbook column header strip.
constexpr double kHourCellWidth = 28.3;
constexpr double kHourCellHeight = 5.0;
constexpr int kHourGridX = 165, kHourGridY = 20;
constexpr int kHourLabelX = 150, kHourLabelY = 14;
constexpr REPORT_RGB kHourLabelGrey {0.42, 0.42, 0.42};
constexpr const char* kHourLabels[25] = {"12a", "1a", "2a", "3a", "4a",  "5a",  "6a", "7a", "8a",
                                         "9a",  "10a", "11a", "12p", "1p", "2p", "3p", "4p", "5p",
                                         "6p",  "7p",  "8p",  "9p",  "10p", "11p", "12a"};
struct ShadowBand {
  double y, height, grey, alpha;
};
// The greys lighten downwards from 0.8 to white. The first four bands touch, covering y 25 to 32;
// later ones leave gaps, such as 32 to 33.
constexpr ShadowBand kShadowBands[8] = {{25, 2, 0.8, 0.7},  {27, 2, 0.9, 0.7},  {29, 2, 0.95, 0.7},
                                        {31, 1, 0.96, 0.7}, {33, 1, 0.97, 0.5}, {35, 1, 0.98, 0.5},
                                        {36, 1, 0.99, 0.5}, {38, 1, 1.0, 0.5}};
constexpr double kStripWidth = 1014;

constexpr ui::Rect kViewerCreateRect {10, 150, 200, 200};
constexpr ui::Rect kPanelCreateRect {0, 0, 1014, 80};
constexpr ui::Rect kHeaderCreateRect {0, 80, 1014, 118};

}  // namespace

void CLogHeaderView::DrawStrip(cairo_t* cr) {
  // The hour grid: one row of 24 cells, the last one closed on the right.
  CReportGrid grid;
  grid.rows = 1;
  grid.columns = 24;
  grid.defaultWidth = kHourCellWidth;
  grid.defaultHeight = kHourCellHeight;
  grid.originX = kHourGridX;
  grid.originY = kHourGridY;
  grid.useCellStrings = 1;
  // Neighbouring cells share an edge, so each strokes just its left side and the last one both
  // sides: 25 lines for the 25 labels.
  for (int c = 0; c < 24; ++c) grid.cellBorder[0][c] = c < 23 ? kBorderLeft : kBorderLeftRight;
  grid.Draw(cr);

  // The 25 hour labels: a table holds 24 columns, so the label that closes
  // the day is a second table of one cell after them.
  SelectArial(cr, false);
  cairo_set_font_size(cr, 12);
  for (int part = 0; part < 2; ++part) {
    CReportGrid labels;
    labels.rows = 1;
    labels.columns = part == 0 ? 24 : 1;
    labels.defaultWidth = kHourCellWidth;
    labels.defaultHeight = kHourCellHeight;
    // The closing label starts where the 24 cells end: 150 + 24 * 28.3 = 829.2, cut to 829 because
    // originX is an int. The labels begin 15 left of the grid, about half a cell, so that each
    // centred label sits over its grid line.
    labels.originX = static_cast<int>(kHourLabelX + (part == 0 ? 0 : 24 * kHourCellWidth));
    labels.originY = kHourLabelY;
    labels.useCellStrings = 1;
    labels.centreText = 1;
    for (int c = 0; c < labels.columns; ++c) {
      labels.cellString[0][c] = kHourLabels[part == 0 ? c : 24];
      labels.cellTextColour[0][c] = kHourLabelGrey;
      labels.cellBorder[0][c] = kBorderNone;
    }
    labels.Draw(cr);
  }

  // The shadow under the strip: flat greys through a one-stop pattern.
  for (const ShadowBand& band : kShadowBands) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(20, 260, 20, 360);
    // A linear pattern extends its end colours by default, so the single stop colours the whole
    // band although the band lies far above the line from y 260 to 360.
    cairo_pattern_add_color_stop_rgba(pattern, 0.1, band.grey, band.grey, band.grey, band.alpha);
    cairo_rectangle(cr, 0, band.y, kStripWidth, band.height);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
  }
}

void CLogHeaderView::OnDraw(ui::Painter& dc) {
  cairo_surface_t* surface = ui::CreateCairoSurface(dc);
  cairo_t* cr = cairo_create(surface);
  DrawStrip(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The panel receives a view whose later members, pages_ among them, are not constructed yet, so
// its constructor must not use them. SetView waits for the body, when pages_ exists.
CReportView::CReportView() : panel_(std::make_unique<CReportCtrlPanel>(*this)) { pages_.SetView(this); }

CReportView::~CReportView() {
  // The dispatcher lets go of the view before any window is destroyed. The window checks below
  // cover windows that were not made or are already gone.
  pages_.SetView(nullptr);
  if (panel_ && ui::IsWindow(panel_->GetSafeHwnd())) panel_->DestroyWindow();
  if (ui::IsWindow(logHeader_.GetSafeHwnd())) logHeader_.DestroyWindow();
  if (ui::IsWindow(GetSafeHwnd())) DestroyWindow();
}

// Stops at the first window that cannot be made; those made before it stay until the destructor
// destroys them.
bool CReportView::Create(ui::Window* host) {
  if (!ui::ScrollView::Create("", "", ui::WS_CHILD, kViewerCreateRect, host, kReportViewerId)) return false;
  if (!panel_->Create("", "", ui::WS_CHILD, kPanelCreateRect, host, kReportCtrlPanelId)) return false;
  if (!logHeader_.Create("", "", ui::WS_CHILD, kHeaderCreateRect, host, kLogHeaderViewId)) return false;
  logHeader_.SetBackgroundColor(ui::RGB(255, 255, 255));
  logHeader_.ShowWindow(ui::SW_HIDE);
  return true;
}

int CReportView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::ScrollView::OnCreate(cs) == -1) return -1;
  SetBackgroundColor(ui::RGB(255, 255, 255));
  return 0;
}

void CReportView::ShowReportSet(REPORT_SET set, const CReportSettings* settings, bool legacyMeter, ui::Rect rect) {
  // Moved into the member first, so that the dispatcher is given the set the viewer owns and not
  // the parameter, which ends with this call.
  set_ = std::move(set);
  settings_ = settings;
  pages_.SetReportSet(set_, settings, legacyMeter);
  quickPrint = settings && settings->quickPrint != 0;

  // The report list: one row per report that was built, the first chosen.
  listReports_.clear();
  CTxComboCtrl& list = panel_->reportList();
  for (size_t i = 0; i < set_.reports.size(); ++i)
    if (set_.reports[i].model) {
      // The vector's size before the push is the next row, so list row and vector index stay
      // equal. With models in items 0 and 2 but not in 1, rows 0 and 1 stand for items 0 and 2.
      list.InsertString(static_cast<int>(listReports_.size()), set_.reports[i].title, false);
      listReports_.push_back(static_cast<int>(i));
    }
  list.ShowComboBox(0);
  list.SetSelection(0);
  panel_->ShowWindow(ui::SW_SHOWNORMAL);

  // The viewer below the panel; a logbook without a snapshot or modal day
  // keeps its column header hidden.
  const REPORT_SET_PLACEMENT placement = PlaceReportSet(set_, rect);
  placement_ = placement.viewerRect;
  MoveWindow(placement_.left, placement_.top, placement_.Width(), placement_.Height());
  ShowWindow(ui::SW_SHOWNORMAL);
  if (placement.hideLogBookHeader) ShowAtPlacement();
  // The whole window, its scroll bar too, is painted anew.
  if (ui::Window* parent = GetParent()) parent->InvalidateRect(&placement_, true);
  panel_->UpdatePageCounter();
  Invalidate();
}

void CReportView::ShowAtPlacement() {
  if (ui::IsWindow(logHeader_.GetSafeHwnd())) logHeader_.ShowWindow(ui::SW_HIDE);
  MoveWindow(placement_.left, placement_.top, placement_.Width(), placement_.Height());
}

int CReportView::ListRowOfReport(int report) const {
  const auto it = std::find(listReports_.begin(), listReports_.end(), report);
  return it == listReports_.end() ? -1 : static_cast<int>(it - listReports_.begin());
}

int CReportView::ReportOfListRow(int row) const {
  // The range check comes before the cast, as a row of -1 would turn into a huge index.
  return row >= 0 && row < static_cast<int>(listReports_.size()) ? listReports_[static_cast<size_t>(row)] : -1;
}

bool CReportView::SaveAsPdf(const std::string& path, int pageCount) {
  // The meter-settings report counts its pages for the PDF frame first.
  REPORT_PAGE_MAP& map = pages_.pageMap();
  cairo_surface_t* like = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  map.printPageCount = map.totalPageCount;
  pages_.PaginateSettingsReport(pages_.meterSettingsAnchor(), like, kOutputPdf);
  cairo_surface_destroy(like);
  // Copied a second time so that a total changed by the pagination reaches the print count too.
  map.printPageCount = map.totalPageCount;
  // Inside the class the member hides the free function of the same name, hence the leading ::.
  return ::SaveAsPdf(path, pageCount, pages_.PageDrawer());
}

void CReportView::OnDraw(ui::Painter& dc) {
  if (!settings_) return;
  REPORT_PAGE_MAP& map = pages_.pageMap();
  // Runs on every paint of page 0. The screen pass comes after the print pass, so where both write
  // the same data, the drawing below finds the screen's result.
  if (map.currentPage == 0) {
    map.printPageCount = map.totalPageCount;
    if (pages_.meterSettingsItem() >= 0) {
      cairo_surface_t* surface = ui::CreateCairoSurface(dc);
      pages_.PaginateSettingsReport(pages_.meterSettingsAnchor(), surface, kOutputPrint);
      pages_.PaginateSettingsReport(pages_.meterSettingsAnchor(), surface, kOutputScreen);
      cairo_surface_destroy(surface);
    }
  }
  const int report = pages_.ReportOfPage(map.currentPage);
  cairo_surface_t* surface = ui::CreateCairoSurface(dc);
  // A page that belongs to no report (negative) still goes to DrawReportPage; the placeholder is
  // for a known report that cannot be drawn.
  if (report >= 0 && !pages_.CanDrawReport(report)) {
    cairo_t* cr = cairo_create(surface);
    drawPlaceholder(cr, report);
    cairo_destroy(cr);
  } else {
    pages_.DrawReportPage(map.currentPage, surface, kOutputScreen, 1);
  }
  cairo_surface_destroy(surface);
}

void CReportView::drawPlaceholder(cairo_t* cr, int report) {
  const ReportKindInfo* kind = FindReportKind(pages_.KindOfReport(report));
  const std::string title = kind ? GetLocalizedString(kind->titleTextId) : std::string();
  DrawReportTitle(cr, title, set_.rangeText, 1, 30, 40);
}

void CReportView::OnSize(ui::UINT type, int cx, int cy) {
  SetScrollSizes(ui::MM_TEXT, ui::Size(kReportPageWidth, kReportPageHeight));
  ui::ScrollView::OnSize(type, cx, cy);
}

void CReportView::OnKeyDown(ui::UINT vk, ui::UINT repeat, ui::UINT flags) {
  switch (vk) {
    case ui::VK_PRIOR: OnVScroll(ui::SB_PAGEUP, 0); break;
    case ui::VK_NEXT: OnVScroll(ui::SB_PAGEDOWN, 0); break;
    case ui::VK_UP: OnVScroll(ui::SB_LINEUP, 0); break;
    case ui::VK_DOWN: OnVScroll(ui::SB_LINEDOWN, 0); break;
    default: break;
  }
  ui::ScrollView::OnKeyDown(vk, repeat, flags);
}

void CReportView::OnLButtonDown(ui::UINT flags, ui::Point p) {
  // A click gives the view the keyboard (the page keys scroll it).
  SetFocus();
  ui::ScrollView::OnLButtonDown(flags, p);
}

void CReportView::PostNcDestroy() {
  ui::ScrollView::PostNcDestroy();
  // Must stay the last statement, as the object is gone afterwards. The flag is only for a view
  // made with new.
  if (deleteOnDestroy_) delete this;
}

int CReportView::VerticalScrollPosition() {
  // Pages drawn on another thread (an automatic save) leave the window alone.
  if (!ui::IsGuiThread() || !ui::IsWindow(GetSafeHwnd())) return 0;
  return GetScrollPosition().y;
}

void CReportView::ResetVerticalScroll() {
  ScrollToPosition(ui::Point(GetScrollPosition().x, 0));
  Invalidate(true);
}

void CReportView::ClientSize(double& width, double& height) {
  const ui::Rect client = ui::IsGuiThread() && ui::IsWindow(GetSafeHwnd()) ? GetClientRect() : ui::Rect();
  // Each side falls back by itself: a client of 0 x 600 gives 800 x 600, and no window at all
  // gives 800 x 1100.
  width = client.Width() > 0 ? client.Width() : kReportPageWidth;
  height = client.Height() > 0 ? client.Height() : kReportPageHeight;
}

void CReportView::TotalPageCountChanged() {
  if (ui::IsGuiThread() && ui::IsWindow(panel_->GetSafeHwnd())) panel_->UpdatePageCounter();
}
