/*
 * Runs the viewer's control bar: buttons for print, save, back and close, the report list and the
 * page counter. Clicks arrive as WM_TX_CLICKED and are sorted by control id in OnTxClicked, which
 * changes the page, starts an output or calls one of the viewer's actions. The page map belongs to
 * the viewer and is shared with it, so after changing the current page the panel must refresh the
 * counter, the list and the view itself. Failures are logged and shown through the viewer's alert
 * action.
 */
#include "reports/report_ctrl_panel.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/report_settings.h"
#include "controls/tx_messages.h"
#include "platform/ui/controls/common_dialogs.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/gfx/surface.h"
#include "reports/report_build.h"
#include "reports/report_output.h"
#include "reports/report_viewer.h"

namespace {

constexpr int kTextPrint = 1216, kTextSaveAsPdf = 1245, kTextBack = 1185;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 10;

}  // namespace

// Upper and lower case count alike, so "a.PDF" passes. The length test keeps the pointer
// arithmetic inside the string for names shorter than the suffix.
bool HasPdfSuffix(const std::string& path) {
  constexpr size_t n = 4;
  return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ".pdf") == 0;
}

// Falls back in steps: Documents under HOME, then HOME itself, then an empty string when HOME is
// unset or not an absolute path.
std::string UserDocumentsFolder() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  std::error_code error;
  const std::filesystem::path documents = std::filesystem::path(home) / "Documents";
  // The overload with an error code reports a failed lookup as false instead of throwing, so HOME
  // is used then.
  return std::filesystem::is_directory(documents, error) ? documents.string() : std::string(home);
}

CReportCtrlPanel::CReportCtrlPanel(CReportView& viewer) : viewer_(viewer) {}

REPORT_PAGE_MAP& CReportCtrlPanel::pageMap() { return viewer_.pages().pageMap(); }

int CReportCtrlPanel::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::View::OnCreate(cs) == -1) return -1;
  // Swedish and French move the controls right of the list by 10 pixels and widen the list by as
  // much.
  const int q = IsAppLanguage("SV_SE") || IsAppLanguage("FR_FR") || IsAppLanguage("FR_CA") ? 10 : 0;
  const int a = (GetClientRect().Height() - kButtonHeight) / 2;
  const std::string images = GetAppConfigPath("imagePath");

  // The three buttons side by side, each as wide as its text.
  const int x0 = q + 428;
  // The 10-pixel width is a placeholder; GetWidth gives the real one after creation. The buttons
  // must therefore be created from left to right: a print button 80 wide at 428 puts the save
  // button at 428 + 80 + 10 = 518.
  printButton_.CreateButtonControl(GetLocalizedString(kTextPrint), {x0, a, x0 + 10, a + kButtonHeight}, this,
                                   kPrintButtonId, 0, 0);
  const int x1 = x0 + printButton_.GetWidth() + kButtonGap;
  saveButton_.CreateButtonControl(GetLocalizedString(kTextSaveAsPdf), {x1, a, x1 + 10, a + kButtonHeight}, this,
                                  kSaveAsPdfButtonId, 0, 0);
  const int x2 = x1 + saveButton_.GetWidth() + kButtonGap;
  backButton_.CreateButtonControl(GetLocalizedString(kTextBack), {x2, a, x2 + 10, a + kButtonHeight}, this,
                                  kBackButtonId, 0, 0);

  closeButton_.CreateButtonControl("", {q + 948, a, 0, 0}, this, kCloseButtonId);
  closeButton_.SetActiveStateImage(images + "CloseX_Button.png");
  dividers_[0] = q + 416;

  reportList_.CreateComboCtrl(images + "dropdownbutton.png", {23, a, q + 220 + 23, a + 50}, this, kReportListId, "");
  reportList_.SetCtrlFont(18, 400);

  const int t = q + 252;
  // The text is kept in a member because UpdatePageCounter replaces it each time the page changes.
  counterText_ = PageCounterText(pageMap());
  pageCounter_.CreateButtonControl(counterText_, {t + kCounterOffset, a, t + 150, a + kButtonHeight},
                                   this, kPageCounterId, 0, 1);
  pageCounter_.SetBtnAsGrey(1);
  return 0;
}

void CReportCtrlPanel::OnDraw(ui::Painter& dc) {
  const ui::Rect client = GetClientRect();
  dc.SelectPen(ui::Pen(ui::PS_SOLID, 1, ui::RGB(170, 170, 170)));
  dc.MoveTo({client.left, client.bottom - 1});
  dc.LineTo({client.right, client.bottom - 1});

  cairo_surface_t* surface = ui::CreateCairoSurface(dc);
  cairo_t* cr = cairo_create(surface);
  const double left = client.left + kMargin, top = client.top + kMargin;
  const double right = client.right - kMargin, bottom = client.bottom - kMargin;
  // A panel smaller than its margins has no area to fill, so the gradient is skipped.
  if (right > left && bottom > top) {
    // Light green, lighter above the middle.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bottom, 0, top);
    // Offset 0 is the bottom edge, since the gradient line runs upwards. The second stop lies
    // halfway, and its colour continues from there to the top.
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.841, 0.919, 0.706);
    cairo_pattern_add_color_stop_rgb(gradient, 0.5, 0.915, 0.951, 0.837);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
  }
  // Entries that were never given a position are 0 and are skipped. A grey line with a white one a
  // pixel to its right makes each divider look engraved.
  for (int x : dividers_) {
    if (x <= 0) continue;
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x + 1, top);
    cairo_line_to(cr, x + 1, bottom);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

ui::LRESULT CReportCtrlPanel::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) return OnTxClicked(static_cast<ui::UINT>(wParam), lParam);
  return ui::View::WindowProc(message, wParam, lParam);
}

// The text is renewed even when the counter has no window yet; only the caption needs one.
void CReportCtrlPanel::UpdatePageCounter() {
  counterText_ = PageCounterText(pageMap());
  if (ui::IsWindow(pageCounter_.GetSafeHwnd())) pageCounter_.SetCaption(counterText_, 1);
}

// The caller must pass a page inside the map, as nothing is checked here.
void CReportCtrlPanel::showPage(int page) {
  pageMap().currentPage = page;
  OnPageChanged();
}

ui::LRESULT CReportCtrlPanel::OnTxClicked(ui::UINT id, ui::LPARAM) {
  REPORT_PAGE_MAP& map = pageMap();
  switch (id) {
    case kPrintButtonId: PrintReports(); break;
    case kSaveAsPdfButtonId: SaveAsPdf(); break;
    case kBackButtonId:
      if (viewer_.actions.back) viewer_.actions.back();
      break;
    case kCloseButtonId:
    case kCloseCommandId:
      if (viewer_.actions.close) viewer_.actions.close();
      break;
    case kReportListId: {
      // The list's rows are the reports that were built; the page is the
      // first of the chosen one.
      map.currentPage = 0;
      const int report = viewer_.ReportOfListRow(reportList_.GetSelection());
      selectedReport_ = report;
      viewer_.ShowAtPlacement();
      // A row that matches no report gives a negative number and leads to page 0.
      map.currentPage = report >= 0 ? FirstPageOfReport(map, report) : 0;
      UpdatePageCounter();
      if (ui::IsWindow(viewer_.GetSafeHwnd())) viewer_.Invalidate(true);
      break;
    }
    default:
      // Any other id is taken for the page counter, whose flags tell which arrow was hit. Pages
      // count from 0: with 5 in total the right arrow stops at 4, and with none it does nothing.
      if (pageCounter_.m_bLeftArrow) {
        if (map.currentPage > 0) showPage(map.currentPage - 1);
      } else if (pageCounter_.m_bRightArrow) {
        if (map.currentPage < map.totalPageCount - 1) showPage(map.currentPage + 1);
      }
      break;
  }
  return 1;
}

void CReportCtrlPanel::OnPageChanged() {
  UpdatePageCounter();
  if (ui::IsWindow(viewer_.GetSafeHwnd())) viewer_.Invalidate(true);
  // Paging can cross into another report, so the report is looked up again from the page and the
  // list row follows it.
  selectedReport_ = ReportOfPage(pageMap(), pageMap().currentPage);
  viewer_.ShowAtPlacement();
  reportList_.SetSelection(viewer_.ListRowOfReport(selectedReport_));
}

void CReportCtrlPanel::alert(const REPORT_ALERT& what) {
  // An empty message marks an outcome that needs no alert, so callers may pass the result of the
  // alert functions unchecked.
  if (!what.message.empty() && viewer_.actions.alert) viewer_.actions.alert(what.titleTextId, what.message);
}

void CReportCtrlPanel::PrintReports() {
  UpdatePageCounter();
  // Nothing to print: the creation said why (or no meter was there).
  if (!viewer_.HasReportSet() || pageMap().printPageCount <= 0) {
    LogMessage("No report pages to print", 2);
    return;
  }
  REPORT_PRINT_REQUEST request;
  // Printing takes the map's print page count, while SaveAsPdf passes the total page count; the
  // two are separate fields.
  request.pageCount = pageMap().printPageCount;
  request.colour = viewer_.settings() ? viewer_.settings()->printColor : 0;
  request.drawPage = viewer_.pages().PageDrawer();
  request.owner = this;
  std::string error;
  // The leading colons reach the free function; without them the name would find this method. Only
  // Failed raises an alert, other results end quietly.
  if (::PrintReports(request, &error) == ui::PrintResult::Failed) {
    LogMessage("Printing failed: " + error, 2);
    alert(ReportPrintFailureAlert());
  }
}

// Settles the name before anything is written: choose, add the suffix, ask about replacing, check
// the length. Giving up in the chooser ends it without a message.
void CReportCtrlPanel::SaveAsPdf() {
  ui::FileDialogOptions options;
  options.save = true;
  options.filter = kPdfFilter;
  options.overwritePrompt = true;
  options.initialFolder = UserDocumentsFolder();
  // A proposed name: Enter in the chooser saves at once.
  if (viewer_.HasReportSet()) options.fileName = viewer_.reportSet().proposedPdfName;
  options.owner = this;
  const std::optional<std::string> chosen = ui::ChooseFile(options);
  if (!chosen || chosen->empty()) return;

  std::string path = *chosen;
  // A name chosen without the suffix gets it; the chooser asked about the
  // name it was given, not about this one.
  if (!HasPdfSuffix(path)) {
    // "report" becomes "report.pdf", a file the chooser never asked about, hence the second
    // question here. Any answer but yes leaves the existing file alone.
    path += ".pdf";
    if (IsFileExist(path) &&
        ui::MessageBox(this, path + " already exists.\r\nDo you want to replace it?", "Save As",
                       ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES) {
      LogMessage(kPdfExistsMessage, 2);
      return;
    }
  }
  // Measured after the suffix is added, because its four characters count too. A path of exactly
  // the maximum length passes.
  if (path.size() > kReportPathMaxChars) {
    LogMessage(kInvalidPdfNameMessage, 2);
    alert(ReportSaveFailureAlert(ReportAutoSave::kPathTooLong, path));
    return;
  }
  if (IsFileInUse(path)) return;
  if (!viewer_.SaveAsPdf(path, pageMap().totalPageCount))
    alert(ReportSaveFailureAlert(ReportAutoSave::kNotWritten, path));
}
