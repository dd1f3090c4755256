/*
 * Shows the last wizard step, a summary of the saved choices above four buttons that leave the
 * screen. OnCreate works from top to bottom: buildTexts returns the height at which buildButtons
 * starts, and equalWidths comes last because it measures the finished buttons. Clicks arrive as
 * WM_TX_CLICKED and go to onClicked, where print and create save and mark the settings before they
 * switch to the viewer. BuildFromSavedChoice offers the same preparation to a caller outside the
 * view. The two line functions turn saved settings into text and touch no window.
 */
#include "app/wizard/ready_to_create_step.h"

#include <algorithm>

#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/wizard/report_screen_kit.h"
#include "app/wizard/report_tiles.h"
#include "controls/tx_messages.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_viewer.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "shell/dates.h"

using namespace reportkit;

namespace {

constexpr int kCurrentStep = 5;
constexpr int kTextTitle = 1225;
constexpr int kTextSubtitle = 1356;
constexpr int kTextBody = 1137;
constexpr int kTextPrint = 1216;
constexpr int kTextCreate = 1323;
constexpr int kButtonHeight = 30;
constexpr int kTextReportsLine = 2861;
constexpr int kTextTimeFrameLine = 2862;
constexpr int kTextDateRange = 2863;
constexpr int kTextNoReport = 2124;
// Indexed by the range's timeFrame, so the order counts, and the bound in TimeFrameLine must
// change along with the size.
constexpr int kTextTimeFrames[4] = {1444, 1445, 1446, 1447};

// How far the finish button moves further left in the layout language, so
// that its longer caption keeps clear of the view's edge.
int FinishShift() {
  if (AnyLayout({"DE_DE"})) return 55;
  if (AnyLayout({"ES_ES", "ES_US"})) return 57;
  if (AnyLayout({"FR_FR", "FR_CA"})) return 31;
  if (AnyLayout({"IT_IT"})) return 48;
  return 0;
}

// Gives a made button width w at (x, top), 30 pixels high.
void PlaceButton(CTxGradiantButton& button, int x, int top, int w) {
  if (!button.GetSafeHwnd()) return;
  button.SetWidth(w);
  button.MoveWindow(x, top, w, kButtonHeight, true);
}

int WidthOf(CTxGradiantButton& button) {
  // A button that was not made counts as 0 wide, so it cannot decide the common width.
  return button.GetSafeHwnd() ? button.GetRectInParent().Width() : 0;
}

// The saved settings into the file, and marked for the viewer to build
// from, for print as for create.
void MarkSavedChoiceForBuild(CUIRenderer& host) {
  wizardkit::WriteSavedSettings(host);
  host.reportSettingsChanged = 1;
}

}  // namespace

std::string ChosenReportsLine(const CReportSettings& saved, bool legacyMeter) {
  std::string names;
  for (const auto& item : saved.items) {
    if (!item) break;  // the list ends at its first empty slot
    // Skips the entry instead of ending the loop, so that reports after it in the list are still
    // named.
    if (legacyMeter && (item->kind == kReportMealEvent || item->kind == kReportMeterSettings)) continue;
    for (size_t place = 0; place < reporttiles::kCount; ++place) {
      if (reporttiles::kKinds[place] != item->kind) continue;
      if (!names.empty()) names += ", ";
      names += GetLocalizedString(reporttiles::kCaptionTexts[place]);
    }
  }
  // Also reached when the list has entries but each of them was skipped for a legacy meter.
  if (names.empty()) return GetLocalizedString(kTextNoReport);
  return FormatLanguageText(kTextReportsLine, "Reports: %s", {names});
}

std::string TimeFrameLine(const REPORT_DATE_RANGE& range) {
  std::string frame;
  // A timeFrame of 2 takes text 1446. A value outside 0 to 3, negative ones included, means a
  // custom range and shows its two dates.
  if (range.timeFrame >= 0 && range.timeFrame < 4) {
    frame = GetLocalizedString(kTextTimeFrames[range.timeFrame]);
  } else {
    const DATE_RECORD start = range.GetStart();
    const DATE_RECORD end = range.GetEnd();
    frame = FormatLanguageText(kTextDateRange, "%s to %s",
                               {FormatLocaleDate(start.month, start.day, start.year),
                                FormatLocaleDate(end.month, end.day, end.year)});
  }
  return FormatLanguageText(kTextTimeFrameLine, "Time frame: %s", {frame});
}

int CReportReadyToCreateView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CWizardStepView::OnCreate(cs) == -1) return -1;
  const ui::Rect client = GetClientRect();
  // A missing indicator is only logged, since the step can be used without it.
  if (!wizardkit::InitIndicator(steps(), client.Width(), client.Height(), kCurrentStep))
    LogMessage("Sequence indicator creates a problem", 2);
  const int y = buildTexts(wizardkit::IndicatorRect(client.Width(), client.Height()).bottom);
  buildButtons(y);
  equalWidths();
  CUIRenderer* host = HostOf(*this);
  // A missing host counts as nothing chosen, and any nonzero reportsChosen becomes state 1. Print
  // and create get the same state.
  const int chosen = host && host->reportsChosen != 0 ? 1 : 0;
  if (print_.GetSafeHwnd()) print_.SetState(chosen);
  if (create_.GetSafeHwnd()) create_.SetState(chosen);
  return 0;
}

// With y at 100 the title covers 123 to 163, the running top goes back to 148, and the subtitle
// covers 161 to 193, or to 209 in the languages with 16 extra pixels. The small steps back pull
// the next label closer to the one above.
int CReportReadyToCreateView::buildTexts(int y) {
  const int w = GetClientRect().Width();
  const ui::Rect title(1, y + 23, w - Trunc(0.2 * w), y + 23 + 40);
  MakeLabel(title_, GetLocalizedString(kTextTitle), title, *this, 34, kGreen, 400);
  y = title.bottom - 15;
  const int e = AnyLayout({"DE_DE", "FR_FR", "FR_CA", "IN_IN"}) ? 16 : 0;
  const ui::Rect subtitle(1, y + 13, 597, y + 13 + 32 + e);
  MakeLabel(subtitle_, GetLocalizedString(kTextSubtitle), subtitle, *this, 16, kBody, 400);
  y = subtitle.bottom - 5;
  // The choices to check: the reports and the time frame, each label as
  // high as its word-wrapped text.
  if (const CUIRenderer* host = HostOf(*this)) {
    const std::string lines[2] = {ChosenReportsLine(host->reportSettings, IsMeterAttachedMode34()),
                                  TimeFrameLine(host->reportSettings.dateRange)};
    CTxStatic* labels[2] = {&reports_, &timeFrame_};
    int gap = 14;
    for (int i = 0; i < 2; ++i, gap = 4) {
      const ui::Rect r(1, y + gap, 597, y + gap + 20);
      // The bottom is read from the finished label because its height depends on how the text
      // wraps. If the label cannot be made, y stays and the next one moves up. The gap is 14 above
      // the first line and 4 above the second.
      if (MakeLabel(*labels[i], lines[i], r, *this, 16, kBody, 700, true)) y = labels[i]->GetRectInParent().bottom;
    }
  }
  const ui::Rect text(1, y + 20, 597, y + 20 + 32);
  MakeLabel(text_, GetLocalizedString(kTextBody), text, *this, 16, kBody, 400);
  return text.bottom - 3;
}

void CReportReadyToCreateView::buildButtons(int y) {
  // Each rectangle starts from the right edge of the one before. These places are provisional, as
  // equalWidths moves the buttons once their real widths are known.
  const ui::Rect backRect = wizardkit::LeftButtonRect(y);
  back_.CreateButtonControl(GetLocalizedString(wizardkit::kTextBack), backRect, this, kReadyToCreateBack, 0, 0);
  back_.SetBtnAsGrey(1);
  const ui::Rect printRect = wizardkit::FollowingButtonRect(backRect.right, y);
  print_.CreateButtonControl(GetLocalizedString(kTextPrint), printRect, this, kReadyToCreatePrint, 0, 0);
  // The third place is 20 pixels wider than the second.
  ui::Rect createRect = wizardkit::FollowingButtonRect(printRect.right, y);
  createRect.right += 20;
  create_.CreateButtonControl(GetLocalizedString(kTextCreate), createRect, this, kReadyToCreateCreate, 0, 0);
  finish_.CreateButtonControl(GetLocalizedString(wizardkit::kTextSave),
                              wizardkit::RightButtonRect(GetClientRect().Width(), y), this, kReadyToCreateFinish, 1, 0);
  finish_.SetBtnAsGrey(1);
}

void CReportReadyToCreateView::equalWidths() {
  CTxGradiantButton* buttons[] = {&back_, &print_, &create_, &finish_};
  int widest = 0;
  int top = 0;
  for (CTxGradiantButton* b : buttons) {
    widest = std::max(widest, WidthOf(*b));
    if (b->GetSafeHwnd()) top = b->GetRectInParent().top;
  }
  // No button was made, so there is no top to use and nothing to place.
  if (widest == 0) return;
  if (AnyLayout({"DE_DE"})) {
    // Back and print share the wider of their two widths, create the widest.
    const int pair = std::max(WidthOf(back_), WidthOf(print_));
    // With a pair width of 100 and a widest of 150, back stands at 1, print at 121 and create at
    // 241, which leaves gaps of 20.
    PlaceButton(back_, 1, top, pair);
    PlaceButton(print_, 1 + pair + 20, top, pair);
    PlaceButton(create_, 1 + 2 * pair + 40, top, widest);
  } else {
    // With a widest of 120 the three buttons stand at 1, 141 and 281.
    PlaceButton(back_, 1, top, widest);
    PlaceButton(print_, 1 + widest + 20, top, widest);
    PlaceButton(create_, 1 + 2 * widest + 40, top, widest);
  }
  if (finish_.GetSafeHwnd()) {
    const ui::Rect was = finish_.GetRectInParent();
    // Growing to the left keeps the right edge in place before the language shift. A button at
    // 500, 100 wide, that grows to 140 moves to 460; in German 55 more puts it at 405.
    PlaceButton(finish_, was.left - (widest - was.Width()) - FinishShift(), top, widest);
  }
}

ui::LRESULT CReportReadyToCreateView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    onClicked(static_cast<ui::UINT>(wParam));
    // The view may already be destroyed when onClicked returns, so no member may be used after
    // that call.
    return 1;
  }
  return CWizardStepView::WindowProc(message, wParam, lParam);
}

void CReportReadyToCreateView::onClicked(ui::UINT id) {
  CUIRenderer* host = HostOf(*this);
  if (!host) return;
  // Every way on destroys this view: only locals from here on.
  switch (id) {
    case kReadyToCreateBack:
      // Takes back the flag that keeps the main window's Print command available on the
      // create-reports screen.
      host->createReportsOpened = 0;
      wizardkit::GoToReportScreen(host, kReportAutoSave);
      break;
    case kReadyToCreatePrint:
    case kReadyToCreateCreate:
      // Has to come before the switch, because the viewer builds from the settings marked here.
      MarkSavedChoiceForBuild(*host);
      wizardkit::GoToReportScreen(host, kReportViewer);
      // A switch that led elsewhere (no meter, a set that could not be
      // made) leaves nothing to print.
      if (id == kReadyToCreatePrint)
        if (auto* viewer = dynamic_cast<CReportView*>(host->reportView)) viewer->panel().PrintReports();
      break;
    case kReadyToCreateFinish:
      wizardkit::SaveAndFinish(host, "Report settings saved at the end of the wizard");
      break;
    default:
      break;
  }
}

bool BuildFromSavedChoice(CUIRenderer& host) {
  // A screen is named by group and screen number together, as in GoToScreen, so both must match
  // before the settings file is written.
  if (host.currentGroup != kGroupReport || host.currentScreen != kReportReadyToCreate) return false;
  MarkSavedChoiceForBuild(host);
  // True means only that the settings are ready; starting the viewer is left to the caller.
  return true;
}

CReportReadyToCreateView* CReportReadyToCreateModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportReadyToCreateView(), *host, Place(ScreenPlace::Form));
}
