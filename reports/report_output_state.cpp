/*
 * Stores the values page drawing reads during output, and a replaceable clock with the system time
 * as fallback.
 */
#include "reports/report_output_state.h"

#include <utility>

double PrintScaleX = 1.0;
double PrintScaleY = 1.0;
uint8_t PrintLetterPaperFlag = 0;
std::string CurrentReportName;

namespace {
// A function-local static is constructed on first use, whatever the initialisation order of other
// globals.
std::function<std::time_t()>& reportClock() {
  static std::function<std::time_t()> clock;
  return clock;
}
}  // namespace

std::time_t ReportNow() {
  const auto& clock = reportClock();
  return clock ? clock() : std::time(nullptr);
}

void SetReportClockForTesting(std::function<std::time_t()> clock) { reportClock() = std::move(clock); }
