#pragma once
// Basic types of the windowing layer: the Win32 vocabulary the program is
// written in (UINT, WPARAM, COLORREF, HWND...), points, sizes and rectangles.
//
// Rectangles, points and sizes are integer pixels at 96 dots per inch; a
// rectangle's right and bottom edges are exclusive, as on Windows.

#include <algorithm>
#include <cstdint>

namespace ui {

using BYTE = uint8_t;
using WORD = uint16_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;   // pointer-sized, unsigned
using LPARAM = intptr_t;    // pointer-sized, signed
using LRESULT = intptr_t;   // pointer-sized, signed

// A colour as GDI gives it: 0x00BBGGRR.
using COLORREF = uint32_t;
// A colour as GDI+ gives it: 0xAARRGGBB.
using Argb = uint32_t;

// A window handle: an opaque pointer-sized value that names a window while it
// lives and never names another one afterwards (handles are not reused).
struct HWND__;
using HWND = HWND__*;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

constexpr Argb MakeArgb(int a, int r, int g, int b) {
  return (static_cast<Argb>(a & 0xFF) << 24) | (static_cast<Argb>(r & 0xFF) << 16) |
         (static_cast<Argb>(g & 0xFF) << 8) | static_cast<Argb>(b & 0xFF);
}
// The opaque ARGB value of a COLORREF.
constexpr Argb ArgbFromColorRef(COLORREF c, int alpha = 255) {
  return MakeArgb(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr COLORREF ColorRefFromArgb(Argb c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
  return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                  ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// Signed coordinates packed in an LPARAM (mouse messages).
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

constexpr int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Rounds half away from zero, as Windows does.
  int64_t p = static_cast<int64_t>(number) * numerator;
  int64_t d = denominator;
  bool negative = (p < 0) != (d < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ad = d < 0 ? -d : d;
  int64_t q = (ap + ad / 2) / ad;
  return static_cast<int>(negative ? -q : q);
}

struct Point {
  int x = 0;
  int y = 0;

  constexpr Point() = default;
  constexpr Point(int px, int py) : x(px), y(py) {}

  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr bool operator==(const Point&) const = default;
};

// The point of a mouse message's lParam.
constexpr Point PointFromLParam(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }
constexpr LPARAM LParamFromPoint(Point p) { return MAKELPARAM(p.x, p.y); }

struct Size {
  int cx = 0;
  int cy = 0;

  constexpr Size() = default;
  constexpr Size(int w, int h) : cx(w), cy(h) {}
  constexpr bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr Rect(Point topLeft, Size size)
      : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
  static constexpr Rect FromXYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr ui::Size GetSize() const { return {Width(), Height()}; }
  constexpr Point TopLeft() const { return {left, top}; }
  constexpr Point BottomRight() const { return {right, bottom}; }
  constexpr Point CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // True when the rectangle has no area.
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // Right and bottom edges excluded (PtInRect).
  constexpr bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // True when r lies wholly inside this rectangle (an empty r always does).
  constexpr bool Contains(const Rect& r) const {
    return r.IsEmpty() || (r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom);
  }

  constexpr Rect& Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  constexpr Rect& Offset(Point d) { return Offset(d.x, d.y); }
  constexpr Rect Offsetted(int dx, int dy) const { return Rect(*this).Offset(dx, dy); }
  constexpr Rect& Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
    return *this;
  }
  constexpr Rect& Deflate(int dx, int dy) { return Inflate(-dx, -dy); }
  constexpr Rect& Deflate(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
    return *this;
  }

  // The common part; an empty rectangle (0, 0, 0, 0) when there is none.
  constexpr Rect Intersect(const Rect& o) const {
    Rect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    return r.IsEmpty() ? Rect() : r;
  }
  // The smallest rectangle holding both; empty rectangles are ignored.
  constexpr Rect Union(const Rect& o) const {
    if (IsEmpty()) return o.IsEmpty() ? Rect() : o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  constexpr bool Intersects(const Rect& o) const { return !Intersect(o).IsEmpty(); }

  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace ui
