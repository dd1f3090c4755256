#include "app/frame/program_parts.h"

#include <memory>
#include <string>

#include "app/backup/backup_flows.h"
#include "app/backup/main_window_host_services.h"
#include "app/backup/screen_host_services.h"
#include "app/backup/text_export.h"
#include "app/frame/main_frame.h"
#include "app/frame/program_start.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/link/tv_qel_client.h"
#include "app/dialogs/splash.h"
#include "app/screens/meter_screens.h"
#include "app/update/update_flow.h"
#include "reports/report_ctrl_panel.h"
#include "app/wizard/report_screens.h"
#include "app/wizard/report_viewer_screen.h"
#include "app/wizard/create_reports_page.h"
#include "app/wizard/ready_to_create_step.h"

namespace {

// The main window's services over the screen host that exists now; made
// again when the host was replaced.
HostServices* ScreenHostServices() {
  static CUIRenderer* madeFor = nullptr;
  static std::unique_ptr<MainWindowHostServices> services;
  CUIRenderer* host = theScreenHost.load();
  if (!host) return nullptr;
  if (!services || madeFor != host) {
    services = MakeScreenHostServices(*host);
    madeFor = host;
  }
  return services.get();
}

// What the update flow asks of the main window, answered from the screen
// host, the meter link and the frame. Used on the GUI thread only.
class ProgramUpdateHost : public UpdateFlowHost {
 public:
  ui::Window* MainWindow() override {
    CUIRenderer* host = theScreenHost.load();
    return host ? host->GetTopLevelParent() : nullptr;
  }
  HostServices& Services() override { return *ScreenHostServices(); }
  bool HostHasMeterData() override {
    CUIRenderer* host = theScreenHost.load();
    return host && host->meterPresent.load() != 0;
  }
  void SetFirmwareSending(bool on) override {
    if (CUIRenderer* host = theScreenHost.load()) host->firmwareSending.store(on ? 1 : 0);
  }
  void SetFirmwareUpdated(bool on) override {
    if (CUIRenderer* host = theScreenHost.load()) host->firmwareUpdated.store(on ? 1 : 0);
  }
  void ShowFirmwareUpdatedScreen() override {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return;
    if (host->currentGroup != kGroupMeter || host->currentScreen != kMeterUpdatedFirmware)
      CActionController::GetInstance().GoToScreen(kGroupMeter, kMeterUpdatedFirmware, false, host);
    if (HostViewServices* view = host->viewServices()) view->FocusTabBar();
  }
  UpdateQueryFacts QueryFacts() override {
    UpdateQueryFacts facts;
    facts.programVersion = ProgramVersionText(false);
    facts.productName = GetProductName();
    if (TVQELClient* client = GetMeterLinkClient()) facts.serverIdentity = client->serverIdentity();
    facts.legacyMeter = IsMeterAttachedMode34();
    if (CUIRenderer* host = theScreenHost.load())
      facts.meterLanguageCode = GetMeterLanguageCode(host->meterData.lang);
    return facts;
  }
};

// Hooks run only while the screen host exists; without it they do nothing.
bool HaveServices() { return ScreenHostServices() != nullptr; }

}  // namespace

void FillProgramHooks(FrameHooks& hooks) {
  static ProgramUpdateHost updateHost;

  hooks.saveBackup = [] { return HaveServices() && SaveHostBackup(*ScreenHostServices()) == 1; };
  hooks.exportText = [](DeviceObject& copy) {
    return HaveServices() && ExportMeterData(copy, *ScreenHostServices());
  };

  hooks.checkUpdateAtAttach = [] { return HaveServices() && StartUpdateCheck(updateHost); };
  hooks.runUpdateFlow = [](int firstAttach, const std::string& version) {
    if (HaveServices()) CheckForUpdates(updateHost, firstAttach != 0, version);
  };
  // The marker is only looked at here; the resumed flow consumes it.
  hooks.updateMarkerPresent = UpdateMarkerPresent;
  hooks.restoreAfterUpdate = [] {
    if (HaveServices()) ResumeUpdateAtAttach(updateHost);
  };

  RegisterMeterScreens();
  RegisterReportViewerScreen();
  RegisterReportScreens();
  RegisterCreateReportsScreen();
  // Print: opens the report viewer (as asked for by a command) when it is
  // not open, then prints its pages.
  hooks.printReports = [] {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return;
    if (!host->reportView) {
      // On the wizard's last step Print builds the wizard's choice, as that
      // step's own print does.
      BuildFromSavedChoice(*host);
      host->viewerRequested = 1;
      CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
    }
    if (auto* view = dynamic_cast<CReportView*>(host->reportView)) view->panel().PrintReports();
  };
  hooks.canPrint = [] {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return false;
    if (host->currentGroup == kGroupReport && host->currentScreen == kReportGlucoseTarget) return false;
    // The create-reports command is open (the report home's create button,
    // the wizard's last step) until a report menu click or the wizard's
    // back button closes it.
    const bool commandOpen = host->currentGroup == kGroupReport && host->createReportsOpened != 0;
    if (host->reportView == nullptr && host->currentGroup == kGroupReport &&
        host->currentScreen == kReportCreateReports) {
      // The create-reports page builds from what it shows: only while that
      // is valid and a report is chosen.
      auto* page = dynamic_cast<CReportCreateReportsView*>(host->createReportsView);
      if (page && !page->CanCreate()) return false;
    }
    return host->reportView != nullptr || host->currentMenuCode == kNavCreateReports || commandOpen;
  };
}
