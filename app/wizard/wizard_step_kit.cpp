/*
 * Shared layout, navigation and saving for the wizard's steps. A step calls InitSteps first and
 * places its content below the bottom it returns, then hands a lower position to MakeStepButtons.
 * SaveAndFinish writes the host's settings and then opens the report home screen, so a step must
 * have stored its fields in the host beforehand.
 */
#include "app/wizard/wizard_step_kit.h"

#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/wizard/report_screen_kit.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"

namespace wizardkit {

using reportkit::Trunc;

// For a view of 1000 by 600 this is left 1, top 24, right 981, bottom 60.
ui::Rect IndicatorRect(int w, int h) {
  const int top = Trunc(0.04 * h);
  return ui::Rect(1, top, 1 + Trunc(0.98 * w), top + 36);
}

bool InitIndicator(CTxSequenceIndicator& steps, int w, int h, int current) {
  static constexpr int kLabels[kStepCount] = {1188, 1307, 1239, 1113, 1017, 1224};
  const ui::Rect r = IndicatorRect(w, h);
  if (!steps.Init(kStepCount, 36, 20, static_cast<ui::UINT>(r.Width()), ui::Point(r.left, r.top),
                  ui::RGB(217, 232, 178), ui::RGB(248, 248, 248), ui::RGB(119, 158, 34), ui::RGB(152, 152, 152),
                  ui::RGB(222, 222, 222)))
    return false;
  for (int i = 0; i < kStepCount; ++i) steps.SetString(static_cast<ui::UINT>(i), GetLocalizedString(kLabels[i]));
  steps.SetPosition(current);
  return true;
}

ui::Rect LeftButtonRect(int y) { return ui::Rect(1, y + 20, 121, y + 50); }

// Here r is the back button's width, not its right edge: at 120 the button spans 140 to 260.
ui::Rect FollowingButtonRect(int r, int y) { return ui::Rect(r + 20, y + 20, r + 140, y + 50); }

// Ends at the indicator's right edge: 861 to 981 for w at 1000.
ui::Rect RightButtonRect(int w, int y) {
  const int right = Trunc(0.98 * w);
  return ui::Rect(right - 119, y + 20, right + 1, y + 50);
}

void MakeStepButtons(ui::Window& view, int w, int y, StepButton back, StepButton next, StepButton save) {
  // Next takes the left place unless a back button was really created; a step passes a null button
  // to leave one out.
  ui::Rect nextRect = LeftButtonRect(y);
  if (back.button && back.button->CreateButtonControl(GetLocalizedString(kTextBack), LeftButtonRect(y), &view,
                                                      back.id, 0, 0)) {
    back.button->SetBtnAsGrey(1);
    nextRect = FollowingButtonRect(back.button->GetClientRect().Width(), y);
  }
  if (next.button) next.button->CreateButtonControl(GetLocalizedString(kTextNext), nextRect, &view, next.id, 0, 0);
  if (save.button && save.button->CreateButtonControl(GetLocalizedString(kTextSave), RightButtonRect(w, y), &view,
                                                      save.id, 1, 0))
    save.button->SetBtnAsGrey(1);
}

void GoToReportScreen(CUIRenderer* host, int screen) {
  if (host) CActionController::GetInstance().GoToScreen(kGroupReport, screen, false, host);
}

bool WriteSavedSettings(CUIRenderer& host) {
  if (SaveReportSettings(GetReportSettingsPath(), host.reportSettings)) {
    // The wizard's choices are the user's now: the report tab no longer
    // opens on the wizard's offer.
    MarkReportWizardDone();
    return true;
  }
  LogMessage("Report settings not saved", 2);
  return false;
}

void SaveAndFinish(CUIRenderer* host, const char* logLine) {
  if (!host) return;
  host->reportSettingsWritten = 1;
  // A failed write is logged by WriteSavedSettings, and the wizard still moves to the home screen.
  if (WriteSavedSettings(*host)) LogMessage(logLine, 2);
  GoToReportScreen(host, kReportReadyScreen);
}

}  // namespace wizardkit

int CWizardStepView::InitSteps(int current) {
  const ui::Rect c = GetClientRect();
  // The result is ignored: the returned bottom comes from the view's size alone, so the layout
  // below stays the same if the indicator fails.
  wizardkit::InitIndicator(steps_, c.Width(), c.Height(), current);
  return wizardkit::IndicatorRect(c.Width(), c.Height()).bottom;
}
