#include "app/wizard/report_viewer_screen.h"

#include "app/dialogs/alert_box.h"
#include "app/dialogs/meter_model.h"
#include "app/dialogs/status_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/screen_plugs.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/wizard/report_screen_kit.h"
#include "shell/text_convert.h"
#include "reports/page_margin.h"
#include "reports/report_build.h"
#include "reports/report_build_request.h"
#include "reports/report_creation_dialog.h"
#include "reports/report_ctrl_panel.h"

namespace {

constexpr int kAlertStyleOk = 3;

// The report start screen: group 2, screen 10, menu item 1010.
void goToReportStart(CUIRenderer& host, bool selectMenuItem) {
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportCreateReports, false, &host);
  if (selectMenuItem) reportkit::SelectMenuItem(host, kNavCreateReports);
}

PAGE_MARGIN_SOURCE marginSource(const CUIRenderer& host) {
  PAGE_MARGIN_SOURCE source;
  if (const CReportSettings* settings = host.activeReportSettings) {
    source.firstName = settings->profile.GetString0();
    source.secondName = settings->profile.GetString1();
    source.thirdName = settings->profile.GetString2();
    source.patientId = settings->profile.GetString3();
    source.initialsOnly = settings->profile.value;
  }
  source.serialNumber = FieldText(host.meterData.serial);
  source.meterModelName = GetMeterModelName();
  return source;
}

}  // namespace

CReportView* CReportViewerModel::CreateView() {
  CUIRenderer& host = host_;
  const ui::Rect client = host.GetClientRect();
  const ui::Rect rect {0, 0, client.Width() - 10, client.Height()};

  auto* viewer = new CReportView();
  viewer->SetDeleteOnDestroy(true);
  if (!viewer->Create(&host)) {
    if (ui::IsWindow(viewer->GetSafeHwnd()))
      viewer->DestroyWindow();  // deletes it
    else
      delete viewer;
    return nullptr;
  }
  host.reportView = viewer;
  ui::WeakWindow<CReportView> alive(viewer);
  viewer->actions.back = [&host] {
    if (HostViewServices* services = host.viewServices()) services->CheckMeterClock();
    host.returnFromViewer = 1;
    goToReportStart(host, true);
  };
  viewer->actions.close = [&host] {
    host.currentMenuCode = 0;
    goToReportStart(host, false);
  };
  viewer->actions.alert = [&host](int titleTextId, const std::string& message) {
    ShowAlertBox(titleTextId, message, kAlertStyleOk, host.GetTopLevelParent());
  };
  if (host.meterPresent.load() == 0) return nullptr;

  HostViewServices* services = host.viewServices();
  if (services) services->CheckMeterClock();  // the meter's clock, read again

  // The settings in use: the working copy for a viewer opened by a command;
  // a preference change is copied into it first.
  if (host.reportSettingsChanged == 1) {
    host.reportSettings.CopyTo(host.reportSettingsCopy);
    host.reportSettingsChanged = 0;
    host.reportCopyStale = 0;
  }
  const CReportSettings* settings = host.viewerRequested ? &host.reportSettingsCopy : host.activeReportSettings;
  const bool legacy = IsMeterAttachedMode34();
  REPORT_BUILD_REQUEST request = MakeReportBuildRequest(settings, ReportSource::Freeze(host.meterData), legacy,
                                                        IsMeterSerialNotExcluded(), host.viewerRequested, &host);
  request.savedSettings = &host.reportSettings;
  REPORT_CREATION_RESULT created = CreateReportSet(&host, request);

  // A set that could not be made says why; the user is then back at the
  // report start screen to choose again (as after a cancel).
  const bool failed = !created.set && !created.cancelled && alive && host.meterPresent.load() != 0;
  if (failed) {
    const DATE_RECORD start = settings ? settings->dateRange.GetStart() : DATE_RECORD();
    const DATE_RECORD end = settings ? settings->dateRange.GetEnd() : DATE_RECORD();
    const REPORT_ALERT why = ReportBuildFailureAlert(created.failure, start, end);
    ShowAlertBox(why.titleTextId, why.message, kAlertStyleOk, host.GetTopLevelParent());
  }
  if (!alive || host.meterPresent.load() == 0 || created.cancelled || failed) {
    // Dropped: nothing refers to the viewer any more, so its windows go.
    if (host.reportView == viewer) host.reportView = nullptr;
    if (CReportView* orphan = alive.get()) orphan->DestroyWindow();
    // A cancelled creation leaves for the report start screen (or the
    // meter information screen that holds navigation while no meter is
    // present).
    if (created.cancelled || failed) goToReportStart(host, true);
    return nullptr;
  }
  // The set shows even when its automatic save failed; the user is told.
  const REPORT_ALERT saveFailure = ReportSaveFailureAlert(created.set->autoSave, created.set->autoSavePath);
  viewer->pages().SetHost(&host);
  viewer->ShowReportSet(std::move(*created.set), settings, legacy, rect);
  if (!saveFailure.message.empty())
    ShowAlertBox(saveFailure.titleTextId, saveFailure.message, kAlertStyleOk, host.GetTopLevelParent());
  if (!alive) return nullptr;
  if (services) {
    if (CStatusBarView* bar = services->GetStatusBarView()) {
      if (services->CheckMeterClock())
        bar->ShowSyncProblem();
      else if (bar->state() == 4)
        bar->ShowUpdateAvailable();
      else
        bar->ShowMeterConnected();
    }
  }
  if (viewer->quickPrint && host.quickPrintSuppressed == 0) {
    viewer->panel().PrintReports();
    host.quickPrintSuppressed = 1;
  }
  if (!alive) return nullptr;
  if (host.meterPresent.load() == 0) {
    if (host.reportView == viewer) host.reportView = nullptr;
    viewer->DestroyWindow();
    return nullptr;
  }
  viewer->Invalidate(true);
  return viewer;
}

bool RegisterReportViewerScreen() {
  SetPageMarginSource(marginSource);
  return RegisterScreenBuilder(kGroupReport, "ReportViewer", [](CUIRenderer& host, const std::string&) {
    host.DestroyViews(1);
    CReportViewerModel(host).CreateView();
  });
}
