#include "reports/meter_settings_model.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/text_convert.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_output_state.h"
#include "reports/report_page_ending.h"
#include "reports/text_panel.h"

namespace {

constexpr int kTextMeterLabel = 1846, kTextPageLine = 1844, kTextSerialLabel = 1262, kTextCreatedOn = 1843;
constexpr double kInset = 20;
constexpr double kHeadingRule = 3;
constexpr double kMeasureTop = 97;
constexpr int kMeasureWidth = 1100, kMeasureHeight = 1200;
// A quarter turn as the page turns it: 11/7 rad.
constexpr double kPageTurn = 1.5714285714285714;
// The landscape print page's width in screen dots: A4 and Letter.
constexpr double kPrintPageWidthA4 = 1122, kPrintPageWidthLetter = 1056;

struct Shades {
  REPORT_RGB rule, band, row;
};
constexpr Shades kColourShades {{0.208, 0.49, 0.702}, {140 / 255.0, 195 / 255.0, 231 / 255.0}, {0.902, 0.902, 0.902}};
constexpr Shades kGreyShades {
    {88 / 255.0, 88 / 255.0, 90 / 255.0}, {154 / 255.0, 155 / 255.0, 157 / 255.0}, {0.898, 0.898, 0.898}};
constexpr REPORT_RGB kLabelColour {57 / 255.0, 52 / 255.0, 57 / 255.0};
constexpr REPORT_RGB kUnitColour {99 / 255.0, 105 / 255.0, 132 / 255.0};
// The unit on a black-and-white page: a grey of the same lightness.
constexpr REPORT_RGB kUnitGrey {105 / 255.0, 105 / 255.0, 105 / 255.0};
constexpr REPORT_RGB kSeparator {0.755, 0.755, 0.755};
constexpr REPORT_RGB kHeaderLabel {115 / 255.0, 117 / 255.0, 107 / 255.0};
constexpr REPORT_RGB kSerialLabel {132 / 255.0, 133 / 255.0, 145 / 255.0};
constexpr REPORT_RGB kBlack {0, 0, 0};

bool englishLayout() { return IsLayoutLanguage("EN_GB") || IsLayoutLanguage("EN_US"); }
double valueColumn() { return englishLayout() ? 325 : 375; }

void fillRect(cairo_t* cr, const REPORT_RGB& colour, double x, double y, double w, double h) {
  SetSourceRgb(cr, colour);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void textAt(cairo_t* cr, const REPORT_RGB& colour, double size, double x, double y, const std::string& text) {
  SetSourceRgb(cr, colour);
  cairo_set_font_size(cr, size);
  ShowTextAt(cr, x, y, BoundedText(text, kTitleTextBytes));
}

cairo_status_t discardPdf(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// The one surface the sections are measured on, whatever the page is drawn
// on: one like a PDF page, whose text is unhinted (as on a printed page,
// which is recorded first). Measured on a window's or an image's surface,
// whose text advances are hinted to whole pixels, a value near its row's
// width wraps there and not on the PDF page (or the other way round), and
// the viewer, the printer and the saved file would count different pages.
cairo_surface_t* measuringSurface() {
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(discardPdf, nullptr, kMeasureWidth, kMeasureHeight);
  cairo_surface_t* surface =
      cairo_surface_create_similar(pdf, CAIRO_CONTENT_COLOR_ALPHA, kMeasureWidth, kMeasureHeight);
  cairo_surface_destroy(pdf);
  return surface;
}

constexpr const char* kEllipsis = "\xE2\x80\xA6";
// The room a wrapped value has: its row and the 20 the rows below move down.
constexpr size_t kWrappedValueLines = 2;
// The header's patient texts end this far before the texts to their right.
constexpr double kHeaderGap = 10;

double advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the longest start of the text, in whole characters, that
// stays within the width with the tail after it.
size_t fittingBytes(cairo_t* cr, const std::string& text, const std::string& tail, double width) {
  size_t fit = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i < text.size() && continuationByte(text[i])) continue;
    if (advance(cr, text.substr(0, i) + tail) > width) break;
    fit = i;
  }
  return fit;
}

// The text on one line within the width; a longer one is cut and ends in an
// ellipsis.
std::string fitOnLine(cairo_t* cr, const std::string& text, double width) {
  if (advance(cr, text) <= width) return text;
  return text.substr(0, fittingBytes(cr, text, kEllipsis, width)) + kEllipsis;
}

// The text in lines within the width, broken at the last blank that fits or,
// in a word longer than a line, inside the word; at most maxLines lines, the
// last cut with an ellipsis when text is left over.
std::vector<std::string> wrapLines(cairo_t* cr, std::string rest, double width, size_t maxLines) {
  std::vector<std::string> lines;
  while (!rest.empty() && lines.size() < maxLines) {
    if (lines.size() + 1 == maxLines) {
      lines.push_back(fitOnLine(cr, rest, width));
      break;
    }
    if (advance(cr, rest) <= width) {
      lines.push_back(rest);
      break;
    }
    size_t n = fittingBytes(cr, rest, "", width);
    if (n == 0) {  // not even one character fits: it takes the line alone
      n = 1;
      while (n < rest.size() && continuationByte(rest[n])) ++n;
    }
    const size_t blank = rest.rfind(' ', n);
    const bool atBlank = blank != std::string::npos && blank > 0;
    lines.push_back(rest.substr(0, atBlank ? blank : n));
    rest.erase(0, atBlank ? blank + 1 : n);
  }
  return lines;
}

// A value too wide for its row, in the box from (left, top) under it: its
// lines stand as DrawWrappedText sets them, a font size / 10 + 1 apart.
void drawWrappedValue(cairo_t* cr, const std::string& value, double left, double top, double width, double size) {
  cairo_set_font_size(cr, size);
  const int gap = static_cast<int>(size) / 10 + 1;
  double baseline = top;
  std::string rest = value;
  for (const std::string& line : wrapLines(cr, value, width, kWrappedValueLines)) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, rest.c_str(), &e);
    baseline = std::trunc(gap + baseline + e.height);
    ShowTextAt(cr, left, baseline, line);
    const bool blank = rest.size() > line.size() && rest[line.size()] == ' ';
    rest.erase(0, std::min(rest.size(), line.size() + (blank ? 1 : 0)));
  }
}

// A text on one line that ends before `right`, cut with an ellipsis when it
// is longer.
void textBeforeAt(cairo_t* cr, const REPORT_RGB& colour, double size, double x, double y, const std::string& text,
                  double right) {
  SetSourceRgb(cr, colour);
  cairo_set_font_size(cr, size);
  ShowTextAt(cr, x, y, fitOnLine(cr, BoundedText(text, kTitleTextBytes), right - x));
}

// A value in its row (baseline y - 10); returns the y the rows below go on
// from: y itself, or 20 lower after a wrapped value.
double drawValue(cairo_t* cr, const std::string& value, const std::string& unit, double x, double y,
                 const REPORT_RGB& rowBand, bool colour) {
  const double b = y - 10, c = valueColumn();
  SelectArial(cr, true);
  cairo_set_font_size(cr, 14);
  SetSourceRgb(cr, kBlack);
  size_t at = value.find("mg/dL");
  std::string unitText = "mg/dL";
  if (at == std::string::npos) {
    at = value.find("mmol/L");
    unitText = "mmol/L";
  }
  if (at == std::string::npos && !unit.empty()) {
    at = value.find(unit);
    unitText = unit;
  }
  if (at != std::string::npos) {
    const std::string before = value.substr(0, at);
    ShowTextAt(cr, c, b, before);
    const double n = static_cast<double>(Utf8Length(before));
    // The unit's place by the number's length, but never over the number.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, before.c_str(), &extents);
    const double ux = std::max(n > 10 ? (englishLayout() ? 325 : 390) + 6.5 * n : c + 7 * n, c + extents.x_advance + 3);
    cairo_set_font_size(cr, 12);
    SetSourceRgb(cr, colour ? kUnitColour : kUnitGrey);
    ShowTextAt(cr, ux, b, unitText);
  } else {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, value.c_str(), &extents);
    if (c + extents.x_advance < kSettingsTableWidth) {
      ShowTextAt(cr, c, b, value);
    } else {
      // Wrapped under the row, inside the table: a word longer than the
      // value's room is broken, and what the two lines cannot hold is cut.
      fillRect(cr, rowBand, x, b + 5, kSettingsTableWidth, 35);
      SetSourceRgb(cr, kBlack);
      drawWrappedValue(cr, value, c, b - 10, kSettingsTableWidth - c, 14);
      y = b + 30;
    }
  }
  SelectArial(cr, false);
  return y;
}

double currentY(cairo_t* cr) {
  if (!cairo_has_current_point(cr)) return 0;
  double x = 0, y = 0;
  cairo_get_current_point(cr, &x, &y);
  return y;
}

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string today() {
  const std::time_t now = ReportNow();
  std::tm local {};
  DATE_RECORD date;
  if (localtime_r(&now, &local)) {
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.year = local.tm_year + 1900;
  }
  return MakeDateRecord(date).FormatDate(2, false);
}

double modelShift() {
  if (IsAppLanguage("TR_TR")) return 20;
  return IsLayoutLanguage("DE_DE") ? 15 : 0;
}

double serialShift() {
  const struct {
    const char* code;
    double shift;
  } shifts[] = {{"TR_TR", 30}, {"ES_ES", 60}, {"ES_US", 60}, {"FR_CA", 60}, {"NL_NL", 30}, {"PT_BR", 50}, {"PT_PT", 20}};
  for (const auto& s : shifts)
    if (IsAppLanguage(s.code)) return s.shift;
  return 0;
}

}  // namespace

void CMSTitleNDateView::Draw(SETTINGS_PAGE& page) const {
  try {
    cairo_t* cr = page.cr;
    page.y += 30;
    SelectArial(cr, true);
    textAt(cr, page.colour ? REPORT_RGB {0, 109 / 255.0, 165 / 255.0} : kBlack, 30, page.x, page.y, title);
    page.y += 24;
    SelectArial(cr, false);
    textAt(cr, page.colour ? kBlack : REPORT_RGB {0.235, 0.235, 0.235}, 16, page.x, page.y, subtitle);
    page.y += 8;
  } catch (const std::exception&) {
    LogMessage(kSettingsTitleFailedMessage, 2);
  }
}

double CMSTableView::DrawSections(SETTINGS_PAGE& page, const std::vector<std::string>& labels,
                                  const std::vector<std::string>& values, SETTINGS_SECTION_HEIGHTS* measure,
                                  int first, int end, int labelIndex, int valueIndex, bool draw, double y,
                                  const SETTINGS_REPORT_DATA& data) const {
  cairo_t* cr = page.cr;
  const double x = page.x;
  const Shades& shades = page.colour ? kColourShades : kGreyShades;
  const size_t labelCount = labels.size(), valueCount = values.size();
  try {
    SelectArial(cr, false);
    for (int i = std::max(first, 0); i < end && i < kSettingsSectionCapacity; ++i) {
      const double start = currentY(cr);
      const int rows = data.rowCounts[static_cast<size_t>(i)];
      if (rows > 0) {
        fillRect(cr, shades.rule, x, y, kSettingsTableWidth, kHeadingRule);
        y += kHeadingRule;
        fillRect(cr, shades.band, x, y, kSettingsTableWidth, kSettingsRowHeight);
        y += kSettingsRowHeight;
        if (labelIndex >= 0 && static_cast<size_t>(labelIndex) < labelCount)
          textAt(cr, {1, 1, 1}, 20, x + kInset, y - 10, labels[static_cast<size_t>(labelIndex++)]);
      }
      for (int row = 0; row < rows; ++row) {
        fillRect(cr, shades.row, x, y, kSettingsTableWidth, kSettingsRowHeight);
        y += kSettingsRowHeight;
        if (labelIndex >= 0 && static_cast<size_t>(labelIndex) < labelCount)
          textAt(cr, kLabelColour, 15, x + kInset, y - 10, labels[static_cast<size_t>(labelIndex++)]);
        if (valueIndex >= 0 && static_cast<size_t>(valueIndex) < valueCount)
          y = drawValue(cr, values[static_cast<size_t>(valueIndex++)], data.unitCaption, x, y, shades.row,
                        page.colour != 0);
        if (row + 1 < rows) {
          cairo_set_line_width(cr, 2);
          SetSourceRgb(cr, kSeparator);
          cairo_move_to(cr, x + kInset, y);
          cairo_line_to(cr, x + kSettingsTableWidth - kInset, y);
          cairo_stroke(cr);
        }
      }
      if (measure && rows > 0) (*measure)[static_cast<size_t>(i)] = currentY(cr) - start;
      y += kSettingsSectionGap;
    }
  } catch (const std::exception&) {
    LogMessage(kSettingsTableFailedMessage, 2);
    return y;
  }
  if (draw) page.x += kSettingsTableWidth;
  return y;
}

int CMSTableView::Measure(ReportOutputMode mode, const SETTINGS_REPORT_DATA& data, const DeviceObject& record) {
  SETTINGS_SECTION_HEIGHTS& heights = heights_[slot(mode)];
  heights = {};
  cairo_surface_t* surface = measuringSurface();
  cairo_t* cr = cairo_create(surface);
  SETTINGS_PAGE scratch;
  scratch.cr = cr;
  scratch.mode = mode;
  DrawSections(scratch, BuildSettingsLabels(data, record), data.values, &heights, 0, kSettingsSectionCapacity, 0, 0,
               false, kMeasureTop, data);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  measured_[slot(mode)] = true;
  return CountSettingsPages(heights);
}

void CMSTableView::Draw(SETTINGS_PAGE& page, const SETTINGS_REPORT_DATA* data, const DeviceObject* record) {
  CurrentReportName = "MeterSetting";
  const double top = page.y + 15;
  page.x -= 10;
  if (!data || !record) return;
  const std::vector<std::string> labels = BuildSettingsLabels(*data, *record);
  // The first page measures the mode's sections again; a later page drawn
  // in a mode never measured measures them too.
  if (MeterSettingsPageIndex == 0 || !measured(page.mode))
    MeterSettingsPageCount = Measure(page.mode, *data, *record);
  const SETTINGS_PAGE_SECTIONS s = FindSettingsPageSections(heights(page.mode), MeterSettingsPageIndex + 1);
  if (s.first < 0) return;
  const int end = std::min(s.last + 1, kSettingsSectionCapacity - 1);
  const int valueIndex = data->FirstValueOfSection(s.first);
  page.tableBottom =
      DrawSections(page, labels, data->values, nullptr, s.first, end, s.first + valueIndex, valueIndex, true, top, *data);
}

void CMSNotesView::Draw(SETTINGS_PAGE& page, double penY, DATE_RECORD start, DATE_RECORD end) const {
  double x = page.x + 10, y = penY + 30;
  TEXT_PANEL_REQUEST request;
  request.kind = kReportMeterSettings;
  request.left = static_cast<int>(std::trunc(page.x));
  request.top = static_cast<int>(std::trunc(penY));
  request.width = static_cast<int>(std::trunc(MeterSettingsPageFrame.width));
  request.height = static_cast<int>(std::trunc(page.tableBottom + penY));
  request.x = &x;
  request.y = &y;
  request.monochrome = page.colour == 0 ? 1 : 0;
  request.pdfOutput = page.mode == kOutputPdf ? 1 : 0;
  request.startDate = start;
  request.endDate = end;
  SelectArial(page.cr, false);
  DrawReportTextPanel(request, page.cr, nullptr, nullptr);
}

int CMeterSettingsReportModel::SetTitles(const std::string& title, const std::string& subtitle) {
  titleView.title = title;
  titleView.subtitle = subtitle;
  return 0;
}

void CMeterSettingsReportModel::SetDateRange(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                             DATE_RECORD end, const CReportSettings* settings,
                                             const CReportSettings* saved) {
  start_ = MakeDateRecord(start);
  end_ = MakeDateRecord(end);
  source_ = std::move(source);
  data_.reset();
  tableView.Forget();
  if (source_) data_ = BuildSettingsReportData(source_->record(), settings, saved);
}

std::vector<std::string> CMeterSettingsReportModel::Labels() const {
  return data_ && source_ ? BuildSettingsLabels(*data_, source_->record()) : std::vector<std::string> {};
}

int CMeterSettingsReportModel::PageCount() {
  if (!data_ || !source_) return 1;
  if (!tableView.measured(kOutputScreen)) tableView.Measure(kOutputScreen, *data_, source_->record());
  return CountSettingsPages(tableView.heights(kOutputScreen));
}

SETTINGS_SECTION_HEIGHTS MeasureSettingsSections(const SETTINGS_REPORT_DATA& data, const DeviceObject& record) {
  CMSTableView table;
  table.Measure(kOutputPdf, data, record);
  return table.heights(kOutputPdf);
}

void CMeterSettingsReportModel::drawHeader(SETTINGS_PAGE& page) const {
  cairo_t* cr = page.cr;
  const PAGE_MARGIN_SOURCE source = ReadPageMarginSource(*host);
  const double x = page.x;
  double y = page.y;
  const double right = page.mode == kOutputPdf ? 720 : 700;
  SelectArial(cr, false);
  // The patient's texts end before the meter and serial number texts.
  textBeforeAt(cr, kBlack, 13, x, y, BuildPatientNameLine(source), x + 360 - kHeaderGap);
  textBeforeAt(cr, kBlack, 13, x, y + 20, source.patientId.empty() ? std::string() : "ID# " + source.patientId,
               x + 360 - kHeaderGap);
  textAt(cr, kHeaderLabel, 10, x + 360, y, GetLocalizedString(kTextMeterLabel));
  textAt(cr, kBlack, 12, x + 420 + modelShift(), y, " " + source.meterModelName);
  const auto pageLine = FormatChecked(GetLocalizedString(kTextPageLine), {currentPageNumber, totalPageCount});
  textAt(cr, kBlack, 10, x + right, y, pageLine.value_or(""));
  y += 20;
  const std::string serialLabel = upperAscii(GetLocalizedString(kTextSerialLabel)) + "  ";
  textAt(cr, kSerialLabel, 10, x + 360, y, serialLabel);
  // The serial number of the frozen record the report was built from, after
  // its label however long the label's language makes it.
  double labelEnd = 0, unused = 0;
  cairo_get_current_point(cr, &labelEnd, &unused);
  textAt(cr, kBlack, 12, std::max(x + 420 + serialShift(), labelEnd), y,
         source_ ? FieldText(source_->record().serial) : std::string());
  textAt(cr, kHeaderLabel, 10, x + right, y, GetLocalizedString(kTextCreatedOn));
  textAt(cr, kBlack, 12, x + right + 90, y, today());
  page.y = y + 20;
}

int CMeterSettingsReportModel::DrawPage(cairo_surface_t* surface, ReportOutputMode mode) {
  if (!surface) return 0;
  PAGE_FRAME frame = MeterSettingsPageFrame;
  SETTINGS_PAGE page;
  page.mode = mode;
  page.colour = MeterSettingsColour;
  if (mode == kOutputPrint) {
    page.x = page.y = 10;
  } else if (mode == kOutputPdf) {
    page.x = 25, page.y = 10;
  } else {
    page.x = frame.y + 5;
    page.y = frame.x;
  }
  cairo_t* cr = cairo_create(surface);
  page.cr = cr;
  try {
    double s = 1;
    BeginReportPage(cr, mode);
    if (mode == kOutputPdf) {
      page.y += 110;
      page.x += 10;
      cairo_translate(cr, 840, 10);
      cairo_rotate(cr, kPageTurn);
      s = 0.6;
    } else if (mode == kOutputPrint) {
      page.y += 30;
      page.x += 30;
      // Printed pages are landscape, like the PDF's: the upright page is
      // turned onto it.
      cairo_translate(cr, PrintLetterPaperFlag ? kPrintPageWidthLetter : kPrintPageWidthA4, 0);
      cairo_rotate(cr, kPageTurn);
      s = 0.8;
    } else {
      s = 0.91;
    }
    cairo_scale(cr, s, s);
    if (mode == kOutputScreen) fillRect(cr, {1, 1, 1}, frame.x, frame.y, frame.width, frame.height);
    if (mode != kOutputPdf) {
      frame.width -= 10;
      frame.height -= 10;
    }
    const bool paper = mode == kOutputPdf || mode == kOutputPrint;
    if (paper) {
      // Without a screen host there is no header; the page is still drawn.
      if (host) drawHeader(page);
      page.x = mode == kOutputPdf ? 35 : 50;
      page.y = mode == kOutputPdf ? 222 : 180;
    } else {
      titleView.Draw(page);
    }
    const double penY = page.y;
    tableView.Draw(page, data_.get(), source_ ? &source_->record() : nullptr);
    notesView.Draw(page, penY, start_, end_);
    if (paper) {
      // The title block: 0.8 on the PDF page, unscaled on the printed one.
      const bool pdf = mode == kOutputPdf;
      const double t = pdf ? 0.8 / s : 1 / s;
      cairo_scale(cr, t, t);
      DrawReportTitle(cr, titleView.title, titleView.subtitle, page.colour, pdf ? 20 : 30, pdf ? 133 : 104);
      const double clip[4] = {0, 50, pdf ? 910.0 : 860.0, 170};
      EndReportPageWithBannerAt(cr, page.colour != 0, clip, pdf ? 492 : 520, pdf ? 82 : 50);
    }
  } catch (const std::exception&) {
    LogMessage(kSettingsPageFailedMessage, 2);
  }
  cairo_destroy(cr);
  return 0;
}
