#pragma once
// CBackgroundColorView: the right-hand panel of the set-up home screen and
// of the meter status screens (and of report screens). It covers the right
// 30 % of the screen host, paints "background.png" over its whole area (a
// missing picture paints nothing) and places the meter pane inside itself,
// filled from the host's copy of the meter record.

#include <string>

#include "app/screens/screen_view.h"

class CMeterView;
struct DeviceObject;

class CBackgroundColorView : public CScreenView {
 public:
  // Creates, places, shows and fills the meter pane (meterStatus: 0 on the
  // set-up home screen, 1 on the status screens); the caller stores it in
  // the host's `meterPane`. Null when the pane could not be made. Trouble
  // while filling is logged and the pane returned as it is.
  CMeterView* CreateMeterView(int meterStatus);

 protected:
  void OnDraw(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
};

// The panel at (W - 0.3 W, 0, W, H) of the host, stored in
// `backgroundPanel`; null when it could not be made.
CBackgroundColorView* CreateBackgroundColorView(CUIRenderer& host);

// The meter pane's texts from a meter record (texts UTF-8).
struct MeterPaneTexts {
  std::string nameLine;  // first, third and second name parts, trimmed
  std::string patientId;
  std::string time;      // "hh:mm", with the morning or afternoon text in 12-hour form
  std::string date;      // "%b %d, %Y" with the language's month names
};
MeterPaneTexts FormatMeterPaneTexts(const DeviceObject& record);
