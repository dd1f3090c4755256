// Benchmarks of the windowing layer: pictures loaded in paint handlers, with
// and without the decode cache; measuring text for the edit's caret
// positions and for word wrap, against the text's length.
//
//   cmake -DQEL_BUILD_BENCHMARKS=ON ... && build/bin/qelui_bench

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/text/text_engine.h"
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

// One picture asked for by path, without drawing: a decode, or a cache hit
// (a lookup and a stat() of the file).
void BM_Load300_Decode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ui::Image::Load(pictures()[0]));
}
BENCHMARK(BM_Load300_Decode)->Unit(benchmark::kMicrosecond);

void BM_Load300_Cached(benchmark::State& state) {
  ui::ImageCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(cache.Load(pictures()[0]));
}
BENCHMARK(BM_Load300_Cached)->Unit(benchmark::kMicrosecond);

// n words of varied length, accents included.
std::string words(int n) {
  static const char* const kWords[] = {"glucose", "Messwert", "día", "Łódź", "before", "meal", "après", "12.5"};
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kWords[i % 8];
  }
  return s;
}

const ui::Font kFont("Arial", 15);

// The edit's caret positions: the x of every character boundary, as one
// layout per prefix did it (quadratic) ...
void BM_CaretPositions_LayoutPerPrefix(benchmark::State& state) {
  const std::string text = words(static_cast<int>(state.range(0)));
  const std::vector<size_t> starts = ui::utf8::CharStarts(text);
  for (auto _ : state)
    for (size_t s : starts) benchmark::DoNotOptimize(ui::detail::LineWidth(kFont, std::string_view(text).substr(0, s)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CaretPositions_LayoutPerPrefix)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond)->Complexity();

// ... and as the edit does it now, from one layout (linear).
void BM_CaretPositions_OneLayout(benchmark::State& state) {
  const std::string text = words(static_cast<int>(state.range(0)));
  const std::vector<size_t> starts = ui::utf8::CharStarts(text);
  for (auto _ : state) {
    ui::detail::LineMeasure m(kFont, text);
    for (size_t s : starts) benchmark::DoNotOptimize(m.X(s));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CaretPositions_OneLayout)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond)->Complexity();

// An edit given a text: its measuring, its paint.
void BM_EditSetText(benchmark::State& state) {
  ui::HeadlessSession session;
  ui::Window top;
  top.Create("", "", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 400, 60), nullptr, 0);
  ui::Edit edit;
  edit.Create(ui::WS_VISIBLE | ui::ES_AUTOHSCROLL, ui::Rect(0, 0, 400, 30), &top, 1);
  edit.SetFont(kFont);
  const std::string text = words(static_cast<int>(state.range(0)));
  for (auto _ : state) edit.SetWindowText(text);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EditSetText)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond)->Complexity();

// Word wrap of n words into a 300-pixel column (DrawText, DT_WORDBREAK).
void BM_WordWrap(benchmark::State& state) {
  ui::ImagePainter p(300, 100);
  p.SelectFont(kFont);
  const std::string text = words(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ui::Rect r(0, 0, 300, 0);
    benchmark::DoNotOptimize(p.DrawText(std::string_view(text), r, ui::DT_WORDBREAK | ui::DT_CALCRECT));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WordWrap)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
