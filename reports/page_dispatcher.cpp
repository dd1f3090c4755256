/*
 * Turns a set of built reports into one run of zero-based pages and draws a requested page with
 * the code that fits its report's kind. SetReportSet lays out the page map, and drawing then looks
 * up the report that holds the page, prepares its model and hands over to drawPage. Some kinds are
 * drawn by their model class, others by a function registered per kind. Per-page inputs travel
 * through globals, so drawing and pagination hold ReportPageLock throughout.
 * PaginateSettingsReport corrects the page count of the meter settings report by a trial drawing.
 */
#include "reports/page_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_output_state.h"
#include "reports/snapshot_report.h"

// Held while a page is drawn, because drawers read their frame, colour and labels from globals. It
// is not recursive: code running under it must not call a method here that takes it again.
std::mutex ReportPageLock;
// -1 matches no valid page, so the first page drawn counts as a page change in resetScroll.
int32_t LastDrawnPage = -1;
int32_t LastPaginatedPage = -1;

namespace {

// The labels of a modal-day page; the sixth names the range above the
// target in the table's unit.
constexpr int kModalDayLabelIds[5] = {1152, 1283, 1009, 1034, 1212};
constexpr int kTextAboveRangeMgdl = 1036, kTextAboveRangeMmol = 1557;
constexpr size_t kLabelBytes = 99;  // at most the first 100 bytes of the 260-byte buffer

// The screen frames' size when no window shows the pages.
constexpr double kDefaultScreenWidth = 800, kDefaultScreenHeight = 1100;

// A function-local static is built on first use, so a drawer can be registered during static
// initialisation of another source file.
std::map<int, ReportKindPageDrawer>& kindDrawers() {
  static std::map<int, ReportKindPageDrawer> drawers;
  return drawers;
}

// Null both for a kind that was never registered and for one registered with an empty function.
// The caller holds ReportPageLock for as long as it uses the pointer, since
// SetReportKindPageDrawer can replace the function behind it.
const ReportKindPageDrawer* kindDrawer(int kind) {
  const auto& drawers = kindDrawers();
  const auto it = drawers.find(kind);
  return it != drawers.end() && it->second ? &it->second : nullptr;
}

// The page margin block of the report pages (PDF and print).
double marginBlock(CModel& model, cairo_surface_t* surface, ReportOutputMode mode, double x, double y, double h) {
  return DrawPageHeaderFooter(model, surface, mode, x, y, h);
}
void snapshotMarginBlock(CModel& model, cairo_surface_t* surface, int mode, int x, int y, int h) {
  DrawPageHeaderFooter(model, surface, mode, x, y, h);
}

// A template because the log book and the daily statistics model each bring their own frameworks
// member. It runs again before each of their pages, so a changed PrintLetterPaperFlag takes effect
// on the next one.
template <typename Frameworks>
void setFrameworks(Frameworks& frameworks) {
  frameworks.drawMarginBlock = marginBlock;
  frameworks.printScaleX = PrintScaleX;
  frameworks.printScaleY = PrintScaleY;
  frameworks.printLetterPaper = PrintLetterPaperFlag != 0;
}

// Checked before an int mode is cast to ReportOutputMode.
bool validMode(int mode) { return mode == kOutputScreen || mode == kOutputPdf || mode == kOutputPrint; }

}  // namespace

// Finds the first report whose running page sum exceeds the page. With pages 2, 0, 3 the sums are
// 2, 2, 5, so page 1 is in report 0 and page 2 in report 2; a report without pages is never
// returned.
int ReportOfPage(const REPORT_PAGE_MAP& map, int page) {
  if (page < 0 || page >= map.totalPageCount) return -1;
  int sum = 0;
  for (int r = 0; r < kReportSetItems; ++r) {
    sum += map.pagesPerReport[static_cast<size_t>(r)];
    if (sum > page) return r;
  }
  return -1;
}

// Zero-based within the report: with pages 2, 0, 3, page 4 lies in report 2, which starts at page
// 2, giving 2.
int PageWithinReport(const REPORT_PAGE_MAP& map, int page) {
  const int report = ReportOfPage(map, page);
  return report < 0 ? -1 : page - FirstPageOfReport(map, report);
}

int FirstPageOfReport(const REPORT_PAGE_MAP& map, int report) {
  int sum = 0;
  for (int r = 0; r < report && r < kReportSetItems; ++r) sum += map.pagesPerReport[static_cast<size_t>(r)];
  return sum;
}

// currentPage is zero-based and shown from one: page 0 of 5 reads "1 / 5". Two ints of up to 11
// characters and the separator fit the 32 bytes.
std::string PageCounterText(const REPORT_PAGE_MAP& map) {
  if (map.totalPageCount == 0) return "No data";
  char text[32];
  std::snprintf(text, sizeof text, "%d / %d", map.currentPage + 1, map.totalPageCount);
  return text;
}

void SetReportKindPageDrawer(int kind, ReportKindPageDrawer drawer) {
  std::lock_guard lock(ReportPageLock);
  kindDrawers()[kind] = std::move(drawer);
}

int CountLegacyLogBookPages(std::vector<LEGACY_LOGBOOK_PAGE>& pages, const std::deque<LogBookDayEntry>& entries) {
  pages = CountLegacyLogBookPages(entries);
  return static_cast<int>(pages.size());
}

// Starts from an empty state, so nothing of the previous set survives. The settings pointer is
// kept and read again when a PDF page is drawn, so the settings must stay alive until the next
// call replaces it.
void CReportPageDispatcher::SetReportSet(const REPORT_SET& set, const CReportSettings* settings, bool legacyMeter) {
  std::lock_guard lock(ReportPageLock);
  settings_ = settings;
  legacyMeter_ = legacyMeter;
  glucoseUnitFlag_ = set.glucoseUnitFlag;
  reports_ = {};
  map_ = REPORT_PAGE_MAP {};
  logBookItem_ = meterSettingsItem_ = meterSettingsAnchor_ = -1;
  logBookLastPage_ = logBookLastPageDays_ = -1;
  legacyLogBookPages_.clear();

  // Reports beyond kReportSetItems are dropped, as the map and the report array have no room for
  // them.
  const int count = std::min(static_cast<int>(set.reports.size()), kReportSetItems);
  map_.reportCount = count;
  for (int i = 0; i < count; ++i) {
    const BUILT_REPORT& built = set.reports[static_cast<size_t>(i)];
    Report& report = reports_[static_cast<size_t>(i)];
    const auto& item = settings ? settings->items[static_cast<size_t>(i)] : std::nullopt;
    // Kind 0 means no kind: the report keeps its pages in the map, but DrawReportPage draws
    // nothing for them.
    report.kind = item ? item->kind : 0;
    report.model = built.model;
    const int first = map_.totalPageCount;
    const int pages = std::max(built.pages, 0);
    map_.pagesPerReport[static_cast<size_t>(i)] = pages;
    map_.totalPageCount += pages;

    switch (report.kind) {
      case kReportLogBook:
        if (auto* logbook = dynamic_cast<CLogBookModel*>(report.model.get())) {
          logBookItem_ = i;
          if (const CLogBookData* data = logbook->data()) {
            if (legacyMeter) {
              CountLegacyLogBookPages(legacyLogBookPages_, data->dayEntries);
            } else if (data->dayCount % kLogBookDaysPerPage > 0) {
              logBookLastPage_ = first + pages - 1;
              logBookLastPageDays_ = data->dayCount % kLogBookDaysPerPage;
            }
          }
        }
        break;
      case kReportDailyStatistics:
        if (auto* daily = dynamic_cast<DailyStatisticsReportModel*>(report.model.get())) {
          map_.dailyStatisticsItem = i;
          map_.pagesPerDay.assign(daily->pagesPerDay().begin(), daily->pagesPerDay().end());
        }
        break;
      case kReportMeterSettings:
        if (report.model && pages > 0) {
          meterSettingsItem_ = i;
          // Its first page: a page the report keeps whatever count the
          // pagination finds.
          meterSettingsAnchor_ = first;
        }
        break;
      default: break;
    }
  }
  // The print count starts equal to the total and is then adjusted apart from it by
  // PaginateSettingsReport.
  map_.printPageCount = map_.totalPageCount;
}

// Accepts the -1 that ReportOfPage gives for a page outside the map, and answers 0.
int CReportPageDispatcher::KindOfReport(int report) const {
  return report >= 0 && report < kReportSetItems ? reports_[static_cast<size_t>(report)].kind : 0;
}

CModel* CReportPageDispatcher::ModelOfReport(int report) const {
  return report >= 0 && report < kReportSetItems ? reports_[static_cast<size_t>(report)].model.get() : nullptr;
}

// Uses the same class tests and drawer lookup as drawPage. It takes the lock itself for the
// lookup, so it must not be called with ReportPageLock held.
bool CReportPageDispatcher::CanDrawReport(int report) const {
  if (!ModelOfReport(report)) return false;
  switch (KindOfReport(report)) {
    case kReportSnapshot:
      return dynamic_cast<CSnapshot_ReportModel*>(ModelOfReport(report)) != nullptr;
    case kReportLogBook:
      return dynamic_cast<CLogBookModel*>(ModelOfReport(report)) != nullptr;
    case kReportDailyStatistics:
      return dynamic_cast<DailyStatisticsReportModel*>(ModelOfReport(report)) != nullptr;
    case kReportModalDay:
    case kReportMealEvent:
    case kReportMeterSettings: {
      std::lock_guard lock(ReportPageLock);
      return kindDrawer(KindOfReport(report)) != nullptr;
    }
    default: return false;
  }
}

void CReportPageDispatcher::prepareModel(CModel& model, int page) {
  model.legacyMeterFlag = legacyMeter_ ? 1 : 0;
  model.host = host_;
  model.totalPageCount = map_.totalPageCount;
  model.currentPageNumber = page + 1;
}

// A redraw of the same page keeps the scroll position; only a change of page moves it back.
// Drawing and pagination pass separate globals as last, so one pass does not look like a page
// change to the other.
void CReportPageDispatcher::resetScroll(int page, int32_t& last) {
  if (view_ && page != last && view_->VerticalScrollPosition() != 0) view_->ResetVerticalScroll();
  last = page;
}

void CReportPageDispatcher::DrawReportPage(int page, cairo_surface_t* surface, int mode, int colour) {
  if (page > map_.totalPageCount) return;
  std::lock_guard lock(ReportPageLock);
  PrintPageFlag = 0;
  const int report = ReportOfPage(page);
  CModel* model = ModelOfReport(report);
  if (page >= 0 && report >= 0 && KindOfReport(report) != 0 && model && surface && validMode(mode)) {
    prepareModel(*model, page);
    resetScroll(page, LastDrawnPage);
    if (mode == kOutputPdf) {
      // A PDF page takes its colour from the report settings when there are any, whatever the
      // caller passed.
      colour = settings_ ? settings_->printColor : colour;
      PdfPageFlag = 1;
    } else {
      PdfPageFlag = 0;
    }
    drawPage(report, PageWithinReport(page), surface, mode, colour);
  }
  PrintPageFlag = 0;
}

// Expects the lock to be held and the report to have a model, both ensured by DrawReportPage. The
// page index w counts from 0 within the report.
void CReportPageDispatcher::drawPage(int report, int w, cairo_surface_t* surface, int mode, int colour) {
  CModel& model = *ModelOfReport(report);
  const int kind = KindOfReport(report);
  const auto outputMode = static_cast<ReportOutputMode>(mode);
  double cw = kDefaultScreenWidth, ch = kDefaultScreenHeight;
  // The view's client size wins; without a view an image surface gives its pixel size, and other
  // surfaces keep the default size.
  if (view_) {
    view_->ClientSize(cw, ch);
  } else if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    cw = cairo_image_surface_get_width(surface);
    ch = cairo_image_surface_get_height(surface);
  }

  switch (kind) {
    case kReportSnapshot:
      if (auto* snapshot = dynamic_cast<CSnapshot_ReportModel*>(&model)) {
        snapshot->colourFlag = colour;
        // Installed only when none is set, so a drawer put there earlier stays in use.
        if (!SnapshotMarginBlockDrawer) SnapshotMarginBlockDrawer = snapshotMarginBlock;
        snapshot->DrawPage(surface, mode);
      }
      break;

    case kReportLogBook:
      if (auto* logbook = dynamic_cast<CLogBookModel*>(&model)) {
        // An exception from the setup or the drawing ends here as a log line, so DrawReportPage
        // still goes on to clear PrintPageFlag.
        try {
          setFrameworks(logbook->frameworks);
          // The day styles, labels, frame and the first day and data row of
          // the page, released when the page is drawn.
          LogBookPageSetup setup(*logbook, w, colour, outputMode, cw, ch);
          logbook->DrawPage(surface, outputMode);
        } catch (const std::exception&) {
          LogMessage(kLogBookPageFailedMessage, 2);
        } catch (...) {
          LogMessage(kLogBookPageFailedMessage, 2);
        }
      }
      break;

    case kReportDailyStatistics:
      if (auto* daily = dynamic_cast<DailyStatisticsReportModel*>(&model); daily && w >= 0) {
        setFrameworks(daily->frameworks);
        // Selects the page, colour and mode that the following DrawPage call works from, so it has
        // to come first.
        daily->SelectPage(w, colour, outputMode, surface);
        daily->DrawPage(surface);
      }
      break;

    case kReportModalDay:
      if (const ReportKindPageDrawer* draw = kindDrawer(kind)) {
        ModalDayColour = colour;
        ModalDayPageFrame = ModalDayFrame(outputMode, cw, ch);
        REPORT_LABEL labels[6];
        for (int i = 0; i < 5; ++i) labels[i].text = BoundedText(GetLocalizedString(kModalDayLabelIds[i]), kLabelBytes);
        labels[5].text = BoundedText(
            GetLocalizedString(glucoseUnitFlag_ != 0 ? kTextAboveRangeMgdl : kTextAboveRangeMmol), kLabelBytes);
        ModalDayLabels = labels;
        (*draw)(model, surface, REPORT_KIND_PAGE {mode, colour, w + 1});
        // The labels live on this stack frame, so the global must not keep pointing at them after
        // the drawer returns.
        ModalDayLabels = nullptr;
      }
      break;

    case kReportMealEvent:
      if (const ReportKindPageDrawer* draw = kindDrawer(kind)) (*draw)(model, surface, REPORT_KIND_PAGE {mode, colour, w + 1});
      break;

    case kReportMeterSettings:
      if (const ReportKindPageDrawer* draw = kindDrawer(kind)) {
        MeterSettingsColour = colour;
        // Zero-based, while the page number in REPORT_KIND_PAGE counts from 1: the first page has
        // index 0 and number 1.
        MeterSettingsPageIndex = w;
        MeterSettingsPageFrame = MeterSettingsFrame(outputMode);
        (*draw)(model, surface, REPORT_KIND_PAGE {mode, colour, w + 1});
      }
      break;

    default: break;
  }
}

// Draws the first page of the meter settings report on a scratch surface, so that its drawer can
// report the real page count in MeterSettingsPageCount. The requested page may belong to another
// report; it must have a drawable model, which is prepared as for drawing.
void CReportPageDispatcher::PaginateSettingsReport(int page, cairo_surface_t* surface, int mode) {
  if (mode == kOutputPrint ? page > map_.printPageCount : page > map_.totalPageCount) return;
  if (meterSettingsItem_ < 0 || !surface || !validMode(mode)) return;

  std::lock_guard lock(ReportPageLock);
  // Saved and put back at the end, so a count made during printing leaves the flag as it was.
  const uint8_t printFlag = PrintPageFlag;
  PrintPageFlag = 0;
  const int report = ReportOfPage(page);
  CModel* model = ModelOfReport(report);
  if (report >= 0 && KindOfReport(report) != 0 && model) {
    prepareModel(*model, page);
    resetScroll(page, LastPaginatedPage);
    PdfPageFlag = mode == kOutputPdf ? 1 : 0;
    CModel* settingsModel = ModelOfReport(meterSettingsItem_);
    const ReportKindPageDrawer* draw = kindDrawer(kReportMeterSettings);
    if (settingsModel && draw) {
      // Similar to the target surface but separate, so the trial drawing leaves no marks on the
      // page.
      cairo_surface_t* scratch = cairo_surface_create_similar(surface, cairo_surface_get_content(surface),
                                                              kPaginationSurfaceWidth, kPaginationSurfaceHeight);
      MeterSettingsPageIndex = 0;
      MeterSettingsPageFrame =
          mode == kOutputScreen ? kMeterSettingsPaginationFrame : MeterSettingsFrame(static_cast<ReportOutputMode>(mode));
      // Cleared first so that a drawer that sets no count leaves 0, which keeps the reserved pages
      // unchanged.
      MeterSettingsPageCount = 0;
      // Counted as on screen whatever the frame.
      (*draw)(*settingsModel, scratch, REPORT_KIND_PAGE {kOutputScreen, MeterSettingsColour, 1});
      const int n = MeterSettingsPageCount;
      if (n != 0) {
        int32_t& reserved = map_.pagesPerReport[static_cast<size_t>(meterSettingsItem_)];
        const int diff = reserved - n;
        if (mode == kOutputPrint) {
          map_.printPageCount -= diff;
        } else {
          // With 3 pages reserved, 2 found and a total of 10, diff is 1 and the total becomes 9.
          // Storing the found count makes diff 0 next time, so the view is not notified again.
          reserved = n;
          map_.totalPageCount -= diff;
          if (diff != 0) {
            // prepareModel gave the old total to the model of the requested page, so the settings
            // model gets the new one here.
            settingsModel->totalPageCount = map_.totalPageCount;
            // Runs with ReportPageLock held, so the view must not draw or paginate from inside
            // this call.
            if (view_) view_->TotalPageCountChanged();
          }
        }
      }
      cairo_surface_destroy(scratch);
    }
  }
  PrintPageFlag = printFlag;
}

// The returned function captures this dispatcher by pointer and must not be called after the
// dispatcher is gone.
ReportPageDrawer CReportPageDispatcher::PageDrawer() {
  return [this](int page, cairo_surface_t* surface, int mode, int colour) {
    DrawReportPage(page, surface, mode, colour);
  };
}
