/*
 * Gives each control test its own program and data folders, and the means to read back what a
 * control drew, sent or logged. SetUp makes both folders and points the program at them; TearDown
 * undoes this in turn and deletes them. Between the two, a test writes its configuration before it
 * starts the log, because StartLog loads the file that WriteConfig leaves in the program folder.
 * The pixel helpers work on finished snapshots and compare colours channel by channel, so small
 * differences in shade can be tolerated.
 */
#include "controls/tests/test_support.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace fs = std::filesystem;
using namespace ui;

namespace txtest {

namespace {

// mkdtemp replaces the X's in place, so it needs a writable string. The trailing slash lets
// callers append a bare file name.
std::string makeScratch() {
  std::string pattern = (fs::temp_directory_path() / "txcontrols_XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return std::string(made) + "/";
}

// Going character by character keeps the ampersand of an inserted entity from being escaped again.
// Values end up in double-quoted attributes, where > and ' may stay as they are.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The largest difference in any one colour channel; the top byte, alpha, is ignored.
int channelGap(Argb a, Argb b) {
  int gap = 0;
  for (int shift : {0, 8, 16}) gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return gap;
}

}  // namespace

bool Parent::CreateTop(Rect r) { return Create("", "", WS_POPUP | WS_VISIBLE, r, nullptr); }

LRESULT Parent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    reinterpret_cast<Painter*>(wParam)->FillSolidRect(GetClientRect(), fill);
    return 0;
  }
  // A recorded message still goes on to the base class.
  if (message == WM_COMMAND || (message >= WM_TX_RESETSELECTION && message <= WM_TX_LISTITEMCLICK))
    notes.push_back({message, wParam, lParam});
  return Window::WindowProc(message, wParam, lParam);
}

// COLORREF keeps red in its low byte, ARGB in bits 16 to 23: RGB(200, 40, 40) becomes 0xFFC82828.
Argb Px(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

Rect InkBounds(const Image& image, Argb background, int tol, Rect area) {
  if (area.IsEmpty()) area = Rect(0, 0, image.Width(), image.Height());
  // Starts inside out, so the first hit sets all four sides. Right and bottom are exclusive: a
  // lone hit at (3, 4) gives (3, 4, 4, 5).
  Rect box(image.Width(), image.Height(), 0, 0);
  for (int y = std::max(0, area.top); y < std::min(image.Height(), area.bottom); ++y)
    for (int x = std::max(0, area.left); x < std::min(image.Width(), area.right); ++x)
      if (channelGap(image.GetPixel(x, y), background) > tol) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box.IsEmpty() ? Rect() : box;
}

int CountNear(const Image& image, COLORREF color, int tol) {
  int n = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (channelGap(image.GetPixel(x, y), Px(color)) <= tol) ++n;
  return n;
}

void ControlsTest::SetUp() {
  programDir_ = makeScratch();
  dataDir_ = makeScratch();
  SetProgramFolderForTesting(programDir_);
  ::setenv(kSharedDataEnv, dataDir_.c_str(), 1);
  ReleaseStaticInstances();
}

void ControlsTest::TearDown() {
  ReleaseStaticInstances();
  CloseApplicationLog();
  UnloadAppConfig();
  SetProgramFolderForTesting("");
  ::unsetenv(kSharedDataEnv);
  // With an error code, a failed removal does not throw out of TearDown.
  std::error_code ec;
  fs::remove_all(programDir_, ec);
  fs::remove_all(dataDir_, ec);
}

void ControlsTest::WriteConfig(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<appConfigs>\n";
  auto add = [&xml](const std::string& id, const std::string& value) {
    xml += "  <appConfig Id=\"" + escape(id) + "\" Value=\"" + escape(value) + "\"/>\n";
  };
  for (const auto& [id, value] : entries) add(id, value);
  add("loglevel", "0");
  add("level0logfile", "controls.log");
  writeFile(programDir_ + "App_Config.xml", xml + "</appConfigs>\n");
}

std::string ControlsTest::WriteLanguage(const std::string& name,
                                        std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<languageStrings>\n";
  for (const auto& [id, value] : entries)
    xml += "  <languageString Id=\"" + escape(id) + "\" Value=\"" + escape(value) + "\"/>\n";
  writeFile(programDir_ + name, xml + "</languageStrings>\n");
  return programDir_ + name;
}

void ControlsTest::StartLog() {
  UnloadAppConfig();
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
}

// The log is read as UTF-16, low byte first; a missing file gives no lines. Going through uint8_t
// stops a negative char from spilling into the high byte.
std::vector<std::string> ControlsTest::LogLines() const {
  std::ifstream in(dataDir_ + "controls.log", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  std::vector<std::string> lines;
  std::string text = WideToUtf8(units);
  for (size_t start = 0; start < text.size();) {
    // A blank line ends each entry, so a single line break stays inside its entry.
    size_t end = text.find("\r\n\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 4;
  }
  return lines;
}

Image ControlsTest::Snapshot(Window& w, const std::string& name) {
  ui.SaveSnapshot(w, name + ".png");
  return ui.Snapshot(w);
}

}  // namespace txtest
