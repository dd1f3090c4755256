#pragma once
// A built report set leaving the program: saved as a PDF file of 843 x 597
// point pages, or printed through the windowing layer's print dialog as
// vectors on landscape pages.
//
// Both draw the set page by page through a ReportPageDrawer, which stands for
// the page dispatcher of the report viewer: it draws page `page` (0-based,
// across the whole set) on the surface in the output mode (kOutputPdf or
// kOutputPrint), in colour when `colour` is nonzero, else in black and white,
// and ends the page with cairo_show_page as the report models do.

#include <cairo.h>

#include <functional>
#include <string>

#include "platform/ui/controls/common_dialogs.h"

// The mode is a ReportOutputMode value (report_model.h).
using ReportPageDrawer = std::function<void(int page, cairo_surface_t* surface, int mode, int colour)>;

// Longest path a report PDF is written to (callers check).
inline constexpr size_t kReportPathMaxChars = 259;
// Resolution of the screen pages that the print scale is taken against.
inline constexpr double kScreenDotsPerInch = 96;

// Writes pages 0 .. pageCount - 1 in colour to a PDF file at path, dated by
// ReportNow() in the file's metadata, through a new file in the same folder
// renamed over path (a link at path is replaced, not followed). False, with
// a level-2 log line, when the file could not be written; then whatever was
// at path is as it was.
bool SaveAsPdf(const std::string& path, int pageCount, const ReportPageDrawer& drawPage);

struct REPORT_PRINT_REQUEST {
  int pageCount = 0;        // pages of the set; with none nothing is printed
  int colour = 0;           // the report settings' print-colour preference
  ReportPageDrawer drawPage;
  ui::Window* owner = nullptr;
};

// The print dialog ("Reports", landscape proposed, page range and the
// Selection choice offered), then the chosen pages in kOutputPrint. Before the
// first page PrintLetterPaperFlag tells whether the paper is Letter, and
// PrintScaleX/Y are the printer's resolution over kScreenDotsPerInch. Neither
// the system's printers nor its default printer change. GUI thread only.
ui::PrintResult PrintReports(const REPORT_PRINT_REQUEST& request, std::string* error = nullptr);
