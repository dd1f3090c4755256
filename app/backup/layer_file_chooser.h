#pragma once
// The file choosers of the backup, restore and export flows on the windowing
// layer: what a HostServices implementation's AskFileName does.

#include <string>

#include "app/backup/host_services.h"

// Shows the layer's file chooser for the request (a save chooser asks before
// it replaces a file; an open chooser takes only existing files); the chosen
// path, or empty when the user cancelled. GUI thread.
std::string ChooseFileWithLayer(const FileDialogRequest& request);
