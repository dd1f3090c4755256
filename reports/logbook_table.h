#pragma once
// The body of a logbook page: the hour header, and for each day of the page a
// day bar, the day's glucose readings in 24 hour columns coloured against the
// target range, the carbohydrate, dose and ketone rows, the label and total
// columns, and the day's notes strip.
//
// Two layouts: the standard one gives every day its own bar with up to five
// rows of single readings; the legacy one (a meter of mode 3 or 4) groups the
// days of a week under one bar with a week caption, shows each day as one row
// of hourly means and draws the notes strip once per week.

#include <cairo.h>

#include <string>
#include <vector>

#include "reports/logbook_data.h"
#include "reports/report_drawing.h"
#include "reports/report_model.h"

// The drawing position the parts of a logbook page share (set by the page,
// moved on by each part), and where the screen legend starts (written by the
// table at the end of its drawing).
extern double LogBookCursorX;
extern double LogBookCursorY;
extern double LogBookLegendTop;

// Fill colours of glucose cells and the note marker, per colour mode.
inline constexpr REPORT_RGB kLogBookAboveColour {0.8549019607843137, 0.9098039215686274, 0.6980392156862745};
inline constexpr REPORT_RGB kLogBookAboveGrey {0.8156862745098039, 0.8156862745098039, 0.8156862745098039};
inline constexpr REPORT_RGB kLogBookBelowColour {0.6980392156862745, 0.6980392156862745, 0.6980392156862745};
inline constexpr REPORT_RGB kLogBookBelowGrey {0.5294117647058824, 0.5294117647058824, 0.5294117647058824};
inline constexpr REPORT_RGB kLogBookNoteColour {0.6509803921568628, 0.047058823529411764, 0.403921568627451};
inline constexpr REPORT_RGB kLogBookNoteGrey {0.12941176470588237, 0.09411764705882353, 0.12941176470588237};

// The note colour of the page being drawn (LogBookColour).
REPORT_RGB LogBookNoteColour();

// Whether a glucose value is coloured against LogBookTargetLow and
// LogBookTargetHigh, and in which colour. The value is compared as the 32-bit
// float the reading table holds, so 10.1 is above a target of 10.1 and 5.6 is
// below a target of 5.6; a value equal to a target is not coloured.
bool GetLogBookCellColour(float value, REPORT_RGB* colour);

// The common base of the logbook model and its part views.
class CLogBookBaseView : public CModel {};

// Spans of the notes already placed in a strip, so that a note never
// overwrites an earlier one on the same line.
class CCellSpanList {
 public:
  static constexpr int kCapacity = 225;

  // The end of an earlier span on the same line (value) that the new span
  // meets, or 0 when there is none (then the span is added; a full list adds
  // nothing).
  double AddSpan(double start, double end, double value);
  // The end and the line of the last span added; -1 when there is none.
  double LastEnd() const;
  double LastValue() const;
  double matchedValue() const { return matchedValue_; }

 private:
  double starts_[kCapacity] {};
  double ends_[kCapacity] {};
  double values_[kCapacity] {};
  int count_ = 0;
  double matchedValue_ = 0;
};

// The time and text of a note line: "h:mma " or "h:mmp " on a 12-hour clock
// and the text, cut at 49 characters.
std::string LogBookNoteLine(int minuteOfDay, const std::string& text);
inline constexpr size_t kLogBookNoteLineCharacters = 49;

// The legacy week caption of week n (1-based) of the data's range: the word
// of text 2009, n, and the week's first and last day; empty when the week
// starts after the range.
std::string FormatWeekCaption(const CLogBookData& data, int week);

// The caption of the legacy hour header at (x, y): text 2018, then the unit
// label in parentheses.
void DrawLogBookTableCaption(cairo_t* cr, double x, double y, int glucoseUnitFlag);

// The unit label of the reading table's glucose unit (texts 1180, 1537).
std::string LogBookUnitLabel(int glucoseUnitFlag);

class CLogBookTableView : public CLogBookBaseView {
 public:
  // The data the days come from and the reading table's words; set by the
  // model when its date range is set.
  const CLogBookData* data = nullptr;
  int glucoseUnitFlag = 1;  // 1 mg/dL, 0 mmol/L
  int insulinMode = 0;      // 2: carbohydrate rows shown
  int carbUnitFlag = 0;     // 0 grams, 1 the second unit

  int firstDataRow = 1;  // data row at which the next day's block starts
  int firstDay = 0;      // index of the day being drawn
  int blockX = 0, blockY = 0;
  int hourColumnsX = 0;

  // The day captions written while the page was drawn, one per day style.
  std::vector<std::string> dayCaptions;

  // Draws the page body from (LogBookCursorX, LogBookCursorY) with the page
  // inputs of report_model.h. Returns 0.
  int Draw(cairo_t* cr, ReportOutputMode mode);
};
