#include "platform/ui/text/text_engine.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/ui/gfx/painter.h"
#include "platform/ui/text/utf8.h"

// fontconfig (under pango) keeps caches for the life of the process, which
// LeakSanitizer would report at exit in every program that draws text; so
// does the C library for the locale folders of LOCPATH once it has loaded a
// locale from them (reading the user's decimal separator). They are not
// leaks of ours. (A program of ours that links this library must not define
// this function itself.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:__argz_add_sep\n"; }

namespace ui {

std::string ResolveFontFamily(std::string_view face) {
  static const std::map<std::string, std::string> kAliases = {
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},
      {"ms shell dlg 2", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"segoe ui", "Liberation Sans"},
      {"system", "Liberation Sans"},
      {"", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
  };
  auto it = kAliases.find(CaseFold(face));
  return it != kAliases.end() ? it->second : std::string(face);
}

Font Font::FromPointSize(std::string face, int tenthsOfPoint, int weight, bool italic) {
  return Font(std::move(face), -MulDiv(tenthsOfPoint, 96, 720), weight, italic);
}

Font Font::System() { return Font("Arial", 16, FW_BOLD); }

Font Font::DefaultGui() { return Font("Arial", -11, FW_NORMAL); }

TextMetrics GetTextMetrics(const Font& font) { return detail::Resolve(font).metrics; }

Size GetTextExtent(const Font& font, std::string_view text) {
  return {detail::LineWidth(font, text), detail::Resolve(font).metrics.height};
}

namespace detail {

namespace {

struct ThreadText {
  PangoContext* ctx = nullptr;
  cairo_surface_t* scratch = nullptr;
  cairo_t* scratchCr = nullptr;

  ThreadText() {
    ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(fo, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    scratchCr = cairo_create(scratch);
  }
  ~ThreadText() {
    cairo_destroy(scratchCr);
    cairo_surface_destroy(scratch);
    g_object_unref(ctx);
  }
};

ThreadText& threadText() {
  static thread_local ThreadText t;
  return t;
}

using FontKey = std::tuple<std::string, int, int, int, bool>;

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

// Cell height over em height of a family, from its metrics at a large size.
double cellPerEm(PangoContext* ctx, PangoFontDescription* desc) {
  PangoFontDescription* d = pango_font_description_copy(desc);
  pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
  PangoFontMetrics* m = pango_context_get_metrics(ctx, d, nullptr);
  double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return cell > 0 ? cell / 1000.0 : 1.0;
}

PangoLayout* newLayout(PangoContext* ctx, const Font& font, const ResolvedFont& rf, std::string_view text,
                       int underlineByte) {
  PangoLayout* layout = pango_layout_new(ctx);
  pango_layout_set_font_description(layout, rf.desc);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (font.underline || font.strikeOut || underlineByte >= 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (underlineByte >= 0 && size_t(underlineByte) < text.size()) {
      PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      a->start_index = underlineByte;
      a->end_index = static_cast<guint>(utf8::NextChar(text, size_t(underlineByte)));
      pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  return layout;
}

}  // namespace

PangoContext* ContextFor(cairo_t* cr) {
  ThreadText& t = threadText();
  pango_cairo_update_context(cr ? cr : t.scratchCr, t.ctx);
  return t.ctx;
}

const ResolvedFont& Resolve(const Font& font) {
  static std::map<FontKey, std::unique_ptr<ResolvedFont>>* cache = new std::map<FontKey, std::unique_ptr<ResolvedFont>>();
  FontKey key{CaseFold(font.face), font.height, font.width, font.weight, font.italic};
  std::lock_guard<std::mutex> g(cacheMutex());
  auto it = cache->find(key);
  if (it != cache->end()) return *it->second;

  PangoContext* ctx = ContextFor(nullptr);
  auto rf = std::make_unique<ResolvedFont>();
  rf->desc = pango_font_description_new();
  std::string family = ResolveFontFamily(font.face);
  pango_font_description_set_family(rf->desc, family.c_str());
  pango_font_description_set_weight(rf->desc, static_cast<PangoWeight>(std::clamp(font.weight ? font.weight : 400, 100, 1000)));
  pango_font_description_set_style(rf->desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

  // GDI picks a whole pixels-per-em size: from the cell height for lfHeight > 0.
  int em;
  if (font.height < 0) {
    em = -font.height;
  } else {
    int cell = font.height > 0 ? font.height : 16;
    em = static_cast<int>(std::lround(cell / cellPerEm(ctx, rf->desc)));
  }
  em = std::max(em, 1);
  pango_font_description_set_absolute_size(rf->desc, em * double(PANGO_SCALE));

  PangoFontMetrics* m = pango_context_get_metrics(ctx, rf->desc, nullptr);
  TextMetrics& tm = rf->metrics;
  tm.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(m));
  tm.descent = PANGO_PIXELS(pango_font_metrics_get_descent(m));
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = std::max(0, tm.height - em);
  tm.externalLeading = 0;
  double ave = pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE);
  pango_font_metrics_unref(m);
  if (font.width > 0 && ave > 0) {
    rf->scaleX = font.width / ave;
    tm.aveCharWidth = font.width;
  } else {
    tm.aveCharWidth = static_cast<int>(std::lround(ave));
  }
  tm.weight = font.weight;
  {
    PangoLayout* l = pango_layout_new(ctx);
    pango_layout_set_font_description(l, rf->desc);
    pango_layout_set_text(l, "W", 1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(l, nullptr, &logical);
    tm.maxCharWidth = static_cast<int>(std::ceil(logical.width * rf->scaleX));
    g_object_unref(l);
  }
  const ResolvedFont& out = *rf;
  cache->emplace(key, std::move(rf));
  return out;
}

int LineWidth(const Font& font, std::string_view text) {
  if (text.empty()) return 0;
  const ResolvedFont& rf = Resolve(font);
  PangoLayout* l = newLayout(ContextFor(nullptr), font, rf, text, -1);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  g_object_unref(l);
  double w = logical.width / double(PANGO_SCALE) * rf.scaleX;
  return static_cast<int>(std::ceil(w - 1e-6));
}

LineMeasure::LineMeasure(const Font& font, std::string_view text) : x_(text.size() + 1, 0.0) {
  if (text.empty()) return;
  const ResolvedFont& rf = Resolve(font);
  PangoLayout* l = newLayout(ContextFor(nullptr), font, rf, text, -1);

  // Which characters start a grapheme (a letter with its combining marks),
  // by byte offset, walking the text as pango does.
  std::vector<char> graphemeStart(text.size() + 1, 1);
  {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(l, &count);
    const char* laid = pango_layout_get_text(l);
    int ordinal = 0;
    for (const char* p = laid; p < laid + text.size() && ordinal < count; p = g_utf8_next_char(p), ++ordinal)
      graphemeStart[size_t(p - laid)] = attrs[ordinal].is_cursor_position ? 1 : 0;
  }

  // Each character with its cluster: the glyphs shaped from one or more
  // characters together. Pango shares a cluster's width evenly among its
  // characters; but where a font draws a letter and its combining accent as
  // one precomposed glyph, the accent has no width of its own: the letter
  // alone measures the whole glyph. So a cluster's width is shared among the
  // graphemes it holds (a ligature of two letters splits in two), and a
  // boundary inside a grapheme stands at that grapheme's end.
  struct Char {
    size_t index;
    double charX;            // the character's own left edge
    PangoRectangle cluster;  // logical extents of its cluster
    bool rtl;
  };
  std::vector<Char> chars;
  chars.reserve(text.size());
  PangoLayoutIter* it = pango_layout_get_iter(l);
  do {
    const int index = pango_layout_iter_get_index(it);
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (index < 0 || size_t(index) >= text.size() || !run) continue;
    PangoRectangle r, cluster;
    pango_layout_iter_get_char_extents(it, &r);
    pango_layout_iter_get_cluster_extents(it, nullptr, &cluster);
    chars.push_back({size_t(index), r.x / double(PANGO_SCALE), cluster, (run->item->analysis.level % 2) != 0});
  } while (pango_layout_iter_next_char(it));
  pango_layout_iter_free(it);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  g_object_unref(l);

  // A character that pango does not report (a byte of text that is not valid
  // UTF-8) takes the position before it.
  std::vector<double> start(text.size() + 1, -1.0);
  auto sameCluster = [](const PangoRectangle& a, const PangoRectangle& b) { return a.x == b.x && a.width == b.width; };
  for (size_t first = 0; first < chars.size();) {
    size_t last = first + 1;
    while (last < chars.size() && sameCluster(chars[last].cluster, chars[first].cluster)) ++last;
    if (chars[first].rtl) {
      for (size_t c = first; c < last; ++c) start[chars[c].index] = chars[c].charX;
    } else {
      int graphemes = 0;
      for (size_t c = first; c < last; ++c) graphemes += graphemeStart[chars[c].index];
      graphemes = std::max(graphemes, 1);
      const double left = chars[first].cluster.x / double(PANGO_SCALE);
      const double width = chars[first].cluster.width / double(PANGO_SCALE);
      int before = 0;  // graphemes of the cluster that start before this character
      for (size_t c = first; c < last; ++c) {
        start[chars[c].index] = left + width * std::min(before, graphemes) / graphemes;
        before += graphemeStart[chars[c].index];
      }
    }
    first = last;
  }
  start[text.size()] = logical.width / double(PANGO_SCALE);
  for (size_t i = 0; i <= text.size(); ++i) start[i] = start[i] >= 0 ? start[i] * rf.scaleX : -1.0;
  for (size_t i = 1; i <= text.size(); ++i) x_[i] = start[i] >= 0 ? start[i] : x_[i - 1];
}

int LineMeasure::Width(size_t from, size_t to) const {
  const size_t end = x_.size() - 1;
  from = std::min(from, end);
  to = std::clamp(to, from, end);
  return static_cast<int>(std::ceil(x_[to] - x_[from] - 1e-6));
}

void DrawLine(cairo_t* cr, const Font& font, std::string_view text, double x, double top, int underlineByte) {
  if (text.empty()) return;
  const ResolvedFont& rf = Resolve(font);
  cairo_save(cr);
  cairo_translate(cr, x, top + rf.metrics.ascent);
  if (rf.scaleX != 1.0) cairo_scale(cr, rf.scaleX, 1.0);
  PangoLayout* l = newLayout(ContextFor(cr), font, rf, text, underlineByte);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l, 0));
  g_object_unref(l);
  cairo_restore(cr);
}

InkBox LineInk(const Font& font, std::string_view text, int x, int top) {
  InkBox box;
  if (text.empty()) return box;
  const ResolvedFont& rf = Resolve(font);
  PangoLayout* l = newLayout(ContextFor(nullptr), font, rf, text, -1);
  PangoRectangle ink;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(l, 0), &ink, nullptr);
  g_object_unref(l);
  if (ink.width <= 0 || ink.height <= 0) return box;
  const double s = PANGO_SCALE;
  box.left = x + static_cast<int>(std::floor(ink.x / s * rf.scaleX));
  box.right = x + static_cast<int>(std::ceil((ink.x + ink.width) / s * rf.scaleX));
  box.top = top + rf.metrics.ascent + static_cast<int>(std::floor(ink.y / s));
  box.bottom = top + rf.metrics.ascent + static_cast<int>(std::ceil((ink.y + ink.height) / s));
  return box;
}

// ---------------------------------------------------------------------------
// DrawText layout

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Removes '&' prefixes: "&x" shows x underlined (unless hidden), "&&" shows "&".
std::string stripPrefix(std::string_view text, int* underlineByte, bool hide) {
  std::string out;
  out.reserve(text.size());
  *underlineByte = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      if (i + 1 < text.size() && !hide) *underlineByte = static_cast<int>(out.size());
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && isSpace(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

constexpr std::string_view kEllipsis = "...";

// Cuts text by characters so that text + "..." fits in width.
std::string endEllipsis(const Font& font, std::string_view text, int width) {
  std::vector<size_t> starts = utf8::CharStarts(text);
  size_t lo = 0, hi = starts.size() - 1;  // number of characters kept
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    std::string cand = std::string(text.substr(0, starts[mid])) + std::string(kEllipsis);
    if (LineWidth(font, cand) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return std::string(text.substr(0, starts[lo])) + std::string(kEllipsis);
}

// Cuts text at the end of a word so that text + "..." fits; by characters when
// not even the first word fits.
std::string wordEllipsis(const Font& font, std::string_view text, int width, bool mayKeepAll) {
  std::vector<size_t> cuts;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (!isSpace(text[i]) && isSpace(text[i + 1])) cuts.push_back(i + 1);
  if (mayKeepAll) cuts.push_back(text.size());
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    std::string cand = std::string(text.substr(0, *it)) + std::string(kEllipsis);
    if (LineWidth(font, cand) <= width) return cand;
  }
  return endEllipsis(font, text, width);
}

struct Span {
  size_t start = 0;  // first byte of the line
  size_t end = 0;    // end of the line's text (trailing blanks excluded)
  size_t next = 0;   // start of what follows (the next line, or the end)
};

// Greedy word wrap of s[a, b) at blanks: a line takes words while they fit; a
// word wider than the line stands alone on its line.
void wrapParagraph(const Font& font, const std::string& s, size_t a, size_t b, int width, std::vector<Span>* out) {
  const LineMeasure measure(font, std::string_view(s).substr(a, b - a));
  size_t lineStart = a;
  size_t pos = a;  // end of what the line holds so far
  while (true) {
    // the next word after pos: blanks, then non-blanks
    size_t wordEnd = pos;
    while (wordEnd < b && isSpace(s[wordEnd])) ++wordEnd;
    if (wordEnd >= b) break;
    while (wordEnd < b && !isSpace(s[wordEnd])) ++wordEnd;
    bool empty = trimRight(std::string_view(s).substr(lineStart, pos - lineStart)).empty();
    if (empty || measure.Width(lineStart - a, wordEnd - a) <= width) {
      pos = wordEnd;
      continue;
    }
    // the word goes to the next line
    size_t next = pos;
    while (next < b && isSpace(s[next])) ++next;
    size_t end = pos;
    while (end > lineStart && isSpace(s[end - 1])) --end;
    out->push_back({lineStart, end, next});
    lineStart = pos = next;
  }
  size_t end = b;
  while (end > lineStart && isSpace(s[end - 1])) --end;
  out->push_back({lineStart, end, b});
}

}  // namespace

TextLayout LayoutText(const Font& font, std::string_view text, int width, int height, unsigned format) {
  const ResolvedFont& rf = Resolve(font);
  TextLayout out;
  out.lineHeight = rf.metrics.height + ((format & DT_EXTERNALLEADING) ? rf.metrics.externalLeading : 0);

  int ul = -1;
  std::string s = (format & DT_NOPREFIX) ? std::string(text) : stripPrefix(text, &ul, format & DT_HIDEPREFIX);
  const bool single = format & DT_SINGLELINE;
  const bool wrap = !single && (format & DT_WORDBREAK);
  enum { kNone, kEnd, kWord } ellipsis = (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) ? kEnd
                                         : (format & DT_WORD_ELLIPSIS)                   ? kWord
                                                                                          : kNone;

  std::vector<Span> spans;
  if (single) {
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    size_t end = s.size();
    spans.push_back({0, end, end});
  } else {
    size_t a = 0;
    while (true) {
      size_t b = a;
      while (b < s.size() && s[b] != '\r' && s[b] != '\n') ++b;
      size_t next = b;
      if (next < s.size()) next += (s[next] == '\r' && next + 1 < s.size() && s[next + 1] == '\n') ? 2 : 1;
      if (wrap)
        wrapParagraph(font, s, a, b, std::max(width, 0), &spans);
      else
        spans.push_back({a, b, b});
      spans.back().next = next;
      if (b >= s.size()) break;
      a = next;
    }
  }

  // An ellipsis at the bottom when the wrapped text is taller than the rectangle.
  bool cutAtBottom = false;
  if (!single && ellipsis != kNone && height >= 0 && !(format & DT_CALCRECT) && out.lineHeight > 0) {
    size_t maxLines = static_cast<size_t>(height / out.lineHeight);
    if (maxLines >= 1 && spans.size() > maxLines) {
      spans.resize(maxLines);
      cutAtBottom = true;
    }
  }

  bool shortened = false;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& sp = spans[i];
    TextLine line;
    line.text = s.substr(sp.start, sp.end - sp.start);
    if (ul >= 0 && size_t(ul) >= sp.start && size_t(ul) < sp.end) line.underlineByte = static_cast<int>(ul - sp.start);
    line.width = LineWidth(font, line.text);
    bool last = i + 1 == spans.size();
    bool force = cutAtBottom && last;
    if (ellipsis != kNone && width >= 0 && (line.width > width || force)) {
      std::string full = line.text;
      line.text = ellipsis == kWord ? wordEllipsis(font, full, width, force) : endEllipsis(font, full, width);
      if (force && ellipsis == kEnd && LineWidth(font, full + std::string(kEllipsis)) <= width)
        line.text = full + std::string(kEllipsis);
      if (line.underlineByte >= 0 && size_t(line.underlineByte) >= line.text.size() - kEllipsis.size())
        line.underlineByte = -1;
      line.width = LineWidth(font, line.text);
      shortened = true;
      out.shownText += line.text;
      if (!last) out.shownText += s.substr(sp.end, sp.next - sp.end);
    } else {
      out.shownText += s.substr(sp.start, (last ? sp.end : sp.next) - sp.start);
    }
    out.width = std::max(out.width, line.width);
    out.lines.push_back(std::move(line));
  }
  out.shortened = shortened;
  if (!shortened) out.shownText.clear();
  return out;
}

}  // namespace detail
}  // namespace ui
