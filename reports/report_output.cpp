#include "reports/report_output.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "shell/app_log.h"
#include "reports/report_model.h"
#include "reports/report_output_state.h"
#include "reports/report_pictures.h"

namespace {

// The PDF metadata's date form: UTC, so that a file does not depend on the
// machine's time zone.
std::string metadataDate(std::time_t when) {
  std::tm utc {};
  char text[32] = "";
  if (gmtime_r(&when, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

bool SaveAsPdf(const std::string& path, int pageCount, const ReportPageDrawer& drawPage) {
  // The document is made in memory and then written beside its place and
  // renamed over it: a link planted at the (predictable) file name is
  // replaced, never written through, and no half-written report is left.
  std::string bytes;
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, kPdfPageWidth, kPdfPageHeight);
  const std::string date = metadataDate(ReportNow());
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
  {
    // Every page paints the same banner surface: the file holds it once.
    ReportPictureScope pictures;
    for (int page = 0; page < pageCount && cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS; ++page)
      drawPage(page, pdf, kOutputPdf, 1);
    cairo_surface_finish(pdf);
  }
  bool written = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  platform::AtomicWriteOptions options;
  options.mode = 0644;
  written = written && platform::WriteFileAtomically(path, bytes, options) == platform::AtomicWriteResult::Written;
  if (!written) LogMessage("Failed to save the pdf file", 2);
  return written;
}

ui::PrintResult PrintReports(const REPORT_PRINT_REQUEST& request, std::string* error) {
  ui::PrintJob job;
  job.documentName = "Reports";
  job.pageCount = request.pageCount;
  job.owner = request.owner;
  job.orientation = ui::Orientation::Landscape;
  job.offerSelection = true;
  job.begin = [&request](const ui::PrintSettings& settings) {
    if (request.pageCount <= 0) return false;
    PrintLetterPaperFlag = settings.paper == ui::PaperSize::Letter ? 1 : 0;
    return true;
  };
  // The recorded pages, kept until the job has ended (see below).
  std::vector<std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>> recordings;
  job.drawPage = [&request, &recordings](cairo_t* cr, int page, const ui::PrintSettings& settings) {
    PrintScaleX = settings.dpiX / kScreenDotsPerInch;
    PrintScaleY = settings.dpiY / kScreenDotsPerInch;
    // The page is recorded first and replayed onto the printer's page: the
    // page's own cairo_show_page then ends nothing on the printer, and the
    // replay keeps it vectors. A printer's page (a PDF or PostScript surface)
    // only refers to the recording when painted and reads it when the page
    // or the document is written out: a recording destroyed before that
    // leaves the page empty. So each one lives until the job is done.
    recordings.emplace_back(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr),
                            &cairo_surface_destroy);
    cairo_surface_t* recording = recordings.back().get();
    request.drawPage(page, recording, kOutputPrint, request.colour);
    cairo_set_source_surface(cr, recording, 0, 0);
    cairo_paint(cr);
    return cairo_surface_status(recording) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  };
  // The pictures are decoded once for the whole job.
  ReportPictureScope pictures;
  return ui::PrintDocument(job, error);
}
