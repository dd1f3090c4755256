// Printing through the scripted dialogs: the pages chosen (range, every
// page, the selection), paper and orientation, and printing a PDF file.

#include <cairo-pdf.h>

#include <fstream>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// The job's callbacks record what PrintDocument does: begin keeps the settings it was given in
// seen, drawPage adds the page number to drawn. They capture this, so job must not be used after
// the fixture is gone.
class PrintTest : public UiTest {
 protected:
  ScriptedDialogs& script = ui.Dialogs();
  std::vector<int> drawn;
  PrintSettings seen;
  PrintJob job;

  void SetUp() override {
    job.documentName = "Reports";
    job.pageCount = 3;
    job.begin = [this](const PrintSettings& s) {
      seen = s;
      return true;
    };
    job.drawPage = [this](cairo_t*, int page, const PrintSettings&) {
      drawn.push_back(page);
      return true;
    };
  }
};

TEST_F(PrintTest, TheChosenPagesArePrinted) {
  auto settings = [](int from, int to, bool selection) {
    PrintSettings s;
    s.fromPage = from;
    s.toPage = to;
    s.selection = selection;
    return s;
  };
  // The settings count pages from 1 and drawPage from 0, so 2 to 3 draws {1, 2}. 0 to 0 means no
  // range, and 3 to 9 stops at the job's three pages, leaving {2}.
  struct Case {
    const char* name;
    PrintSettings chosen;
    std::vector<int> pages;  // 0-based, drawn
  } cases[] = {
      {"every page", settings(0, 0, false), {0, 1, 2}},
      {"a range", settings(2, 3, false), {1, 2}},
      {"a range past the end", settings(3, 9, false), {2}},
      {"the selection is page 1", settings(0, 0, true), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's drawn, so pages of the case before would otherwise be compared
    // again.
    drawn.clear();
    script.QueuePrint(c.chosen);
    EXPECT_EQ(PrintDocument(job), PrintResult::Printed);
    EXPECT_EQ(drawn, c.pages);
    EXPECT_EQ(seen.selection, c.chosen.selection);
  }
}

TEST_F(PrintTest, PaperAndOrientationGiveThePageSize) {
  // Inches times 300: Letter is 8.5 x 11, so 2550 x 3300; A4 is 210 mm / 25.4 * 300 = 2480.3 wide.
  // Other is expected to come out at the Letter size.
  struct Case {
    PaperSize paper;
    Orientation orientation;
    double width, height;  // at 300 dots per inch
  } cases[] = {
      {PaperSize::Letter, Orientation::Landscape, 3300, 2550},
      {PaperSize::Letter, Orientation::Portrait, 2550, 3300},
      {PaperSize::A4, Orientation::Portrait, 2480.3, 3507.9},
      {PaperSize::A4, Orientation::Landscape, 3507.9, 2480.3},
      {PaperSize::Other, Orientation::Portrait, 2550, 3300},
  };
  for (const Case& c : cases) {
    PrintSettings s;
    s.paper = c.paper;
    s.orientation = c.orientation;
    s.dpiX = s.dpiY = 300;
    script.QueuePrint(s);
    // Stops the test on failure, because seen would still hold the settings of the case before.
    ASSERT_EQ(PrintDocument(job), PrintResult::Printed);
    EXPECT_EQ(seen.paper, c.paper);
    EXPECT_EQ(seen.orientation, c.orientation);
    EXPECT_NEAR(seen.pageWidth, c.width, 0.1);
    EXPECT_NEAR(seen.pageHeight, c.height, 0.1);
  }
}

TEST_F(PrintTest, AnExistingPdfFileIsPrintedAsItIs) {
  TempDir dir;
  const std::string pdf = dir.file("printedreport.pdf");
  {
    // The size is in points, wider than high. Destroying the surface below finishes the file, so
    // this block must end before the file is printed.
    cairo_surface_t* s = cairo_pdf_surface_create(pdf.c_str(), 843, 597);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 10, 10, 100, 50);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // PrintPdfFile reads it.
  std::ofstream(dir.file("notes.pdf")) << "<html>not a pdf</html>";

  PdfPrintJob pj;
  pj.documentName = "Reports";
  pj.orientation = Orientation::Landscape;
  std::string error;
  // The files that must fail come first, while nothing is queued, so that the check on printJobs
  // below covers them all.
  pj.path = dir.file("missing.pdf");
  EXPECT_EQ(PrintPdfFile(pj, &error), PrintResult::Failed);
  EXPECT_NE(error.find("missing.pdf"), std::string::npos);
  // One character short of the %PDF signature, for a file that ends inside it.
  std::ofstream(dir.file("short.pdf")) << "%PD";
  for (const char* name : {"notes.pdf", "short.pdf"}) {
    pj.path = dir.file(name);
    EXPECT_EQ(PrintPdfFile(pj, &error), PrintResult::Failed);
    EXPECT_NE(error.find("not a PDF"), std::string::npos) << name;
  }
  EXPECT_TRUE(script.printJobs.empty());  // no dialog for a file that cannot print

  pj.path = pdf;
  EXPECT_EQ(PrintPdfFile(pj), PrintResult::Cancelled);  // nothing queued: the user cancels
  PrintSettings chosen;
  chosen.paper = PaperSize::A4;
  chosen.orientation = Orientation::Landscape;
  script.QueuePrint(chosen);
  EXPECT_EQ(PrintPdfFile(pj), PrintResult::Printed);
  // One entry, although PrintPdfFile ran twice on this file: the cancelled call must leave none.
  // The assert also guards the indexing below.
  ASSERT_EQ(script.printedFiles.size(), 1u);
  EXPECT_EQ(script.printedFiles[0].path, pdf);
  EXPECT_EQ(script.printedFiles[0].settings.paper, PaperSize::A4);
  // Only the orientation was chosen, not a size, so the greater width shows that landscape was
  // applied to the page.
  EXPECT_GT(script.printedFiles[0].settings.pageWidth, script.printedFiles[0].settings.pageHeight);
}

}  // namespace
}  // namespace uitest
