#pragma once
// The main window's services of the backup, restore and export flows over
// the screen host: its `meterData`, its `savedInsulinCalculator` and its
// save to the meter behind the saving dialog.

#include <memory>

#include "app/backup/main_window_host_services.h"

class CUIRenderer;

// The services for the host; they refer to it and must not outlive it. The
// alerts and the restore dialog belong to the host's top-level window.
std::unique_ptr<MainWindowHostServices> MakeScreenHostServices(CUIRenderer& host);
