#pragma once
// The dialogs' tests: a headless session over the shell services, the
// program folder of this build (its configuration, English texts and
// pictures) or a folder without pictures, snapshots beside the test program
// and pixel helpers.

#include <gtest/gtest.h>

#include <string>

#include "shell/tests/test_support.h"
#include "platform/ui/ui.h"

namespace dialogtest {

class DialogsTest : public ShellServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The build's program folder: configuration, language and pictures.
  void UseProgramFolder();
  // A program folder whose image folder is empty: every picture is missing.
  void UseFolderWithoutPictures();
  // The application log's lines so far (level 0 and up).
  std::string LogText() const;
  // Saves the window's snapshot as "dialogs-<name>.png" and returns it.
  ui::Image Snapshot(ui::Window& w, const std::string& name);

  ui::HeadlessSession session_;
  ui::HeadlessBackend& ui_ = session_.backend();
};

// An opaque ARGB value of a COLORREF.
ui::Argb Px(ui::COLORREF c);
// How many pixels of the image are within tol of the colour.
int CountNear(const ui::Image& image, ui::COLORREF color, int tol = 24);

}  // namespace dialogtest
