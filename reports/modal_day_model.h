#pragma once
// The modal-day report: the readings of a period laid over one day on a
// single page. A scatter graph of the readings by time of day with the
// two-hour means and the target range, the hourly statistics table with
// insulin and calculator rows by day band, and a legend; on PDF and print
// pages also the margin block, the title and the banner.
//
// Each model owns its statistics; a page takes from the page dispatcher only
// the per-page inputs of report_model.h (ModalDayPageFrame, ModalDayColour,
// ModalDayLabels). The parts draw from one page context whose cursor each of
// them moves down.
//
//   auto model = std::make_shared<CModalDayReportModel>();
//   model->SetTitles(title, rangeText);
//   model->SetTargets(low, high, hypo);        // display unit
//   model->SetDateRange(source, start, end);
//   ... model->DrawPage(surface, kOutputPdf);   // under the page lock

#include <cairo.h>

#include <memory>
#include <string>

#include "reports/modal_day_figures.h"
#include "reports/report_model.h"
#include "reports/transformer_data.h"

// Log lines of the page's parts.
inline constexpr const char* kModalDayPageFailedMessage = "Modal day report is not drawn";
inline constexpr const char* kModalDayGraphFailedMessage = "Transformer data not properly displayed";

// What the parts of one page share while it is drawn.
struct MODAL_DAY_PAGE {
  cairo_t* cr = nullptr;
  ReportOutputMode mode = kOutputScreen;
  int colour = 1;                  // nonzero colour, 0 grey
  double width = 0, height = 0;    // the frame less 10 each
  double x = 0, y = 0;             // the cursor
  const CTransformerData* data = nullptr;  // none: no graph and no table
  const MODAL_DAY_SETUP* setup = nullptr;
  const MODAL_DAY_TEXTS* texts = nullptr;
  const REPORT_LABEL* labels = nullptr;    // six legend labels, or none
};

class CModalDayBaseView : public CModel {
 public:
  float hypoThreshold = 0;  // the model's: the statistics' hypo threshold
};

// The title and the date-range line of a screen page.
class CTitleNDateView : public CModalDayBaseView {
 public:
  std::string title, dateRange;  // UTF-8
  int Draw(MODAL_DAY_PAGE& page);
};

// The scatter graph, 15 below the cursor; leaves the cursor under it.
class CModalDayGraphView : public CModalDayBaseView {
 public:
  int Draw(MODAL_DAY_PAGE& page);
};

// The hourly table with its label and overall columns and, unless the meter
// is of mode 3 or 4, the rows by band.
class CModalDayTableView : public CModalDayBaseView {
 public:
  int Draw(MODAL_DAY_PAGE& page);
};

// The two legend rows under the table; the cursor stays.
class CLegendView : public CModalDayBaseView {
 public:
  int Draw(MODAL_DAY_PAGE& page);
};

class CModalDayReportModel : public CModalDayBaseView {
 public:
  CTitleNDateView titleView;
  CModalDayGraphView graphView;
  CModalDayTableView tableView;

  // The title and the date-range line. Returns 0.
  int SetTitles(const std::string& title, const std::string& dateRange);
  // The glucose target range and the hypo threshold, in the display unit.
  void SetTargets(double low, double high, float hypo);
  double targetLow() const { return targetLow_; }
  double targetHigh() const { return targetHigh_; }
  // The statistics of start .. end from the frozen source, in place of any
  // built before.
  void SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end);
  const CTransformerData* data() const { return data_.get(); }
  // The page's setup and texts as a page of this model shows them now.
  MODAL_DAY_SETUP Setup() const;

  // Draws the one page in the mode from the per-page inputs. Returns 0, also
  // after a failure (logged).
  int DrawPage(cairo_surface_t* surface, ReportOutputMode mode);

 private:
  double targetLow_ = 0, targetHigh_ = 0;
  std::shared_ptr<const ReportSource> source_;
  std::unique_ptr<CTransformerData> data_;
};
