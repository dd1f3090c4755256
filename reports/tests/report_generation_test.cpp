// Report set generation helpers: day counts across daylight-saving changes
// and refused dates, the range text, the automatic file name kept inside its
// folder, and the automatic save with its path limit.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "shell/app_config.h"
#include "reports/report_generation.h"
#include "reports/report_output_state.h"
#include "reports/tests/drawing_test_support.h"

namespace {

DATE_RECORD date(int month, int day, int year) { return MakeDateRecord({0, month, day, year}); }

// Pages with nothing on them.
ReportPageDrawer BlankPages() {
  return [](int, cairo_surface_t* surface, int, int) {
    cairo_t* cr = cairo_create(surface);
    cairo_show_page(cr);
    cairo_destroy(cr);
  };
}

// A time zone with daylight saving (central Europe's rule), for one test.
class DaylightSavingZone {
 public:
  DaylightSavingZone() {
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~DaylightSavingZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(DaysInRangeInclusive, CountsCalendarDaysAndRefusesImpossibleDates) {
  DaylightSavingZone zone;
  struct Case {
    const char* name;
    DATE_RECORD first, second;
    std::optional<int> days;
  } cases[] = {
      {"one day", date(6, 1, 2025), date(6, 1, 2025), 1},
      {"28 days across the spring change", date(3, 10, 2025), date(4, 6, 2025), 28},
      {"28 days across the autumn change", date(10, 13, 2025), date(11, 9, 2025), 28},
      {"a year across both changes", date(1, 1, 2025), date(12, 31, 2025), 365},
      {"the first year allowed", date(1, 1, 1900), date(1, 7, 1900), 7},
      {"a year before 1900", date(12, 25, 1899), date(1, 7, 1900), std::nullopt},
      {"month 13", date(13, 1, 2025), date(1, 7, 2026), std::nullopt},
      {"month 0", date(1, 1, 2025), date(0, 7, 2025), std::nullopt},
      {"day 0", date(1, 0, 2025), date(1, 7, 2025), std::nullopt},
      {"day 32", date(1, 1, 2025), date(1, 32, 2025), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DaysInRangeInclusive(c.first, c.second), c.days);
  }
}

class ReportGeneration : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
  }
};

TEST_F(ReportGeneration, RangeTextNamesBothDatesAndTheDays) {
  DaylightSavingZone zone;
  EXPECT_EQ(BuildReportRangeText(date(3, 10, 2025), date(4, 6, 2025)), "Mar 10, 2025 - Apr 06, 2025 (28 days)");
  EXPECT_EQ(BuildReportRangeText(date(3, 10, 1899), date(4, 6, 2025)), std::nullopt);
}

TEST(ReportPdfName, FollowsTheStyleAndStaysInsideItsFolder) {
  std::tm t {};
  t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 12, t.tm_isdst = -1;
  const std::time_t now = std::mktime(&t);  // 5 March 2024, local
  auto source = [](std::string s0, std::string s1, std::string s2, std::string s3, std::string serial) {
    REPORT_NAME_SOURCE r;
    r.strings[0] = std::move(s0), r.strings[1] = std::move(s1), r.strings[2] = std::move(s2);
    r.strings[3] = std::move(s3), r.serialNumber = std::move(serial);
    return r;
  };
  struct Case {
    const char* name;
    int style;
    REPORT_NAME_SOURCE texts;
    std::string file;
  } cases[] = {
      {"style 1", 1, source("Anna", "Maria", "Berg", "A7", "QT4K"), "Berg_Anna_Maria_030524.pdf"},
      {"style 1 without names", 1, source("", "", "", "A7", "QT4K"), "QT4K_030524.pdf"},
      {"style 1 with the first name only", 1, source("Anna", "", "", "", "QT4K"), "Anna_030524.pdf"},
      {"style 1 without middle initial", 1, source("Alex", "", "Silva", "", "QT4K"), "Silva_Alex_030524.pdf"},
      {"style 1 without first name", 1, source("", "B", "Silva", "", "QT4K"), "Silva_B_030524.pdf"},
      {"style 2", 2, source("Anna", "", "Berg", "A7", "QT4K"), "A7_030524.pdf"},
      {"style 2 without id", 2, source("Anna", "", "Berg", "", "QT4K"), "QT4K_030524.pdf"},
      {"style 3", 3, source("Anna", "", "Berg", "A7", "QT4K"), "A7_Berg_030524.pdf"},
      {"style 3 without id and name", 3, source("Anna", "", "", "", "QT4K"), "QT4K_030524.pdf"},
      {"style 3 without id", 3, source("Anna", "", "Berg", "", "QT4K"), "Berg_030524.pdf"},
      {"style 4", 4, source("Anna", "", "Berg", "A7", "QT4K"), "QT4K_030524.pdf"},
      {"another style", 5, source("Anna", "", "Berg", "A7", "QT4K"), "_030524.pdf"},
      {"a path in the id", 2, source("", "", "", "../../etc/x", "QT4K"), ".._.._etc_x_030524.pdf"},
      {"controls and reserved characters", 1, source("A\nn", "M\t", "B:e*r?g", "", ""),
       "B_e_r_g_A_n_M__030524.pdf"},
      {"a slash in the serial number", 4, source("", "", "", "", "QT/4K\\1"), "QT_4K_1_030524.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildReportPdfName(c.style, c.texts, now), c.file);
  }
}

TEST_F(ReportGeneration, AutoSaveWritesWithinThePathLimit) {
  ScratchDir out;
  int drawn = 0;
  const ReportPageDrawer draw = [&drawn](int, cairo_surface_t* surface, int, int) {
    ++drawn;
    cairo_t* cr = cairo_create(surface);
    cairo_show_page(cr);
    cairo_destroy(cr);
  };
  // A folder that does not exist yet, named so that the path has 259 and
  // then 260 characters.
  const std::string folder = out.path() + "auto/saved";
  const std::string base = std::string(kReportPathMaxChars - folder.size() - 1 - 4, 'n');
  ASSERT_GT(base.size(), 10u);
  EXPECT_EQ(AutoSaveReportSet(folder, base + ".pdf", 2, draw), ReportAutoSave::kSaved);
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + base + ".pdf"));
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(AutoSaveReportSet(folder, base + "x.pdf", 2, draw), ReportAutoSave::kPathTooLong);
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + base + "x.pdf"));
  EXPECT_EQ(drawn, 2);

  // A folder that cannot be made (a file stands in its way) and a full disk
  // leave no file and say so.
  WriteTextFile(out.path() + "blocked", "x");
  EXPECT_EQ(AutoSaveReportSet(out.path() + "blocked/reports", "set.pdf", 2, draw), ReportAutoSave::kNotWritten);
  // No folder at all: nothing is drawn or written (the name alone would be
  // a file in the root folder).
  const std::string rootName = "_" + std::to_string(::getpid()) + "_report.pdf";
  const int drawnBefore = drawn;
  EXPECT_EQ(AutoSaveReportSet("", rootName, 2, draw), ReportAutoSave::kNotWritten);
  EXPECT_EQ(drawn, drawnBefore);
  EXPECT_FALSE(std::filesystem::exists("/" + rootName));
  // A full disk, in a child whose files may not grow past 1,000 bytes.
  const std::string full = out.path() + "full";
  std::filesystem::create_directories(full);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &small);
    const bool refused = AutoSaveReportSet(full, "set.pdf", 2, draw) == ReportAutoSave::kNotWritten;
    _exit(refused && std::filesystem::is_empty(full) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A link planted at the predictable file name of an automatic save is
// replaced by the report; the file it leads to keeps its content.
TEST_F(ReportGeneration, AutoSaveReplacesALinkAtItsFileNameAndNeverWritesThroughIt) {
  namespace fs = std::filesystem;
  ScratchDir out;
  const ReportPageDrawer draw = BlankPages();
  const std::string folder = out.path() + "auto";
  fs::create_directories(folder);
  const std::string victim = out.path() + "victim.txt";
  { std::ofstream(victim) << "keep me"; }
  fs::create_symlink(victim, folder + "/report.pdf");
  ASSERT_EQ(AutoSaveReportSet(folder, "report.pdf", 1, draw), ReportAutoSave::kSaved);
  EXPECT_FALSE(fs::is_symlink(folder + "/report.pdf"));
  std::ifstream saved(folder + "/report.pdf", std::ios::binary);
  std::string head(5, '\0');
  saved.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  // Nothing but the report is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A FIFO planted at the file name of an automatic save is not opened (its
// open would wait for a writer for ever): the report is written beside it
// and takes its name.
TEST_F(ReportGeneration, AutoSaveNeverWaitsOnAFifoAtItsFileName) {
  namespace fs = std::filesystem;
  ScratchDir out;
  const ReportPageDrawer draw = BlankPages();
  const std::string folder = out.path() + "auto";
  fs::create_directories(folder);
  const std::string fifo = folder + "/report.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  auto saving = std::async(std::launch::async, [&] { return AutoSaveReportSet(folder, "report.pdf", 1, draw); });
  if (saving.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the blocked open go, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    saving.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "the automatic save waited on the FIFO";
  }
  EXPECT_EQ(saving.get(), ReportAutoSave::kSaved);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
  std::ifstream saved(fifo, std::ios::binary);
  std::string head(5, '\0');
  saved.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

}  // namespace
