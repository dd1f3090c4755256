// Report set bench: a generated meter of 1,024 results, its full report set
// (every report item, the 90 days ending on the meter's last day) built and
// written as a PDF file, then the file rendered by pdftoppm in the same run.
// Prints both times, the file's size and the ratio producing / rendering,
// which is meant to stay below 0.5: making the file costs less than half of
// looking at it. With --no-render only the producing is timed (and the
// median of the runs printed), to compare builds.
//
//   report_set_bench [--runs N] [--keep FOLDER] [--no-render]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "reports/page_dispatcher.h"
#include "reports/page_margin.h"
#include "reports/report_build_request.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the program with its arguments (no shell) and waits; true on exit 0.
bool run(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The margin block reads the profile through the screen host; the bench has
// none, so any address stands for it and the texts come from here.
CUIRenderer* benchHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string keep;
  bool renderPages = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) {
      keep = argv[++i];
    } else if (!std::strcmp(argv[i], "--no-render")) {
      renderPages = false;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep FOLDER] [--no-render]\n", argv[0]);
      return 2;
    }
  }

  // The program folder of the build: configuration, English texts, pictures.
  SetProgramFolderForTesting(QEL_PROGRAM_DIR "/");
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  LoadLocalizationMap(GetLanguageFilePath("EN_US"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  SetAppLanguage("EN_US");
  SetPageMarginSource([](const CUIRenderer&) {
    PAGE_MARGIN_SOURCE source;
    source.firstName = "Alex";
    source.thirdName = "Silva";
    source.patientId = "CT-624939";
    source.serialNumber = "QN42153406";
    source.meterModelName = "Sample meter";
    return source;
  });

  SampleOptions options;
  options.maxResults = 1024;
  MeterCollectionPtr meter = makeSampleMeter(options);
  if (!meter) {
    std::fputs("report_set_bench: no meter\n", stderr);
    return 1;
  }
  auto record = std::make_unique<DeviceObject>();
  FillReportRecord(*meter, *record);
  const auto source = ReportSource::Freeze(*record);

  CReportSettings settings;
  settings.dateRange.end = MakeDateRecord({0, options.end.month, options.end.day, options.end.year});
  DATE_RECORD start;
  DayOrdinalToDate(GetDayOrdinal(options.end.month, options.end.day, options.end.year) - 89, start.month, start.day,
                   start.year);
  settings.dateRange.start = MakeDateRecord(start);
  settings.targets.useCustomTarget = 1;
  settings.targets.customTargetMin = 70;
  settings.targets.customTargetMax = 180;
  settings.targets.hypoThreshold = 70;
  settings.printColor = 1;
  const int kinds[] = {kReportSnapshot,        kReportModalDay,  kReportLogBook,
                       kReportDailyStatistics, kReportMealEvent, kReportMeterSettings};
  for (size_t i = 0; i < std::size(kinds); ++i) settings.items[i] = REPORT_ITEM {kinds[i]};

  const std::filesystem::path folder =
      keep.empty() ? std::filesystem::temp_directory_path() / ("report_set_bench_" + std::to_string(getpid()))
                   : std::filesystem::path(keep);
  std::filesystem::create_directories(folder);
  const std::string pdf = (folder / "report-set.pdf").string();

  double bestProduce = 1e9, bestRender = 1e9;
  std::vector<double> produced;
  int pages = 0;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    // Producing: the set built from the record and written page by page.
    const Clock::time_point produceStart = Clock::now();
    const REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings, source, false, false);
    const std::optional<REPORT_SET> set = BuildReports(request);
    if (!set) {
      std::fputs("report_set_bench: nothing was built\n", stderr);
      return 1;
    }
    CReportPageDispatcher dispatcher;
    dispatcher.SetReportSet(*set, &settings, false);
    dispatcher.SetHost(benchHost());
    ok = SaveAsPdf(pdf, set->totalPages, dispatcher.PageDrawer());
    const double produce = secondsSince(produceStart);
    pages = set->totalPages;
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(pdf, sizeError);
    produced.push_back(produce);
    if (!renderPages) {
      if (!ok) break;
      std::printf("run %d: %d pages, %.2f MB, producing %.3f s\n", r + 1, pages,
                  sizeError ? 0.0 : static_cast<double>(bytes) / 1e6, produce);
      continue;
    }

    // Rendering: every page of the file at pdftoppm's own resolution.
    const std::string prefix = (folder / "page").string();
    const Clock::time_point renderStart = Clock::now();
    ok = ok && run({"pdftoppm", "-png", pdf, prefix});
    const double render = secondsSince(renderStart);
    if (!ok) break;
    std::printf("run %d: %d pages, %.2f MB, producing %.3f s, rendering %.3f s, ratio %.3f\n", r + 1, pages,
                sizeError ? 0.0 : static_cast<double>(bytes) / 1e6, produce, render, produce / render);
    bestProduce = std::min(bestProduce, produce);
    bestRender = std::min(bestRender, render);
  }
  if (keep.empty()) std::filesystem::remove_all(folder);
  if (!ok) {
    std::fputs("report_set_bench: the PDF file could not be written or rendered (poppler-utils installed?)\n", stderr);
    return 1;
  }
  if (!renderPages) {
    std::sort(produced.begin(), produced.end());
    std::printf("median of %d: %d pages, producing %.3f s\n", runs, pages, produced[produced.size() / 2]);
    return 0;
  }
  const double ratio = bestProduce / bestRender;
  std::printf("best of %d: %d pages, producing %.3f s, rendering %.3f s, ratio %.3f (goal < 0.5): %s\n", runs, pages,
              bestProduce, bestRender, ratio, ratio < 0.5 ? "met" : "MISSED");
  return ratio < 0.5 ? 0 : 3;
}
