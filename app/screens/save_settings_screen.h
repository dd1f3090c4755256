#pragma once
// The saving-settings screen ("MeterSaveSettings", meter screen 15): an
// information screen about writing the settings to the meter with a title,
// a message, a grey button without an action and the support block. It
// reads and writes nothing.

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

inline constexpr ui::UINT kSaveSettingsButton = 10001;

class CMeterSaveSettingsView : public CScreenView {
 public:
  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& message() { return message_; }
  CTxGradiantButton& button() { return button_; }
  CTxSupportIcon& supportBlock() { return support_; }

  // The title's (0), the message's (1, below previous, the title) and the
  // button's (2, not above the bottom of previous, the message) places in
  // the view's client size.
  ui::Rect LayoutRect(int kind, const ui::Rect& previous) const;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnSize(ui::UINT type, int cx, int cy) override;

 private:
  CTxSupportIcon support_;
  CTxStaticWnd title_;
  CTxStaticWnd message_;
  CTxGradiantButton button_;
};

class CMeterSaveSettingsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterSaveSettingsView* CreateView();
};
