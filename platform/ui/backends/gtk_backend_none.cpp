// A build without GTK: the layer runs headless only.

#include "platform/ui/backends/gtk_backend.h"

namespace ui {

bool GtkBackendAvailable() { return false; }

std::unique_ptr<Backend> CreateGtkBackend(std::string* why) {
  if (why) *why = "this build has no GTK";
  return nullptr;
}

bool GtkSimulateClick(Window&, Point) { return false; }
bool GtkSimulateKey(Window&, UINT, bool) { return false; }

}  // namespace ui
