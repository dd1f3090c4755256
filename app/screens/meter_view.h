#pragma once
// CMeterView: the pane on the right of the set-up home screen and of the
// meter status screens that shows the attached meter: the control library's
// meter panel (CTxMeter, id 101) with the meter's picture, its state, the
// patient's details and an edit button. The background panel creates and
// fills it (CBackgroundColorView::CreateMeterView); the host keeps it in its
// `meterPane` slot.
//
// The edit button leads to the meter settings editor for a legacy meter
// (menu item 1529, the menu filled again), to the profile editor (1528) once
// the set-up is complete, else to the guided set-up's name page; the meter
// tab becomes current.

#include <memory>

#include "app/screens/screen_view.h"
#include "controls/tx_meter.h"

inline constexpr ui::UINT kMeterPanelId = 101;
inline constexpr ui::UINT kMeterEditButton = CTxMeter::kEditProfileButtonId;  // 20003

class CMeterView : public CScreenView {
 public:
  CMeterView();
  ~CMeterView() override;

  CTxMeter* panel() const { return panel_.get(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnSize(ui::UINT type, int cx, int cy) override;
  // Three pale yellow blocks; the panel normally covers them all.
  void OnDraw(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  std::unique_ptr<CTxMeter> panel_;
};

// What the edit button does, on the host: the screen it opens and the menu
// item it marks. Runs on the GUI thread; the pane that was clicked may be
// destroyed by it (the new screen replaces it).
void OnMeterEditButton(CUIRenderer& host);
