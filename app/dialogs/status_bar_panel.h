#pragma once
// The status bar panel as the status bar view drives it: the control
// library's CTxStatusBar offers these operations. StandInStatusPanel draws a
// plain bar with them until the view is given the library's panel (the
// factory of CStatusBarView chooses).

#include <array>
#include <string>

#include "controls/tx_gradient_button.h"
#include "platform/ui/ui.h"

class StatusBarPanel {
 public:
  // Button positions: 1 the meter button, 2 and 3 side by side.
  enum Position : int { kMeterButton = 1, kFirstButton = 2, kSecondButton = 3 };

  virtual ~StatusBarPanel() = default;
  // Creates the panel over the parent's client area.
  virtual bool CreateContainer(ui::Window& parent, int height) = 0;
  virtual void AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) = 0;
  virtual void SetButtonCaption(int position, const std::string& caption, ui::UINT id) = 0;
  // Shows (true) or hides the button.
  virtual void EnableButton(int position, bool show) = 0;
  // Enables or disables (greys) the button.
  virtual void SetButtonState(int position, bool enabled) = 0;
  // Buttons 2 and 3 take the larger width.
  virtual void SetSameSize() = 0;
  virtual void SetStateImageAndText(const std::string& picture, const std::string& text) = 0;
  virtual void SetMeterImage(const std::string& path) = 0;
  virtual void ShowMeterImage(bool show) = 0;
};

// A plain bar: white ground, buttons 2 and 3 from 26 % of the width, the
// meter picture, the state picture and its text at the right, button 1
// beside them.
class StandInStatusPanel : public ui::Window, public StatusBarPanel {
 public:
  bool CreateContainer(ui::Window& parent, int height) override;
  void AttachButton(int position, const std::string& caption, int width, int height, ui::UINT id) override;
  void SetButtonCaption(int position, const std::string& caption, ui::UINT id) override;
  void EnableButton(int position, bool show) override;
  void SetButtonState(int position, bool enabled) override;
  void SetSameSize() override;
  void SetStateImageAndText(const std::string& picture, const std::string& text) override;
  void SetMeterImage(const std::string& path) override;
  void ShowMeterImage(bool show) override;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnPaint(ui::Painter& p) override;

 private:
  CTxGradiantButton* button(int position);

  std::array<CTxGradiantButton, 3> buttons_;
  std::string statePicture_;
  std::string stateText_;
  std::string meterPicture_;
  bool meterShown_ = false;
};
