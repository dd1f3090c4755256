#pragma once
// The report model base and what every report model has in common: the
// report kinds with their titles, the output modes, the page frames of each
// kind in each mode, and the process-wide page inputs through which the page
// dispatcher hands some kinds their page.
//
// The models themselves (snapshot, modal day, logbook, daily statistics,
// meal event, meter settings) derive from CModel and each brings its own
// page drawing; this header holds only what they share.

#include <cstdint>
#include <string>

#include "shell/report_settings.h"

class CUIRenderer;

// Base of every report model and of every part view a model is made of.
// Owners free models through the virtual destructor.
class CModel {
 public:
  CModel() = default;
  virtual ~CModel() = default;
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;

  int32_t totalPageCount = 0;     // pages of the whole report set
  int32_t currentPageNumber = 0;  // 1-based page being drawn, within the whole set
  CUIRenderer* host = nullptr;    // the screen host; the page footer clears it after each page
  uint8_t legacyMeterFlag = 0;    // 1 for a meter of mode 3 or 4
};

// Report kind codes (the kind of a report item): kReportSnapshot (6110) ..
// kReportMeterSettings (6115), defined once with the report settings that
// hold them.
using ReportKind = int32_t;

// Title text ids of the kinds.
inline constexpr int kTextTitleSnapshot = 1276;
inline constexpr int kTextTitleModalDay = 1184;
inline constexpr int kTextTitleLogBook = 1157;
inline constexpr int kTextTitleDailyStatistics = 1071;
inline constexpr int kTextTitleMealEvent = 1168;
inline constexpr int kTextTitleMeterSettings = 1175;

struct ReportKindInfo {
  ReportKind kind;
  int titleTextId;
  bool builtForLegacyMeter;  // a meter of mode 3 or 4 gets this report
};

// The kind's entry, or none for a code outside 6110..6115 (such an item
// builds nothing and draws nothing).
const ReportKindInfo* FindReportKind(int kind);

// Whether an item of this kind gets a model: a known kind, and for a meter of
// mode 3 or 4 only the kinds built for it.
bool IsReportBuilt(int kind, bool legacyMeter);

// Output modes of page drawing.
enum ReportOutputMode : int {
  kOutputScreen = 1,  // the report viewer window
  kOutputPdf = 2,     // a PDF page of 843 x 597 points
  kOutputPrint = 3,   // the image canvas of direct printing
};

inline constexpr double kPdfPageWidth = 843;
inline constexpr double kPdfPageHeight = 597;

// A page frame: x, y, width, height in the page's units.
struct PAGE_FRAME {
  double x = 0, y = 0, width = 0, height = 0;
};

// The daily-statistics frame, held as left, top, right, bottom.
struct PAGE_EDGES {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Frames of the kinds that have one, per mode; cw and ch are the width and
// height of the viewer's client rectangle (used by the screen frames).
PAGE_FRAME ModalDayFrame(ReportOutputMode mode, double cw, double ch);
PAGE_FRAME LogBookFrame(ReportOutputMode mode, double cw, double ch);
PAGE_EDGES DailyStatisticsFrame(ReportOutputMode mode);
PAGE_FRAME MeterSettingsFrame(ReportOutputMode mode);
// The meter-settings frame while its model is built, and for the screen
// pass of its pagination.
inline constexpr PAGE_FRAME kMeterSettingsBuildFrame {0, 20, 1100, 1700};
inline constexpr PAGE_FRAME kMeterSettingsPaginationFrame {0, 20, 1000, 900};

// A label of a page: the label's language text, UTF-8.
struct REPORT_LABEL {
  std::string text;
};

// The style of one logbook day on a page.
struct LOGBOOK_DAY_STYLE {
  int32_t first = 8;
  int32_t second = 2;
  double red = 0, green = 0, blue = 0;  // the day's colour
  const char* sampleText = "  Friday, August 20, 2010";
  std::string caption;                  // filled by the logbook table while it draws the day
  std::string heading;                  // one blank and the heading's language text
};

// Process-wide page inputs, written by the framework (under the page lock)
// and read by the model of their kind while it draws a page.
extern PAGE_FRAME ModalDayPageFrame;
extern PAGE_FRAME LogBookPageFrame;
extern PAGE_FRAME MeterSettingsPageFrame;
extern int32_t ModalDayColour;
extern int32_t LogBookColour;
extern int32_t MeterSettingsColour;
extern double ModalDayTargetHigh;
extern double ModalDayTargetLow;
extern double LogBookTargetHigh;
extern double LogBookTargetLow;
extern const REPORT_LABEL* ModalDayLabels;  // six labels
extern const REPORT_LABEL* LogBookLabels;   // four labels
extern const LOGBOOK_DAY_STYLE* LogBookDayStyles;
extern int32_t LogBookDayStyleCount;
extern int32_t MeterSettingsPageIndex;
extern int32_t MeterSettingsPageCount;
extern uint8_t PdfPageFlag;
extern uint8_t PrintPageFlag;
