/*
 * Derives from a built set and a screen area what the viewer shows, leaving the set unchanged.
 */
#include "reports/report_set_placement.h"

#include "reports/page_dispatcher.h"

REPORT_SET_PLACEMENT PlaceReportSet(const REPORT_SET& set, const ui::Rect& area) {
  REPORT_SET_PLACEMENT placement;
  placement.titles = set.titles;
  placement.viewerRect = area;
  placement.viewerRect.top += kReportPanelHeight;
  bool logBook = false, snapshotOrModalDay = false;
  for (const BUILT_REPORT& report : set.reports) {
    // An item without a model has no pages to show, so its kind must not influence the logbook
    // header.
    if (!report.model) continue;
    logBook |= report.kind == kReportLogBook;
    snapshotOrModalDay |= report.kind == kReportSnapshot || report.kind == kReportModalDay;
  }
  placement.hideLogBookHeader = logBook && !snapshotOrModalDay;
  REPORT_PAGE_MAP map;
  map.totalPageCount = set.totalPages;
  placement.counterText = PageCounterText(map);
  return placement;
}
