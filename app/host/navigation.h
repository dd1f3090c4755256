#pragma once
// Navigation between screens: the action map (which action builds which
// group, which name belongs to which screen id), the process-wide action
// controller and the left navigation strip with its two menus.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/host/ui_renderer.h"
#include "controls/tx_navigator.h"
#include "platform/ui/ui.h"

class CActionMap {
 public:
  CActionMap();
  // The action names of a key (a screen group) into the name list.
  void CollectActionNames(int key);
  // Fills the screen table for the key's actions; shows "No Actions...."
  // for a key without actions and "No Action Found....." for an unknown
  // action name.
  void LoadScreens(int key);
  void FillMeterScreens();
  void FillReportScreens();
  // The name of screen id in the table last loaded; empty when none.
  std::string ScreenName(int screen) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::multimap<int, std::string> actions_;
  std::map<int, std::string> screens_;
  std::vector<std::string> names_;
};

class CActionController {
 public:
  // The process-wide controller, made on first use.
  static CActionController& GetInstance();
  // Frees the process-wide controller (the main view's destructor).
  static void ReleaseInstance();

  // Shows (group, screen) on host (the process-wide host when null): nothing
  // when the host shows it already (unless forced); the no-meter screen
  // while the meter is away and the information screen holds navigation;
  // for meter screens 5 and 21 with the set-up complete the update offer
  // (18) or the clock prompt (17) when due; for meter screen 1 with the
  // set-up complete the screen the after-attach rule chooses (5 when none).
  // Then the focus goes to the tab bar.
  void GoToScreen(int group, int screen, bool forced = false, CUIRenderer* host = nullptr);
  // Runs the actions of the group for the screen; does not change the
  // host's current group and screen.
  void RunAction(int group, int screen, CUIRenderer* host);
  // The host of the last run, or null.
  CUIRenderer* host() const { return host_; }

 private:
  CActionMap map_;
  CUIRenderer* host_ = nullptr;
};

// The left navigation strip: a window holding a CTxNavigatorPane of links.
// A click on a link reaches the screen host (the strip's parent) as
// WM_TX_LABELCLICK with the link's code.
class CNavigationView : public ui::Window {
 public:
  static constexpr ui::UINT kPaneId = 101;

  CNavigationView();
  ~CNavigationView() override;

  // Creates the strip as a child of the host at the rectangle.
  bool CreateStrip(ui::Window& host, const ui::Rect& rect);
  CTxNavigatorPane* pane() const { return pane_.get(); }

  // The meter settings menu (shorter for a legacy meter).
  void FillMeterMenu();
  // The report menu.
  void FillReportMenu();
  // After a language switch: every link of the strip shows its text in the
  // new language; the current link, the open group and read-only stay.
  void RefreshTexts();
  // Read-only (1) or usable (0): the pane and the tab control; with
  // statusButtons also the status bar's Save and Cancel buttons.
  void SetReadOnly(int readOnly, int statusButtons);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnSize(ui::UINT type, int cx, int cy) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  std::unique_ptr<CTxNavigatorPane> pane_;
};

// The empty strip at (0, 0.04 H, 0.18 W, H + 0.04 H) of the host's client
// rectangle, stored in host.navigationView (replacing nothing: the caller
// destroyed the old one). Null when it could not be made.
CNavigationView* CreateNavigationView(CUIRenderer& host);
// The strip with the meter menu.
CNavigationView* CreateMeterNavigationView(CUIRenderer& host);
// The strip with the report menu.
CNavigationView* CreateReportNavigationView(CUIRenderer& host);
