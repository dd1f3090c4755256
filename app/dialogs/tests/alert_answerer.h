#pragma once
// Answers the alert boxes a test's program opens: a hidden window whose timer
// looks for an active CTxAlertBox (on the headless backend's virtual clock,
// so the modal loops of the program keep their own timers running), keeps
// its title and message, optionally saves a snapshot of it, and presses its
// first button.

#include <string>
#include <vector>

#include "app/dialogs/alert_box.h"
#include "platform/ui/backends/headless_backend.h"
#include "platform/ui/ui.h"

namespace dialogtest {

class AlertAnswerer : public ui::Window {
 public:
  struct Seen {
    std::string title;
    std::string message;
  };

  // snapshotPath: where the first alert's picture goes ("" for none).
  explicit AlertAnswerer(ui::HeadlessBackend& screen, std::string snapshotPath = "")
      : screen_(screen), snapshotPath_(std::move(snapshotPath)) {
    CreateEx(0, "", "", ui::WS_POPUP, ui::Rect(0, 0, 1, 1), nullptr, 0);
    SetTimer(1, 20);
  }
  ~AlertAnswerer() override {
    if (ui::IsWindow(GetSafeHwnd())) DestroyWindow();
  }

  std::vector<Seen> seen;

 protected:
  void OnTimer(ui::UINT_PTR) override {
    auto* box = dynamic_cast<CTxAlertBox*>(ui::GetActiveWindow());
    if (!box) return;
    seen.push_back({box->TitleLabel().GetWindowText(), box->MessageLabel().GetWindowText()});
    if (!snapshotPath_.empty()) {
      screen_.SaveSnapshot(*box, snapshotPath_);
      snapshotPath_.clear();
    }
    box->SendMessage(ui::WM_COMMAND, kAlertFirstButton, 0);
  }

 private:
  ui::HeadlessBackend& screen_;
  std::string snapshotPath_;
};

}  // namespace dialogtest
