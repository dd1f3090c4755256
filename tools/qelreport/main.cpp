// qelreport: the report figures of a meter read, for checking them against
// an independent computation.
//
//   qelreport stats FILE.qel [options]   period, 90-day and time-of-day statistics
//   qelreport days FILE.qel [options]    daily-statistics days and logbook days
//   qelreport modalday FILE.qel [options] every figure and cell text of the modal-day page
//   qelreport meals FILE.qel [options]   the meal windows' day rows, summaries and page count
//   qelreport settings FILE.qel [options] every meter-settings row, the section heights and the page count

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/glucose_units.h"
#include "reports/period_statistics.h"
#include "reports/transformer_data.h"
#include "tools/qelreport/figure_writer.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelreport/report_figures.h"

namespace {

void usage(FILE* to) {
  std::fputs(
      "usage: qelreport stats FILE.qel [options]\n"
      "       qelreport days FILE.qel [options]\n"
      "       qelreport modalday FILE.qel [options]\n"
      "       qelreport meals FILE.qel [options]\n"
      "       qelreport settings FILE.qel [options]\n"
      "options:\n"
      "  --today DATE        the day the 90-day figures end on, YYYY-MM-DD (default: today)\n"
      "  --start DATE        first day of the period (default: 27 days before the end)\n"
      "  --end DATE          last day of the period (default: the today date)\n"
      "  --targets LOW,HIGH  glucose target range in mg/dL (default 70,180)\n"
      "  --hypo N            hypo threshold in mg/dL (default 70)\n"
      "  --meal BL,BH,AL,AH  before- and after-meal targets in mg/dL (default 70,130,100,180)\n"
      "  --legacy            count pages (and lay out the modal day) as for a meter of mode 3 or 4; a file of such a\n"
      "                      meter is taken as one without the option\n"
      "  --json              write one JSON object instead of lines\n"
      "  --help              print this text\n",
      to);
}

bool parseDate(const char* text, DATE_RECORD* out) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (!text || std::sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1) return false;
  DATE_RECORD date;
  DayOrdinalToDate(GetDayOrdinal(m, d, y), date.month, date.day, date.year);
  if (date.month != m || date.day != d) return false;  // no such day in that month
  *out = MakeDateRecord(date);
  return true;
}

bool parseNumbers(const char* text, std::vector<int>& out, size_t count) {
  out.clear();
  if (!text) return false;
  std::string rest = text;
  size_t pos = 0;
  while (out.size() < count) {
    char* end = nullptr;
    const long v = std::strtol(rest.c_str() + pos, &end, 10);
    if (end == rest.c_str() + pos || v < 0 || v > 1000) return false;
    out.push_back(static_cast<int>(v));
    pos = static_cast<size_t>(end - rest.c_str());
    if (pos < rest.size() && rest[pos] == ',') ++pos;
    else break;
  }
  return out.size() == count && pos == rest.size();
}

DATE_RECORD shifted(const DATE_RECORD& day, int days) {
  DATE_RECORD d;
  DayOrdinalToDate(GetDayOrdinal(day.month, day.day, day.year) + days, d.month, d.day, d.year);
  return MakeDateRecord(d);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    }
  }
  // The command and the file come first; an option in their place is no file.
  if (argc < 3 || argv[2][0] == '-') {
    usage(stderr);
    return 2;
  }
  FigureOptions o;
  const std::string command = argv[1];
  const std::string file = argv[2];
  bool json = false, haveStart = false, haveEnd = false, haveToday = false;
  std::vector<int> numbers;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (a == "--json") {
      json = true;
      continue;
    } else if (a == "--legacy") {
      o.legacy = true;
      continue;
    } else if (a == "--today") {
      ok = haveToday = parseDate(value, &o.today);
    } else if (a == "--start") {
      ok = haveStart = parseDate(value, &o.start);
    } else if (a == "--end") {
      ok = haveEnd = parseDate(value, &o.end);
    } else if (a == "--targets") {
      ok = parseNumbers(value, numbers, 2) && numbers[0] < numbers[1];
      if (ok) o.targetLow = numbers[0], o.targetHigh = numbers[1];
    } else if (a == "--hypo") {
      ok = parseNumbers(value, numbers, 1);
      if (ok) o.hypo = numbers[0];
    } else if (a == "--meal") {
      ok = parseNumbers(value, numbers, 4);
      if (ok) std::copy(numbers.begin(), numbers.end(), o.meal);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "qelreport: bad option %s %s\n", a.c_str(), value ? value : "");
      usage(stderr);
      return 2;
    }
    ++i;
  }
  if (command != "stats" && command != "days" && command != "modalday" && command != "meals" &&
      command != "settings") {
    usage(stderr);
    return 2;
  }
  if (!haveToday) o.today = ReportToday();
  if (!haveEnd) o.end = o.today;
  if (!haveStart) o.start = shifted(o.end, -27);
  if (CompareDateRecords(o.start, o.end) > 0) {
    std::fputs("qelreport: the start lies after the end\n", stderr);
    return 2;
  }

  auto record = std::make_unique<DeviceObject>();
  std::string error;
  int meterType = 0;
  if (!LoadMeterFile(file, *record, &error, &meterType)) {
    std::fprintf(stderr, "qelreport: %s\n", error.c_str());
    return 1;
  }
  // A meter of mode 3 or 4 is one whatever the options say.
  if (meterType == 3 || meterType == 4) o.legacy = true;
  // The meter languages' names and the configured meal targets.
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  // The band names and observation lines come from the English texts of the
  // program folder when they are there.
  LoadLocalizationMap(GetLanguageFilePath("EN_US"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  SetAppLanguage("EN_US");

  const auto source = ReportSource::Freeze(*record);
  FigureWriter out;
  if (command == "stats") WriteStatisticsFigures(*source, o, out);
  else if (command == "modalday") WriteModalDayFigures(*source, o, out);
  else if (command == "meals") WriteMealFigures(*source, o, out);
  else if (command == "settings") WriteSettingsFigures(*source, o, out);
  else WriteDayFigures(source, o, out);
  out.Write(stdout, json);
  return 0;
}
