#pragma once
// CStatusBarView: the strip at the bottom of the main view. It tells the
// meter's state with a picture, a text and the small meter picture, and
// carries the buttons of the current screen: Save (5203) and Cancel (5204)
// of the settings editors, the two report buttons of the create-reports
// screen (5200, 5201) and the meter button (0x20000, which does nothing).
//
// The view drives a status bar panel (StatusBarPanel); the factory given to
// it makes the panel (the control library's status bar unless another is given). What the buttons
// do to the screens goes to StatusBarActions, the screen host's side.
//
// The status operations may be called from any thread: from a worker they
// run on the GUI thread through ui::InvokeSync. `state` changes only with the
// three meter states (1 connected, 3 clock out of sync, 4 update available),
// so that a worker can put the meter state back after showing a save.

#include <functional>
#include <memory>

#include "app/dialogs/status_bar_panel.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kStatusMeterButton = 0x20000;
inline constexpr ui::UINT kStatusReportsFirst = 5200;
inline constexpr ui::UINT kStatusReportsSecond = 5201;
inline constexpr ui::UINT kStatusSave = 5203;
inline constexpr ui::UINT kStatusCancel = 5204;

// What the status bar's buttons ask of the screen host.
class StatusBarActions {
 public:
  virtual ~StatusBarActions() = default;
  // 5200 opens the report viewer and prints the reports; 5201 only opens it.
  virtual void OpenReportViewer(bool print) = 0;
  // 5203: the current editor saves its changes without leaving its screen.
  virtual void SaveCurrentEditor() = 0;
  // 5204: the current editor drops its unsaved changes.
  virtual void CancelCurrentEditor() = 0;
};

class CStatusBarView : public ui::Window {
 public:
  using PanelFactory = std::function<std::unique_ptr<StatusBarPanel>()>;

  // actions may be null (the buttons then do nothing); a null factory makes
  // the stand-in panel.
  explicit CStatusBarView(StatusBarActions* actions, PanelFactory factory = nullptr);
  ~CStatusBarView() override;

  // A child of the main view at the rectangle; the panel fills it.
  bool CreateView(ui::Window& parent, const ui::Rect& rect);

  void ShowMeterConnected();
  void ShowSyncProblem();
  void ShowUpdateAvailable();
  void ShowNoMeter();
  void ShowSaving();
  void ShowSavingCancelled();
  void ShowSavingComplete();
  // The main view's timer: the no-meter or meter-connected state whenever
  // the meter's presence differs from what the bar showed last.
  void FollowMeterPresence(bool present);

  // Buttons 2 and 3 as Save (5203, text 1250) and Cancel (5204, text 1043),
  // shown or hidden, enabled, of one width.
  void ShowStatusBarButtons(bool show);
  // After a language switch: the captions and ids of the three buttons.
  void RefreshStatusButtonCaptions();
  // After a language switch: the button captions and the state text shown,
  // read again from the language texts. The state itself stays as it was.
  void RefreshTexts();

  int state() const { return state_; }
  StatusBarPanel* panel() { return panel_.get(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnPaint(ui::Painter&) override {}
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  struct Look;
  void show(const Look& look);
  void onTxClicked(ui::UINT id);

  StatusBarActions* actions_;
  PanelFactory factory_;
  std::unique_ptr<StatusBarPanel> panel_;
  int state_ = 0;
  // The state picture and text id shown last, so that a language switch can
  // show the same state in the new language.
  const char* statePicture_ = "meter_connected.png";
  int stateTextId_ = 1171;
  int presence_ = -1;  // the presence FollowMeterPresence showed last
};
