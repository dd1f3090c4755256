/*
 * Fixture steps and pixel helpers for headless dialog tests. A test's set-up loads the English
 * texts, then may switch the program folder, which replaces the configuration and starts the log
 * again from it. Log text and window pictures are then read back for checking.
 */
#include "app/dialogs/tests/dialogs_test_support.h"

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/text_convert.h"

namespace dialogtest {

void DialogsTest::SetUp() {
  ShellServicesTest::SetUp();
  LoadAssetLanguage("EN_US");
}

void DialogsTest::TearDown() {
  // Handles messages still queued before the base fixture is torn down.
  ui_.Pump();
  ShellServicesTest::TearDown();
}

void DialogsTest::UseProgramFolder() {
  SetProgramFolderForTesting(AssetsFolder());
  UnloadAppConfig();
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
}

void DialogsTest::UseFolderWithoutPictures() {
  SetProgramFolderForTesting(programDir_.path());
  UnloadAppConfig();
  LoadConfig({{"imagePath", "images/"}, {"loglevel", "0"}, {"level0logfile", "dialogs.log"}});
  InitApplicationLog();
}

std::string DialogsTest::LogText() const {
  const std::string bytes = ReadBinaryFile(GetLogFilePath());
  // Two bytes make one unit, low byte first: 41 00 gives 0x0041. An odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return WideToUtf8(units);
}

ui::Image DialogsTest::Snapshot(ui::Window& w, const std::string& name) {
  ui_.SaveSnapshot(w, "dialogs-" + name + ".png");
  return ui_.Snapshot(w);
}

// Swaps red and blue: 0x832929 becomes 0xFF292983.
ui::Argb Px(ui::COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

int CountNear(const ui::Image& image, ui::COLORREF color, int tol) {
  const ui::Argb want = Px(color);
  int n = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const ui::Argb got = image.GetPixel(x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
        // Each channel must be within tol, limits included; alpha is not compared.
        if (a - b > tol || b - a > tol) near = false;
      }
      n += near;
    }
  return n;
}

}  // namespace dialogtest
