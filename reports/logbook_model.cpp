/*
 * Composes one logbook page at a time. LogBookPageSetup puts a page's inputs into the shared
 * LogBook variables, then DrawPage runs the title, the day tables and the legend over one cairo
 * context. The three views pass positions on through LogBookCursorX, LogBookCursorY and
 * LogBookLegendTop, so their order is fixed. SetDateRange has to build the data before a page's
 * setup is made, and the setup has to stay alive until DrawPage returns.
 */
#include "reports/logbook_model.h"

#include <cmath>
#include <cstdio>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/report_drawing.h"
#include "reports/report_pictures.h"

namespace {

constexpr REPORT_RGB kRangeGrey {0.4, 0.4, 0.4};
constexpr REPORT_RGB kLegendText {0.4196078431372549, 0.42745098039215684, 0.45098039215686275};
constexpr REPORT_RGB kDayColour {0.569, 0.749, 0.898};
constexpr REPORT_RGB kDayGrey {0.6509803921568628, 0.6588235294117647, 0.6705882352941176};

constexpr int kTextTargetRange = 1283;
constexpr int kTextLegacyMeter = 2061;
constexpr int kTextAsteriskNote = 1841;
constexpr int kTextAsteriskNote2 = 1850;
constexpr int kTextHeadingNotes = 1072;
constexpr int kTextHeadingAverage = 1019;
constexpr int kLabelIds[4] = {1152, 1009, 1034, 1200};

constexpr size_t kLegendTextBytes = 199;
constexpr size_t kShortLegendTextBytes = 99;

std::string text(int id) { return GetLocalizedString(id); }

}  // namespace

// On screen the block moves the cursor down from the page frame by 25 + 23 + 8 = 56; a PDF or
// print title sets the cursor outright instead.
int CLogTitleNDateView::Draw(cairo_t* cr, ReportOutputMode mode) {
  try {
    if (mode == kOutputPdf || mode == kOutputPrint) {
      DrawReportTitle(cr, title, subtitle, LogBookColour, 60, mode == kOutputPdf ? 40 : 60);
      // The day tables and the legend both take their left edge from this x, whatever the margin
      // block returned to DrawPage.
      LogBookCursorX = 68;
      LogBookCursorY = mode == kOutputPdf ? 96 : 111;
      return 1;
    }
    LogBookCursorY += 25;
    if (LogBookColour != 0)
      cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    else
      cairo_set_source_rgb(cr, 0, 0, 0);
    SelectArial(cr, true);
    cairo_set_font_size(cr, 25);
    ShowTextAt(cr, LogBookCursorX, LogBookCursorY, BoundedText(title, kTitleTextBytes));
    LogBookCursorY += 23;
    if (LogBookColour != 0)
      cairo_set_source_rgb(cr, 0, 0, 0);
    else
      cairo_set_source_rgb(cr, 0.235, 0.235, 0.235);
    SelectArial(cr, false);
    cairo_set_font_size(cr, 15);
    ShowTextAt(cr, LogBookCursorX, LogBookCursorY, BoundedText(subtitle, kTitleTextBytes));
    LogBookCursorY += 8;
  } catch (const std::exception&) {
    LogMessage("Values are not properly set", 2);
  }
  return 0;
}

int CLogLegendView::Draw(cairo_t* cr, ReportOutputMode mode) {
  try {
    const double x0 = LogBookCursorX;
    double ly = mode == kOutputScreen ? LogBookLegendTop : (mode == kOutputPdf ? 712 : 729);
    const double sz = mode == kOutputPdf ? 10 : 11;
    const bool inColour = LogBookColour != 0;
    // The labels are set only while a LogBookPageSetup is alive; without one the texts come out
    // empty.
    auto label = [](int i) { return LogBookLabels ? BoundedText(LogBookLabels[i].text, kLegendTextBytes) : ""; };

    SelectArial(cr, true);
    cairo_move_to(cr, x0, ly);
    cairo_set_font_size(cr, 11);

    // The target range line.
    SetSourceRgb(cr, kRangeGrey);
    cairo_set_font_size(cr, inColour ? 10 : 8);
    SelectArial(cr, false);
    char range[64];
    // Only mmol/L limits keep a decimal. The mg/dL limits are cut to whole numbers, not rounded.
    if (glucoseUnitFlag == 0)
      std::snprintf(range, sizeof range, " %0.1f-%0.1f ", LogBookTargetLow, LogBookTargetHigh);
    else
      std::snprintf(range, sizeof range, "%d-%d ", static_cast<int>(LogBookTargetLow),
                    static_cast<int>(LogBookTargetHigh));
    const std::string line =
        BoundedText(text(kTextTargetRange) + ":" + range + LogBookUnitLabel(glucoseUnitFlag), kLegendTextBytes);
    cairo_text_extents_t e;
    cairo_text_extents(cr, line.c_str(), &e);
    const double h = e.height;
    // On PDF and print the range line is raised by its own height so that the label row after it
    // returns to the starting y: with h = 8 on a PDF page, 712 - 28 + 10 = 694, and then 694 + 10
    // + 8 = 712.
    ly = mode == kOutputScreen ? ly + 10 : ly - std::trunc(h + 20) + 10;
    ShowTextAt(cr, x0, ly, line);
    if (legacyMeterFlag != 0) {
      cairo_rel_move_to(cr, 10, 0);
      ShowText(cr, BoundedText(text(kTextLegacyMeter), kLegendTextBytes));
    }

    ly = ly + 10 + h;
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    SelectArial(cr, true);
    ShowTextAt(cr, x0, ly, label(0));
    cairo_stroke(cr);

    SelectArial(cr, false);
    double x = x0 + 105;
    // Each call moves x on by 250, so the boxes stand at x0 + 105 and x0 + 355 and the note marker
    // follows at x0 + 605.
    auto swatch = [&](const REPORT_RGB& colour, int labelIndex) {
      cairo_new_sub_path(cr);
      SetSourceRgb(cr, colour);
      cairo_rectangle(cr, x, ly - (mode == kOutputPdf ? 10 : 11), 14, 14);
      cairo_fill(cr);
      x += 20;
      SetSourceRgb(cr, kLegendText);
      ShowTextAt(cr, x, ly, label(labelIndex));
      x += 230;
    };
    swatch(inColour ? kLogBookAboveColour : kLogBookAboveGrey, 1);
    swatch(inColour ? kLogBookBelowColour : kLogBookBelowGrey, 2);

    if (legacyMeterFlag == 0) {
      const REPORT_RGB note = LogBookNoteColour();
      SetSourceRgb(cr, note);
      cairo_move_to(cr, x, ly);
      cairo_line_to(cr, x, ly - 6);
      cairo_line_to(cr, x + 5, ly - 3);
      cairo_close_path(cr);
      cairo_fill(cr);
      x += 20;
      SetSourceRgb(cr, kLegendText);
      cairo_set_font_size(cr, sz);
      ShowTextAt(cr, x, ly, label(3));
      ly += 20;
      SetSourceRgb(cr, note);
      ShowTextAt(cr, x0 + 109, ly, "*");
      x = x0 + 125;
      SetSourceRgb(cr, kLegendText);
      ShowTextAt(cr, x, ly, BoundedText(text(kTextAsteriskNote), kShortLegendTextBytes));
      x += 230 + (IsLayoutLanguage("FR_CA") || IsLayoutLanguage("FR_FR") ? 40 : 0);
      ShowTextAt(cr, x, ly, BoundedText(text(kTextAsteriskNote2), kTitleTextBytes));
    }
  } catch (const std::exception&) {
    LogMessage("Cell color is not proper", 2);
  }

  // This stands after the try block, so the page is ended even when the legend failed. Without
  // cairo_show_page the next page would be drawn on top of this one.
  if (mode == kOutputPdf || mode == kOutputPrint) {
    const std::string file = GetAppConfigPath("imagePath") +
                             (LogBookColour != 0 ? "Report_Banner_Logo_Color.png" : "Report_Banner_Logo_BW.png");
    cairo_surface_t* logo = LoadReportPicture(file);
    // The save and restore pair keeps the logo's clip and source from outliving this step.
    cairo_save(cr);
    if (mode == kOutputPrint)
      cairo_rectangle(cr, 684, 0, 560, 120);
    else
      cairo_rectangle(cr, 661.2, 0, 560, 120);
    cairo_clip(cr);
    cairo_new_path(cr);
    if (mode == kOutputPrint)
      cairo_set_source_surface(cr, logo, letterPaper ? 779.2 : 838.2, 1);
    else
      cairo_set_source_surface(cr, logo, 771.2, -15);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
    cairo_surface_destroy(logo);
  }
  return 0;
}

int CLogBookModel::SetTitles(const std::string& reportTitle, const std::string& rangeText) {
  titleView.title = reportTitle;
  titleView.subtitle = rangeText;
  return 0;
}

// The source must not be null, as it is dereferenced at once. The table view holds a bare pointer
// into data_, so it is cleared first: if building the new table throws, the view is left without
// data and not with a pointer to a freed table.
void CLogBookModel::SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start, DATE_RECORD end) {
  // The old table goes before the new one is built.
  tableView.data = nullptr;
  data_.reset();
  source_ = std::move(source);
  data_ = std::make_unique<CLogBookData>(*source_, start, end);
  const ReportReadingTable& table = source_->table();
  tableView.data = data_.get();
  // The table code tests this flag for 1 in some places and for not 0 in others, so it is brought
  // to exactly 0 or 1 here.
  tableView.glucoseUnitFlag = table.glucoseUnitFlag != 0 ? 1 : 0;
  tableView.insulinMode = table.insulinMode;
  tableView.carbUnitFlag = table.carbUnitFlag;
}

int CLogBookModel::PageCount() const { return data_ ? LogBookPageCount(*data_, legacyMeterFlag != 0) : 1; }

int CLogBookModel::DrawPage(cairo_surface_t* surface, ReportOutputMode mode) {
  cairo_t* cr = cairo_create(surface);
  if (mode == kOutputPdf) cairo_scale(cr, 0.8, 0.8);
  LogBookCursorX = LogBookPageFrame.x;
  LogBookCursorY = LogBookPageFrame.y;
  // The margin block gets the surface and not cr, so the scale set on cr does not reach it.
  auto margin = [&](double x, double y, double h) {
    return frameworks.drawMarginBlock ? frameworks.drawMarginBlock(*this, surface, mode, x, y, h) : 0.0;
  };
  if (mode == kOutputPrint) {
    LogBookCursorY += 15;
    // The context's own options are copied and only the antialiasing is changed. Cairo copies them
    // again when they are set, so they can be freed right away.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_scale(cr, frameworks.printScaleX, frameworks.printScaleY);
    PrintPageFlag = 1;
    LogBookCursorX = margin(30, 130, 679);
  } else {
    PrintPageFlag = 0;
    if (mode == kOutputPdf) LogBookCursorX = margin(30, 70, 715) - 20;
  }

  titleView.legacyMeterFlag = legacyMeterFlag;
  // The title sets the cursor the tables start from, and the tables set the legend's top. The
  // legend comes last because it ends a PDF or print page.
  titleView.Draw(cr, mode);
  tableView.legacyMeterFlag = legacyMeterFlag;
  tableView.Draw(cr, mode);
  CLogLegendView legend;
  legend.legacyMeterFlag = legacyMeterFlag;
  legend.glucoseUnitFlag = tableView.glucoseUnitFlag;
  legend.letterPaper = frameworks.printLetterPaper;
  legend.Draw(cr, mode);
  cairo_destroy(cr);
  return 0;
}

LogBookPageSetup::LogBookPageSetup(CLogBookModel& model, int w, int colour, ReportOutputMode mode, double cw,
                                   double ch) {
  const bool legacy = model.legacyMeterFlag != 0;
  const CLogBookData* data = model.data();
  int days = model.daysPerPage;
  int firstDay = model.daysPerPage * w;
  if (legacy) {
    const auto pages = data ? CountLegacyLogBookPages(data->dayEntries) : std::vector<LEGACY_LOGBOOK_PAGE> {};
    // Legacy pages hold varying numbers of days, so the first day is the sum of the pages before:
    // after pages of 5 and 4 days, page 2 starts at day 9. A page past the end gets no days.
    days = w >= 0 && w < static_cast<int>(pages.size()) ? pages[w].days : 0;
    firstDay = 0;
    for (int i = 0; i < w && i < static_cast<int>(pages.size()); ++i) firstDay += pages[i].days;
  } else if (data && model.daysPerPage > 0) {
    // Only the last page can be short: 8 days at 3 a page make 3 pages, and page 2 starts at day 6
    // with 2 days. The page count is declared as days / 3, so daysPerPage has to be 3 for this
    // test to fit.
    const int remainder = data->dayCount % model.daysPerPage;
    const int pages = LogBookPageCount(*data, false);
    if (w == pages - 1 && remainder > 0) days = remainder;
  }
  if (w <= 0) firstDay = 0;

  const REPORT_RGB dayColour = colour != 0 ? kDayColour : kDayGrey;
  const std::string heading = " " + text(legacy ? kTextHeadingAverage : kTextHeadingNotes);
  styles_.resize(static_cast<size_t>(std::max(days, 0)));
  for (LOGBOOK_DAY_STYLE& style : styles_) {
    style.red = dayColour.red;
    style.green = dayColour.green;
    style.blue = dayColour.blue;
    style.heading = BoundedText(heading, kHeadingIdTextBytes);
  }
  for (int i = 0; i < 4; ++i) labels_[i].text = BoundedText(text(kLabelIds[i]), kHeadingIdTextBytes);

  LogBookColour = colour;
  PdfPageFlag = mode == kOutputPdf ? 1 : 0;
  LogBookPageFrame = LogBookFrame(mode, cw, ch);
  // The shared pointers lead into this object's own members, so it cannot be copied and styles_
  // must not be resized from here on.
  LogBookDayStyles = styles_.data();
  LogBookDayStyleCount = static_cast<int32_t>(styles_.size());
  LogBookLabels = labels_;
  // Drawing the tables moves both values forward, so drawing a page again needs a new setup. Day 6
  // starts at row 1 + 176 * 6 = 1057.
  model.tableView.firstDay = firstDay;
  model.tableView.firstDataRow = LogBookDayRow(firstDay);
}

// With the styles gone, the table view's Draw returns without drawing. The colour, the frame and
// the model's first day keep their last values.
LogBookPageSetup::~LogBookPageSetup() {
  LogBookDayStyles = nullptr;
  LogBookDayStyleCount = 0;
  LogBookLabels = nullptr;
  PrintPageFlag = 0;
}
