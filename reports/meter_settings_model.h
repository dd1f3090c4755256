#pragma once
// The meter-settings report: the meter's settings as a table of sections
// (a heading band, then rows of a label and a value) with a ruled notes
// panel beside it, over as many pages as the table needs; a section never
// splits. The pages are drawn upright on screen and for printing and turned
// onto the landscape PDF page; PDF and print pages carry the header (the
// patient, "ID# ", the meter model, "Page x of y", the serial number and
// the creation date), the title and the banner.
//
// Each model owns its settings data and its measured section heights; a page
// takes from the page dispatcher only the per-page inputs of report_model.h
// (MeterSettingsPageFrame, MeterSettingsColour, MeterSettingsPageIndex) and
// leaves its page count in MeterSettingsPageCount when it draws the
// report's first page.
//
//   auto model = std::make_shared<CMeterSettingsReportModel>();
//   model->SetDateRange(source, start, end, &settings, &saved);
//   model->SetTitles(title, rangeText);
//   const int pages = model->PageCount();       // before any page is drawn
//   ... model->DrawPage(surface, kOutputPdf);    // under the page lock

#include <cairo.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shell/dates.h"
#include "reports/meter_settings_data.h"
#include "reports/reading_table.h"
#include "reports/report_model.h"

inline constexpr const char* kSettingsPageFailedMessage = "Cairo surface problem";
inline constexpr const char* kSettingsTitleFailedMessage = "Values are not set properly";
inline constexpr const char* kSettingsTableFailedMessage = "Text are not displayed properly";
inline constexpr double kSettingsTableWidth = 636;

// What the parts of one page share while it is drawn.
struct SETTINGS_PAGE {
  cairo_t* cr = nullptr;
  ReportOutputMode mode = kOutputScreen;
  int colour = 1;            // nonzero colour, 0 grey
  double x = 0, y = 0;       // the pen
  double tableBottom = 0;    // where the table ended
};

class CMSBaseView : public CModel {};

// The screen page's title and period line.
class CMSTitleNDateView : public CMSBaseView {
 public:
  std::string title, subtitle;
  void Draw(SETTINGS_PAGE& page) const;
};

// The table: measures its sections per output mode and draws the sections
// of one page.
class CMSTableView : public CMSBaseView {
 public:
  // Draws the page's sections (MeterSettingsPageIndex); measures the
  // mode's heights first on the report's first page, or when they were
  // never measured.
  void Draw(SETTINGS_PAGE& page, const SETTINGS_REPORT_DATA* data, const DeviceObject* record);
  // Measures the sections as the table draws them in the mode and keeps
  // the heights. Returns the pages. Every mode and every target (window,
  // image, PDF, printer) is measured on the same surface, one like a PDF
  // page, so the viewer, the printer and a saved file count the same pages.
  int Measure(ReportOutputMode mode, const SETTINGS_REPORT_DATA& data, const DeviceObject& record);
  const SETTINGS_SECTION_HEIGHTS& heights(ReportOutputMode mode) const { return heights_[slot(mode)]; }
  bool measured(ReportOutputMode mode) const { return measured_[slot(mode)]; }
  // Drops every measured height (the data changed).
  void Forget() {
    heights_ = {};
    measured_ = {};
  }

  // Draws sections first .. end - 1 from the label and value indexes at
  // (page.x, y) and returns the y below them; with `measure` the sections'
  // heights are written there. With `draw` the pen moves right by the
  // table's width.
  double DrawSections(SETTINGS_PAGE& page, const std::vector<std::string>& labels,
                      const std::vector<std::string>& values, SETTINGS_SECTION_HEIGHTS* measure, int first, int end,
                      int labelIndex, int valueIndex, bool draw, double y, const SETTINGS_REPORT_DATA& data) const;

 private:
  static size_t slot(ReportOutputMode mode) { return mode == kOutputPdf ? 0 : mode == kOutputPrint ? 1 : 2; }
  std::array<SETTINGS_SECTION_HEIGHTS, 3> heights_ {};
  std::array<bool, 3> measured_ {};
};

// The notes panel to the right of the table.
class CMSNotesView : public CMSBaseView {
 public:
  void Draw(SETTINGS_PAGE& page, double penY, DATE_RECORD start, DATE_RECORD end) const;
};

// The section heights of the data's table as a PDF page draws it, wrapped
// values included: the heights its pages are counted by.
SETTINGS_SECTION_HEIGHTS MeasureSettingsSections(const SETTINGS_REPORT_DATA& data, const DeviceObject& record);

class CMeterSettingsReportModel : public CMSBaseView {
 public:
  CMSTitleNDateView titleView;
  CMSTableView tableView;
  CMSNotesView notesView;

  // The title unchanged and the period line. Returns 0.
  int SetTitles(const std::string& title, const std::string& subtitle);
  // The period and the settings data of the frozen record, in place of any
  // built before; `settings` are the settings in use and `saved` the saved
  // ones (the meal ranges' fallback).
  void SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end,
                    const CReportSettings* settings, const CReportSettings* saved);
  const SETTINGS_REPORT_DATA* data() const { return data_.get(); }
  std::vector<std::string> Labels() const;
  // The pages of the report as a PDF page lays it out, measured now when
  // needed.
  int PageCount();

  // Draws one page in the mode from the per-page inputs. Returns 0, also
  // after a failure (logged).
  int DrawPage(cairo_surface_t* surface, ReportOutputMode mode);

 private:
  void drawHeader(SETTINGS_PAGE& page) const;

  DATE_RECORD start_, end_;
  std::shared_ptr<const ReportSource> source_;
  std::unique_ptr<SETTINGS_REPORT_DATA> data_;
};
