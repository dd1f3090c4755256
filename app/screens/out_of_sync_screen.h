#pragma once
// The clock out-of-sync screen ("MeterOutOfSync", meter screen 17), shown
// after an attach while the meter's clock differs from the computer's: a
// title, a subtitle, a form with both clocks and the button that sets the
// meter's clock to the computer's time, and the support block. The button
// writes the clock and moves on to the meter updated screen (which shows
// this screen again while the clock is still out of step).
//
// A meter clock that is no valid date and time shows as not set; the form
// and its button stay, since the button is what mends the clock.

#include <memory>

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

inline constexpr ui::UINT kOutOfSyncSetClockButton = 10002;

class CMeterOutOfSyncView : public CScreenView {
 public:
  CMeterOutOfSyncView();
  ~CMeterOutOfSyncView() override;

  CTxStatic& title() { return title_; }
  CTxStatic& subtitle() { return subtitle_; }
  CTxGuidedDlg* form() { return form_; }
  CTxGradiantButton& setClockButton() { return button_; }
  CTxStatic& meterClock() { return clockTexts_[1]; }
  CTxStatic& pcClock() { return clockTexts_[3]; }
  CTxSupportIcon& supportBlock() { return support_; }

  // The places of the title (0), subtitle (1) and form (2, its top-left
  // corner) in the view's client size; each call moves the running y.
  ui::Rect LayoutRect(int kind);

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 private:
  void SetClockAndMoveOn();

  CTxSupportIcon support_;
  CTxStatic title_;
  CTxStatic subtitle_;
  CTxGradiantButton button_;
  CTxGuidedDlg* form_ = nullptr;
  CTxStatic formHeading_;
  CTxStatic formText_;
  // Meter label, meter clock, computer label, computer clock.
  CTxStatic clockTexts_[4];
  int y_ = 0;
  bool setting_ = false;
};

class CMeterOutOfSyncModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterOutOfSyncView* CreateView();
};
