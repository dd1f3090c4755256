#pragma once
// Fonts as the program describes them (a LOGFONT: face, height, width, weight,
// italic), drawn through pango. "Arial" resolves to Liberation Sans, which has
// Arial's metrics; the other Windows core faces map to their Liberation twins.

#include <string>
#include <string_view>

#include "platform/ui/core/types.h"

namespace ui {

inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

struct Font {
  std::string face = "Arial";
  // LOGFONT's lfHeight: > 0 is the cell height in pixels (character height
  // plus internal leading), < 0 the character (em) height, 0 a default of 16.
  int height = 0;
  // LOGFONT's lfWidth: 0 for the natural width, else the average character
  // width in pixels (the glyphs are scaled horizontally to reach it).
  int width = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;

  Font() = default;
  Font(std::string f, int h, int w = FW_NORMAL, bool i = false) : face(std::move(f)), height(h), weight(w), italic(i) {}

  // A font of a point size given in tenths of a point, at 96 dpi
  // (CFont::CreatePointFont): height = -MulDiv(tenths, 96, 720).
  static Font FromPointSize(std::string face, int tenthsOfPoint, int weight = FW_NORMAL, bool italic = false);
  // The font a device context starts with (the stand-in for Windows' stock
  // System font: Arial, cell height 16, bold).
  static Font System();
  // The default GUI font (MS Shell Dlg 8 pt: Arial, em height 11).
  static Font DefaultGui();

  bool operator==(const Font&) const = default;
};

// TEXTMETRIC's useful part, in pixels.
struct TextMetrics {
  int height = 0;           // ascent + descent (the cell height, the line height of DrawText)
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height - em height
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
};

// Measures without a device context (a scratch surface of the calling thread).
TextMetrics GetTextMetrics(const Font& font);
// Width of the text on one line and the font's cell height (GetTextExtentPoint32).
Size GetTextExtent(const Font& font, std::string_view text);

// The family name the face is drawn with ("Arial" -> "Liberation Sans").
std::string ResolveFontFamily(std::string_view face);

}  // namespace ui
