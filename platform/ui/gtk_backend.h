#pragma once
// The GTK 3 backend: every top-level window is a GtkWindow that draws the
// window's backing surface (popups and topmost windows included, a frame's
// menu bar as a GtkMenuBar above it); the layer waits for work in GTK's main
// loop, so GTK's events, the layer's timers and other threads' posts wake the
// same loop, and modal loops nest in it. Native input becomes the layer's
// messages (BackendInput); the clipboard is GTK's; file and folder choosers
// are GTK's native dialogs and printing is GTK's print operation (cairo
// pages).

#include <memory>
#include <string>

#include "platform/ui/backend.h"

namespace ui {

// Whether this build has the GTK backend.
bool GtkBackendAvailable();
// Opens the display and makes the backend; nullptr with the reason in *why
// when GTK cannot start (no display, or a build without GTK). GUI thread:
// the calling thread must be the one that then calls Initialize.
std::unique_ptr<Backend> CreateGtkBackend(std::string* why = nullptr);

}  // namespace ui
