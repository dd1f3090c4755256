#include "app/frame/tests/label_check.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <typeinfo>

#include "controls/tx_dropdown.h"
#include "platform/ui/core/window.h"

namespace labelcheck {

namespace {

// A text in quotes on one line (a line break shows as \n).
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) q += c == '\n' ? std::string("\\n") : std::string(1, c);
  return q + "\"";
}

std::string Size(const ui::Rect& r) { return std::to_string(r.Width()) + "x" + std::to_string(r.Height()); }

// The ink is rounded out to whole pixels: a glyph's edge a pixel past a
// line is antialiasing, not a letter touching it.
ui::Rect Letters(const Text& t) {
  ui::Rect r = t.ink.Intersect(t.box);
  if (r.Width() > 2 && r.Height() > 2) r.Deflate(1, 1);
  return r;
}

// Where the colour under a text jumps: a pixel that differs from its right
// or lower neighbour by more than a soft gradient or antialiasing does
// (in any channel), in screen coordinates.
constexpr int kJump = 48;

int Jump(ui::Argb a, ui::Argb b) {
  int m = 0;
  for (int shift : {0, 8, 16}) m = std::max(m, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return m;
}

std::vector<ui::Point> Edges(const Text& t) {
  std::vector<ui::Point> edges;
  const ui::Image& img = t.backdrop;
  const ui::Rect letters = Letters(t);
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const ui::Point at(t.backdropRect.left + x, t.backdropRect.top + y);
      if (!letters.Contains(at)) continue;
      const ui::Argb p = img.GetPixel(x, y);
      if ((x + 1 < img.Width() && Jump(p, img.GetPixel(x + 1, y)) > kJump) ||
          (y + 1 < img.Height() && Jump(p, img.GetPixel(x, y + 1)) > kJump))
        edges.push_back(at);
    }
  return edges;
}

std::string What(const Shape& s) {
  if (s.kind == ui::DrawnShape::Kind::Picture)
    return s.control + "'s picture" + (s.picture.empty() ? "" : " \"" + s.picture + "\"");
  return s.control + "'s filled shape " + Size(s.rect) + " at (" + std::to_string(s.rect.left) + "," +
         std::to_string(s.rect.top) + ")";
}

// Whether the point lies on the rectangle's outline (its outermost pixels
// or the pixels just outside).
bool OnOutline(const ui::Rect& r, ui::Point p) {
  ui::Rect outer = r;
  outer.Inflate(1, 1);
  ui::Rect inner = r;
  inner.Deflate(1, 1);
  return outer.Contains(p) && !inner.Contains(p);
}

}  // namespace

std::string Describe(const ui::Window& w) {
  int status = 0;
  char* plain = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : typeid(w).name();
  std::free(plain);
  if (const ui::UINT id = w.GetDlgCtrlID()) name += " #" + std::to_string(id);
  return name;
}

Scene::Scene() {
  ui::SetDrawnTextListener([this](const ui::DrawnText& d) {
    if (!d.window || (d.ink.IsEmpty() && !d.shortened)) return;
    auto* w = const_cast<ui::Window*>(d.window);
    Text t {seq_++,  w,          w->GetTopLevelParent(), Describe(*w), d.text, d.shown, d.shortened, d.box, d.ink,
            d.backdrop, d.backdropRect, (w->GetStyle() & ui::WS_VSCROLL) != 0};
    // A drop-down shortens its text itself ("Long-acting i..."): the text
    // drawn is not the one it holds.
    if (auto* combo = dynamic_cast<CTxComboCtrl*>(w); combo && !combo->GetText().empty()) {
      const std::string full = "  " + combo->GetText();
      if (d.text != full) {
        t.text = full;
        t.shown = d.text;
        t.shortened = true;
      }
    }
    w->ClientToScreen(&t.box);
    w->ClientToScreen(&t.ink);
    w->ClientToScreen(&t.backdropRect);
    texts.push_back(std::move(t));
  });
  ui::SetDrawnShapeListener([this](const ui::DrawnShape& d) {
    if (!d.window) return;
    auto* w = const_cast<ui::Window*>(d.window);
    Shape s {seq_++, d.kind, w, w->GetTopLevelParent(), Describe(*w), "", d.rect, false};
    if (d.kind == ui::DrawnShape::Kind::Picture) {
      s.picture = std::filesystem::path(d.picture.Path()).filename().string();
      // About its own size: within 2 pixels or a tenth of each side.
      auto near = [](int shown, int own) { return std::abs(shown - own) <= std::max(2, own / 10); };
      s.ownSize = near(d.dest.Width(), d.source.Width()) && near(d.dest.Height(), d.source.Height());
    }
    w->ClientToScreen(&s.rect);
    shapes.push_back(std::move(s));
  });
}

Scene::~Scene() {
  ui::SetDrawnTextListener(nullptr);
  ui::SetDrawnShapeListener(nullptr);
}

void Scene::Clear() {
  texts.clear();
  shapes.clear();
}

std::vector<std::string> Misfits(const Scene& scene, const ui::Window* top) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  auto add = [&](const std::string& line) {
    if (seen.insert(line).second) lines.push_back(line);
  };
  std::vector<const Text*> texts;
  for (const Text& t : scene.texts)
    if (!t.box.IsEmpty() && (!top || t.top == top)) texts.push_back(&t);
  // A window that draws a text again (over its selection, as a shadow) is
  // judged by the first drawing.
  auto drawnAgainAfter = [&](const Text& t, size_t seq) {
    return std::any_of(texts.begin(), texts.end(), [&](const Text* o) {
      return o->seq > seq && o->window == t.window && o->text == t.text;
    });
  };
  auto drawnBefore = [&](const Text& t) {
    return std::any_of(texts.begin(), texts.end(), [&](const Text* o) {
      return o->seq < t.seq && o->window == t.window && o->text == t.text;
    });
  };

  for (const Text* tp : texts) {
    const Text& t = *tp;
    const std::string what = t.control + " " + Quoted(t.text);
    if (t.shortened) add(what + " shortened to " + Quoted(t.shown));
    // The ink is rounded out to whole pixels: a glyph's edge a pixel past
    // its box is antialiasing, not a cut letter.
    const int wide = std::max(0, t.box.left - t.ink.left - 1) + std::max(0, t.ink.right - t.box.right - 1);
    // In a window that scrolls up and down, the rows at its top and bottom
    // edges show in part until scrolled to.
    const int tall =
        t.scrolls ? 0 : std::max(0, t.box.top - t.ink.top - 1) + std::max(0, t.ink.bottom - t.box.bottom - 1);
    if (wide || tall) {
      std::string by;
      if (wide) by += std::to_string(wide) + " px too wide";
      if (tall) by += std::string(by.empty() ? "" : ", ") + std::to_string(tall) + " px too tall";
      add(what + " cut: " + by + " (needs " + Size(t.ink) + ", box " + Size(t.box) + ")");
    }
    const ui::Rect letters = Letters(t);
    if (letters.IsEmpty() || drawnBefore(t)) continue;

    // Something drawn later over its letters.
    for (const Shape& s : scene.shapes) {
      if (s.seq < t.seq || s.top != t.top || !s.rect.Intersects(letters) || drawnAgainAfter(t, s.seq)) continue;
      add(what + " covered by " + What(s));
      break;
    }

    // What its letters are printed over: the topmost shape drawn before it
    // that explains an edge under them (its outline, or a picture's own
    // detail).
    std::vector<ui::Point> edges = Edges(t);
    if (edges.empty()) continue;
    std::string over;
    std::vector<ui::Point> unexplained;
    for (auto it = scene.shapes.rbegin(); it != scene.shapes.rend() && over.empty() && !edges.empty(); ++it) {
      const Shape& s = *it;
      if (s.seq > t.seq || s.top != t.top) continue;
      ui::Rect near = s.rect;
      near.Inflate(1, 1);
      bool outline = false, detail = false;
      std::vector<ui::Point> rest;
      for (const ui::Point& p : edges) {
        if (!near.Contains(p))
          rest.push_back(p);
        else if (OnOutline(s.rect, p))
          outline = true;
        else if (s.kind == ui::DrawnShape::Kind::Picture)
          detail = true;
        else
          unexplained.push_back(p);  // drawn over the fill, unreported (a line, a text)
      }
      if (detail)
        over = "printed over " + What(s);
      else if (outline)
        over = "printed over the edge of " + What(s);
      // Nothing under the shape shows through it.
      edges = std::move(rest);
    }
    unexplained.insert(unexplained.end(), edges.begin(), edges.end());
    if (!over.empty()) {
      add(what + " " + over);
      continue;
    }
    // Another text under its letters is reported as running into it.
    const bool onText = std::any_of(texts.begin(), texts.end(), [&](const Text* o) {
      return o->seq < t.seq && o->top == t.top && o->window != t.window && o->ink.Intersects(letters);
    });
    if (!unexplained.empty() && !onText)
      add(what + " printed over an uneven backdrop (" + std::to_string(unexplained.size()) + " px of edges)");
  }

  // A control's icon (a picture at its own size: a drop-down's arrow, a
  // mark) that another control drawn later lies over. A window's own
  // children and parents stand over and under it by design, and a stretched
  // picture is a background or a frame that others may stand on.
  auto related = [](const ui::Window* a, const ui::Window* b) {
    for (const ui::Window* w = a; w; w = w->GetParent())
      if (w == b) return true;
    for (const ui::Window* w = b; w; w = w->GetParent())
      if (w == a) return true;
    return false;
  };
  for (size_t i = 0; i < scene.shapes.size(); ++i) {
    const Shape& p = scene.shapes[i];
    if (p.kind != ui::DrawnShape::Kind::Picture || !p.ownSize || (top && p.top != top)) continue;
    ui::Rect inner = p.rect;
    if (inner.Width() > 2 && inner.Height() > 2) inner.Deflate(1, 1);
    for (size_t j = i + 1; j < scene.shapes.size(); ++j) {
      const Shape& s = scene.shapes[j];
      if (s.top != p.top || s.window == p.window || !s.rect.Intersects(inner) || related(s.window, p.window))
        continue;
      add(What(p) + " covered by " + What(s));
      break;
    }
  }

  // Texts that run into each other (a window that draws the same text twice,
  // as a shadow, is no fault).
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const Text& a = *texts[i];
      const Text& b = *texts[j];
      if (a.top != b.top || (a.window == b.window && a.text == b.text)) continue;
      // What shows of each (a cut text is reported above).
      const ui::Rect ia = a.ink.Intersect(a.box);
      const ui::Rect ib = b.ink.Intersect(b.box);
      if (!ia.Intersects(ib)) continue;
      const bool aFirst = a.control + a.text < b.control + b.text;
      const Text& x = aFirst ? a : b;
      const Text& y = aFirst ? b : a;
      add(x.control + " " + Quoted(x.text) + " runs into " + y.control + " " + Quoted(y.text));
    }
  return lines;
}

}  // namespace labelcheck
