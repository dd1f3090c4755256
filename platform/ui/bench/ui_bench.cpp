// Benchmarks of the windowing layer: pictures loaded in paint handlers, with
// and without the decode cache.
//
//   cmake -DQEL_BUILD_BENCHMARKS=ON ... && build/bin/qelui_bench

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Three 300 x 300 PNG pictures in a scratch folder, made once.
const std::vector<std::string>& pictures() {
  static const std::vector<std::string> paths = [] {
    fs::path dir = fs::temp_directory_path() / ("qelui_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      ui::ImagePainter p(300, 300);
      for (int y = 0; y < 300; y += 10)
        for (int x = 0; x < 300; x += 10) p.FillSolidRect(ui::Rect(x, y, x + 10, y + 10), ui::RGB(x, y, (x + y + 80 * i) & 0xFF));
      out.push_back((dir / ("pic" + std::to_string(i) + ".png")).string());
      p.GetImage().Save(out.back(), ui::ImageFileFormat::Png);
    }
    return out;
  }();
  return paths;
}

// A control's paint: its three pictures loaded by path and drawn.
template <typename LoadFn>
void paintControl(ui::Painter& p, LoadFn load) {
  int x = 0;
  for (const std::string& path : pictures()) {
    p.DrawImage(load(path), ui::Rect(x, 0, x + 100, 100));
    x += 100;
  }
}

// 100 repaints of a control that decodes its pictures on every paint.
void BM_Repaint100_Decode(benchmark::State& state) {
  ui::ImagePainter p(300, 100);
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) paintControl(p, [](const std::string& path) { return ui::Image::Load(path); });
}
BENCHMARK(BM_Repaint100_Decode)->Unit(benchmark::kMillisecond);

// The same through the decode cache.
void BM_Repaint100_Cached(benchmark::State& state) {
  ui::ImagePainter p(300, 100);
  ui::ImageCache cache;
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) paintControl(p, [&](const std::string& path) { return cache.Load(path); });
}
BENCHMARK(BM_Repaint100_Cached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
