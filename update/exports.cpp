// The library's two C exports and its load and unload steps.

#include <dlfcn.h>

#include <string>

#include "update/library_services.h"
#include "update/patchwell.h"
#include "update/update_manager.h"

namespace {

// The folder the library was loaded from, with its trailing '/'.
std::string libraryFolder() {
  // The address of a function in this library makes dladdr name the library's own file, not the
  // program's.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the folder is empty.
  return path.substr(0, path.rfind('/') + 1);
}

__attribute__((constructor)) void loadLibrary() { patchwell::InitLibrary(libraryFolder()); }
__attribute__((destructor)) void unloadLibrary() { patchwell::ExitLibrary(); }

}  // namespace

extern "C" CUpdateManager* GetUpdatesManager(void) {
  patchwell::Log(1, "Returning UpdatesManager object");
  // An exception must not cross the C interface; the caller gets null instead.
  try {
    return new patchwell::UpdateManager(patchwell::LoadUpdateSettings());
  } catch (...) {
    return nullptr;
  }
}

extern "C" void ReleaseUpdatesManager(CUpdateManager** manager) {
  // A second release through the same variable ends here, since the first one set it to null.
  if (!manager || !*manager) {
    patchwell::Log(1, "UpdatesManager object about to be released is invalid");
    return;
  }
  delete static_cast<patchwell::UpdateManager*>(*manager);
  *manager = nullptr;
  patchwell::Log(1, "Successfully released UpdatesManager object");
}
