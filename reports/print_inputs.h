#pragma once
// Process-wide values that direct printing sets before it draws a page and
// that the report pages read, and the name of the report drawn last.

#include <cstdint>
#include <string>

// Scale factors of the print canvas.
extern double PrintScaleX;
extern double PrintScaleY;
// 1 when the printer's paper is Letter.
extern uint8_t PrintLetterPaperFlag;
// The report name of the page drawn last ("MeterSetting" after a
// meter-settings page, empty after any other).
extern std::string CurrentReportName;
