#pragma once
// What the report wizard's steps share: the six-step indicator across the
// top of every step (name, time frame, reports, glucose target, auto-save,
// ready), the places of the step buttons, the view base that paints the
// indicator, and the save button's way out of the wizard.

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "platform/ui/ui.h"

class CUIRenderer;

namespace wizardkit {

inline constexpr int kStepCount = 6;

// The indicator's place in a W x H view: (1, 0.04 H, 1 + 0.98 W, top + 36).
ui::Rect IndicatorRect(int w, int h);
// The indicator of a W x H view with the wizard's colours and step labels,
// `current` (0..5) the highlighted step. False when it could not be made.
bool InitIndicator(CTxSequenceIndicator& steps, int w, int h, int current);

// The step buttons under the running top y: the left button
// (1, y + 20, 121, y + 50), a button following one whose right edge is r
// (r + 20, y + 20, r + 140, y + 50), and the right-anchored button
// (0.98 W - 119, y + 20, 0.98 W + 1, y + 50).
ui::Rect LeftButtonRect(int y);
ui::Rect FollowingButtonRect(int r, int y);
ui::Rect RightButtonRect(int w, int y);

// The step buttons' captions: back, next, and the save button that stores
// the choices and leaves the wizard (the meter set-up's "exit" button
// leaves without saving, so this one has a text of its own).
inline constexpr int kTextBack = 1215;
inline constexpr int kTextNext = 1192;
inline constexpr int kTextSave = 2156;

// The step buttons on a W-wide view under the running top y: back (grey) at
// the left place, next following it, save (grey) at the right-anchored
// place; without back (the first step) next takes the left place. A button
// grows to fit its caption.
struct StepButton {
  CTxGradiantButton* button;  // null: none
  ui::UINT id;
};
void MakeStepButtons(ui::Window& view, int w, int y, StepButton back, StepButton next, StepButton save);

// Shows report screen `screen` on the process-wide controller.
void GoToReportScreen(CUIRenderer* host, int screen);
// Writes the host's saved report settings to the report-settings file and
// records the wizard as done with (MarkReportWizardDone); false (and the
// failure logged) when the file could not be written.
bool WriteSavedSettings(CUIRenderer& host);
// The save button of a step: the wizard-saved flag, the saved copy written
// to the report-settings file (`logLine` logged when written, the failure
// logged when not), then the report home (report screen 9).
void SaveAndFinish(CUIRenderer* host, const char* logLine);

}  // namespace wizardkit

// A wizard step's view: it paints the step indicator that its OnCreate sets
// up with wizardkit::InitIndicator.
class CWizardStepView : public CScreenView {
 public:
  CTxSequenceIndicator& steps() { return steps_; }
  // The indicator for the view's client size with step `current`
  // highlighted; returns the running top under it.
  int InitSteps(int current);

 protected:
  void OnDraw(ui::Painter& p) override { steps_.Draw(p); }

 private:
  CTxSequenceIndicator steps_;
};
