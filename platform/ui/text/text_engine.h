#pragma once
// Internal: fonts resolved for pango, single-line measuring and drawing, and
// the DrawText layout. Used by ui::Painter and the font functions.

#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gfx/font.h"

namespace ui::detail {

struct ResolvedFont {
  PangoFontDescription* desc = nullptr;  // owned by the cache, never freed
  TextMetrics metrics;
  double scaleX = 1.0;  // horizontal scale that gives the requested average width
};

// The resolved form of a font; cached for the life of the process.
const ResolvedFont& Resolve(const Font& font);

// The calling thread's pango context with the layer's font options, updated
// for cr (or for a scratch surface when cr is null).
PangoContext* ContextFor(cairo_t* cr);

// Width in pixels of the text on one line.
int LineWidth(const Font& font, std::string_view text);

// One line of text laid out once, with the position of every character
// boundary read from that layout: the width of any part of the line costs a
// subtraction, not a new layout, so measuring every prefix (the edit's caret
// positions) or every word (word wrap) takes time linear in the text.
// Widths match LineWidth of the part up to kerning across its ends.
class LineMeasure {
 public:
  LineMeasure(const Font& font, std::string_view text);
  // Width in pixels (rounded up) of text[from, to); byte offsets, cut to the
  // text; an offset inside a character counts as that character's start.
  int Width(size_t from, size_t to) const;
  // The x of the boundary at byte i: the width of text[0, i).
  int X(size_t i) const { return Width(0, i); }

 private:
  std::vector<double> x_;  // pixels from the line's start, for each byte offset 0..size
};

// Draws one line of text with its cell's top-left corner at (x, top) in the
// current source of cr. underlineByte, when >= 0, underlines the character
// that starts at that byte (prefix processing).
void DrawLine(cairo_t* cr, const Font& font, std::string_view text, double x, double top, int underlineByte = -1);

// The pixels DrawLine covers for the same line at (x, top): its ink
// rectangle, rounded outwards (empty for blank text).
struct InkBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};
InkBox LineInk(const Font& font, std::string_view text, int x, int top);

// The lines DrawText shows, and where.
struct TextLine {
  std::string text;
  int width = 0;
  int underlineByte = -1;
};
struct TextLayout {
  std::vector<TextLine> lines;  // the lines shown (after wrapping, cutting and ellipsis)
  int lineHeight = 0;
  int width = 0;                // widest shown line
  bool shortened = false;       // an ellipsis was applied
  std::string shownText;        // the text as shown, when shortened (for DT_MODIFYSTRING)
};

// Lays text out for DrawText with the given format flags in a rectangle of
// the given width and height (height < 0: unlimited).
TextLayout LayoutText(const Font& font, std::string_view text, int width, int height, unsigned format);

}  // namespace ui::detail
