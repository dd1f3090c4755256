#pragma once
// What the report wizard's steps share: the six-step indicator across the
// top of every step (name, time frame, reports, glucose target, auto-save,
// ready), the places of the step buttons, the view base that paints the
// indicator, and the save button's way out of the wizard.

#include "app/screens/screen_view.h"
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

// Shows report screen `screen` on the process-wide controller.
void GoToReportScreen(CUIRenderer* host, int screen);
// Writes the host's saved report settings to the report-settings file;
// false (and the failure logged) when the file could not be written.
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

 protected:
  void OnDraw(ui::Painter& p) override { steps_.Draw(p); }

 private:
  CTxSequenceIndicator steps_;
};
