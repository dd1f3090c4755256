// The snapshot page of whole meters: the bundled sample and two generated
// meters (mg/dL and mmol/L), each drawn as a PDF page of 843 x 597 points
// and as PNG into the build output (reports-samples/), then read back with
// poppler: the figures in the page's texts must be the figures qelreport
// writes for the same file, period and targets.

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "shell/app_config.h"
#include "shell/tests/test_support.h"
#include "reports/report_drawing.h"
#include "reports/snapshot_report.h"
#include "reports/tests/drawing_test_support.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"
#include "reports/tests/snapshot_test_support.h"
#include "tools/qelreport/meter_file.h"

namespace {

// The page's lowest panel ends well above the page's lower edge: the last
// 12 points (about 4 mm, what printers keep blank) of the page (PNG at
// 144 dpi) are white under the panels.
void ExpectPanelsOnThePage(const std::string& png) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  // Cairo gives a surface with an error status, not null, for a PNG it can't read; the assertion
  // then leaves this helper before any pixel is touched.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << png;
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  // Pixels per point: at 144 dpi a page of 597 points is 1194 pixels high, which gives 2. The
  // limit checked at the end is then 1194 - 24 = 1170.
  const double perPoint = height / kPdfPageHeight;
  // Stays -1 on a blank page. That is why the first check below asks for ink past the middle: a
  // blank page would pass the second one.
  int lowestInk = -1;
  // Rows are scanned from top to bottom, so the last row with ink wins. The columns looked at run
  // from 60 to 600 points, pixels 120 to 1199; the break ends just the current row.
  for (int y = 0; y < height; ++y)
    for (int x = static_cast<int>(60 * perPoint); x < std::min(width, static_cast<int>(600 * perPoint)); ++x) {
      // A pixel takes four bytes, but rows are stride bytes apart, which can be more than 4 *
      // width.
      const unsigned char* p = data + y * stride + 4 * x;
      // Channels of 240 and more count as white, so faint edge smoothing is not taken for ink.
      if (p[0] < 240 || p[1] < 240 || p[2] < 240) {
        lowestInk = y;
        break;
      }
    }
  // data points into the image and must not be read after this line; the checks below use plain
  // numbers.
  cairo_surface_destroy(image);
  EXPECT_GT(lowestInk, height / 2) << png;
  EXPECT_LT(lowestInk, height - static_cast<int>(12 * perPoint)) << png << ": the lowest panel runs off the page";
}


// Runs the command and gives its standard output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  // Items of size 1 make n a byte count, so a short last chunk is appended at its true length.
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The exit status is dropped: a command that fails just gives what it wrote before, possibly
  // nothing.
  pclose(pipe);
  return out;
}

// Leading zeros keep the form fixed at 10 characters and the terminator: June 3, 2025 becomes
// 2025-06-03. It serves both as qelreport's date arguments and as the page's range text.
std::string iso(const DATE_RECORD& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

DATE_RECORD date(int y, int m, int d) {
  DATE_RECORD r;
  r.year = y;
  r.month = m;
  r.day = d;
  return MakeDateRecord(r);
}

// "section.name value" lines of qelreport stats.
std::map<std::string, std::string> qelreportStats(const std::string& file, const DATE_RECORD& today,
                                                  const DATE_RECORD& start, const DATE_RECORD& end) {
  // A line is split at its first blank, so a value may hold blanks itself, as the sentences under
  // observations.line0 do. Lines without a blank are skipped, and a repeated key keeps its last
  // value.
  std::map<std::string, std::string> figures;
  std::istringstream in(run(std::string(QEL_QELREPORT) + " stats " + file + " --today " + iso(today) + " --start " +
                            iso(start) + " --end " + iso(end)));
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) figures[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return figures;
}

// Runs of white space become one blank.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    // A blank is dropped at the start and after another blank, so leading white space vanishes
    // while a run at the end leaves one blank: "\n a  b\n" becomes "a b ". Searches below that end
    // in a blank rely on this.
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// The text of a region of the page (points), in poppler's layout, with
// white space squeezed.
std::string pageText(const std::string& pdf, int x, int y, int w, int h) {
  // At 72 dpi one pixel of pdftotext's crop box is one point, so the region can be given in page
  // points. The dash at the end sends the text to standard output.
  return squeezed(run("pdftotext -layout -x " + std::to_string(x) + " -y " + std::to_string(y) + " -W " +
                      std::to_string(w) + " -H " + std::to_string(h) + " -r 72 " + pdf + " -"));
}

// A missing key is reported as a failure and read as 0, so the test goes on with the other
// figures. A value that doesn't start with a number makes std::stod throw.
double number(const std::map<std::string, std::string>& f, const std::string& key) {
  const auto it = f.find(key);
  EXPECT_NE(it, f.end()) << key;
  return it == f.end() ? 0 : std::stod(it->second);
}

// Rounds halves away from zero on the float value, before printf sees it: 7.25 becomes 72.5, then
// 73, then 7.3, where "%.1f" alone would print 7.2.
float round1(double v) { return std::round(static_cast<float>(v) * 10) / 10; }
std::string oneDecimal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", round1(v));
  return text;
}
// Cuts the fraction off rather than rounding: 42.9 gives 42.
std::string whole(double v) { return std::to_string(static_cast<int>(v)); }

// One meter to draw and check. The name goes into the output files' names and the failure trace;
// mmol is the unit the file is expected to use and picks how glucose values are written.
struct Meter {
  const char* name;
  std::string file;
  DATE_RECORD today, start, end;
  bool mmol;
};

// SetUp prepares a program folder with logos, English texts and the targets. writePage draws the
// files and checks their layout; checkMeter compares the page's texts with qelreport's figures.
class SnapshotPage : public ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetAppLanguage("EN_US");
    // The banner logos of the program folder.
    std::filesystem::create_directories(programDir_.file("images"));
    // copy_file throws when its target exists, so this needs a program folder that doesn't hold
    // the logos yet.
    for (const char* logo : {"Report_Banner_Logo_Color.png", "Report_Banner_Logo_BW.png"})
      std::filesystem::copy_file(AssetsFolder() + "images/" + logo, programDir_.file("images/") + logo);
    LoadConfig({{"imagePath", "images/"}});
    std::filesystem::create_directories(kFolder);
    // qelreport's default targets.
    settings_.Set(70, 180, 70, {70, 130, 100, 180});
  }

  // Draws the meter's snapshot into <name>.pdf and <name>.png.
  std::string writePage(const Meter& m, const std::shared_ptr<const ReportSource>& source, int colour) {
    CSnapshot_ReportModel model;
    model.SetDates(m.start, m.end);
    model.rangeText = iso(m.start) + " - " + iso(m.end);
    model.reportSettings = settings_.get();
    model.colourFlag = colour;
    model.data.source = source;
    // Today comes from the meter entry, not from the clock, so the 30 and 90 day figures don't
    // depend on the day the test runs.
    model.data.today = m.today;
    const std::string base = kFolder + "/snapshot-" + m.name + (colour ? "" : "-bw");
    const PageMarginForTests margin;
    // The hook is shared by the tests, so it is set just for this drawing and put back to null
    // after it. The lambda needs no capture, as the page and its surface arrive as arguments.
    SnapshotMarginBlockDrawer = [](CModel& page, cairo_surface_t* surface, int mode, int x, int y, int height) {
      PageMarginForTests::DrawMarginBlock(page, surface, mode, x, y, height);
    };
    cairo_surface_t* pdf = cairo_pdf_surface_create((base + ".pdf").c_str(), kPdfPageWidth, kPdfPageHeight);
    model.DrawPage(pdf, kOutputPdf);
    SnapshotMarginBlockDrawer = nullptr;
    // Finishing writes the rest of the PDF, so the status read next covers write errors too, and
    // pdftoppm below finds a complete file.
    cairo_surface_finish(pdf);
    EXPECT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pdf);
    run("pdftoppm -png -r 144 -singlefile " + base + ".pdf " + base);
    EXPECT_TRUE(PathExists(base + ".png")) << base;
    ExpectMarginTextsApart(base + ".pdf");
    ExpectPanelsOnThePage(base + ".png");
    return base + ".pdf";
  }

  void checkMeter(const Meter& m);

  const std::string kFolder = QEL_REPORT_SAMPLES_DIR;
  SnapshotTestSettings settings_;
};

// Loads the meter, lets qelreport compute its figures, then looks for them region by region in the
// drawn page. The texts are read from the colour page; the black and white page just goes through
// writePage's layout checks.
void SnapshotPage::checkMeter(const Meter& m) {
  SCOPED_TRACE(m.name);
  auto record = std::make_unique<DeviceObject>();
  std::string error;
  ASSERT_TRUE(LoadMeterFile(m.file, *record, &error)) << error;
  const auto source = ReportSource::Freeze(*record);
  // A unit flag of 0 means mmol/L. The entry's mmol must agree, since it picks the number formats
  // below.
  ASSERT_EQ(source->table().glucoseUnitFlag == 0, m.mmol);
  const auto f = qelreportStats(m.file, m.today, m.start, m.end);
  ASSERT_GT(number(f, "period.count"), 20) << "the period holds readings";
  ASSERT_GT(number(f, "ninety_days.last30_count"), 20) << "the last 30 days hold readings";

  const std::string pdf = writePage(m, source, 1);
  writePage(m, source, 0);
  // The blank after the 1 keeps 10 or 12 pages from matching.
  EXPECT_NE(squeezed(run("pdfinfo " + pdf)).find("Pages: 1 "), std::string::npos);

  // The left column, summary panel rows: headings at 383 and values right-
  // aligned at 630 (page units, x 0.74 on the PDF page).
  const std::string summary = pageText(pdf, 45, 60, 515, 215);
  // Writes a glucose value as the page must show it: 0 as a dash, mmol/L with one decimal, a mean
  // in mg/dL rounded and other mg/dL values cut to whole numbers. A mean of 142.6 must therefore
  // read 143.
  auto glucose = [&m](double v, bool mean) {
    if (v == 0) return std::string("-");
    if (m.mmol) return oneDecimal(v);
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return mean ? std::string(text) : whole(v);
  };
  const std::string unit = m.mmol ? "mmol/L" : "mg/dL";
  const struct {
    std::string heading, value;
  } summaryRows[] = {
      {"Average", glucose(number(f, "period.mean"), true) + " " + unit},
      {"Highest", glucose(number(f, "period.max"), false) + " " + unit},
      {"Lowest", glucose(number(f, "period.min"), false) + " " + unit},
      {"Standard deviation", oneDecimal(number(f, "period.sd"))},
      {"Readings", whole(number(f, "period.count"))},
      {"Readings per day", oneDecimal(number(f, "period.readings_per_day"))},
      {"Days without readings", whole(number(f, "period.days_without_glucose"))},
      {"Below hypo threshold", whole(number(f, "period.hypo_count"))},
  };
  // The closing blank ends the value, so 28 isn't found in 280. The search minds upper and lower
  // case, so "Readings 28 " can't match inside "Days without readings 28 ".
  for (const auto& row : summaryRows)
    EXPECT_NE(summary.find(row.heading + " " + row.value + " "), std::string::npos)
        << row.heading << " " << row.value << "\n"
        << summary;
  for (const char* share : {"period.above_percent", "period.within_percent", "period.below_percent"})
    EXPECT_NE(summary.find(whole(number(f, share)) + "%"), std::string::npos) << share;

  // The graph panel's table: the last 30 days, then the last 90.
  const std::string table = pageText(pdf, 270, 255, 290, 170);
  // Entry k belongs to entry k of headings, and the branches on k below rely on this order: 0 to 2
  // are glucose values, 3 and 5 have one decimal, and 4, 6 and 7 are whole counts. Adding or
  // moving a row means changing both arrays and the loop.
  const char* const figures[] = {"mean",      "max", "min", "sd", "count", "readings_per_day", "days_without_glucose",
                                 "hypo_count"};
  const char* const headings[] = {"Average",
                                  "Highest",
                                  "Lowest",
                                  "Standard deviation",
                                  "Readings",
                                  "Readings per day",
                                  "Days without readings",
                                  "Below hypo threshold"};
  for (int k = 0; k < 8; ++k) {
    std::string cells[2];
    for (int c = 0; c < 2; ++c) {
      // Builds keys such as ninety_days.last30_mean.
      const double v = number(f, std::string("ninety_days.last") + (c == 0 ? "30_" : "90_") + figures[k]);
      if (k <= 2)
        cells[c] = glucose(v, k == 0);
      else if (k == 3 || k == 5)
        cells[c] = oneDecimal(v);
      else
        cells[c] = whole(v);
    }
    // Both cells are searched for as one string, which also checks that the 30 days stand before
    // the 90.
    EXPECT_NE(table.find(std::string(headings[k]) + " " + cells[0] + " " + cells[1]), std::string::npos)
        << headings[k] << " " << cells[0] << " " << cells[1] << "\n"
        << table;
  }

  // The pie chart's figure rows.
  const std::string pie = pageText(pdf, 45, 400, 515, 197);
  const struct {
    std::string heading, key;
  } pieRows[] = {{"Total insulin", "insulin.average_daily_total"},
                 {"Meal dose", "insulin.meal_insulin_per_day"},
                 {"Correction insulin", "insulin.correction_per_day"},
                 {"Long-acting insulin", "insulin.manual1_per_day"}};
  for (const auto& row : pieRows) {
    const double v = number(f, row.key);
    EXPECT_NE(pie.find(row.heading + " " + (v == 0 ? "-" : oneDecimal(v))), std::string::npos) << row.heading << "\n"
                                                                                               << pie;
  }
  // The carbohydrate row is checked just for insulin mode 2. Its grams are rounded, not cut, with
  // halves going up: 52.5 reads 53 g.
  if (source->table().insulinMode == 2) {
    const double carbs = number(f, "insulin.carbohydrate_per_day");
    EXPECT_NE(pie.find("Carbohydrates " + whole(std::round(static_cast<float>(carbs))) + " g"), std::string::npos)
        << pie;
  }
  const struct {
    const char* caption;
    const char* key;
  } slices[] = {{"Correction", "insulin.correction_percent"},
                {"Meal insulin", "insulin.other_percent"},
                {"Long-acting", "insulin.manual1_percent"}};
  // Shares under 1 percent are passed over: no label is asked for, and whole() would turn 0.6 into
  // 0%.
  for (const auto& slice : slices) {
    const double share = number(f, slice.key);
    if (share >= 1) {
      EXPECT_NE(pie.find(std::string(slice.caption) + " " + whole(share) + "%"), std::string::npos) << slice.caption;
    }
  }

  // The text panel: the observation lines whose figures qelreport gives.
  const std::string notes = pageText(pdf, 540, 60, 303, 537);
  // rfind from position 0 tests for a prefix; this works because squeezed drops the white space
  // before the first word.
  EXPECT_EQ(notes.rfind("Notes ", 0), 0u) << notes;
  // A sentence can be broken over several rows of the panel. Squeezing turns a row break into one
  // blank, so the whole sentence can be found as one string.
  auto expectLine = [&notes](const std::string& line) {
    EXPECT_NE(squeezed(notes).find(squeezed(line)), std::string::npos) << line << "\n" << notes;
  };
  for (const char* meal : {"before", "after"}) {
    const int count = static_cast<int>(number(f, std::string("period.") + meal + "_meal_count"));
    const int in = static_cast<int>(number(f, std::string("period.") + meal + "_meal_in_range"));
    // Rounds to whole percents with halves going down: 1 of 8 is 12.5, less 0.5 is 12, and the
    // ceiling stays 12, while 12.6 gives 13. A count of 0 is caught before the division.
    const int p = count ? static_cast<int>(std::ceil(in * 100.0 / count - 0.5)) : 0;
    // A share of 0 percent gets no sentence in the panel, so none is looked for.
    if (p != 0)
      expectLine(std::to_string(p) + "% of your " + meal + "-meal readings (" + std::to_string(in) + " of " +
                 std::to_string(count) + ") were within the " + meal + "-meal target.");
  }
  // The sample's period holds dose adjustments and its list has room for
  // their line.
  if (m.name == std::string("sample")) {
    const int adjustments = static_cast<int>(number(f, "insulin.adjust_count"));
    ASSERT_GT(adjustments, 0);
    expectLine("Your insulin dose was adjusted " + std::to_string(adjustments) + " times.");
  }
  // Counts up from line0 and stops at the first missing number. Lines without "below" are passed
  // over, as the panel's list has limited room for what follows.
  for (int i = 0; f.count("observations.line" + std::to_string(i)); ++i) {
    const std::string line = f.at("observations.line" + std::to_string(i));
    if (line.find("below") != std::string::npos) expectLine(line);  // the glucose-point lines come first
  }
}

}  // namespace

// The seeds and end dates are fixed, so the generated meters don't depend on the day of the run. A
// generated meter's end date is also its today, and the three periods are the 28 days up to today.
TEST_F(SnapshotPage, SampleAndGeneratedMetersMatchTheirFigures) {
  ASSERT_TRUE(CheckReportFont());
  const std::string mgdl = kFolder + "/generated-mgdl.qel", mmol = kFolder + "/generated-mmol.qel";
  // The file must exist before checkMeter loads it, so a failing generator ends the test here.
  ASSERT_EQ(std::system((std::string(QEL_QELSAMPLE) + " --seed 4242 --units mgdl --end 2026-03-31 -o " + mgdl).c_str()),
            0);
  ASSERT_EQ(std::system((std::string(QEL_QELSAMPLE) + " --seed 77 --units mmol --end 2026-11-10 -o " + mmol).c_str()),
            0);
  const Meter meters[] = {
      {"sample", QEL_SAMPLE_FILE, date(2025, 6, 30), date(2025, 6, 3), date(2025, 6, 30), false},
      {"generated-mgdl", mgdl, date(2026, 3, 31), date(2026, 3, 4), date(2026, 3, 31), false},
      {"generated-mmol", mmol, date(2026, 11, 10), date(2026, 10, 14), date(2026, 11, 10), true},
  };
  // A failed assertion inside checkMeter leaves just that call, so the next meter is still
  // checked.
  for (const Meter& m : meters) checkMeter(m);
}

namespace {

struct MarginCall {
  int mode, x, y, height;
};
// Shared by the tests that install recordMarginBlock, so they clear it before they draw.
std::vector<MarginCall> marginCalls;
// Records the call and draws nothing, so pages made with it hold no margin texts.
void recordMarginBlock(CModel&, cairo_surface_t*, int mode, int x, int y, int height) {
  marginCalls.push_back({mode, x, y, height});
}

}  // namespace

// Draws one page per meter kind and looks for texts that must or must not be there. The recorder
// also shows that a PDF page asks for its margin block once.
TEST_F(SnapshotPage, PageElementsByMeterKindAndPeriod) {
  struct Case {
    const char* name;
    bool readingsInPeriod, legacy, ketoneMeter;
    std::vector<const char*> present, absent;
  };
  // The period June 3 to 30 has 28 days, so without readings 28 are days without. In the last case
  // the readings lie on June 1 to 28: the period holds 26 of them, and "Readings 28 " fits the
  // table of the last 30 days.
  const Case cases[] = {
      {"period without readings",
       false,
       false,
       false,
       {"- NO DATA", "Average - ", "Readings - ", "Days without readings 28 ", "Insulin calculator"},
       {"Ketone readings"}},
      {"legacy meter with ketone rows", true, true, true, {"Ketone readings 1 "}, {"Insulin calculator", "NO DATA"}},
      {"legacy meter without ketone rows", true, true, false, {}, {"Ketone readings", "Insulin calculator"}},
      {"current meter", true, false, true, {"Insulin calculator", "Readings 28 "}, {"Ketone readings"}},
  };
  marginCalls.clear();
  SnapshotMarginBlockDrawer = recordMarginBlock;
  for (const Case& c : cases) {
    RecordBuilder b;
    // April puts the readings outside the period and the last 30 days, while those from April 2 on
    // still fall into the 90 days up to June 30.
    const int month = c.readingsInPeriod ? 6 : 4;
    for (int d = 1; d <= 28; ++d) b.Glucose({2025, month, d, 9, 0}, 140);
    b.Ketone({2025, month, 5, 10, 0}, 10);
    b.Insulin({2025, month, 5, 12, 0}, 12, 8, 4, 0, 0, 40);
    const Meter m {c.name, "", date(2025, 6, 30), date(2025, 6, 3), date(2025, 6, 30), false};
    CSnapshot_ReportModel model;
    model.SetDates(m.start, m.end);
    model.reportSettings = settings_.get();
    model.data = {b.Freeze(), m.today, c.legacy, c.ketoneMeter};
    // c refers into the array, so the pointer difference is the case's index, 0 to 3.
    const std::string base = kFolder + "/snapshot-case-" + std::to_string(&c - cases);
    const std::string pdf = base + ".pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kPdfPageWidth, kPdfPageHeight);
    model.DrawPage(surface, kOutputPdf);
    // Dropping the last reference finishes the surface, which completes the PDF before the tools
    // below read it.
    cairo_surface_destroy(surface);
    run("pdftoppm -png -r 144 -singlefile " + pdf + " " + base);
    const std::string text = pageText(pdf, 0, 0, 843, 597);
    for (const char* p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.name << ": " << p << "\n" << text;
    for (const char* a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a;
  }
  SnapshotMarginBlockDrawer = nullptr;
  ASSERT_EQ(marginCalls.size(), std::size(cases));
  EXPECT_EQ(marginCalls[0].mode, kOutputPdf);
  EXPECT_EQ(marginCalls[0].x, 30);
  EXPECT_EQ(marginCalls[0].y, 70);
  EXPECT_EQ(marginCalls[0].height, 715);
}

// Compares the output modes on canvases: the screen page asks for no margin block, the print page
// asks for one, and a PDF page drawn afterwards clears the print flag.
TEST_F(SnapshotPage, ScreenPageHasItsTitleTopLeftAndNoMarginBlock) {
  RecordBuilder b;
  for (int d = 1; d <= 28; ++d) b.Glucose({2025, 6, d, 9, 0}, 140);
  CSnapshot_ReportModel model;
  model.SetDates(date(2025, 6, 3), date(2025, 6, 30));
  model.rangeText = "June 3 - June 30";
  model.reportSettings = settings_.get();
  model.data = {b.Freeze(), date(2025, 6, 30), false, false};
  marginCalls.clear();
  SnapshotMarginBlockDrawer = recordMarginBlock;
  // A leftover name is planted here, so the empty string checked below shows that DrawPage cleared
  // it.
  CurrentReportName = "MeterSetting";
  Canvas screen(1100, 900), unknownMode(1100, 900);
  model.DrawPage(screen.surface(), kOutputScreen);
  model.DrawPage(unknownMode.surface(), 7);
  SnapshotMarginBlockDrawer = nullptr;
  EXPECT_TRUE(marginCalls.empty());
  EXPECT_EQ(CurrentReportName, "");
  EXPECT_TRUE(screen.SameAs(unknownMode)) << "any other mode is drawn as on screen";
  // A print page: scaled for the canvas, its margin block lower, and the
  // print flag left set for the dispatcher.
  Canvas print(1100, 900);
  SnapshotMarginBlockDrawer = recordMarginBlock;
  model.DrawPage(print.surface(), kOutputPrint);
  SnapshotMarginBlockDrawer = nullptr;
  EXPECT_EQ(PrintPageFlag, 1);
  // The list was still empty after the two screen pages, so one entry means one call for this
  // page.
  ASSERT_EQ(marginCalls.size(), 1u);
  EXPECT_EQ(marginCalls[0].mode, kOutputPrint);
  EXPECT_EQ(marginCalls[0].y, 110);
  EXPECT_EQ(marginCalls[0].height, 699);
  // Must follow the print page: the flag is 1 by now, so the 0 shows that drawing a PDF page
  // resets it.
  model.DrawPage(print.surface(), kOutputPdf);
  EXPECT_EQ(PrintPageFlag, 0);

  // Dates are stored with their day numbers computed again.
  DATE_RECORD stale = date(2025, 6, 3);
  // A wrong day number planted on a valid date; SetDates must replace it. GetDayNumber takes
  // month, day and year in that order.
  stale.dayNumber = 5;
  model.SetDates(stale, stale);
  EXPECT_EQ(model.startDate.dayNumber, GetDayNumber(6, 3, 2025));

  // The title's ink starts at x 30 between baselines 45.5 and 71; the
  // summary panel starts at y 83.75.
  const ui::Rect title = screen.Ink({0, 0, 700, 80});
  // The tolerances leave room for the blank space at a glyph's side and for smoothed edges.
  EXPECT_NEAR(title.left, 31, 2);
  EXPECT_NEAR(title.top, 24, 3);
  EXPECT_NEAR(screen.At(100, 100).b, 223, 2);  // the heading band's blue (0.875 of 255)
}
