#pragma once
// The selection controls: CTxCtrlCheckBox (a check box that flips itself),
// CTxRadioCtrl (a radio button whose parent sets the states of its group)
// and CTxInsulinButtonControl (an on/off slide switch). Each paints a picture
// from the image folder and its caption, and reports a click with
// WM_TX_CLICKED (id, state). The check box and the radio button paint no
// background: the parent shows around them.

#include <string>

#include "controls/tx_buttons.h"

class CTxCtrlCheckBox : public ui::Button {
 public:
  // Made at the rectangle, then its height is the checked picture's + 8
  // (+ 10 more when multi-line).
  bool CreateCheckBoxControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id);
  void SetBkColor(ui::COLORREF color);
  // Caption font and colour (the colour EnableWnd(1) restores).
  void SetFontColor(int height, const std::string& face, int weight, ui::COLORREF color);
  // Takes effect at the next picture change (height) and paint (layout).
  void SetMultiline(int multiline) { multiline_ = multiline; }
  // The active or the inactive pictures; disabled, the caption turns grey
  // 0x9A9A9A unless IsIgnoreStateColorChange(1) was called.
  void EnableWnd(int enable);
  void IsIgnoreStateColorChange(int keep) { keepColor_ = keep; }
  void SetState(int checked);
  int GetState() const { return checked_; }

  void PreSubclassWindow() override;
  void OnBnClicked() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 protected:
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  void setImage(const std::string& checked, const std::string& unchecked);

  int checked_ = 0;
  ui::Rect rect_;
  ui::COLORREF background_ = 0;
  ui::COLORREF textColor_ = 0;
  ui::COLORREF normalColor_ = 0;
  int multiline_ = 0;
  int keepColor_ = 0;
  std::string caption_;
  std::string checkedPath_, uncheckedPath_;
};

class CTxRadioCtrl : public ui::Button {
 public:
  bool CreateRadioButtonControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id,
                                int multiline);
  // The selected and unselected pictures (the disabled one is the image
  // folder's "radio_btn_disabled.png"); each call widens the button by the
  // picture's width and makes it at least the picture's height + 8.
  void SetImage(const std::string& selected, const std::string& unselected, ui::COLORREF background);
  // The selected state, shown at once; no message.
  void SetState(int selected);
  int GetState() const { return selected_; }
  void SetFontColor(int height, const std::string& face, int weight);
  void EnableWnd(int enable);

  void PreSubclassWindow() override;
  // Reports the current state; the parent decides.
  void OnBnClicked() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 protected:
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  int selected_ = 0;
  ui::COLORREF background_ = 0;
  ui::Rect rect_;
  ui::COLORREF enabledColor_ = 0;
  ui::COLORREF disabledColor_ = 0x7D7D7D;
  std::string caption_;
  std::string selectedPath_, disabledPath_, unselectedPath_;
  int multiline_ = 0;
  int enabled_ = 1;
};

class CTxInsulinButtonControl : public CTxButtonBase {
 public:
  // At (x, y) at the size of "Btn_Toggle_On.png"; without that picture no
  // window is made (false).
  bool CreateButtonControl(int x, int y, const std::string& onCaption, const std::string& offCaption,
                           ui::Window* parent, ui::UINT id);
  void SetCaption(const std::string& onCaption, const std::string& offCaption);
  // On (1) or off (0), shown at once; no message.
  void SetState(int on);
  int GetState() const { return on_; }
  int SetEnableWindow(int enable);

  // Flips and reports the new state.
  void OnBnClicked() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  const ui::Brush* CtlColor(ui::Painter& dc, ui::UINT message) override;

 private:
  void repaint();

  int on_ = 1;
  int enabled_ = 1;
  ui::Brush white_{ui::RGB(255, 255, 255)};
  std::string onCaption_, offCaption_;
  std::string onPath_, offPath_, onDisabledPath_, offDisabledPath_;
};
