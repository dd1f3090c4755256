#pragma once
// The figures qelreport writes: every figure of the period statistics and
// the transformer data, and the days of the daily-statistics and logbook
// data, computed by the report code over a frozen meter record.

#include <memory>

#include "shell/dates.h"
#include "reports/reading_table.h"
#include "tools/qelreport/figure_writer.h"

struct FigureOptions {
  DATE_RECORD today, start, end;
  int targetLow = 70, targetHigh = 180, hypo = 70;  // mg/dL
  int meal[4] = {70, 130, 100, 180};                // before low, high, after low, high (mg/dL)
  bool legacy = false;                              // page rules of a meter of mode 3 or 4
};

void WriteStatisticsFigures(const ReportSource& source, const FigureOptions& options, FigureWriter& out);
// Every figure and cell text of the modal-day page of the period.
void WriteModalDayFigures(const ReportSource& source, const FigureOptions& options, FigureWriter& out);
// The meal windows of the period: every day row, the summary, the average
// curve and the meal-event report's page count.
void WriteMealFigures(const ReportSource& source, const FigureOptions& options, FigureWriter& out);
// Every row of the meter-settings table (section headings, labels and
// values), the sections' heights by the table's layout and the report's
// page count (none for a meter of mode 3 or 4).
void WriteSettingsFigures(const ReportSource& source, const FigureOptions& options, FigureWriter& out);
void WriteDayFigures(const std::shared_ptr<const ReportSource>& source, const FigureOptions& options,
                     FigureWriter& out);
