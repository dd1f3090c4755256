#pragma once
// What the meter-screen tests share: showing a screen as navigation does and
// taking the screens' builders away again after a test.

#include <string>

#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/screens/meter_screens.h"
#include "platform/ui/backends/headless_backend.h"

namespace screenstest {

// Shows meter screen id as navigation does (the host records it first).
inline void ShowMeterScreen(CUIRenderer* host, ui::HeadlessBackend& ui, int id) {
  host->currentGroup = kGroupMeter;
  host->currentScreen = id;
  CActionController::GetInstance().RunAction(kGroupMeter, id, host);
  ui.Pump();
}

// Takes every meter screen's builder away (a test registers them anew).
inline void UnregisterMeterScreens() {
  for (const std::string& name : MeterScreenNames()) RegisterScreenBuilder(kGroupMeter, name, nullptr);
}

}  // namespace screenstest
