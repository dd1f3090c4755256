#include "reports/tests/logbook_test_support.h"

#include <cairo-pdf.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "shell/app_config.h"

void LogBookTest::SetUp() {
  DrawingTest::SetUp();
  LoadAssetLanguage("EN_US");
  SetAppLanguage("EN_US");
  // The banner logos the build drew into its image folder.
  const std::filesystem::path images = std::filesystem::path(QEL_PROGRAM_DIR) / "images";
  std::filesystem::create_directories(programDir_.file("images"));
  for (const char* name : {"Report_Banner_Logo_Color.png", "Report_Banner_Logo_BW.png"})
    if (std::filesystem::exists(images / name))
      std::filesystem::copy_file(images / name, programDir_.file("images/") + name);
  LoadConfig({{"imagePath", "images/"}});
  LogBookTargetLow = 70;
  LogBookTargetHigh = 180;
}

void LogBookTest::TearDown() {
  LogBookTargetLow = LogBookTargetHigh = 0;
  LogBookColour = 0;
  DrawingTest::TearDown();
}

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
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kPdfPageWidth, kPdfPageHeight);
  const int pages = model.PageCount();
  for (int w = 0; w < pages; ++w) {
    model.currentPageNumber = w + 1;
    model.totalPageCount = pages;
    LogBookPageSetup setup(model, w, colour, kOutputPdf);
    model.DrawPage(pdf, kOutputPdf);
  }
  cairo_surface_finish(pdf);
  cairo_surface_destroy(pdf);
  return pages;
}

void DrawLogBookPage(CLogBookModel& model, int w, Canvas& canvas, double scale, int colour) {
  cairo_surface_set_device_scale(canvas.surface(), scale, scale);
  LogBookPageSetup setup(model, w, colour, kOutputPdf);
  model.DrawPage(canvas.surface(), kOutputPdf);
  cairo_surface_flush(canvas.surface());
}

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
  if (first > 0) command += " -f " + std::to_string(first) + " -l " + std::to_string(last > 0 ? last : first);
  return RunCommand(command + " '" + path + "' - 2>/dev/null");
}

int PdfPageCount(const std::string& path) {
  const std::string info = RunCommand("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string LogBookSamplesDir() {
  const std::string dir = QEL_REPORT_SAMPLES_DIR;
  std::filesystem::create_directories(dir);
  return dir + "/";
}
