#pragma once
// What the meter-screen tests share: showing a screen as navigation does,
// taking the screens' builders away again after a test, and the screen host's
// fixture with the meter screens registered.

#include <string>
#include <vector>

#include "app/host/navigation.h"
#include "app/host/tests/host_test_support.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/screens/meter_screens.h"
#include "controls/tx_library.h"
#include "platform/ui/backends/headless_backend.h"
#include "shell/tests/test_support.h"

namespace screenstest {

// Shows meter screen id as navigation does (the host records it first).
inline void ShowMeterScreen(CUIRenderer* host, ui::HeadlessBackend& ui, int id) {
  host->currentGroup = kGroupMeter;
  host->currentScreen = id;
  CActionController::GetInstance().RunAction(kGroupMeter, id, host);
  ui.Pump();
}

// The window of that id below root (root itself not counted), or null.
inline ui::Window* ChildWithId(ui::Window* root, ui::UINT id) {
  std::vector<ui::Window*> todo {root};
  while (!todo.empty()) {
    ui::Window* w = todo.back();
    todo.pop_back();
    if (w != root && w->GetDlgCtrlID() == id) return w;
    for (ui::Window* c : w->GetChildren()) todo.push_back(c);
  }
  return nullptr;
}

// Takes every meter screen's builder away (a test registers them anew).
inline void UnregisterMeterScreens() {
  for (const std::string& name : MeterScreenNames()) RegisterScreenBuilder(kGroupMeter, name, nullptr);
}

// The screen host's test fixture with the meter screens registered and the
// control library's texts in English; the builders go again afterwards.
class MeterScreensTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    SetDLLLanguageFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    RegisterMeterScreens();
    CreateHost();
  }
  void TearDown() override {
    UnregisterMeterScreens();
    HostTest::TearDown();
    ReleaseStaticInstances();
  }
  // Shows meter screen id as navigation does.
  void Show(int id) { ShowMeterScreen(host_, ui_, id); }
};

}  // namespace screenstest
