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

// Draws one line of text with its cell's top-left corner at (x, top) in the
// current source of cr. underlineByte, when >= 0, underlines the character
// that starts at that byte (prefix processing).
void DrawLine(cairo_t* cr, const Font& font, std::string_view text, double x, double top, int underlineByte = -1);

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
