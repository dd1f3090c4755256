#pragma once
// The meter connected screen ("MeterConnected", meter screen 16): tells that
// a meter is connected, with a block about updates and the support block.
// It reads nothing from the record and writes nothing; its "Show Details"
// button does nothing.

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

inline constexpr ui::UINT kConnectedDetailsButton = 10001;

class CMeterConnectedView : public CScreenView {
 public:
  CTxStatic& title() { return title_; }
  CTxStatic& line() { return line_; }
  CTxSupportIcon& updateBlock() { return update_; }
  CTxSupportIcon& supportBlock() { return support_; }
  CTxGradiantButton& detailsButton() { return details_; }

  // The title's (kind 0) and the line's (kind 1, below previous) places in
  // the view's client size.
  ui::Rect LayoutRect(int kind, const ui::Rect& previous) const;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnSize(ui::UINT type, int cx, int cy) override;

 private:
  CTxSupportIcon support_;
  CTxSupportIcon update_;
  CTxStatic title_;
  CTxStatic line_;
  CTxGradiantButton details_;
};

class CMeterConnectedModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterConnectedView* CreateView();
};
