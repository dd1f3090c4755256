/*
 * Prepares a page for printing and closes PDF and print pages with the banner logo.
 * EndReportPageWithBanner picks clip and position by mode and paper, then leaves painting and page
 * end to EndReportPageWithBannerAt. The print scale stays on the context, so banner coordinates
 * are scaled as well.
 */
#include "reports/report_page_ending.h"

#include <string>

#include "shell/app_config.h"
#include "reports/report_output_state.h"

void BeginReportPage(cairo_t* cr, ReportOutputMode mode) {
  if (mode != kOutputPrint) {
    PrintPageFlag = 0;
    return;
  }
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr, options);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  // Multiplies the current matrix, so a second call on the same context would scale twice. At 600
  // dpi the factor is 600 / 96 = 6.25.
  cairo_scale(cr, PrintScaleX, PrintScaleY);
  PrintPageFlag = 1;
}

void EndReportPageWithBanner(cairo_t* cr, ReportOutputMode mode, bool colour) {
  if (mode != kOutputPdf && mode != kOutputPrint) return;
  const double clip[4] = {mode == kOutputPrint ? 684 : 661.2, 0, 560, 120};
  if (mode == kOutputPdf)
    EndReportPageWithBannerAt(cr, colour, clip, 771.2, -15);
  else
    EndReportPageWithBannerAt(cr, colour, clip, PrintLetterPaperFlag ? 779.2 : 838.2, 1);
}

void EndReportPageWithBannerAt(cairo_t* cr, bool colour, const double clip[4], double x, double y) {
  const std::string path =
      GetAppConfigPath("imagePath") + (colour ? "Report_Banner_Logo_Color.png" : "Report_Banner_Logo_BW.png");
  cairo_surface_t* logo = cairo_image_surface_create_from_png(path.c_str());
  cairo_save(cr);
  cairo_rectangle(cr, clip[0], clip[1], clip[2], clip[3]);
  cairo_clip(cr);
  cairo_new_path(cr);
  // An error surface used as source would put the context itself into an error state, and the page
  // could no longer be ended.
  if (cairo_surface_status(logo) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source_surface(cr, logo, x, y);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  cairo_show_page(cr);
  cairo_surface_destroy(logo);
}
