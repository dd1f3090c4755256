/*
 * Turns a built report set into per-page expectations, and pins the margin texts and the clock
 * that would otherwise vary between runs. PageKinds and ExpectedPageTexts walk the reports in the
 * same order and add one entry per page, so an index means the same page in both results.
 * ExpectedPageTexts picks its branch by the model's dynamic type and works out the page's share
 * from the model's own data. The two setters install hooks that outlast the call, so a test that
 * turns one on has to turn it off again.
 */
#include "reports/tests/report_set_test_support.h"

#include <algorithm>
#include <ctime>

#include "reports/daily_statistics_model.h"
#include "reports/logbook_model.h"
#include "reports/meal_event_model.h"
#include "reports/meter_settings_model.h"
#include "reports/modal_day_model.h"
#include "reports/page_margin.h"
#include "reports/report_output_state.h"
#include "reports/snapshot_report.h"

std::vector<int> PageKinds(const REPORT_SET& set) {
  std::vector<int> kinds;
  for (const BUILT_REPORT& report : set.reports)
    for (int p = 0; p < report.pages; ++p) kinds.push_back(report.kind);
  return kinds;
}

std::vector<std::vector<std::string>> ExpectedPageTexts(const REPORT_SET& set) {
  std::vector<std::vector<std::string>> texts;
  for (const BUILT_REPORT& report : set.reports) {
    // w counts pages within one report and restarts at 0 for the next; the position in the whole
    // set is the index in texts.
    for (int w = 0; w < report.pages; ++w) {
      std::vector<std::string> page {report.title};
      if (auto* logbook = dynamic_cast<const CLogBookModel*>(report.model.get())) {
        const CLogBookData& data = *logbook->data();
        // Three days to a page: with 7 days, page 2 starts at d = 6 and ends at min(9, 7), so it
        // holds one caption.
        for (int d = 3 * w; d < std::min(3 * w + 3, data.dayCount); ++d)
          page.push_back(MakeDateRecord(data.dayEntries[static_cast<size_t>(d)].date).FormatDate(1, false));
        page.push_back(set.rangeText);
      } else if (auto* daily = dynamic_cast<const DailyStatisticsReportModel*>(report.model.get())) {
        // before is the number of pages taken by the days already passed; the page belongs to the
        // first day whose running total exceeds w. With {2, 1, 3} pages and w = 2, day 0 ends at
        // 2, which is not above 2, and day 1 reaches 3.
        int before = 0;
        const auto& pagesPerDay = daily->pagesPerDay();
        for (size_t d = 0; d < pagesPerDay.size(); ++d) {
          if (before + pagesPerDay[d] > w) {
            const DayEntry& day = daily->data()->days[d];
            page.push_back(FormatShortDate(day.month, day.day, day.year));
            break;
          }
          before += pagesPerDay[d];
        }
      } else if (auto* modalDay = dynamic_cast<const CModalDayReportModel*>(report.model.get())) {
        // The table's heading and labels, the hour row, the legend's target
        // line and every statistic cell of the page.
        page.insert(page.end(), {set.rangeText, "Hourly glucose", "Standard deviation", "12a", "10p"});
        const MODAL_DAY_SETUP setup = modalDay->Setup();
        page.push_back(ModalDayLegendTarget(setup));
        // A model without data still owes its headings and target line, but no cells.
        if (modalDay->data()) {
          const MODAL_DAY_TEXTS cells = BuildModalDayTexts(*modalDay->data(), setup);
          for (const auto& row : cells.statistics) page.insert(page.end(), row.begin(), row.end());
          page.insert(page.end(), cells.overall.begin(), cells.overall.end());
        }
      } else if (dynamic_cast<const CMealEvent_ReportModel*>(report.model.get())) {
        page.insert(page.end(), {set.rangeText, "Breakfast", "Lunch", "Dinner", "Legend"});
        if (w == report.pages - 1) page.push_back("Average");
      } else if (auto* settings = dynamic_cast<const CMeterSettingsReportModel*>(report.model.get())) {
        // The headings, labels and values of the page's sections (values
        // without their unit, which stands apart).
        page.insert(page.end(), {set.rangeText, "Notes"});
        const SETTINGS_REPORT_DATA& data = *settings->data();
        const std::vector<std::string> labels = settings->Labels();
        const SETTINGS_PAGE_SECTIONS s =
            FindSettingsPageSections(NominalSettingsSectionHeights(data), w + 1);
        // A negative first marks a page without sections: max() keeps k valid, and the s.first
        // test then stops the loop at once.
        for (int k = std::max(s.first, 0); s.first >= 0 && k <= s.last && k < data.SectionCount(); ++k) {
          const int v = data.FirstValueOfSection(k);
          // Labels hold each heading followed by its row labels, while values hold rows only, so k
          // headings shift the index. If section 1 starts at value 2, its heading is label 3 and
          // its first row label 4.
          page.push_back(labels[static_cast<size_t>(k + v)]);
          for (int r = 0; r < data.rowCounts[static_cast<size_t>(k)]; ++r) {
            page.push_back(labels[static_cast<size_t>(k + v + r + 1)]);
            const std::string& value = data.values[static_cast<size_t>(v + r)];
            // Without the unit, find gives npos and substr keeps the whole value.
            page.push_back(value.substr(0, value.find(" " + data.unitCaption)));
          }
        }
      } else if (dynamic_cast<const CSnapshot_ReportModel*>(report.model.get())) {
        page.push_back(set.rangeText);
      }
      texts.push_back(std::move(page));
    }
  }
  return texts;
}

// Leading blanks vanish because out is still empty, but a trailing run leaves one blank: " a\n\n b
// " becomes "a b ".
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

void SetTestMarginSource(bool on) {
  if (!on) return SetPageMarginSource({});
  SetPageMarginSource([](const CUIRenderer&) {
    PAGE_MARGIN_SOURCE source;
    source.firstName = "Anna";
    source.thirdName = "Berg";
    source.patientId = "PX-4711";
    source.serialNumber = "SN0042";
    source.meterModelName = "Sample meter";
    return source;
  });
}

void SetTestReportClock(bool on) {
  if (!on) return SetReportClockForTesting({});
  SetReportClockForTesting([] {
    std::tm t {};
    // tm counts years from 1900 and months from 0, so 125 and 5 are June 2025; tm_isdst = -1 lets
    // mktime work out daylight saving, which keeps noon at local noon.
    t.tm_year = 125, t.tm_mon = 5, t.tm_mday = 30, t.tm_hour = 12, t.tm_isdst = -1;
    return std::mktime(&t);
  });
}
