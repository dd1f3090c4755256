#pragma once
// The report viewer: the report tab's screen that shows a built report set
// one page at a time in a scroll view of 800 x 1100, under its control panel
// (report_ctrl_panel.h). It owns the set's models (through the set), the page
// dispatcher that draws their pages, the panel and the logbook column header.
//
// Page Up and Page Down scroll by the view's page (a tenth of 1100), the
// arrow keys by a line; the page itself changes through the panel. Every
// page is drawn through the dispatcher onto the layer's surface of the paint,
// so the scroll position and the paint's clip hold for the models' own cairo
// contexts. A page whose report has no model or no drawer here shows a
// placeholder: the report's title and date range on an empty page.

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/frame.h"
#include "reports/page_dispatcher.h"
#include "reports/report_set_placement.h"

class CReportCtrlPanel;
class CReportSettings;

inline constexpr ui::UINT kReportViewerId = 6002;
inline constexpr ui::UINT kReportCtrlPanelId = 6001;
inline constexpr ui::UINT kLogHeaderViewId = 256;
// The scroll area of a page (the panel above the viewer is
// kReportPanelHeight high).
inline constexpr int kReportPageWidth = 800;
inline constexpr int kReportPageHeight = 1100;

// The strip of hour columns a logbook's column header shows: an hour grid of
// 24 cells, the 25 hour labels from "12a" to "12a" above it and a shadow
// under it. The viewer keeps it hidden.
class CLogHeaderView : public ui::View {
 public:
  // The strip drawn on a context (client coordinates of the header).
  static void DrawStrip(cairo_t* cr);

 protected:
  void OnDraw(ui::Painter& dc) override;
};

// What the viewer's panel asks of the screen host: leaving the viewer for
// the report start screen (the back button), closing it (the close button)
// and telling the user why a PDF file was not saved or the set not printed
// (the program's alert box: a title text id and the message). Empty
// functions do nothing.
struct REPORT_VIEWER_ACTIONS {
  std::function<void()> back;
  std::function<void()> close;
  std::function<void(int titleTextId, const std::string& message)> alert;
};

class CReportView : public ui::ScrollView, private ReportPageView {
 public:
  CReportView();
  ~CReportView() override;

  // The viewer (id 6002, at (10, 150, 200, 200)), its control panel (6001,
  // (0, 0, 1014, 80)) and the logbook column header (256, (0, 80, 1014,
  // 118)) as hidden children of the host window. False when a window could
  // not be made.
  bool Create(ui::Window* host);

  // Shows a built set (GUI thread), as the end of the report generation:
  // the dispatcher takes the set and the settings it was built from (which
  // must outlive the viewer), the report list gets the titles with the first
  // chosen, the panel shows, the viewer moves to `rect` less the panel's 80
  // pixels at the top and shows, and the page counter shows page 1.
  void ShowReportSet(REPORT_SET set, const CReportSettings* settings, bool legacyMeter, ui::Rect rect);
  // Nothing built yet: the viewer draws nothing.
  bool HasReportSet() const { return settings_ != nullptr; }
  const REPORT_SET& reportSet() const { return set_; }
  const CReportSettings* settings() const { return settings_; }

  CReportPageDispatcher& pages() { return pages_; }
  CReportCtrlPanel& panel() { return *panel_; }
  CLogHeaderView& logHeader() { return logHeader_; }
  // Where generation placed the viewer in the host.
  const ui::Rect& placement() const { return placement_; }
  // Hides the logbook column header and moves the viewer to its placement.
  void ShowAtPlacement();
  // The list row of each report item with a model, and back (-1: none).
  int ListRowOfReport(int report) const;
  int ReportOfListRow(int row) const;

  // Writes pages 0 .. pageCount - 1 to a PDF file (after the meter-settings
  // report was paginated for PDF pages). False, logged, when the file could
  // not be written.
  bool SaveAsPdf(const std::string& path, int pageCount);

  // A viewer made with new for a screen host goes with its window (the
  // host's screen change destroys it).
  void SetDeleteOnDestroy(bool on) { deleteOnDestroy_ = on; }

  REPORT_VIEWER_ACTIONS actions;
  bool quickPrint = false;  // the settings' quick-print preference at generation

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& dc) override;
  void OnSize(ui::UINT type, int cx, int cy) override;
  void OnKeyDown(ui::UINT vk, ui::UINT repeat, ui::UINT flags) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  void PostNcDestroy() override;

 private:
  // ReportPageView: what the dispatcher asks of the viewer.
  int VerticalScrollPosition() override;
  void ResetVerticalScroll() override;
  void ClientSize(double& width, double& height) override;
  void TotalPageCountChanged() override;

  void drawPlaceholder(cairo_t* cr, int report);

  std::unique_ptr<CReportCtrlPanel> panel_;
  CLogHeaderView logHeader_;
  ui::Rect placement_;
  REPORT_SET set_;
  const CReportSettings* settings_ = nullptr;
  CReportPageDispatcher pages_;
  std::vector<int> listReports_;  // the report item of each list row
  bool deleteOnDestroy_ = false;
};
