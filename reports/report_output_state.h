#pragma once
// Process-wide values of report output (PDF files and printing) that the page
// drawing reads, and the clock that dates the output.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Printer dots per inch over screen dots per inch, set before each page drawn
// for printing; the page models scale their drawing by them in kOutputPrint.
extern double PrintScaleX;
extern double PrintScaleY;
// 1 when the paper chosen for printing is Letter (the pages place their logo
// by it).
extern uint8_t PrintLetterPaperFlag;
// Set by each model's page drawing: "MeterSetting" after a meter-settings
// page, empty after any other.
extern std::string CurrentReportName;

// The time that dates report output: the creation date on the pages' margin
// and in the PDF files' metadata. The system clock unless a test fixed it.
std::time_t ReportNow();
// Test seam: a fixed clock; an empty function restores the system clock.
void SetReportClockForTesting(std::function<std::time_t()> clock);
