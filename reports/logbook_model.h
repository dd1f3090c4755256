#pragma once
// The logbook report: its model, the title and date block and the legend of
// its pages, and the per-page inputs the page dispatcher hands a logbook
// page.
//
// A page is composed in a fixed order: the page margin block (PDF and print),
// the title block, the day tables (logbook_table.h) and the legend, which on
// PDF and print pages also places the banner logo and ends the page.

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/logbook_data.h"
#include "reports/logbook_table.h"
#include "reports/report_model.h"

// The title and the date-range line at the top of a logbook page.
class CLogTitleNDateView : public CLogBookBaseView {
 public:
  std::string title;     // the report title (text 1157), UTF-8
  std::string subtitle;  // the report's date-range text

  // Draws the block and leaves the cursor where the day tables begin.
  // Returns 1 after a PDF or print title, 0 otherwise.
  int Draw(cairo_t* cr, ReportOutputMode mode);
};

// The legend below the day tables: the target range, the two glucose cell
// colours and, in the standard layout, the note marker and the asterisk;
// then, on PDF and print pages, the banner logo and the page's end.
class CLogLegendView : public CLogBookBaseView {
 public:
  int glucoseUnitFlag = 1;     // 1 mg/dL, 0 mmol/L
  bool letterPaper = false;    // a print page on Letter paper
  // Returns 0.
  int Draw(cairo_t* cr, ReportOutputMode mode);
};

// What a logbook page takes from the PDF and print framework: the margin
// block (who, which meter, page number, date; it returns the x where the
// page's content may begin) and the print canvas's scale and paper. Without a
// margin block the page has none.
struct LogBookPageFrameworks {
  std::function<double(CModel& model, cairo_surface_t* surface, ReportOutputMode mode, double x, double y,
                       double height)>
      drawMarginBlock;
  double printScaleX = 1, printScaleY = 1;
  bool printLetterPaper = false;
};

class CLogBookModel : public CLogBookBaseView {
 public:
  CLogBookModel() = default;

  CLogTitleNDateView titleView;
  CLogBookTableView tableView;
  int32_t daysPerPage = 4;  // generation sets kLogBookDaysPerPage
  LogBookPageFrameworks frameworks;

  // The report title and its date-range text. Returns 0.
  int SetTitles(const std::string& reportTitle, const std::string& rangeText);
  // Builds the logbook data of start .. end from the frozen source, in place
  // of any data built before.
  void SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end);
  const CLogBookData* data() const { return data_.get(); }
  // The report's pages: days with content / 3 rounded up, or the legacy
  // pages; at least 1.
  int PageCount() const;

  // Draws one page onto the surface in the output mode. The page inputs of
  // report_model.h and the table view's firstDay and firstDataRow are set
  // beforehand (LogBookPageSetup). Returns 0.
  int DrawPage(cairo_surface_t* surface, ReportOutputMode mode);

 private:
  std::shared_ptr<const ReportSource> source_;
  std::unique_ptr<CLogBookData> data_;
};

// The inputs of page w (0-based within the logbook) as the page dispatcher
// prepares them: the day styles, the frame, the labels, the colour and the
// model's first day and data row. They stay set while the object lives and
// are cleared when it goes.
class LogBookPageSetup {
 public:
  // cw and ch: the viewer's client size (screen frame only).
  LogBookPageSetup(CLogBookModel& model, int pageWithin, int colour, ReportOutputMode mode, double cw = 0,
                   double ch = 0);
  ~LogBookPageSetup();
  LogBookPageSetup(const LogBookPageSetup&) = delete;
  LogBookPageSetup& operator=(const LogBookPageSetup&) = delete;

  int dayCount() const { return static_cast<int>(styles_.size()); }

 private:
  std::vector<LOGBOOK_DAY_STYLE> styles_;
  REPORT_LABEL labels_[4];
};
