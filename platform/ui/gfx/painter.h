#pragma once
// ui::Painter: a device context over a cairo context. The program's cairo code
// runs on cr() unchanged; the GDI and GDI+ style helpers the program uses are
// members (filled and framed rectangles, round rectangles, lines, polygons,
// vertical gradients, DrawText with its flags, text metrics and extents,
// images drawn at size or stretched, with a colour key).
//
// Coordinates are integer pixels; shapes follow GDI's pixel rules: a filled
// rectangle covers [left, right) x [top, bottom), a 1-pixel outline runs along
// the inside of its rectangle, LineTo leaves out the end point.
//
// A Painter handed to WM_PAINT / WM_ERASEBKGND has its origin at the window's
// client corner and is clipped to the window's visible part, its region and
// the area being painted. Its state starts as a fresh GDI device context's:
// the System font, black text on an opaque white background, a black 1-pixel
// pen and a white brush.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/types.h"
#include "platform/ui/gfx/font.h"
#include "platform/ui/gfx/image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Region;
class Window;

// DrawText formats (the Win32 values).
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_INTERNAL = 0x00001000;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_MODIFYSTRING = 0x00010000;
inline constexpr UINT DT_RTLREADING = 0x00020000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
inline constexpr UINT DT_PREFIXONLY = 0x00200000;

// Background modes (SetBkMode).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = RGB(0, 0, 0);

  Pen() = default;
  Pen(int s, int w, COLORREF c) : style(s), width(w), color(c) {}
  static Pen Null() { return Pen(PS_NULL, 0, 0); }
};

struct Brush {
  COLORREF color = RGB(255, 255, 255);
  bool null = false;  // the hollow brush: fills nothing

  Brush() = default;
  explicit Brush(COLORREF c) : color(c) {}
  static Brush Null() {
    Brush b;
    b.null = true;
    return b;
  }
};

// A colour stop of a gradient, with a GDI+ colour (0xAARRGGBB).
struct GradientStop {
  double offset = 0;
  Argb color = 0xFF000000;
};

// What DrawText did, for callers that want more than the height.
struct DrawTextResult {
  int height = 0;           // DrawText's return value
  Rect rect;                // the rectangle DT_CALCRECT computes
  bool shortened = false;   // an ellipsis was applied
  std::string shownText;    // the text as shown (with its ellipsis)
  int lineCount = 0;
};

// A text a window's paint drew, as the painters report it to the calling
// thread's listener while one is set: what the text needed and the box it
// had, so a check can find labels that do not fit.
struct DrawnText {
  const Window* window = nullptr;  // the window whose paint drew it
  std::string text;                // the text as given
  std::string shown;               // the text as shown (with its ellipsis)
  bool shortened = false;          // cut with an ellipsis
  // Where the text may show, in the window's client coordinates: the
  // rectangle given to DrawText (unless DT_NOCLIP), within the window's
  // visible client area (its own and its ancestors' rectangles).
  Rect box;
  // The pixels its glyphs cover (empty: blank text); a text shown on
  // several lines covers its lines' cells from the first with text to the
  // last.
  Rect ink;
  // What the window showed under the ink (within box and the clip) just
  // before the text was drawn, and where that is (client coordinates).
  Image backdrop;
  Rect backdropRect;
};
using DrawnTextListener = std::function<void(const DrawnText&)>;
// Sets the calling thread's listener (an empty one stops the reports). Only
// text drawn during a window's WM_PAINT or WM_ERASEBKGND is reported.
void SetDrawnTextListener(DrawnTextListener listener);

// What else a paint put on the screen, reported to the calling thread's shape
// listener in the order it is drawn (between the texts, which go to the text
// listener): a picture, or a filled shape (a band, a panel, a control's
// background). With them a check can tell a text that something drawn later
// covers, and what a text is printed over.
struct DrawnShape {
  enum class Kind { Picture, Fill };
  Kind kind = Kind::Fill;
  const Window* window = nullptr;  // the window whose paint drew it
  // Where it shows, in the window's client coordinates: its rectangle within
  // the clip.
  Rect rect;
  // A picture: the image, and its source part drawn stretched over dest
  // (rect is the part of dest that shows).
  Image picture;
  Rect dest;
  Rect source;
};
using DrawnShapeListener = std::function<void(const DrawnShape&)>;
// Sets the calling thread's shape listener (an empty one stops the reports).
// Only what is drawn during a window's WM_PAINT or WM_ERASEBKGND is reported.
void SetDrawnShapeListener(DrawnShapeListener listener);

namespace detail {
// The paint pass names the window it paints and its visible client area
// (client coordinates) around its paint messages; null: none.
void SetPaintingWindow(const Window* window, const Rect& visible);
}  // namespace detail

class Painter {
 public:
  // Wraps cr (not owned); the state starts as a fresh device context's.
  explicit Painter(cairo_t* cr);
  virtual ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The cairo context: the program's cairo code draws on it directly.
  cairo_t* cr() const { return cr_; }

  // --- State (the selected objects of a device context)
  Font SelectFont(const Font& font);  // returns the previous font
  const Font& GetFont() const { return state_.font; }
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return state_.bkColor; }
  int SetBkMode(int mode);  // TRANSPARENT or OPAQUE
  int GetBkMode() const { return state_.bkMode; }
  Pen SelectPen(const Pen& pen);
  const Pen& GetPen() const { return state_.pen; }
  Brush SelectBrush(const Brush& brush);
  const Brush& GetBrush() const { return state_.brush; }
  // Saves the state and the cairo state; RestoreDC(-1) restores the last save.
  int SaveDC();
  bool RestoreDC(int saved);

  // --- Clipping (intersects; undone by RestoreDC)
  void IntersectClipRect(const Rect& r);
  void IntersectClipRegion(const Region& rgn);
  // The smallest rectangle holding the current clip.
  Rect GetClipBox() const;

  // --- Shapes
  // Also makes c the background colour, as MFC's CDC::FillSolidRect does.
  void FillSolidRect(const Rect& r, COLORREF c);
  void FillRect(const Rect& r, const Brush& b);
  // A 1-pixel frame along the inside of r.
  void FrameRect(const Rect& r, COLORREF c);
  // Outline with the pen (inside r), interior with the brush (GDI Rectangle).
  void Rectangle(const Rect& r);
  // A rounded rectangle with corner ellipses ellipse.cx by ellipse.cy, with
  // the pen and the brush (GDI RoundRect).
  void RoundRect(const Rect& r, Size ellipse);
  void FillRoundRect(const Rect& r, Size ellipse, COLORREF c);
  void Ellipse(const Rect& r);
  void FillRegion(const Region& rgn, COLORREF c);
  // Lines with the pen; LineTo leaves the end point out.
  void MoveTo(Point p);
  void LineTo(Point p);
  void Line(Point from, Point to, const Pen& pen);
  // A closed polygon with the pen and the brush.
  void Polygon(const std::vector<Point>& points);
  void Polyline(const std::vector<Point>& points);
  // A vertical linear gradient over r, from top colour at r.top to bottom
  // colour at r.bottom (GDI+ LinearGradientBrush, or cairo with stops 0 and 1).
  void FillGradientV(const Rect& r, COLORREF top, COLORREF bottom);
  // The same with GDI+ colours (0xAARRGGBB), alpha included.
  void FillGradientVArgb(const Rect& r, Argb top, Argb bottom);
  // Vertical gradient running from y0 to y1 with the given stops, filling r.
  void FillGradientV(const Rect& r, int y0, int y1, const std::vector<GradientStop>& stops);
  void SetPixel(Point p, COLORREF c);

  // --- Text (font, text colour, background mode and colour of the state)
  // Win32 DrawText: with DT_CALCRECT the rectangle is set to the text's extent
  // and nothing is drawn; with DT_MODIFYSTRING and an ellipsis the text
  // becomes the shortened text. Returns the text's height (with DT_VCENTER or
  // DT_BOTTOM on one line: the offset of the text's bottom from rect.top).
  int DrawText(std::string& text, Rect& rect, UINT format);
  // Draws (or with DT_CALCRECT only measures) without changing its arguments.
  int DrawText(std::string_view text, const Rect& rect, UINT format);
  // The full outcome: the shortened text whatever DT_MODIFYSTRING says, the
  // computed rectangle, the height.
  DrawTextResult DrawTextEx(std::string_view text, const Rect& rect, UINT format);
  // One line with its cell's top-left corner at (x, y) (TextOut, TA_TOP|TA_LEFT).
  void TextOut(int x, int y, std::string_view text);
  Size GetTextExtent(std::string_view text) const;
  TextMetrics GetTextMetrics() const;
  // For text the caller drew itself (one line in the selected font, its
  // cell's top-left corner at (x, top), shown only within box): tells the
  // drawn-text listener, if any, as DrawText does. Called just before the
  // text is drawn, so the listener is given what lies under it.
  void NoteDrawnText(std::string_view text, const Rect& box, int x, int top) const;
  // For a shape the caller filled itself with cairo: tells the shape
  // listener, if any, that r (within the clip) was filled.
  void NoteDrawnFill(const Rect& r) const;

  // --- Images (drawn with the image's own alpha, times the attributes' opacity,
  // stretched with their filter; a null image draws nothing)
  void DrawImage(const Image& img, int x, int y);
  // Stretched over dest.
  void DrawImage(const Image& img, const Rect& dest);
  void DrawImage(const Image& img, const Rect& dest, const ImageAttributes& attrs);
  // The src part of the image stretched over dest.
  void DrawImage(const Image& img, const Rect& dest, const Rect& src, const ImageAttributes* attrs = nullptr);

 protected:
  void ResetState();

 private:
  struct State {
    Font font = Font::System();
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    Pen pen;
    Brush brush;
    Point current;
  };
  void setColor(COLORREF c, double alpha = 1.0) const;
  void strokeWithPen(bool closedShape);
  DrawTextResult drawTextImpl(std::string_view text, const Rect& rect, UINT format);
  // Tells the listener, if any, about a text drawn.
  void reportDrawn(std::string_view text, const DrawTextResult* res, const Rect* rect, const Rect& ink) const;
  // Tells the shape listener (if any) of a fill over r, or of a picture's
  // source part drawn over dest.
  void reportFill(const Rect& r) const;
  void reportPicture(const Image& img, const Rect& dest, const Rect& src) const;
  // The pixels of the target under r (client coordinates) within the clip;
  // *shown: the part of r they are.
  Image backdrop(const Rect& r, Rect* shown) const;

  cairo_t* cr_;
  State state_;
  std::vector<State> saved_;
};

// A painter on a window outside WM_PAINT (GetDC / CClientDC): origin at the
// window's client corner, clipped to its visible part and regions; what it
// draws shows when it is destroyed. On a window that cannot show (hidden, or
// not created) it draws on a scratch surface, so it still measures text.
class ClientPainter : public Painter {
 public:
  explicit ClientPainter(Window* w);
  ~ClientPainter() override;

 private:
  Window* top_;
  Rect area_;
};

// A painter over a scratch surface of its own, for measuring text (or drawing
// into an image). Measuring gives the same numbers as any other painter.
class ImagePainter : public Painter {
 public:
  // Over a new width x height image, cleared to transparent.
  ImagePainter(int width = 1, int height = 1);
  ~ImagePainter() override;
  // The image drawn so far (a copy).
  Image GetImage() const;

 private:
  cairo_surface_t* surface_;
};

}  // namespace ui
