#pragma once
// The small modal dialog shown while a report set is built: a moving
// progress bar, a flying butterfly and a cancel button, on a rounded white
// panel. A worker thread builds the set (RunReportCreation); at its end the
// worker hands the set to the GUI thread (ui::InvokeSync) and the next timer
// tick closes the dialog. Cancelling (the button or Escape) only records the
// request in the caller's flag: the set is always built to its end, and the
// dialog stays until then.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/dialog.h"
#include "platform/ui/gfx/image.h"
#include "platform/ui/gfx/painter.h"
#include "reports/report_build.h"

inline constexpr ui::UINT kReportCancelButtonId = 289;
inline constexpr ui::UINT_PTR kReportProgressTimer = 1;
inline constexpr ui::UINT kReportProgressTickMs = 200;
inline constexpr const char* kCancellingReportsText = "Cancelling Reports....Please wait";

class CReportCreationDlg : public ui::Dialog {
 public:
  // Runs on the GUI thread with the built set, or none and why not.
  using BuiltHandler = std::function<void(std::optional<REPORT_SET> set, ReportBuildFailure failure)>;

  // The request must outlive the dialog; cancelFlag is set to 1 when the
  // user asks to cancel. The picture is GetAppConfigPath("imagePath") +
  // "butterfly.png"; without it the dialog works the same, without picture.
  CReportCreationDlg(ui::Window* host, const REPORT_BUILD_REQUEST& request, int* cancelFlag, BuiltHandler onBuilt);
  ~CReportCreationDlg() override;

  int progress() const { return progress_; }
  const ui::Rect& pictureRect() const { return pictureRect_; }
  bool hasPicture() const { return static_cast<bool>(picture_); }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  bool OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
  void OnTimer(ui::UINT_PTR id) override;
  void OnPaint(ui::Painter& painter) override;

 private:
  void requestCancel();
  ui::Rect progressRect() const;

  // The label: dark grey bold text on the white panel.
  class Label : public ui::Static {
   protected:
    const ui::Brush* CtlColor(ui::Painter& dc, ui::UINT message) override;

   private:
    ui::Brush white_ {ui::RGB(255, 255, 255)};
  };

  const REPORT_BUILD_REQUEST& request_;
  int* cancelFlag_;
  BuiltHandler onBuilt_;
  std::atomic<int> done_ {0};
  int progress_ = 0;
  Label label_;
  ui::Button cancel_;
  ui::Image picture_;
  ui::Rect pictureRect_;
  std::thread worker_;
};

// The whole creation as the viewer runs it before it shows a set: the dialog
// over the owner, modal until the worker has built the set. The set is none
// when nothing was built, with the reason in failure; cancelled tells that
// the user asked to cancel (the viewer then drops the set). GUI thread only.
struct REPORT_CREATION_RESULT {
  std::optional<REPORT_SET> set;
  ReportBuildFailure failure = ReportBuildFailure::kNone;
  bool cancelled = false;
};
REPORT_CREATION_RESULT CreateReportSet(ui::Window* owner, const REPORT_BUILD_REQUEST& request);
