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

// Draws every page of the model into a PDF file; returns the page count.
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
