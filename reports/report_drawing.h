#pragma once
// The smallest members of the report drawing toolkit and the conventions the
// whole toolkit shares.
//
// Every operation draws on a cairo context handed in by its caller, in the
// caller's user space (points of a PDF page, pixels of a window or of the
// print canvas): origin, scale and clip are the caller's, and nothing here
// resets them. Text is drawn in the family "Arial" (fontconfig gives
// Liberation Sans, which has Arial's metrics), placed with cairo_move_to at
// the text's left end on its baseline and drawn with cairo_show_text. Texts
// are UTF-8; each kind of text is cut to the size the page layout was made
// for (kTitleTextBytes and its like) at a character boundary.
//
// Objects that must know a text's width before drawing it measure on an
// image surface of their own, whose font size is never set: widths are the
// advances at cairo's default size of 10, whatever size the text is then
// drawn at.

#include <cairo.h>

#include <string>
#include <string_view>

#include "platform/ui/core/types.h"

// Longest texts, in bytes, of the page layout's text fields.
inline constexpr size_t kTitleTextBytes = 259;    // titles and caption texts
inline constexpr size_t kHeadingIdTextBytes = 99; // the bold-heading language text
inline constexpr size_t kCellTextBytes = 251;     // a table cell's wide-path text

// Colour of the report titles: (39, 135, 196) / 255.
inline constexpr double kTitleRed = 0.15294117647058825;
inline constexpr double kTitleGreen = 0.5294117647058824;
inline constexpr double kTitleBlue = 0.7686274509803922;

struct REPORT_RGB {
  double red = 0, green = 0, blue = 0;
};

// The text's first bytes, at most maxBytes, never ending inside a UTF-8
// sequence.
std::string BoundedText(std::string_view text, size_t maxBytes);

// Selects "Arial", upright, normal or bold.
void SelectArial(cairo_t* cr, bool bold);
void SetSourceRgb(cairo_t* cr, const REPORT_RGB& colour);
// Draws the text at the current point (which moves to its end).
void ShowText(cairo_t* cr, const std::string& text);
// Moves to (x, y) and draws the text there.
void ShowTextAt(cairo_t* cr, double x, double y, const std::string& text);

// The family fontconfig picks for "Arial".
std::string ResolveReportFontFamily();
// True when "Arial" resolves to Liberation Sans. Otherwise the reports would
// be laid out with another font's widths: the failure is logged (level 2) and
// written to standard error with the family that was found.
bool CheckReportFont();

// A context for measuring texts: an image surface of its own and a context
// on it whose font size stays cairo's default.
class MeasureContext {
 public:
  MeasureContext();
  ~MeasureContext();
  MeasureContext(const MeasureContext&) = delete;
  MeasureContext& operator=(const MeasureContext&) = delete;

  // The text's advance in the drawing context's current face at size 10:
  // the face is copied over, the text shown at (0, 0) and the current point
  // read back.
  double Advance(cairo_t* drawing, const std::string& text) const;
  cairo_t* context() const { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// The process-wide measuring context of the report parts that own none (the
// line graph, the logbook and meal-event drawing). Made once, on first use.
const MeasureContext& SharedMeasureContext();

// Draws the text into the box (x, y, width, height) with the context's
// current face at fontSize, breaking it at blanks. False, and nothing drawn,
// when width, height or fontSize is not above 0. Lines are spaced by the
// text's height plus trunc(fontSize) / 10 + 1. A line without a blank is
// drawn whole, even beyond the box; a further line whose baseline would fall
// below the box is not drawn. Afterwards the current point is at the end of
// the last line drawn.
bool DrawWrappedText(cairo_t* cr, const std::string& text, int x, int y, int width, int height, double fontSize);

// Three texts of a caption: heading, second and third.
struct CAPTION_TEXTS {
  std::string first, second, third;
};

// The title at (x, y) in "Arial" bold 28, in the title blue when colour is
// nonzero, else black; the subtitle in "Arial" normal 18, black, 24 below.
void DrawReportTitle(cairo_t* cr, const std::string& title, const std::string& subtitle, int colour, double x,
                     double y);

// The first caption text in "Arial" bold at firstSize (title blue, or black
// when blackAndWhite is nonzero) at (x, y + 0.03 h), the second in "Arial"
// normal at secondSize, black, at (x, y + 0.06 h), h the page rectangle's
// height; then y grows by 0.075 h. The third text is not drawn. Returns 1.
int DrawTwoLineCaption(cairo_t* cr, const ui::Rect& page, double& y, const CAPTION_TEXTS& texts, const double& x,
                       int blackAndWhite, double firstSize, double secondSize);

// The caption row of a snapshot panel. The owning panel sets the fields
// before each use.
class CReportBanner {
 public:
  ui::Rect panelRect;          // only its width is read
  int secondRightEdge = 0;     // where a right-aligned second text ends
  int thirdRightEdge = 0;      // above 0: the third text is right-aligned and ends here
  int secondAlignRight = 0;    // above 0: the second text is right-aligned
  bool boldSecond = false;     // second text bold at 13
  bool boldThird = false;      // third text bold at 13
  bool wideLayout = false;     // laid out for the wider caption row
  bool largeText = false;      // second and third (not bold) at 12 instead of 10
  bool smallText = false;      // heading at 10; left-aligned second and third at 10
  bool fitHeading = false;     // move a heading wider than headingLimit left
  bool extraHeadingShift = false;  // German layout on a PDF page: a fitted heading 20 further left
  double headingLimit = 0;     // set by DrawPanelCaptions: floor(0.22 x panel width) - 20

  // Heading, second and third text on the baseline y, then (unless noRule)
  // a grey rule under them. colour 1 draws the texts in the caption blue,
  // any other value black. Returns 1, or 0 after a failure.
  int DrawPanelCaptions(cairo_t* cr, const CAPTION_TEXTS& texts, int noRule, int colour, double x, double y,
                        double fontSize, double secondOffset, double thirdOffset);

 private:
  MeasureContext measure_;
};
