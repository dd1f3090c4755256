// Report output: a sample report set saved as PDF and checked with poppler's
// tools (page count, page size, texts per page, rendering), identical files
// for one creation time, and printing through the scripted print dialog.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/dates.h"
#include "platform/process.h"
#include "platform/ui/backends/headless_backend.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "reports/report_pictures.h"
#include "reports/tests/drawing_test_support.h"

namespace {

CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

// 3 February 2001, 12:00:00 UTC: the same date in the time zones people live in.
constexpr std::time_t kCreated = 981201600;

// A report set of sample pages: the margin block and a title per page, drawn
// as the report models draw (scaled by the print scale in kOutputPrint, the
// page ended by the page itself).
struct SampleSet {
  int pageCount = 3;
  std::vector<std::pair<int, int>> drawn;

  ReportPageDrawer drawer() {
    return [this](int page, cairo_surface_t* surface, int mode, int colour) {
      drawn.emplace_back(page, mode);
      PrintPageFlag = mode == kOutputPrint ? 1 : 0;
      CModel model;
      model.host = fakeHost();
      model.currentPageNumber = page + 1;
      model.totalPageCount = pageCount;
      const double h = mode == kOutputPdf ? kPdfPageHeight / 0.8 : 590;
      const double left = DrawPageHeaderFooter(model, surface, mode, 10, 0, h);
      cairo_t* cr = cairo_create(surface);
      if (mode == kOutputPrint) cairo_scale(cr, PrintScaleX, PrintScaleY);
      DrawReportTitle(cr, "Report " + std::to_string(page + 1), "Sample meter", colour, left + 20, 60);
      cairo_set_source_rgb(cr, colour ? 0.9 : 0.5, colour ? 0.2 : 0.5, colour ? 0.1 : 0.5);
      cairo_rectangle(cr, left + 20, 120, 200, 100);
      cairo_fill(cr);
      cairo_show_page(cr);
      cairo_destroy(cr);
      PrintPageFlag = 0;
    };
  }
};

class ReportOutput : public DrawingTest {
 protected:
  SampleSet set;
  ScratchDir out;

  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetLocaleDateOrderForTesting(0);
    SetReportClockForTesting([] { return kCreated; });
    SetPageMarginSource([](const CUIRenderer&) {
      PAGE_MARGIN_SOURCE source;
      source.firstName = "Anna";
      source.thirdName = "Berg";
      source.serialNumber = "QT4K2210378";
      source.meterModelName = "Sample meter";
      return source;
    });
  }
  void TearDown() override {
    SetPageMarginSource({});
    SetReportClockForTesting({});
    PrintScaleX = PrintScaleY = 1;
    PrintLetterPaperFlag = 0;
    DrawingTest::TearDown();
  }
};

std::string run(const std::vector<std::string>& argv) {
  std::string output;
  const int status = platform::runForOutput(argv, 20000, &output);
  EXPECT_EQ(status, 0) << argv[0] << " did not run";
  return output;
}

// The text's words separated by single blanks.
std::string words(const std::string& text) {
  std::string result;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\f') {
      blank = !result.empty();
      continue;
    }
    if (blank) result += ' ';
    blank = false;
    result += c;
  }
  return result;
}

TEST_F(ReportOutput, SavedSetHasItsPagesSizeTextsAndColours) {
  // Kept in the build output for a person to look at.
  const std::string samples = std::string(QEL_REPORT_SAMPLES_DIR) + "/";
  std::filesystem::create_directories(samples);
  const std::string pdf = samples + "report-set.pdf";
  ASSERT_TRUE(SaveAsPdf(pdf, set.pageCount, set.drawer()));
  for (const auto& [page, mode] : set.drawn) EXPECT_EQ(mode, kOutputPdf) << page;

  const std::string info = run({"pdfinfo", pdf});
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       843 x 597 pts"), std::string::npos) << info;

  for (int page = 1; page <= set.pageCount; ++page) {
    SCOPED_TRACE(page);
    const std::string p = std::to_string(page);
    // pdftotext breaks the margin's upright texts into words: compare words.
    const std::string text = words(run({"pdftotext", "-f", p, "-l", p, "-raw", pdf, "-"}));
    const std::vector<std::string> texts = {"Report " + p, "Sample meter",      "Page " + p + " of 3",
                                            "Created on 2/3/2001", "Anna  Berg", "QT4K2210378"};
    for (const std::string& expected : texts)
      EXPECT_NE(text.find(words(expected)), std::string::npos) << expected << " in:\n" << text;
  }

  // Page 2 rendered at 36 dpi: the title blue is there, and the page is
  // 843 x 597 points (422 x 299 pixels).
  run({"pdftoppm", "-f", "2", "-l", "2", "-r", "36", "-png", "-singlefile", pdf, samples + "report-set-page2"});
  cairo_surface_t* png = cairo_image_surface_create_from_png((samples + "report-set-page2.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_NEAR(cairo_image_surface_get_width(png), 843 / 2.0, 1);
  EXPECT_NEAR(cairo_image_surface_get_height(png), 597 / 2.0, 1);
  int blue = 0;
  const unsigned char* data = cairo_image_surface_get_data(png);
  for (int y = 0; y < cairo_image_surface_get_height(png); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(png); ++x) {
      const unsigned char* px = data + y * cairo_image_surface_get_stride(png) + x * 4;
      if (std::abs(px[0] - 196) < 30 && std::abs(px[1] - 135) < 30 && std::abs(px[2] - 39) < 30) ++blue;
    }
  EXPECT_GT(blue, 20);
  cairo_surface_destroy(png);
}

TEST_F(ReportOutput, OneCreationTimeGivesIdenticalFiles) {
  const std::string first = out.file("first.pdf"), second = out.file("second.pdf");
  ASSERT_TRUE(SaveAsPdf(first, set.pageCount, set.drawer()));
  ASSERT_TRUE(SaveAsPdf(second, set.pageCount, set.drawer()));
  const std::string bytes = ReadBinaryFile(first);
  EXPECT_EQ(bytes, ReadBinaryFile(second));
  EXPECT_NE(bytes.find("/CreationDate (20010203120000Z)"), std::string::npos);
}

// The pages of a set paint one picture; the file holds it once, and a
// picture is decoded once per set only.
TEST_F(ReportOutput, APicturePaintedOnEveryPageIsStoredOnce) {
  const std::string picture = out.file("banner.png");
  {
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(png);
    cairo_set_source_rgba(cr, 0.2, 0.5, 0.8, 0.7);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(png, picture.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(png);
  }
  cairo_surface_t* first = LoadReportPicture(picture);
  cairo_surface_t* second = LoadReportPicture(picture);
  EXPECT_NE(first, second);  // no set: each load is a decode of its own
  cairo_surface_destroy(first);
  cairo_surface_destroy(second);

  std::vector<cairo_surface_t*> painted;
  const auto drawer = [&](int, cairo_surface_t* surface, int, int) {
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* logo = LoadReportPicture(picture);
    painted.push_back(logo);
    cairo_set_source_surface(cr, logo, 100, 10);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(logo);
  };
  const std::string pdf = out.file("pictures.pdf");
  ASSERT_TRUE(SaveAsPdf(pdf, 5, drawer));
  ASSERT_EQ(painted.size(), 5u);
  for (cairo_surface_t* s : painted) EXPECT_EQ(s, painted.front());

  // pdfimages lists each page's images with the object that holds them.
  std::istringstream list(run({"pdfimages", "-list", pdf}));
  std::set<std::string> objects;
  int rows = 0;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object)) continue;
    if (type != "image") continue;
    ++rows;
    objects.insert(object);
  }
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(objects.size(), 1u);
}

TEST_F(ReportOutput, AFileThatCannotBeWrittenIsReported) {
  EXPECT_FALSE(SaveAsPdf(out.file("no-such-folder/set.pdf"), set.pageCount, set.drawer()));
}

class ReportPrint : public ReportOutput {
 protected:
  ui::HeadlessSession session;
  ui::ScriptedDialogs& script = session->Dialogs();

  REPORT_PRINT_REQUEST request(int colour) {
    REPORT_PRINT_REQUEST r;
    r.pageCount = set.pageCount;
    r.colour = colour;
    r.drawPage = set.drawer();
    return r;
  }
  static ui::PrintSettings chosen(int from, int to, bool selection, ui::PaperSize paper, double dpiX, double dpiY) {
    ui::PrintSettings s;
    s.fromPage = from, s.toPage = to, s.selection = selection;
    s.paper = paper;
    s.orientation = ui::Orientation::Landscape;
    s.dpiX = dpiX, s.dpiY = dpiY;
    return s;
  }
};

TEST_F(ReportPrint, PrintsTheChosenPagesAtThePrintersScale) {
  struct Case {
    const char* name;
    ui::PrintSettings settings;
    std::vector<int> pages;
    uint8_t letter;
    double scaleX, scaleY;
  } cases[] = {
      {"every page", chosen(0, 0, false, ui::PaperSize::A4, 96, 96), {0, 1, 2}, 0, 1, 1},
      {"a range on Letter", chosen(2, 3, false, ui::PaperSize::Letter, 192, 144), {1, 2}, 1, 2, 1.5},
      {"the selection", chosen(0, 0, true, ui::PaperSize::Letter, 96, 96), {0}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set.drawn.clear();
    script.printedPages.clear();
    script.QueuePrint(c.settings);
    EXPECT_EQ(PrintReports(request(1)), ui::PrintResult::Printed);
    std::vector<int> printed;
    for (const auto& [page, mode] : set.drawn) {
      printed.push_back(page);
      EXPECT_EQ(mode, kOutputPrint);
    }
    EXPECT_EQ(printed, c.pages);
    // The page's own show_page ends no printer page.
    EXPECT_EQ(script.printedPages.size(), c.pages.size());
    EXPECT_EQ(PrintLetterPaperFlag, c.letter);
    EXPECT_EQ(PrintScaleX, c.scaleX);
    EXPECT_EQ(PrintScaleY, c.scaleY);
  }
  EXPECT_EQ(script.printJobs.back(), "Reports");
}

// Black and white leaves no colour on the printed page; colour has the
// title blue and the orange box, where the page put them, in print scale.
TEST_F(ReportPrint, BlackAndWhitePagesHaveNoColour) {
  for (int colour : {0, 1}) {
    SCOPED_TRACE(colour);
    script.printedPages.clear();
    script.QueuePrint(chosen(1, 1, false, ui::PaperSize::A4, 192, 192));
    ASSERT_EQ(PrintReports(request(colour)), ui::PrintResult::Printed);
    ASSERT_EQ(script.printedPages.size(), 1u);
    cairo_surface_t* page = script.printedPages[0].image.Surface();
    const int stride = cairo_image_surface_get_stride(page);
    const unsigned char* data = cairo_image_surface_get_data(page);
    int coloured = 0, inked = 0;
    for (int y = 0; y < cairo_image_surface_get_height(page); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(page); ++x) {
        const unsigned char* p = data + y * stride + x * 4;
        const int b = p[0], g = p[1], r = p[2];
        if (std::max({r, g, b}) - std::min({r, g, b}) > 24) ++coloured;
        if (r + g + b < 400) ++inked;
      }
    EXPECT_GT(inked, 1000);
    if (colour)
      EXPECT_GT(coloured, 200 * 100 * 4 / 2);  // the box, at twice the screen's resolution
    else
      EXPECT_EQ(coloured, 0);
  }
}

TEST_F(ReportPrint, NothingIsPrintedWithoutPagesOrWhenCancelled) {
  script.QueuePrint(std::nullopt);
  EXPECT_EQ(PrintReports(request(1)), ui::PrintResult::Cancelled);
  set.pageCount = 0;
  script.QueuePrint(chosen(0, 0, false, ui::PaperSize::A4, 96, 96));
  EXPECT_EQ(PrintReports(request(1)), ui::PrintResult::Cancelled);
  EXPECT_TRUE(set.drawn.empty());
  EXPECT_TRUE(script.printedPages.empty());
}

}  // namespace
