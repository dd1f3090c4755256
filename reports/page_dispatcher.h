#pragma once
// The page dispatcher of a built report set: the page map (which report holds
// which page of the set), the drawing of one page by handing it to the model
// that owns it, and the pagination that corrects the map.
//
// The pages of a set are numbered 0 .. n - 1 across its reports in item
// order; a model sees the 1-based number within the whole set. Every page is
// drawn under ReportPageLock, one at a time, whether for the viewer (GUI
// thread), a PDF file (the GUI thread or the report-creation worker) or the
// print canvas. The dispatcher touches no window itself: a viewer that shows
// the pages plugs in through ReportPageView, so the same object draws any
// page headless onto a PDF or image surface.
//
//   CReportPageDispatcher pages;
//   pages.SetReportSet(set, &settings, legacyMeter);
//   pages.DrawReportPage(0, pdfSurface, kOutputPdf, 1);
//
// Kinds whose models are not part of this library (modal day, meal event,
// meter settings) are prepared here as for every kind (the CModel members and
// their process-wide page inputs) and drawn by the drawer their module
// installs with SetReportKindPageDrawer; without one their pages stay blank.

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "reports/logbook_data.h"
#include "reports/report_build.h"
#include "reports/report_model.h"
#include "reports/report_output.h"

class CReportSettings;
class CUIRenderer;

// Report items of a set.
inline constexpr int kReportSetItems = 6;
// The scratch surface of the meter-settings pagination.
inline constexpr int kPaginationSurfaceWidth = 1100;
inline constexpr int kPaginationSurfaceHeight = 1200;
inline constexpr const char* kLogBookPageFailedMessage = "Datas not retrieved properly";

// Held while one report page is drawn (and while the page map is corrected).
extern std::mutex ReportPageLock;
// The last page drawn and the last page paginated (-1 at start), read and
// written under ReportPageLock: the viewer's scroll position goes back to the
// top when another page comes.
extern int32_t LastDrawnPage;
extern int32_t LastPaginatedPage;

// The page map of a report set.
struct REPORT_PAGE_MAP {
  int32_t currentPage = 0;  // the page the viewer shows
  std::array<int32_t, kReportSetItems> pagesPerReport {};
  int32_t totalPageCount = 0;
  int32_t reportCount = 0;     // items walked by the generation
  int32_t printPageCount = 0;  // pages of direct printing (corrected by the print pass)
  int32_t dailyStatisticsItem = -1;
  // Pages of each day of the daily-statistics report, as many as its data
  // has days.
  std::vector<int32_t> pagesPerDay;
};

// The report holding the page (0..5), or -1 when the page is not below the
// total or no report holds it.
int ReportOfPage(const REPORT_PAGE_MAP& map, int page);
// The 0-based page inside its report, or -1 as above.
int PageWithinReport(const REPORT_PAGE_MAP& map, int page);
// The first page of a report (the pages of the reports before it).
int FirstPageOfReport(const REPORT_PAGE_MAP& map, int report);

// "%d / %d" with the current page + 1 and the total, or "No data" for an
// empty set: the panel's page counter.
std::string PageCounterText(const REPORT_PAGE_MAP& map);

// What the dispatcher asks of the window that shows the pages. Called with
// ReportPageLock held, from the thread that draws.
class ReportPageView {
 public:
  virtual ~ReportPageView() = default;
  // The vertical scroll position, and its return to the top with the whole
  // window repainted.
  virtual int VerticalScrollPosition() = 0;
  virtual void ResetVerticalScroll() = 0;
  // The client size the screen frames are measured against.
  virtual void ClientSize(double& width, double& height) = 0;
  // The pagination changed the total page count: the page counter shows it.
  virtual void TotalPageCountChanged() = 0;
};

// One page of a kind drawn by its own module (modal day, meal event, meter
// settings): the dispatcher has set the model's CModel members and the kind's
// process-wide inputs; the drawer sets the model's own page members from the
// request and draws. The meter-settings drawer leaves the pages it needed in
// MeterSettingsPageCount.
struct REPORT_KIND_PAGE {
  int mode = kOutputScreen;
  int colour = 1;       // nonzero colour, 0 black and white
  int pageWithin = 1;   // 1-based page within the report
};
using ReportKindPageDrawer = std::function<void(CModel& model, cairo_surface_t* surface, const REPORT_KIND_PAGE& page)>;
// Installs (or, empty, removes) the drawer of a kind (under ReportPageLock).
void SetReportKindPageDrawer(int kind, ReportKindPageDrawer drawer);

class CReportPageDispatcher {
 public:
  CReportPageDispatcher() = default;
  CReportPageDispatcher(const CReportPageDispatcher&) = delete;
  CReportPageDispatcher& operator=(const CReportPageDispatcher&) = delete;

  // The set to draw (its models are shared) and the settings it was built
  // from, which must outlive the dispatcher: the items' kinds, and the
  // print-colour preference of PDF pages. Fills the page map (current page
  // 0), the daily-statistics pages per day, the legacy logbook pages and the
  // logbook and meter-settings items, and takes the set's glucose unit for
  // the modal-day labels.
  void SetReportSet(const REPORT_SET& set, const CReportSettings* settings, bool legacyMeter);

  // The screen host the models' page margin reads (none: no margin block).
  void SetHost(CUIRenderer* host) { host_ = host; }
  CUIRenderer* host() const { return host_; }
  // A meter of mode 3 or 4 is attached (the models' legacy-meter flag).
  void SetLegacyMeter(bool legacy) { legacyMeter_ = legacy; }
  bool legacyMeter() const { return legacyMeter_; }
  // The window showing the pages, or none.
  void SetView(ReportPageView* view) { view_ = view; }

  REPORT_PAGE_MAP& pageMap() { return map_; }
  const REPORT_PAGE_MAP& pageMap() const { return map_; }
  const CReportSettings* settings() const { return settings_; }
  // The item's kind (0 for an item outside the set) and model (none when
  // the item built nothing).
  int KindOfReport(int report) const;
  CModel* ModelOfReport(int report) const;
  // Whether the report's pages can be drawn: it has a model and its kind a
  // drawer. A viewer shows a placeholder for the pages of other reports.
  bool CanDrawReport(int report) const;

  int ReportOfPage(int page) const { return ::ReportOfPage(map_, page); }
  int PageWithinReport(int page) const { return ::PageWithinReport(map_, page); }

  // Draws page `page` of the set on the surface in the output mode, in
  // colour when colour is nonzero (on PDF pages the settings' print-colour
  // preference decides). A page no report holds draws nothing.
  void DrawReportPage(int page, cairo_surface_t* surface, int mode, int colour);

  // Lets the meter-settings report count its pages, drawing its first page
  // on a scratch surface like `surface` (its sections are measured the same
  // way whatever the surface), and corrects the map: the print page count
  // (kOutputPrint) or the report's pages and the total (kOutputScreen,
  // kOutputPdf). `page` is a page of that report (its anchor).
  void PaginateSettingsReport(int page, cairo_surface_t* surface, int mode);

  // The page drawer of SaveAsPdf and PrintReports: DrawReportPage.
  ReportPageDrawer PageDrawer();

  // Items of the logbook and of the meter-settings report (-1: none), the
  // meter-settings report's anchor page, the logbook's last page when it is
  // not full (-1: none) and its days, and the legacy logbook pages.
  int logBookItem() const { return logBookItem_; }
  int meterSettingsItem() const { return meterSettingsItem_; }
  int meterSettingsAnchor() const { return meterSettingsAnchor_; }
  int logBookLastPage() const { return logBookLastPage_; }
  int logBookLastPageDays() const { return logBookLastPageDays_; }
  const std::vector<LEGACY_LOGBOOK_PAGE>& legacyLogBookPages() const { return legacyLogBookPages_; }

 private:
  void prepareModel(CModel& model, int page);
  void resetScroll(int page, int32_t& last);
  void drawPage(int report, int within, cairo_surface_t* surface, int mode, int colour);

  struct Report {
    int32_t kind = 0;
    std::shared_ptr<CModel> model;
  };
  std::array<Report, kReportSetItems> reports_ {};
  REPORT_PAGE_MAP map_;
  const CReportSettings* settings_ = nullptr;
  CUIRenderer* host_ = nullptr;
  ReportPageView* view_ = nullptr;
  bool legacyMeter_ = false;
  int glucoseUnitFlag_ = 1;  // the set's: nonzero mg/dL, 0 mmol/L
  int logBookItem_ = -1;
  int meterSettingsItem_ = -1;
  int meterSettingsAnchor_ = -1;
  int logBookLastPage_ = -1;
  int logBookLastPageDays_ = -1;
  std::vector<LEGACY_LOGBOOK_PAGE> legacyLogBookPages_;
};

// The legacy logbook pages of the day entries, kept in `pages` (cleared
// first); returns their number.
int CountLegacyLogBookPages(std::vector<LEGACY_LOGBOOK_PAGE>& pages, const std::deque<LogBookDayEntry>& entries);
