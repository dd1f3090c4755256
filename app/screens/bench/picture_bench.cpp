// Pictures as the user meets them, one case per fresh process: a picture
// chosen in the home-screen cropping dialog (Browse), and a picture shown by
// a chooser tile (made, painted, then hovered and left again, as the pointer
// passes over it). Each case prints the process's resident memory before
// the case and its peak during it, the time until the picture is shown and,
// for a tile, the time of each later paint and how many decodes the paints
// made.
//
// The pictures are made here: small files that claim 10,950 x 10,950 pixels
// (a run-length coded bitmap of 1,252 bytes, a progressive JPEG of a few
// hundred bytes, a PNG of about a hundred bytes; the bitmap and the PNG
// under a ".jpg" name, as the dialog takes only JPEG names) and two real
// photos for comparison (24 megapixels baseline, 12 megapixels progressive).
//
//   build/bench/picture_bench            every case
//   build/bench/picture_bench NAME...    the cases named

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/screens/picture_cropping.h"
#include "controls/tx_library.h"
#include "controls/tx_tiles.h"
#include "platform/ui/tests/picture_fixtures.h"
#include "platform/ui/ui.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace pf = picturefixtures;

constexpr int kClaim = 10950;  // 119.9 megapixels: under the decoders' 120-megapixel bound
constexpr int kTileSide = 100;
constexpr int kHovers = 3;

struct Case {
  const char* name;
  const char* file;  // in the bench's folder
  bool tile;         // a chooser tile; else the cropping dialog
};

const Case kCases[] = {
    {"crop-progressive-claim", "progressive-claim.jpg", false},
    {"crop-png-claim", "png-claim.jpg", false},
    {"crop-rle8-claim", "rle8-claim.jpg", false},
    {"tile-rle8-claim", "rle8-claim.jpg", true},
    {"tile-progressive-claim", "progressive-claim.jpg", true},
    {"crop-photo-24mp", "photo-24mp.jpg", false},
    {"crop-progressive-12mp", "progressive-12mp.jpg", false},
};

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A "Vm...:" line of /proc/self/status, in KiB.
long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return -1;
}

bool makePictures(const std::string& dir) {
  const std::string rle = pf::RleBitmapClaiming(kClaim, kClaim);
  const std::string progressive = pf::ProgressiveJpegClaiming(kClaim, kClaim);
  const std::string png = pf::PngClaiming(kClaim, kClaim);
  std::printf("pictures: rle8 bitmap %zu bytes, progressive JPEG %zu bytes, PNG %zu bytes, each claiming %d x %d\n",
              rle.size(), progressive.size(), png.size(), kClaim, kClaim);
  return pf::WriteBytes(dir + "/rle8-claim.jpg", rle) && pf::WriteBytes(dir + "/progressive-claim.jpg", progressive) &&
         pf::WriteBytes(dir + "/png-claim.jpg", png) &&
         (fs::exists(dir + "/photo-24mp.jpg") || pf::WritePhotoJpeg(dir + "/photo-24mp.jpg", 6000, 4000, false)) &&
         (fs::exists(dir + "/progressive-12mp.jpg") ||
          pf::WritePhotoJpeg(dir + "/progressive-12mp.jpg", 4000, 3000, true));
}

// --- One case, in its own process.

struct Result {
  double shownMs = 0;
  double laterPaintMs = -1;
  long decodes = -1;
  bool shown = false;
};

Result cropCase(ui::HeadlessBackend& ui, ui::Window& main, const std::string& picture) {
  Result r;
  // The dialog opens as the chooser opens it without a custom picture: on a
  // copy of the default picture.
  const std::string first = GetCommonDataFolder() + "hs18.bmp";
  fs::copy_file(GetAppConfigPath("imagePath") + "hs.JPG", first, fs::copy_options::overwrite_existing);
  CHomeScreenCroppingDlg dlg(first, 1, &main);
  std::function<void()> inDialog = [&] {
    if (!dlg.GetSafeHwnd() || !dlg.container()) {
      ui::PostTask(inDialog);
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    dlg.UsePicture(picture);
    ui.Snapshot(dlg);
    r.shownMs = msSince(t0);
    r.shown = dlg.container() && dlg.container()->pictureWindow();
    dlg.EndDialog(ui::IDCANCEL);
  };
  ui::PostTask(inDialog);
  dlg.DoModal();
  return r;
}

Result tileCase(ui::HeadlessBackend& ui, ui::Window& main, const std::string& picture) {
  Result r;
  const std::string custom = GetCommonDataFolder() + "hs17.bmp";
  fs::copy_file(picture, custom, fs::copy_options::overwrite_existing);
  CTxPersonalizationImage tile;
  const auto t0 = std::chrono::steady_clock::now();
  const int made = tile.CreateImage(10, 10, custom, GetAppConfigPath("imagePath") + "psok.png", &main, 900023,
                                    kTileSide, kTileSide, 1);
  ui.Snapshot(main);
  r.shownMs = msSince(t0);
  r.shown = made != 0;
  if (!made) return r;
  const size_t before = ui::ImageCache::Shared().Decodes();
  const auto t1 = std::chrono::steady_clock::now();
  int paints = 0;
  for (int i = 0; i < kHovers; ++i) {
    ui.MouseMove(tile);  // hovered: the tile repaints in blue
    ui.AdvanceClock(50);
    ui.Snapshot(main);
    ui.MouseMove(ui::Point(900, 700));  // left again
    ui.AdvanceClock(50);
    ui.Snapshot(main);
    paints += 2;
  }
  r.laterPaintMs = msSince(t1) / paints;
  r.decodes = static_cast<long>(ui::ImageCache::Shared().Decodes() - before);
  return r;
}

int runCase(const Case& c, const std::string& dir) {
  ui::HeadlessSession session;
  ui::HeadlessBackend& ui = session.backend();
  SetProgramFolderForTesting(QEL_PROGRAM_DIR "/");
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  InitStaticInstances();
  LoadLocalizationMap(GetLanguageFilePath("EN_US"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  SetDLLLanguageFile(GetLanguageFilePath("EN_US"));
  ui::Window main;
  if (!main.Create("", "Main", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 1024, 768), nullptr, 0)) return 2;
  ui::SetMainWindow(&main);
  ui.Snapshot(main);

  // The peak from here on is the case's.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long baseline = statusKiB("VmRSS:");
  const Result r = c.tile ? tileCase(ui, main, dir + "/" + c.file) : cropCase(ui, main, dir + "/" + c.file);
  const long peak = statusKiB("VmHWM:");
  std::printf("%-24s %8.1f %8.1f %8.1f %10.1f", c.name, baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0,
              r.shownMs);
  if (r.laterPaintMs >= 0)
    std::printf(" %10.1f %7ld", r.laterPaintMs, r.decodes);
  else
    std::printf(" %10s %7s", "-", "-");
  std::printf("  %s\n", r.shown ? "shown" : "not shown");
  ui::SetMainWindow(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
    for (const Case& c : kCases)
      if (c.name == std::string(argv[2])) return runCase(c, argv[3]);
    return 2;
  }
  // Beside the bench program, in the build folder.
  const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / "picture_bench_files";
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  if (!makePictures(dir.string())) {
    std::fprintf(stderr, "picture_bench: the pictures cannot be made in %s\n", dir.c_str());
    return 1;
  }
  ::setenv(kSharedDataEnv, shared.c_str(), 1);
  std::printf("%-24s %8s %8s %8s %10s %10s %7s\n", "case", "rss MB", "peak MB", "growth", "shown ms", "paint ms",
              "decodes");
  std::fflush(stdout);
  int failed = 0;
  for (const Case& c : kCases) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted |= c.name == std::string(argv[i]);
    if (!wanted) continue;
    std::string self = "/proc/self/exe";
    std::vector<std::string> args = {argv[0], "--case", c.name, dir.string()};
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argp.data(), environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-24s failed (status %d)\n", c.name, status);
      ++failed;
    }
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
