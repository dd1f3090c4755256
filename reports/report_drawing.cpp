/*
 * Draws report titles, captions and wrapped texts with cairo, and measures texts whose start
 * depends on their width. The drawing routines change face, size or colour on the caller's context
 * and do not restore them. Right-aligned and fitted captions get their start from
 * MeasureContext::Advance, which copies the drawing context's face, so the face has to be selected
 * before a width is asked for. The first MeasureContext made in the process also checks what the
 * report face resolves to; a mismatch is logged and printed but does not stop drawing.
 */
#include "reports/report_drawing.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "reports/report_model.h"

namespace {

constexpr const char* kReportFace = "Arial";
constexpr const char* kExpectedFamily = "Liberation Sans";
constexpr REPORT_RGB kCaptionBlue {0.141, 0.353, 0.541};
constexpr double kRuleGrey = 0.6980392156862745;  // 178 / 255
// Number of the language text that DrawPanelCaptions draws bold when it turns up as the heading.
constexpr int kTextBoldHeading = 1020;

// In UTF-8 the bytes after a character's first have 10 as their top two bits.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// Steps back from the limit to the start of the character that crosses it. With a limit of 259 and
// a two-byte character at bytes 258 and 259, text[259] is a continuation byte, so n drops to 258
// and the whole character is left out.
std::string BoundedText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t n = maxBytes;
  while (n > 0 && continuationByte(text[n])) --n;  // text[n] starts the first character left out
  return std::string(text.substr(0, n));
}

// Replaces the face only; the font size already set on the context stays.
void SelectArial(cairo_t* cr, bool bold) {
  cairo_select_font_face(cr, kReportFace, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void SetSourceRgb(cairo_t* cr, const REPORT_RGB& colour) {
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

void ShowText(cairo_t* cr, const std::string& text) { cairo_show_text(cr, text.c_str()); }

void ShowTextAt(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_move_to(cr, x, y);
  ShowText(cr, text);
}

// Returns an empty string when the name cannot be parsed or nothing matches, which CheckReportFont
// then reports as a mismatch.
std::string ResolveReportFontFamily() {
  std::string family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kReportFace));
  if (!pattern) return family;
  // FcFontMatch expects both substitutions to have been made: first the configuration's aliases,
  // then the defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    // The name belongs to the match pattern, so it is copied into family before that pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = reinterpret_cast<const char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

bool CheckReportFont() {
  const std::string family = ResolveReportFontFamily();
  if (family == kExpectedFamily) return true;
  const std::string line = std::string("Report font \"") + kReportFace + "\" resolves to \"" + family +
                           "\", not \"" + kExpectedFamily + "\" (install fonts-liberation)";
  LogMessage(line, 2);
  std::fprintf(stderr, "%s\n", line.c_str());
  return false;
}

// surface_ has to stay declared before cr_, because members are initialised in declaration order
// and cairo_create needs the surface.
MeasureContext::MeasureContext()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr_(cairo_create(surface_)) {
  // Widths measured with another font would misplace every aligned text:
  // say so once, loudly.
  static const bool fontChecked = CheckReportFont();
  (void)fontChecked;
}

MeasureContext::~MeasureContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

double MeasureContext::Advance(cairo_t* drawing, const std::string& text) const {
  cairo_set_font_face(cr_, cairo_get_font_face(drawing));
  // Clears what the previous measurement left, so that the end point read back is this text's
  // advance alone.
  cairo_new_path(cr_);
  cairo_move_to(cr_, 0, 0);
  ShowText(cr_, text);
  double x = 0, y = 0;
  if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
  return x;
}

const MeasureContext& SharedMeasureContext() {
  static const MeasureContext shared;
  return shared;
}

bool DrawWrappedText(cairo_t* cr, const std::string& text, int x, int y, int width, int height, double fontSize) {
  if (width <= 0 || height <= 0 || fontSize <= 0) return false;
  cairo_set_font_size(cr, fontSize);
  // Integer division: size 12 gives a gap of 2, size 9 a gap of 1.
  const int gap = static_cast<int>(fontSize) / 10 + 1;
  cairo_text_extents_t e;
  std::string rest = text;
  cairo_text_extents(cr, rest.c_str(), &e);
  double baseline = std::trunc(gap + y + e.height);
  for (;;) {
    if (x + e.x_advance < x + width && baseline < y + height) {
      ShowTextAt(cr, x, baseline, rest);
      return true;
    }
    // An estimate of the bytes that fit, cut back to the last blank in them.
    const double fit = e.x_advance > 0 ? width / e.x_advance * rest.size() : rest.size();
    // Scales the byte count by the share of the width available: 50 bytes with an advance of 250
    // in a width of 100 give 20 bytes. It assumes evenly wide characters, so a line can still come
    // out somewhat wider than the box.
    const size_t n = static_cast<size_t>(std::min(fit, static_cast<double>(rest.size())));
    const size_t blank = rest.substr(0, std::min<size_t>(n, 199)).rfind(' ');
    // Also reached by a rest that fits the width but whose baseline is not above the box's bottom:
    // fit is then at least rest.size(), so the text is drawn whole here.
    if (blank == std::string::npos || n + 1 >= rest.size()) {
      ShowTextAt(cr, x, baseline, rest);
      return true;
    }
    ShowTextAt(cr, x, baseline, rest.substr(0, blank));
    if (blank + 1 >= rest.size()) return true;
    baseline = std::trunc(gap + e.height + baseline);
    if (baseline > y + height) return true;
    // Drops the blank as well, so rest gets shorter on each pass and the loop ends.
    rest = rest.substr(blank + 1);
    cairo_text_extents(cr, rest.c_str(), &e);
  }
}

void DrawReportTitle(cairo_t* cr, const std::string& title, const std::string& subtitle, int colour, double x,
                     double y) {
  // Cairo records errors in the context's status instead of throwing, so the handler is there for
  // the string work.
  try {
    SelectArial(cr, true);
    cairo_set_font_size(cr, 28);
    if (colour != 0)
      cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
    else
      cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, x, y, BoundedText(title, kTitleTextBytes));
    // Showing text leaves only a current point behind, so the stroke paints nothing for it but
    // clears the path before the next text.
    cairo_stroke(cr);
    SelectArial(cr, false);
    cairo_set_font_size(cr, 18);
    cairo_set_source_rgb(cr, 0, 0, 0);
    ShowTextAt(cr, x, y + 24, BoundedText(subtitle, kTitleTextBytes));
    cairo_stroke(cr);
  } catch (const std::exception&) {
    LogMessage("Values are not properly set", 2);
  }
}

int DrawTwoLineCaption(cairo_t* cr, const ui::Rect& page, double& y, const CAPTION_TEXTS& texts, const double& x,
                       int blackAndWhite, double firstSize, double secondSize) {
  const double h = page.Height();
  SelectArial(cr, true);
  cairo_set_font_size(cr, firstSize);
  // The flag works the other way round from DrawReportTitle's colour: here nonzero means black.
  if (blackAndWhite != 0)
    cairo_set_source_rgb(cr, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, kTitleRed, kTitleGreen, kTitleBlue);
  ShowTextAt(cr, x, y + 0.03 * h, BoundedText(texts.first, kTitleTextBytes));
  cairo_stroke(cr);
  SelectArial(cr, false);
  cairo_set_font_size(cr, secondSize);
  cairo_set_source_rgb(cr, 0, 0, 0);
  ShowTextAt(cr, x, y + 0.06 * h, BoundedText(texts.second, kTitleTextBytes));
  cairo_stroke(cr);
  // Moves the caller's y past the caption. On a page 800 high the texts stand at y + 24 and y +
  // 48, and y grows by 60.
  y += 0.075 * h;
  return 1;
}

int CReportBanner::DrawPanelCaptions(cairo_t* cr, const CAPTION_TEXTS& texts, int noRule, int colour, double x,
                                     double y, double fontSize, double secondOffset, double thirdOffset) {
  try {
    const double panelWidth = panelRect.Width();
    const bool shiftedLeft = IsLayoutLanguage("ES_US") && wideLayout;
    cairo_set_font_size(cr, fontSize);
    SetSourceRgb(cr, colour == 1 ? kCaptionBlue : REPORT_RGB {});

    const std::string heading = BoundedText(texts.first, kTitleTextBytes);
    if (!heading.empty()) {
      double startX = shiftedLeft ? x - 60 : x;
      // Both sides are cut before comparing, the language text to the shorter limit. A heading
      // that does not match keeps the face the context came with.
      if (heading == BoundedText(GetLocalizedString(kTextBoldHeading), kHeadingIdTextBytes)) SelectArial(cr, true);
      cairo_set_font_size(cr, smallText ? 10 : 12);
      if (fitHeading) {
        const double w = measure_.Advance(cr, heading);
        headingLimit = std::floor(0.22 * panelWidth) - 20;
        if (headingLimit < w) {
          // Makes the heading end at x + headingLimit by its measured width, replacing the shift
          // by 60. A panel 510 wide gives a limit of 92; with x 50 and a width of 100 the heading
          // starts at 42 and ends at 142.
          startX = headingLimit + x - w;
          if (IsLayoutLanguage("DE_DE") && PdfPageFlag != 0 && wideLayout && extraHeadingShift) startX -= 20;
        }
      }
      ShowTextAt(cr, startX, y, heading);
      SelectArial(cr, false);
    }

    // The second and third texts share their font rules.
    auto selectTextFont = [&](bool bold) {
      SelectArial(cr, bold);
      cairo_set_font_size(cr, bold ? 13 : (largeText ? 12 : 10));
    };
    const std::string second = BoundedText(texts.second, kTitleTextBytes);
    if (!second.empty()) {
      // Has to come before Advance, which measures in the face selected here.
      selectTextFont(boldSecond);
      if (secondAlignRight > 0) {
        ShowTextAt(cr, secondRightEdge - measure_.Advance(cr, second), y, second);
      } else {
        // Overrides the 13 of a bold text too; a right-aligned text keeps the size from
        // selectTextFont.
        if (smallText) cairo_set_font_size(cr, 10);
        ShowTextAt(cr, x + secondOffset, y, second);
      }
      SelectArial(cr, false);
    }
    const std::string third = BoundedText(texts.third, kTitleTextBytes);
    if (!third.empty()) {
      selectTextFont(boldThird);
      if (thirdRightEdge > 0) {
        const double right = thirdRightEdge + (wideLayout && IsAppLanguage("PL_PL") ? 25 : 0);
        ShowTextAt(cr, right - measure_.Advance(cr, third), y, third);
      } else {
        if (smallText) cairo_set_font_size(cr, 10);
        ShowTextAt(cr, x + thirdOffset + (wideLayout ? 40 : 20), y, third);
      }
      SelectArial(cr, false);
    }

    if (noRule == 0) {
      cairo_set_source_rgb(cr, kRuleGrey, kRuleGrey, kRuleGrey);
      cairo_set_line_width(cr, 0.5);
      // Centres the thin line inside one unit: y 100.3 gives 105.5, and a width of 0.5 covers
      // 105.25 to 105.75. On a canvas of one pixel per unit it stays within a single row.
      const double ruleY = std::floor(y + 5) + 0.5;
      cairo_move_to(cr, std::floor(shiftedLeft ? x - 60 : x), ruleY);
      // The right end ignores the shift, so the shifted layout has a rule 60 longer.
      cairo_line_to(cr, std::floor(x + 0.3 * panelWidth), ruleY);
      cairo_stroke(cr);
    }
    return 1;
  } catch (const std::exception&) {
    LogMessage("Text alignment not set properly", 2);
    return 0;
  }
}
