#pragma once
// Shared helpers of the control library's tests: a headless session, a
// scratch program folder with the library's configuration, the program's
// log in a scratch data folder, a parent window that records notifications,
// and pixel measures of snapshots.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"

namespace txtest {

// A parent window that fills itself with a colour and records the WM_TX_
// notifications and WM_COMMANDs it gets.
class Parent : public ui::Window {
 public:
  struct Note {
    ui::UINT message;
    ui::WPARAM wParam;
    ui::LPARAM lParam;
  };
  ui::COLORREF fill = ui::RGB(0xF3, 0xF3, 0xF3);
  std::vector<Note> notes;

  bool CreateTop(ui::Rect r);
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
};

// The bounding box of the pixels of an image that differ from the
// background by more than tol in some channel (within area when given);
// empty when none do.
ui::Rect InkBounds(const ui::Image& image, ui::Argb background, int tol = 40, ui::Rect area = {});
// How many pixels lie within tol of the colour in every channel.
int CountNear(const ui::Image& image, ui::COLORREF color, int tol = 24);
// An opaque ARGB value of a COLORREF.
ui::Argb Px(ui::COLORREF c);

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "App_Config.xml" into the scratch program folder (with the log's
  // keys: level 0 into "controls.log").
  void WriteConfig(std::initializer_list<std::pair<std::string, std::string>> entries);
  // Writes a language file into the scratch folder; returns its path.
  std::string WriteLanguage(const std::string& name,
                            std::initializer_list<std::pair<std::string, std::string>> entries);
  // Starts the program's log from the written configuration.
  void StartLog();
  // The lines of the program's log written so far (UTF-8).
  std::vector<std::string> LogLines() const;
  // Saves a control's snapshot beside the test programs and returns it.
  ui::Image Snapshot(ui::Window& w, const std::string& name);

  ui::HeadlessSession session;
  ui::HeadlessBackend& ui = session.backend();
  std::string programDir_;
  std::string dataDir_;
};

}  // namespace txtest
