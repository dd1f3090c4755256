#pragma once
// What a paint puts on the screen, as the windowing layer reports it to its
// test listeners (texts with the box they may show in and what lay under
// them; pictures and filled shapes), and the faults of the texts among it,
// one line each:
//
//   CTxStatic #1503 "Long-acting insulin" cut: 14 px too wide (needs 120x14, box 106x20)
//   CTxStatic "Keine" shortened to "Kei..."
//   CTxStatic "Datum" runs into CTxStatic "Juni 30, 2025"
//   CTxMeter #101 "Gerätezeit weicht ab" covered by CTxPictureControl #1001's picture "MeterSyncProblem.png"
//   CTxPersonalizationImage #900040 "Keine" printed over CTxPersonalizationImage #900040's picture "hs.JPG"
//   CTxCtrlCheckBox #2019 "Use the meter's range" printed over the edge of CTxEdit #2008's filled shape
//
// A text may stand on a picture or a band as long as what lies under its
// letters is plain (a gradient is plain; an edge, a picture's detail or
// another text under its letters is not), and nothing drawn after it may lie
// over its letters. A window that draws the same text again over what it has
// drawn (a selection, a shadow) shows it: only its first drawing is judged.

#include <string>
#include <vector>

#include "platform/ui/gfx/painter.h"

namespace labelcheck {

// A window as a failure line names it: its class and control id.
std::string Describe(const ui::Window& w);

// One text a paint drew, in screen coordinates.
struct Text {
  size_t seq = 0;                  // paint order among texts and shapes
  const ui::Window* window = nullptr;  // compared only: it may be gone
  const ui::Window* top = nullptr;
  std::string control;
  std::string text;
  std::string shown;
  bool shortened = false;
  ui::Rect box;
  ui::Rect ink;
  ui::Image backdrop;
  ui::Rect backdropRect;
  bool scrolls = false;  // the window scrolls up and down (its rows show in part at its edges)
};

// A picture or a filled shape a paint drew, in screen coordinates.
struct Shape {
  size_t seq = 0;
  ui::DrawnShape::Kind kind = ui::DrawnShape::Kind::Fill;
  const ui::Window* window = nullptr;
  const ui::Window* top = nullptr;
  std::string control;
  std::string picture;  // the picture's file name
  ui::Rect rect;
  bool ownSize = false;  // a picture shown at about its own size (an icon, an arrow), not stretched
};

// Keeps what the painters of this thread report while it lives.
class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void Clear();

  std::vector<Text> texts;
  std::vector<Shape> shapes;

 private:
  size_t seq_ = 0;
};

// The faults of the texts of a scene drawn in the top-level window top (all
// top-level windows: null), one line each, without repeats.
std::vector<std::string> Misfits(const Scene& scene, const ui::Window* top = nullptr);

}  // namespace labelcheck
