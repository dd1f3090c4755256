// controlsgallery: every control of the control library in each of its
// states, a page per group of controls, on one window.
//
//   controlsgallery [folder]
//
// Without a display the windowing layer runs headless: the gallery writes a
// PNG snapshot of each page into the folder (default: the working folder),
// named "controlsgallery-<n>-<page>.png", and ends (exit code 0 when every
// page was written). With a display (the GTK backend) and no argument it
// shows the window and runs until it is closed; the buttons at the top turn
// the pages. Given a folder it shows each page in turn, writes a screenshot
// of the screen for each ("controlsgallery-xvfb-<n>.png") and ends; when GTK
// was asked for (QEL_UI_BACKEND=gtk) but cannot run, it says so and ends
// with 77.
//
// The library reads the program folder's "App_Config.xml" (its image folder)
// and the English language file, as the main program has it start.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_paths.h"
#include "controls/tx_library.h"
#include "platform/ui/ui.h"
#include "tools/controlsgallery/gallery.h"

namespace {

using namespace ui;

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kBand = 44;  // the title band with the page buttons
constexpr UINT kFirstPageButton = 1000;
constexpr UINT kStepTimer = 1;
constexpr UINT kWatchdogTimer = 2;

struct PageSpec {
  const char* slug;
  const char* title;
  void (*build)(gallery::Page&, const std::string& scratch);
};
constexpr PageSpec kPages[] = {
    {"text", "Labels, text windows and error lines", gallery::BuildTextPage},
    {"buttons", "Picture buttons", gallery::BuildButtonsPage},
    {"selection", "Check boxes, radio buttons and switches", gallery::BuildSelectionPage},
    {"gradient", "Gradient push buttons and link buttons", gallery::BuildGradientPage},
    {"progress", "Progress, steps, pictures, tiles and support", gallery::BuildProgressPage},
    {"entry", "Edit boxes and drop-down lists", gallery::BuildEntryPage},
    {"panels", "Panels", gallery::BuildPanelsPage},
    {"tabtime", "Tab bar, time picker and month calendar", gallery::BuildTabTimeCalendarPage},
    {"guided", "The guided form panel", gallery::BuildGuidedPage},
};
constexpr int kPageCount = static_cast<int>(std::size(kPages));

class GalleryFrame : public Window {
 public:
  std::vector<std::unique_ptr<gallery::Page>> pages;
  int current = 0;
  // The self-running GTK mode: screenshots into this folder.
  std::string shotFolder;
  int shotsWritten = 0;
  bool timedOut = false;

  bool Build(const std::string& scratch) {
    if (!CreateEx(0, "", "Controls gallery", WS_CAPTION | WS_SYSMENU, Rect::FromXYWH(12, 34, kWidth, kHeight),
                  nullptr))
      return false;
    SetBackgroundColor(gallery::kPageColor);
    int x = kWidth - 12;
    for (int i = kPageCount - 1; i >= 0; --i) {
      auto button = std::make_unique<Button>();
      // Numbered buttons only: the band's title names the page shown, and
      // a button per page with its name would run into the title.
      x -= 36;
      if (!button->Create(std::to_string(i + 1), WS_VISIBLE, Rect::FromXYWH(x, 9, 30, 26), this,
                          kFirstPageButton + i))
        return false;
      button->SetFont(Font("Arial", 14));
      buttons_.push_back(std::move(button));
    }
    for (const PageSpec& spec : kPages) {
      auto page = std::make_unique<gallery::Page>(spec.title);
      if (!page->Create("", "", WS_CHILD, Rect(0, kBand, kWidth, kHeight), this, 0)) return false;
      spec.build(*page, scratch);
      pages.push_back(std::move(page));
    }
    ShowPage(0);
    SetMainWindow(this);
    ShowWindow(SW_SHOW);
    return true;
  }

  void ShowPage(int index) {
    current = index;
    for (int i = 0; i < kPageCount; ++i) pages[i]->ShowWindow(i == index ? SW_SHOW : SW_HIDE);
    Invalidate();
  }

  std::string PageFile(const std::string& folder, int index, const char* prefix) const {
    return folder + "/" + prefix + std::to_string(index + 1) + "-" + kPages[index].slug + ".png";
  }

  void SelfRun(std::string folder) {
    shotFolder = std::move(folder);
    SetTimer(kStepTimer, 1200);
    SetTimer(kWatchdogTimer, 30000);
  }

 protected:
  void OnPaint(Painter& p) override {
    const Rect band(0, 0, kWidth, kBand);
    p.FillGradientV(band, RGB(135, 202, 236), RGB(80, 177, 227));
    p.SelectFont(Font("Arial", 20, FW_BOLD));
    p.SetTextColor(RGB(255, 255, 255));
    p.SetBkMode(TRANSPARENT);
    const std::string title = "Controls gallery: " + pages[current]->Title();
    p.DrawText(std::string_view(title), Rect(16, 0, kWidth, kBand), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  bool OnCommand(WPARAM wp, LPARAM) override {
    const int index = static_cast<int>(LOWORD(wp)) - static_cast<int>(kFirstPageButton);
    if (index < 0 || index >= kPageCount) return false;
    ShowPage(index);
    return true;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == kWatchdogTimer) {
      timedOut = true;
      PostMessage(WM_CLOSE);
      return;
    }
    // One screenshot per page, a step apart so that the screen shows it.
    std::string error;
    const std::string file = PageFile(shotFolder, current, "controlsgallery-xvfb-");
    if (GetBackend()->SaveScreenshot(file, &error))
      ++shotsWritten;
    else
      std::fprintf(stderr, "controlsgallery: cannot write %s: %s\n", file.c_str(), error.c_str());
    if (current + 1 < kPageCount) {
      ShowPage(current + 1);
      SetTimer(kStepTimer, 800);
    } else {
      KillTimer(kStepTimer);
      PostMessage(WM_CLOSE);
    }
  }

 private:
  std::vector<std::unique_ptr<Button>> buttons_;
};

int runHeadless(GalleryFrame& frame, HeadlessBackend& ui, const std::string& folder) {
  int written = 0;
  for (int i = 0; i < kPageCount; ++i) {
    frame.ShowPage(i);
    ui.Pump();
    Window* held = frame.pages[i]->HeldControl();
    const Point at = held ? held->ClientToScreen(frame.pages[i]->HeldPoint()) : Point();
    if (held) ui.MouseDown(at);
    const std::string file = frame.PageFile(folder, i, "controlsgallery-");
    std::string error;
    const bool saved = ui.SaveSnapshot(frame, file, &error);
    if (held) ui.MouseUp(Point(0, 0));  // released elsewhere: no click
    if (saved) {
      ++written;
      std::printf("controlsgallery: wrote %s\n", file.c_str());
    } else {
      std::fprintf(stderr, "controlsgallery: cannot write %s: %s\n", file.c_str(), error.c_str());
    }
  }
  return written == kPageCount ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool folderGiven = argc > 1;
  const std::string folder = folderGiven ? argv[1] : ".";
  if (!ui::Initialize()) {
    std::fprintf(stderr, "controlsgallery: the windowing layer could not start\n");
    return 1;
  }
  const char* want = std::getenv("QEL_UI_BACKEND");
  if (want && std::strcmp(want, "gtk") == 0 && ui::GetBackend()->Name() != "gtk") {
    std::printf("controlsgallery: skipped: the GTK backend cannot run here\n");
    ui::Shutdown();
    return 77;
  }
  InitStaticInstances();
  SetDLLLanguageFile(GetModuleFolder() + "lang/EN_US_App_Strings.xml");
  // Pictures the gallery draws itself live in a scratch folder for the run.
  std::string scratch = (std::filesystem::temp_directory_path() / "controlsgallery_XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::fprintf(stderr, "controlsgallery: no scratch folder\n");
    return 1;
  }
  int rc = 0;
  {
    GalleryFrame frame;
    if (!frame.Build(scratch + "/")) {
      std::fprintf(stderr, "controlsgallery: the window could not be created\n");
      rc = 1;
    } else if (ui::HeadlessBackend* headless = ui::GetHeadlessBackend()) {
      rc = runHeadless(frame, *headless, folder);
    } else {
      if (folderGiven) frame.SelfRun(folder);
      ui::RunMessageLoop();
      if (folderGiven) {
        std::printf("controlsgallery: %s backend, %d of %d screenshot(s) written\n",
                    std::string(ui::GetBackend()->Name()).c_str(), frame.shotsWritten, kPageCount);
        if (frame.timedOut || frame.shotsWritten != kPageCount) rc = 1;
      }
    }
  }
  ReleaseStaticInstances();
  ui::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return rc;
}
