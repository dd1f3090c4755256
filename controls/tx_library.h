#pragma once
// The control library's frame: start-up, its own configuration and language
// maps, the image folder, the error catalogue, the failure guard, the
// library's fixed texts and pictures, and the one way its controls notify
// their parents.
//
// The library keeps maps of its own, separate from the main program's: only
// "imagePath" of "App_Config.xml" is read, and the main program fills the
// language map through SetDLLLanguageFile. Everything here runs on the GUI
// thread.
//
// Calling order of the main program: after its own configuration, language
// and log are loaded, InitStaticInstances(), then SetDLLLanguageFile with the
// chosen language file, and again at every language switch. Controls read
// their texts when they build themselves.

#include <string>
#include <string_view>

#include "platform/ui/core/window.h"
#include "platform/ui/gfx/image.h"

// Loads the library's configuration map from "App_Config.xml" in the program
// folder, once: later calls change nothing even when the file has changed.
// Returns 1.
int InitStaticInstances();
// Replaces the library's language map with the texts of the file (a missing
// or unreadable file leaves it empty).
void SetDLLLanguageFile(const std::string& path);
// Empties both maps (the library's unload step; the main program calls it at
// exit), so that a later InitStaticInstances reads the file again.
void ReleaseStaticInstances();

namespace tx {

// The catalogue text of an error code (5000-5048, without 5023 and 5024);
// "" for any other code.
std::string GetErrorText(int code);

// The value of a key of the library's configuration map, "" when missing.
std::string GetConfigValue(std::string_view key);
// The text of a numeric text id from the library's language map, "" when missing.
std::string GetLocalizedString(int textId);

// The image folder: the program folder followed by "imagePath" (backslashes
// become '/'). A value given without its closing separator gets one (said
// once in the program's log), so "images" and "images/" name the same folder.
std::string GetImageFolder();
// GetImageFolder() followed directly by the file name.
std::string GetImagePath(std::string_view fileName);

// The library's English string resources (8000-8011), "" for other ids.
std::string LoadLibraryString(int id);
inline constexpr int kIdsMeterDisconnected = 8005;
inline constexpr int kIdsConnect = 8011;

// The 12 x 12 check mark of a drop-down list's chosen row: a grey tick on a
// transparent ground (the list shows its row through it).
ui::Image CheckMarkPicture();

// Loads a picture from its full path for one paint; a null image when it
// cannot be loaded (the control then draws less; not an error).
ui::Image LoadPicture(std::string_view path);
// The same for a picture drawn at the size shown (a photo in a tile): decoded
// at that size, however large the file's picture.
ui::Image LoadPicture(std::string_view path, ui::Size shown);

// The width a control gives itself from its caption before it has a font:
// (average character width + internal leading of the System font) x the
// number of characters.
int CaptionWidth(std::string_view caption);

// Writes a failure line to the program's log (level 1 or 2).
void ReportFailure(std::string_view message, int level);

// Runs a guarded operation: an exception inside body skips the rest of it and
// is reported with message and level; the control stays usable. Returns
// whether the body ran to its end.
template <typename Body>
bool Guarded(std::string_view message, int level, Body&& body) {
  try {
    body();
    return true;
  } catch (...) {
    ReportFailure(message, level);
    return false;
  }
}

// A window that takes kAlertBoxCloseMessage (the shell's alert box) derives
// from this as well, so that the library never sends it the picture tiles'
// WM_TX_IMAGEBTNCLICKED of the same number.
class AlertCloseReceiver {
 public:
  virtual ~AlertCloseReceiver() = default;
};

// Sends a WM_TX_ notification synchronously to the control's parent; nothing
// when it has none, and never WM_TX_IMAGEBTNCLICKED to an AlertCloseReceiver.
// Returns whether it was sent.
bool SendTxNotification(ui::Window& control, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
// Posts kAlertBoxCloseMessage to the window only when it is an
// AlertCloseReceiver; returns whether it was posted.
bool PostAlertBoxClose(ui::Window* box);

// Registers one of the library's window classes (class style CS_PARENTDC,
// the arrow cursor, the background colour) unless a class of that name
// exists. False, with a line in the program's log, when it cannot be
// registered.
bool RegisterLibraryClass(const char* name, ui::COLORREF background);

}  // namespace tx
