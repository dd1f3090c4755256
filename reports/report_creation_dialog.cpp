/*
 * Shows a modal progress dialog while a worker thread builds a report set. OnInitDialog starts the
 * timer and the worker; the worker hands the set to the GUI thread and only then raises done_,
 * which the next timer tick notices and answers by posting WM_CLOSE. OnCancel ends the dialog once
 * done_ is set and otherwise just records the wish to cancel. The progress value is an animation
 * that starts over, not a measure of the work done.
 */
#include "reports/report_creation_dialog.h"

#include <cairo.h>

#include <cmath>
#include <utility>

#include "shell/app_config.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/gfx/region.h"
#include "platform/ui/gfx/surface.h"
#include "reports/report_drawing.h"

using namespace ui;

namespace {

constexpr int kTextCreatingReports = 1064;
constexpr int kTextCancel = 1042;
constexpr int kPictureSize = 50;

// The size is in dialog units, not pixels, so the layout code below works from the client
// rectangle.
ui::DialogTemplate creationTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 316, 100);
  t.dialogUnits = true;
  t.style = WS_POPUP | DS_MODALFRAME | DS_CENTER;
  return t;
}

// A rectangle with corners of radius r, each corner a curve whose two
// control points are the corner itself.
void roundedRectangle(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
  cairo_move_to(cr, x0 + r, y0);
  cairo_line_to(cr, x1 - r, y0);
  cairo_curve_to(cr, x1, y0, x1, y0, x1, y0 + r);
  cairo_line_to(cr, x1, y1 - r);
  cairo_curve_to(cr, x1, y1, x1, y1, x1 - r, y1);
  cairo_line_to(cr, x0 + r, y1);
  cairo_curve_to(cr, x0, y1, x0, y1, x0, y1 - r);
  cairo_line_to(cr, x0, y0 + r);
  cairo_curve_to(cr, x0, y0, x0, y0, x0 + r, y0);
  cairo_close_path(cr);
}

}  // namespace

CReportCreationDlg::CReportCreationDlg(ui::Window* host, const REPORT_BUILD_REQUEST& request, int* cancelFlag,
                                       BuiltHandler onBuilt)
    : ui::Dialog(creationTemplate(), host), request_(request), cancelFlag_(cancelFlag), onBuilt_(std::move(onBuilt)) {}

// The worker's InvokeSync needs this thread to serve it. A bare join could leave the two threads
// waiting for each other, so messages are served meanwhile.
CReportCreationDlg::~CReportCreationDlg() {
  // The worker may still be handing its set to this thread: wait serving.
  if (worker_.joinable())
    ui::WaitServingMessages([this] {
      worker_.join();
      return true;
    });
}

ui::Rect CReportCreationDlg::progressRect() const {
  const ui::Rect client = GetClientRect();
  const int w = client.Width(), h = client.Height();
  // In a client area 200 high this gives 100 - 20 - 20 = 60, so the bar runs from 60 to 90. The
  // label and the button are placed relative to it.
  const int y0 = static_cast<int>(std::floor(h / 2) - 0.1 * h - 20);
  return ui::Rect(30, y0, w - 30, y0 + 30);
}

const ui::Brush* CReportCreationDlg::Label::CtlColor(ui::Painter& dc, ui::UINT) {
  dc.SetTextColor(RGB(54, 54, 54));
  dc.SetBkColor(RGB(255, 255, 255));
  return &white_;
}

bool CReportCreationDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  const ui::Rect client = GetClientRect();
  const int w = client.Width(), h = client.Height();
  const ui::Rect bar = progressRect();
  label_.Create(GetLocalizedString(kTextCreatingReports), WS_CHILD | WS_VISIBLE,
                ui::Rect(30, bar.top - 20, w - 30, bar.top), this);
  label_.SetFont(ui::Font::FromPointSize("Arial", 120, FW_BOLD));
  // Centres the 100-pixel button: for w = 500, x is 235 - 35 = 200 and the button ends at 300.
  const int x = (w - 30) / 2 - 35;
  cancel_.Create(GetLocalizedString(kTextCancel), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                 ui::Rect(x, bar.top + 50, x + 100, bar.top + 80), this, kReportCancelButtonId);
  SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, w, h), 15, 15));
  // Without its picture the dialog still runs its timer and its worker.
  picture_ = ui::Image::Load(GetAppConfigPath("imagePath") + "butterfly.png");
  // The place OnTimer computes for progress 0 without the language offset.
  pictureRect_ = ui::Rect(w - 180, h - 80, w - 130, h - 30);
  SetTimer(kReportProgressTimer, kReportProgressTickMs);
  worker_ = std::thread([this] {
    // This flag turns 1 when the build ends, before the set has been handed over, so it stays
    // local and the dialog watches done_ instead.
    std::atomic<int> building {0};
    ReportBuildFailure failure = ReportBuildFailure::kNone;
    std::optional<REPORT_SET> set = RunReportCreation(request_, building, &failure);
    // The locals can be captured by reference because the call returns only after the handler has
    // run.
    ui::InvokeSync([&] {
      if (onBuilt_) onBuilt_(std::move(set), failure);
    });
    // Must come last: once it is set the dialog may close, and the caller then reads the result.
    done_.store(1);
  });
  return true;
}

void CReportCreationDlg::OnTimer(UINT_PTR id) {
  if (id != kReportProgressTimer) return ui::Dialog::OnTimer(id);
  // Runs 0, 10, up to 100, and then 110 becomes 0 again. When the worker is done it jumps to 100
  // and stays there.
  progress_ = done_.load() ? 100 : progress_ + 10;
  if (progress_ > 100) progress_ = 0;
  const int o = IsLayoutLanguage("FR_FR") || IsLayoutLanguage("FR_CA") || IsLayoutLanguage("DE_DE") ? 20 : 0;
  const ui::Rect client = GetClientRect();
  const int w = client.Width(), h = client.Height(), p = progress_;
  const int x = p + w - 180;
  // The picture moves right while it rises, then sinks. With o = 0, progress 60 gives h - 110, 70
  // gives h - 116 and 100 gives h - 86.
  const int y = p < 70 ? h - p / 2 + o - 80 : p + h + o - 186;
  // The old place is invalidated before the move and the new one after it, otherwise a trace of
  // the picture would remain.
  InvalidateRect(&pictureRect_, true);
  pictureRect_ = ui::Rect(x, y, x + kPictureSize, y + kPictureSize);
  InvalidateRect(&pictureRect_, true);
  const ui::Rect bar = progressRect();
  InvalidateRect(&bar, true);
  if (done_.load()) PostMessage(WM_CLOSE);
}

void CReportCreationDlg::requestCancel() {
  if (cancelFlag_) *cancelFlag_ = 1;
  label_.SetWindowText(kCancellingReportsText);
  cancel_.EnableWindow(false);
}

bool CReportCreationDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
  if (LOWORD(wParam) == kReportCancelButtonId) {
    requestCancel();
    return true;
  }
  return ui::Dialog::OnCommand(wParam, lParam);
}

// Escape, WM_CLOSE and the end of the build come here. While the worker
// runs, a cancel is only recorded and the timer keeps going, so the dialog
// closes once the set is built.
void CReportCreationDlg::OnCancel() {
  if (!done_.load()) {
    requestCancel();
    return;
  }
  KillTimer(kReportProgressTimer);
  // IDOK is returned after a cancel too; the caller learns of the cancel from its flag.
  EndDialog(IDOK);
}

void CReportCreationDlg::OnPaint(ui::Painter& painter) {
  const ui::Rect client = GetClientRect();
  const int w = client.Width(), h = client.Height();
  cairo_surface_t* surface = ui::CreateCairoSurface(painter);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (w - 3 > 0 && h - 3 > 0) {
    roundedRectangle(cr, 1, 1, w - 2, h - 2, 20);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.5);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  const ui::Rect bar = progressRect();
  if (bar.Width() - 4 > 0 && bar.Height() - 4 > 0) {
    const double inner = bar.Width() - 4;
    roundedRectangle(cr, bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2, 20);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    // The clip call kept the outline as the current path. Without clearing it, the fill below
    // would paint the whole bar instead of the finished part.
    cairo_new_path(cr);
    // The width follows the progress: an inner width of 436 at 50 gives 218.
    cairo_rectangle(cr, bar.left + 2, bar.top + 2, inner * progress_ / 100.0, bar.Height() - 4);
    cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    cairo_fill(cr);
    cairo_restore(cr);
    // Filling used up the path, so the outline is built again, and it is stroked outside the clip
    // to show its full line width.
    roundedRectangle(cr, bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2, 20);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Drawn after the cairo surface is finished, so the picture lies over the panel and the bar.
  if (picture_) painter.DrawImage(picture_, pictureRect_);
}

REPORT_CREATION_RESULT CreateReportSet(ui::Window* owner, const REPORT_BUILD_REQUEST& request) {
  REPORT_CREATION_RESULT result;
  int cancel = 0;
  // result and cancel are declared before the dialog, so they outlive it and its worker, which
  // reach them by reference and pointer.
  CReportCreationDlg dialog(owner, request, &cancel, [&result](std::optional<REPORT_SET> set, ReportBuildFailure why) {
    result.set = std::move(set);
    result.failure = why;
  });
  dialog.DoModal();
  // A cancelled run can still carry a complete set; it is up to the caller to drop it.
  result.cancelled = cancel == 1;
  return result;
}
