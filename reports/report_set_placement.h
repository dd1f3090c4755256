#pragma once
// What the report viewer and its control panel show of a freshly built set:
// the report list, where the viewer goes, whether the logbook's column header
// stays, and the page counter. The viewer applies it on the GUI thread when
// the creation dialog hands it the set.

#include <string>
#include <vector>

#include "platform/ui/core/types.h"
#include "reports/report_set.h"

struct REPORT_SET_PLACEMENT {
  std::vector<std::string> titles;  // the report list's entries; entry 0 is selected
  ui::Rect viewerRect;              // the viewer's placement: below the control panel
  bool hideLogBookHeader = false;   // a logbook was built, and neither a snapshot nor a modal day
  std::string counterText;          // "1 / n", or "No data" for a set without pages
};

// The viewer rectangle is `area` with its top moved down by the panel's
// kReportPanelHeight.
inline constexpr int kReportPanelHeight = 80;
REPORT_SET_PLACEMENT PlaceReportSet(const REPORT_SET& set, const ui::Rect& area);
