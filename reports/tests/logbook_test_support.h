#pragma once
// Logbook pages for the tests: a model over a frozen source, its pages
// written to a PDF file of 843 x 597 points, and the poppler tools that read
// the file back.

#include <memory>
#include <string>

#include "reports/logbook_model.h"
#include "reports/tests/drawing_test_support.h"

// A shell-services test with the English language file, the banner logos of
// the build's image folder and the logbook's targets (70 .. 180 mg/dL).
class LogBookTest : public DrawingTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A logbook model of start .. end, titled, with days per page set as
  // generation sets it.
  std::unique_ptr<CLogBookModel> MakeModel(std::shared_ptr<const ReportSource> source, DATE_RECORD start,
                                           DATE_RECORD end, bool legacy = false);
};

// Draws every page of the model, each with its margin block
// (PageMarginForTests), into a PDF file; returns the page count.
int WriteLogBookPdf(CLogBookModel& model, const std::string& path, int colour = 1);

// Draws page w onto an image surface of the PDF page's size times scale.
void DrawLogBookPage(CLogBookModel& model, int w, Canvas& canvas, double scale, int colour = 1);

// Whether the poppler tools can be run.
bool HavePoppler();
// The standard output of a command.
std::string RunCommand(const std::string& command);
// The text of pages first .. last (1-based) of a PDF file.
std::string PdfText(const std::string& path, int first = 0, int last = 0);
int PdfPageCount(const std::string& path);

// The folder of the written samples (created).
std::string LogBookSamplesDir();

// The page margin block on the pages the tests write: while it lives, a
// margin source gives every page a patient, a meter model and the serial
// number kMarginSerial, and DrawMarginBlock draws the block as the page
// dispatcher does.
inline constexpr const char* kMarginSerial = "QT4K2210378";
class PageMarginForTests {
 public:
  PageMarginForTests();
  ~PageMarginForTests();
  PageMarginForTests(const PageMarginForTests&) = delete;
  PageMarginForTests& operator=(const PageMarginForTests&) = delete;
  static double DrawMarginBlock(CModel& model, cairo_surface_t* surface, int mode, double x, double y, double h);
};

// Checks that on every page of the PDF file the margin block's values (the
// meter model name and the serial number) stand clear of their labels, and
// that no text of the block runs off the page.
void ExpectMarginTextsApart(const std::string& pdf);
