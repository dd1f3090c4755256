#pragma once
// The report viewer as report screen 8 ("ReportViewer") of the screen host:
// its Model, which makes the viewer in the host, builds the set behind the
// report creation dialog and shows it, and the registration of the screen's
// builder with the host.

#include "reports/report_viewer.h"

class CUIRenderer;

class CReportViewerModel {
 public:
  explicit CReportViewerModel(CUIRenderer& host) : host_(host) {}

  // Makes the viewer in the host (stored in its report-viewer slot) and,
  // with a meter present, builds and shows the set; the viewer when the set
  // is shown, null when no meter is present (the viewer stays hidden and
  // empty), or when the meter went away or the user cancelled (the slot is
  // cleared then). GUI thread.
  CReportView* CreateView();

 private:
  CUIRenderer& host_;
};

// Registers the "ReportViewer" screen of the report group with the screen
// host and installs the page margin's source (the host's profile and meter).
// The program calls it once before the first screen is built. Returns true.
bool RegisterReportViewerScreen();
