/*
 * Draws the identity block up the left margin of a report page and tells the caller where the
 * page's content may start. The drawing call fetches the texts through an installed callback,
 * builds the name, page and date lines, then places each text with its own cairo context so that
 * no transform or colour carries over. Label widths are measured first, because translated labels
 * differ in length. The callback is process-wide state shared by all pages, and the model's host
 * pointer is used up by each drawn block, so it has to be set again before the next page.
 */
#include "reports/page_margin.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "shell/app_config.h"
#include "shell/checked_format.h"
#include "shell/dates.h"
#include "shell/text_convert.h"
#include "reports/report_drawing.h"
#include "reports/report_output_state.h"

namespace {

constexpr int kTextMeterLabel = 1846;
constexpr int kTextSerialLabel = 1262;
constexpr int kTextPageLine = 1844;
constexpr int kTextCreatedOn = 1843;

// The margin's texts run up the page: a turn of 33/7 rad after the move.
constexpr double kMarginTurn = 4.714285714285714;
constexpr REPORT_RGB kLabelGrey {0.5176470588235295, 0.5215686274509804, 0.5686274509803921};
constexpr size_t kMarginTextBytes = 259;  // name, id, labels, page and date lines
constexpr size_t kShortTextBytes = 99;    // the meter label and the model name
constexpr size_t kSerialChars = 14;
constexpr size_t kLongestFullName = 32;

// The function-local static is constructed on the first call, so a source installed during another
// file's static initialisation still finds it ready.
PageMarginSourceFn& marginSource() {
  static PageMarginSourceFn source;
  return source;
}

// Extra distance up the page for the two value texts in languages listed below, added to the
// standard 406.
struct LanguageShift {
  const char* code;
  double modelName;
  double serialNumber;
};
// Tested in order; the first match counts.
constexpr LanguageShift kShifts[] = {
    {"TR_TR", 20, 20}, {"ES_ES", 0, 35}, {"ES_US", 0, 35}, {"FR_CA", 0, 35}, {"NL_NL", 0, 20}, {"PT_BR", 0, 30},
};

// Screen pages get no shift; neither does a language missing from the table.
LanguageShift shiftFor(bool shifted) {
  if (shifted)
    for (const LanguageShift& shift : kShifts)
      if (IsAppLanguage(shift.code)) return shift;
  return {"", 0, 0};
}

struct MarginScale {
  double x = 1, y = 1;
};

// One text on a context of its own, turned to run up the page.
void drawMarginText(cairo_surface_t* surface, const MarginScale& scale, double x, double y, double size,
                    const REPORT_RGB* colour, const std::string& text) {
  // The move comes before the turn, so x and y are plain page units; after the turn they would be
  // read along the rotated axes. A null colour leaves cairo's default black.
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale.x, scale.y);
  SelectArial(cr, false);
  cairo_set_font_size(cr, size);
  if (colour) SetSourceRgb(cr, *colour);
  cairo_move_to(cr, x, y);
  cairo_rotate(cr, kMarginTurn);
  ShowText(cr, text);
  cairo_destroy(cr);
}

// How far a margin text reaches along its line, in the units of its start
// point.
double marginTextAdvance(cairo_surface_t* surface, const MarginScale& scale, double size, const std::string& text) {
  // Uses the same scale, font and size as the drawing, so the advance can be subtracted directly
  // from a y position. The advance includes trailing blanks, which ink extents would drop.
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale.x, scale.y);
  SelectArial(cr, false);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_destroy(cr);
  return extents.x_advance;
}

// Changes only a to z. The bytes of multi-byte UTF-8 characters lie outside that range and pass
// through intact, so accented letters keep their case.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string creationDate() {
  const std::time_t now = ReportNow();
  std::tm local {};
  DATE_RECORD date;
  if (localtime_r(&now, &local)) {
    date.day = local.tm_mday;
    date.month = local.tm_mon + 1;
    date.year = local.tm_year + 1900;
  }
  return MakeDateRecord(date).FormatDate(2, false);
}

// The pattern is a translated text, so its formatting is checked; when that yields nothing the
// line is left blank.
std::string pageLine(const CModel& model) {
  const auto line = FormatChecked(GetLocalizedString(kTextPageLine),
                                  {FormatArg(model.currentPageNumber), FormatArg(model.totalPageCount)});
  return line ? *line : std::string();
}

}  // namespace

void SetPageMarginSource(PageMarginSourceFn source) { marginSource() = std::move(source); }

PAGE_MARGIN_SOURCE ReadPageMarginSource(const CUIRenderer& host) {
  return marginSource() ? marginSource()(host) : PAGE_MARGIN_SOURCE {};
}

std::string FormatPatientNameLine(const std::string& first, const std::string& second, const std::string& third) {
  return Utf8Prefix(first, 1) + " " + second + " " + third;
}

std::string BuildPatientNameLine(const PAGE_MARGIN_SOURCE& source) {
  const std::string &first = source.firstName, &second = source.secondName, &third = source.thirdName;
  if (first.empty() && second.empty() && third.empty()) return {};
  if (source.initialsOnly != 0)
    return Utf8Prefix(first, 1) + " " + Utf8Prefix(second, 1) + " " + Utf8Prefix(third, 1);
  std::string line = first + " " + second + " " + third;
  // Counts characters, not bytes: 32 still fit, 33 are shortened. Only the first name is cut, so
  // long remaining names can still exceed the limit.
  if (Utf8Length(line) > kLongestFullName) line = FormatPatientNameLine(first, second, third);
  return line;
}

double DrawPageHeaderFooter(CModel& model, cairo_surface_t* surface, int outputMode, double x, double y, double h) {
  if (!model.host) return 0;
  PAGE_MARGIN_SOURCE source;
  if (marginSource()) source = marginSource()(*model.host);

  const bool pdf = outputMode == kOutputPdf;
  const bool print = PrintPageFlag != 0;
  MarginScale scale;
  // PDF scaling takes precedence when the print flag is set as well.
  if (pdf)
    scale = {0.8, 0.8};
  else if (print)
    scale = {PrintScaleX, PrintScaleY};
  const LanguageShift shift = shiftFor(pdf || print);
  // Offsets are subtracted from the lower edge, so larger ones lie further up. With y = 20 and h =
  // 800, b is 820: the name starts at 768 and the page line at 246.
  const double b = y + h;

  const std::string& id = source.patientId;
  const std::string serial = Utf8Prefix(source.serialNumber, kSerialChars);
  const std::string serialLabel = upperAscii(GetLocalizedString(kTextSerialLabel)) + "  ";
  const std::string dateLine = GetLocalizedString(kTextCreatedOn) + " " + creationDate();

  drawMarginText(surface, scale, x, b - 52, 12, nullptr,
                 BoundedText(BuildPatientNameLine(source), kMarginTextBytes));
  drawMarginText(surface, scale, x + 15, b - 52, 12, nullptr,
                 id.empty() ? std::string() : BoundedText("ID# " + id, kMarginTextBytes));
  // A value starts 68 above its label's start, or further up when the label
  // (in this language) reaches beyond that: never on top of the label.
  const std::string meterLabel = BoundedText(GetLocalizedString(kTextMeterLabel), kShortTextBytes);
  const std::string serialLabelText = BoundedText(serialLabel, kMarginTextBytes);
  auto valueStart = [&](const std::string& label, double shifted) {
    constexpr double kLabelGap = 6;
    const double labelAdvance = marginTextAdvance(surface, scale, 10, label);
    // The smaller y is further up the page. Without a shift, a label advance of 50 gives b - 406,
    // while 80 gives b - 424; the label takes over beyond 62.
    return std::min(b - 406 - shifted, b - 338 - labelAdvance - kLabelGap);
  };
  drawMarginText(surface, scale, x, b - 338, 10, &kLabelGrey, meterLabel);
  drawMarginText(surface, scale, x, valueStart(meterLabel + "  ", shift.modelName), 12, nullptr,
                 BoundedText(source.meterModelName, kShortTextBytes));
  drawMarginText(surface, scale, x + 15, b - 338, 10, &kLabelGrey, serialLabelText);
  drawMarginText(surface, scale, x + 15, valueStart(serialLabelText, shift.serialNumber), 12, nullptr, serial);
  drawMarginText(surface, scale, x, b - 574, 10, nullptr, BoundedText(pageLine(model), kMarginTextBytes));
  drawMarginText(surface, scale, x + 15, b - 574, 10, nullptr, BoundedText(dateLine, kMarginTextBytes));

  // A second call for the same page now returns 0 at the top, so callers must keep the first
  // result.
  model.host = nullptr;
  return print ? x + 78 : x + 58;
}
