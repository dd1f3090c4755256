/*
 * Answers which report kinds exist and gives the page geometry for each output mode, and provides
 * the storage of the process-wide page inputs. IsReportBuilt goes through FindReportKind, so one
 * row in the kind table decides both questions. The frame functions depend on their arguments
 * alone and neither read nor write the page inputs.
 */
#include "reports/report_model.h"

namespace {

// Rows are matched by kind code, so their order carries no meaning.
constexpr ReportKindInfo kKinds[] = {
    {kReportSnapshot, kTextTitleSnapshot, true},
    {kReportModalDay, kTextTitleModalDay, true},
    {kReportLogBook, kTextTitleLogBook, true},
    {kReportDailyStatistics, kTextTitleDailyStatistics, true},
    {kReportMealEvent, kTextTitleMealEvent, false},
    {kReportMeterSettings, kTextTitleMeterSettings, false},
};

}  // namespace

PAGE_FRAME ModalDayPageFrame;
PAGE_FRAME LogBookPageFrame;
PAGE_FRAME MeterSettingsPageFrame;
int32_t ModalDayColour = 0;
int32_t LogBookColour = 0;
int32_t MeterSettingsColour = 0;
double ModalDayTargetHigh = 0;
double ModalDayTargetLow = 0;
double LogBookTargetHigh = 0;
double LogBookTargetLow = 0;
const REPORT_LABEL* ModalDayLabels = nullptr;
const REPORT_LABEL* LogBookLabels = nullptr;
const LOGBOOK_DAY_STYLE* LogBookDayStyles = nullptr;
int32_t LogBookDayStyleCount = 0;
int32_t MeterSettingsPageIndex = 0;
int32_t MeterSettingsPageCount = 0;
uint8_t PdfPageFlag = 0;
uint8_t PrintPageFlag = 0;

const ReportKindInfo* FindReportKind(int kind) {
  for (const ReportKindInfo& info : kKinds)
    if (info.kind == kind) return &info;
  return nullptr;
}

// An unknown kind gives false for either meter; kReportMealEvent gives true normally and false
// when legacyMeter is set.
bool IsReportBuilt(int kind, bool legacyMeter) {
  const ReportKindInfo* info = FindReportKind(kind);
  return info && (!legacyMeter || info->builtForLegacyMeter);
}

// With cw 1000 the screen frame runs from x 20 for 980 units and so ends at the client's right
// edge.
PAGE_FRAME ModalDayFrame(ReportOutputMode mode, double cw, double ch) {
  switch (mode) {
    case kOutputScreen: return {20, 20, cw - 20, ch};
    case kOutputPdf: return {15, 60, 900, 500};
    case kOutputPrint: return {20, 60, 870, 230};
  }
  // Reached for a value outside the three modes; the frame is then all zeros.
  return {};
}

PAGE_FRAME LogBookFrame(ReportOutputMode mode, double cw, double ch) {
  switch (mode) {
    case kOutputScreen: return {20, 20, cw - 25, ch};
    case kOutputPdf: return {60, 40, 900, 480};
    case kOutputPrint: return {60, 40, 870, 400};
  }
  return {};
}

// These are edges, not sizes: outside screen mode the frame is 870 - 30 = 840 wide and 400 - 60 =
// 340 high.
PAGE_EDGES DailyStatisticsFrame(ReportOutputMode mode) {
  if (mode == kOutputScreen) return {30, 20, 1000, 1000};
  return {30, 60, 870, 400};
}

PAGE_FRAME MeterSettingsFrame(ReportOutputMode mode) {
  switch (mode) {
    case kOutputScreen: return {0, 20, 1200, 900};
    case kOutputPdf: return {25, 20, 900, 600};
    case kOutputPrint: return {20, 20, 900, 600};
  }
  return {};
}
