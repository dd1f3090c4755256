/*
 * Builds logbook models, draws their pages into a PDF file or onto an image canvas, and reads PDF
 * files back as text, page counts and word boxes by running the poppler command-line tools. The
 * fixture writes the logbook's targets and colour mode into globals, so its teardown must put them
 * back. Both drawing helpers keep a LogBookPageSetup alive around DrawPage, because the page takes
 * its inputs from it. The margin block needs a margin source installed for as long as pages are
 * being drawn.
 */
#include "reports/tests/logbook_test_support.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <vector>

#include "reports/page_margin.h"
#include "shell/app_config.h"

void LogBookTest::SetUp() {
  DrawingTest::SetUp();
  LoadAssetLanguage("EN_US");
  SetAppLanguage("EN_US");
  // The banner logos the build drew into its image folder.
  const std::filesystem::path images = std::filesystem::path(QEL_PROGRAM_DIR) / "images";
  // copy_file throws when its target exists, so the program folder must start without these logos.
  // A logo the build did not draw is skipped instead of ending the test.
  std::filesystem::create_directories(programDir_.file("images"));
  for (const char* name : {"Report_Banner_Logo_Color.png", "Report_Banner_Logo_BW.png"})
    if (std::filesystem::exists(images / name))
      std::filesystem::copy_file(images / name, programDir_.file("images/") + name);
  LoadConfig({{"imagePath", "images/"}});
  LogBookTargetLow = 70;
  LogBookTargetHigh = 180;
}

// The targets and the colour flag outlive the fixture object, so a later test in the same process
// would inherit them without this reset.
void LogBookTest::TearDown() {
  LogBookTargetLow = LogBookTargetHigh = 0;
  LogBookColour = 0;
  DrawingTest::TearDown();
}

// Takes shared ownership of the frozen source. The date range is printed into the second title,
// and daysPerPage must be set before pages are counted or drawn: seven days with readings give
// pages of 3, 3 and 1 days.
std::unique_ptr<CLogBookModel> LogBookTest::MakeModel(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                                     DATE_RECORD end, bool legacy) {
  auto model = std::make_unique<CLogBookModel>();
  model->legacyMeterFlag = legacy ? 1 : 0;
  model->SetDateRange(std::move(source), start, end);
  model->daysPerPage = kLogBookDaysPerPage;
  model->SetTitles(GetLocalizedString(kTextTitleLogBook),
                   start.FormatDate(1, false) + " - " + end.FormatDate(1, false));
  return model;
}

int WriteLogBookPdf(CLogBookModel& model, const std::string& path, int colour) {
  // Holds the margin source until the function returns, so it covers every page. The drawing
  // callback set on the next line stays on the model afterwards.
  const PageMarginForTests margin;
  model.frameworks.drawMarginBlock = PageMarginForTests::DrawMarginBlock;
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kPdfPageWidth, kPdfPageHeight);
  const int pages = model.PageCount();
  for (int w = 0; w < pages; ++w) {
    // The page number counts from 1 while w counts from 0: with three pages, w = 2 is page 3 of 3.
    model.currentPageNumber = w + 1;
    model.totalPageCount = pages;
    // Declared inside the loop so that one page's inputs are cleared before the next page sets its
    // own.
    LogBookPageSetup setup(model, w, colour, kOutputPdf);
    model.DrawPage(pdf, kOutputPdf);
  }
  // Finishing completes the file on disk; the poppler tools can only read it after this.
  cairo_surface_finish(pdf);
  cairo_surface_destroy(pdf);
  return pages;
}

void DrawLogBookPage(CLogBookModel& model, int w, Canvas& canvas, double scale, int colour) {
  // The page is still drawn in its own units and cairo enlarges it: at scale 2, a page point (100,
  // 50) lands on pixel (200, 100), so the canvas must be made twice as large too.
  cairo_surface_set_device_scale(canvas.surface(), scale, scale);
  LogBookPageSetup setup(model, w, colour, kOutputPdf);
  model.DrawPage(canvas.surface(), kOutputPdf);
  // Pending drawing must reach the image before a test reads its pixels.
  cairo_surface_flush(canvas.surface());
}

// The exit status is dropped: a command that fails gives whatever it printed, often an empty
// string, and callers judge by the text. The pipe is closed by pclose on every return path, except
// when popen gave no pipe.
std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

bool HavePoppler() { return RunCommand("pdfinfo -v 2>&1").find("pdfinfo") != std::string::npos; }

std::string PdfText(const std::string& path, int first, int last) {
  std::string command = "pdftotext -layout";
  // With first = 0 the whole file is read; with last = 0 only page first, so (3, 0) becomes "-f 3
  // -l 3".
  if (first > 0) command += " -f " + std::to_string(first) + " -l " + std::to_string(last > 0 ? last : first);
  return RunCommand(command + " '" + path + "' - 2>/dev/null");
}

int PdfPageCount(const std::string& path) {
  const std::string info = RunCommand("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  // Skips the six characters of "Pages:"; stoi then passes over the padding and stops at the
  // line's end. A file pdfinfo cannot read gives -1.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string LogBookSamplesDir() {
  const std::string dir = QEL_REPORT_SAMPLES_DIR;
  std::filesystem::create_directories(dir);
  return dir + "/";
}

namespace {

// Only an address to fill the host field. The margin source set below ignores its argument, and
// nothing may read through this pointer.
CUIRenderer* marginTestHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

}  // namespace

PageMarginForTests::PageMarginForTests() {
  SetPageMarginSource([](const CUIRenderer&) {
    PAGE_MARGIN_SOURCE source;
    source.firstName = "Anna";
    source.thirdName = "Berg";
    source.patientId = "A-2041";
    source.meterModelName = "Trevant QT4";
    source.serialNumber = kMarginSerial;
    return source;
  });
}

// Installs an empty source, not the one that was there before, so two of these objects must not
// overlap: the first to end would take the source from the other.
PageMarginForTests::~PageMarginForTests() { SetPageMarginSource({}); }

double PageMarginForTests::DrawMarginBlock(CModel& model, cairo_surface_t* surface, int mode, double x, double y,
                                           double h) {
  model.host = marginTestHost();
  return DrawPageHeaderFooter(model, surface, mode, x, y, h);
}

// Reads each word's box with pdftotext -bbox, where y grows downwards from the top of the page. A
// failed ASSERT leaves only this function, and the calling test goes on.
void ExpectMarginTextsApart(const std::string& pdf) {
  struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
  };
  const int pages = PdfPageCount(pdf);
  ASSERT_GT(pages, 0) << pdf;
  const std::regex wordPattern(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(pdf + " page " + std::to_string(page));
    const std::string xml = RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                       std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    std::vector<Word> words;
    for (std::sregex_iterator it(xml.begin(), xml.end(), wordPattern), end; it != end; ++it)
      words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                       (*it)[5]});
    // The block's words: those left of the content (x below 50 points).
    auto find = [&](const std::string& text) -> const Word* {
      for (const Word& w : words)
        if (w.text == text && w.xMax < 50) return &w;
      return nullptr;
    };
    // The tool reports single words, so the model name "Trevant QT4" and the label "SERIAL NUMBER"
    // are each looked up in two parts.
    const Word *meterLabel = find("Meter"), *model = find("Trevant"), *modelEnd = find("QT4");
    const Word *serialLabel = find("SERIAL"), *serialLabelEnd = find("NUMBER"), *serial = find(kMarginSerial);
    ASSERT_TRUE(meterLabel && model && modelEnd && serialLabel && serialLabelEnd && serial);
    // The texts run up the page: a value starts above (at a smaller y than)
    // the end of its label.
    EXPECT_LT(model->yMax, meterLabel->yMin - 1) << "the model name touches its label";
    // The label's end is whichever of its two words reaches higher. If they start at y 400 and
    // 370, the serial number must end above 369, leaving more than one point between them.
    EXPECT_LT(serial->yMax, std::min(serialLabel->yMin, serialLabelEnd->yMin) - 1)
        << "the serial number touches its label";
    for (const Word& w : words)
      if (w.xMax < 50) {
        EXPECT_GE(w.yMin, 0) << w.text;
        EXPECT_LE(w.yMax, kPdfPageHeight) << w.text;
      }
  }
}
