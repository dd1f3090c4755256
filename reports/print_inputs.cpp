/*
 * Defines the shared print values, starting unscaled, not Letter and unnamed.
 */
#include "reports/print_inputs.h"

double PrintScaleX = 1;
double PrintScaleY = 1;
uint8_t PrintLetterPaperFlag = 0;
std::string CurrentReportName;
