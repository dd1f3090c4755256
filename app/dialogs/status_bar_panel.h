#pragma once
// The status bar panel as the status bar view drives it: the operations the
// control library's CTxStatusBar offers, so that tests can put a recording
// panel in its place (the factory of CStatusBarView chooses).

#include <memory>
#include <string>

#include "controls/tx_status_bar.h"
#include "platform/ui/ui.h"

class StatusBarPanel {
 public:
  // Button positions: 1 the meter button, 2 and 3 side by side.
  enum Position : int { kMeterButton = 1, kFirstButton = 2, kSecondButton = 3 };

  virtual ~StatusBarPanel() = default;
  // Creates the panel over the parent's client area.
  virtual bool CreateContainer(ui::Window& parent, int height) = 0;
  virtual void AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) = 0;
  // The caption and the id the button reports from now on.
  virtual void SetButtonCaption(int position, const std::string& caption, ui::UINT id) = 0;
  // Shows (true) or hides the button.
  virtual void EnableButton(int position, bool show) = 0;
  // Enables or disables (greys) the button.
  virtual void SetButtonState(int position, bool enabled) = 0;
  // The grey colour scheme on (true) or off for the button; the library's
  // bar gives button 3 the grey scheme with every new caption.
  virtual void SetButtonGrey(int position, bool grey) {
    (void)position;
    (void)grey;
  }
  // Buttons 2 and 3 take the larger width.
  virtual void SetSameSize() = 0;
  virtual void SetStateImageAndText(const std::string& picture, const std::string& text) = 0;
  virtual void SetMeterImage(const std::string& path) = 0;
  virtual void ShowMeterImage(bool show) = 0;
};

// The control library's status bar (a grey pane with buttons 2 and 3, a blue
// pane with the small meter picture, the state picture and its text) behind
// the panel operations. Its buttons' clicks reach the view as WM_TX_CLICKED.
class LibraryStatusPanel : public StatusBarPanel {
 public:
  bool CreateContainer(ui::Window& parent, int height) override;
  void AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) override;
  void SetButtonCaption(int position, const std::string& caption, ui::UINT id) override;
  void EnableButton(int position, bool show) override;
  void SetButtonState(int position, bool enabled) override;
  void SetButtonGrey(int position, bool grey) override;
  void SetSameSize() override;
  void SetStateImageAndText(const std::string& picture, const std::string& text) override;
  void SetMeterImage(const std::string& path) override;
  void ShowMeterImage(bool show) override;
  // The bar itself, null until the container is made.
  const CTxStatusBar* bar() const { return bar_.get(); }

 private:
  std::unique_ptr<CTxStatusBar> bar_;
};
