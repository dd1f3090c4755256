// trevant: the main program of the meter companion.
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame/program_start.h"

#if QEL_WITH_BACKUP_SERVICES
#include "app/backup/backup_flows.h"
#include "app/backup/screen_host_services.h"
#include "app/backup/text_export.h"
#include "app/host/ui_renderer.h"
#endif
#if QEL_WITH_REPORT_VIEWER
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "reports/report_ctrl_panel.h"
#include "reports/report_viewer_screen.h"
#endif

namespace {

// The parts of the program that exist in this build, for the frame.
void fillHooks(FrameHooks& hooks) {
#if QEL_WITH_BACKUP_SERVICES
  // Backups and the text export work on the screen host's record through
  // the main window's services.
  hooks.saveBackup = [] {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return false;
    return SaveHostBackup(*MakeScreenHostServices(*host)) == 1;
  };
  hooks.exportText = [](DeviceObject& copy) {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return false;
    return ExportMeterData(copy, *MakeScreenHostServices(*host));
  };
#endif
#if QEL_WITH_REPORT_VIEWER
  RegisterReportViewerScreen();
  // Print: opens the report viewer (as asked for by a command) when it is
  // not open, then prints its pages.
  hooks.printReports = [] {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return;
    if (!host->reportView) {
      host->viewerRequested = 1;
      CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, host);
    }
    if (auto* view = dynamic_cast<CReportView*>(host->reportView)) view->panel().PrintReports();
  };
  hooks.canPrint = [] {
    CUIRenderer* host = theScreenHost.load();
    if (!host) return false;
    if (host->currentGroup == kGroupReport && host->currentScreen == kReportGlucoseTarget) return false;
    return host->reportView != nullptr || host->currentMenuCode == kNavCreateReports;
  };
#endif
#if !QEL_WITH_BACKUP_SERVICES && !QEL_WITH_REPORT_VIEWER
  (void)hooks;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const StartOptions options = ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help || !options.error.empty()) {
    if (!options.error.empty()) std::fprintf(stderr, "trevant: %s\n", options.error.c_str());
    std::fprintf(options.help ? stdout : stderr,
                 "usage: trevant [--snapshot PNG [--snapshot-timeout SECONDS]] [--first-paint]\n"
                 "  --snapshot PNG   run without a window on the screen until the meter is connected,\n"
                 "                   write a picture of the main window to PNG and end\n"
                 "  --first-paint    print the milliseconds to the first painted window and end\n");
    return options.help ? 0 : 2;
  }
  FrameHooks hooks;
  fillHooks(hooks);
  return RunMainProgram(options, std::move(hooks));
}
