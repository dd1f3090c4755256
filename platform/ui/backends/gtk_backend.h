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

#include "platform/ui/backends/backend.h"

namespace ui {

// Whether this build has the GTK backend.
bool GtkBackendAvailable();
// Opens the display and makes the backend; nullptr with the reason in *why
// when GTK cannot start (no display, or a build without GTK). GUI thread:
// the calling thread must be the one that then calls Initialize.
std::unique_ptr<Backend> CreateGtkBackend(std::string* why = nullptr);

// For smoke tests under a virtual X server: native input sent through the
// display server (GDK's test utilities), so that it arrives as a user's
// would. GTK reads such synthetic events only as core events: run with
// GDK_CORE_DEVICE_EVENTS=1. Each returns false when the GTK backend is not
// running or the window does not show.
//   GtkSimulateClick: a left press and release at a client point of w.
//   GtkSimulateKey:   a key going down or up in w's top-level window (letters,
//                     digits, Return, Tab, Escape, Home, End, Shift, Ctrl, Alt).
bool GtkSimulateClick(Window& w, Point client);
bool GtkSimulateKey(Window& w, UINT vk, bool down);

}  // namespace ui
