// A window's own scroll bars: their look and the mouse tracking that turns
// presses on their arrows, track and thumb into WM_VSCROLL / WM_HSCROLL.

#include <cairo.h>

#include <algorithm>

#include "platform/ui/core/core.h"
#include "platform/ui/core/message_loop.h"

namespace ui::detail {

namespace {

// While a press is tracked, the loop consumes WM_TIMER messages carrying this id, so they do not
// reach the window's OnTimer.
constexpr UINT_PTR kRepeatTimer = 0xFFFF5C01u;  // the tracking loop's own timer id
// A held press waits 400 ms before its second step and then steps every 50 ms, so a short click
// scrolls only once.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;
constexpr int kMinThumb = 8;

enum class Part { None, ArrowBack, PageBack, Thumb, PageForward, ArrowForward };

// A bar laid out along its length: coordinates run along the bar from its
// start (top or left edge of the window).
struct BarLayout {
  bool vertical = true;
  Rect rect;  // the bar in window coordinates
  int length = 0;
  int arrow = 0;
  // Measured from the start of the bar, so it includes the back arrow. Stays 0, like thumbLength,
  // on an inactive bar.
  int thumbStart = 0;
  int thumbLength = 0;
  bool active = false;  // there is something to scroll
  int minPos = 0;
  int limit = 0;
};

// Places the bar just outside the client area, right of it or below it, and works out the thumb
// from the scroll state. Nothing is cached: painting and tracking both call this again whenever
// they need current numbers.
BarLayout layoutOf(const Core& core, const Window* w, int bar) {
  const WindowData& d = Core::D(w);
  const ScrollBarState& sb = bar == SB_VERT ? d.vbar : d.hbar;
  Size client = core.ClientSize(w);
  BarLayout l;
  l.vertical = bar == SB_VERT;
  l.rect = l.vertical ? Rect(client.cx, 0, client.cx + kScrollBarSize, client.cy)
                      : Rect(0, client.cy, client.cx, client.cy + kScrollBarSize);
  l.length = l.vertical ? l.rect.Height() : l.rect.Width();
  // On a short bar the arrows share the length instead of overlapping, which leaves no track and
  // makes the bar inactive.
  l.arrow = std::min(kScrollBarSize, l.length / 2);
  l.minPos = sb.min;
  l.limit = sb.Limit();
  const int track = l.length - 2 * l.arrow;
  // The test on the track also protects the clamp below, which needs kMinThumb to be no larger
  // than track.
  l.active = sb.max > sb.min && l.limit > sb.min && track > kMinThumb;
  if (!l.active) return l;
  const int range = sb.max - sb.min + 1;
  // The thumb takes the page's share of the track: a track of 200 with range 0 to 99 and page 25
  // gives 200 * 25 / 100 = 50. The product is 64-bit because a large range could overflow an int.
  l.thumbLength = sb.page ? static_cast<int>(static_cast<int64_t>(track) * sb.page / range) : kScrollBarSize;
  l.thumbLength = std::clamp(l.thumbLength, kMinThumb, track);
  // During a drag the thumb follows the pointer's position, even if the window has not yet stored
  // it as pos.
  const int pos = sb.tracking ? sb.trackPos : sb.pos;
  // With that track and thumb, limit 75 and pos 30, the thumb starts 150 * 30 / 75 = 60 past the
  // arrow.
  l.thumbStart = l.arrow + static_cast<int>(static_cast<int64_t>(track - l.thumbLength) * (pos - sb.min) /
                                            std::max(1, l.limit - sb.min));
  return l;
}

// The arrows are tested before the active flag, so an inactive bar still reports them; only its
// track gives None.
Part partAt(const BarLayout& l, int along) {
  if (along < l.arrow) return Part::ArrowBack;
  if (along >= l.length - l.arrow) return Part::ArrowForward;
  if (!l.active) return Part::None;
  if (along < l.thumbStart) return Part::PageBack;
  if (along < l.thumbStart + l.thumbLength) return Part::Thumb;
  return Part::PageForward;
}

void fill(cairo_t* cr, const Rect& r, double g) {
  cairo_set_source_rgb(cr, g, g, g);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
}

// A small filled triangle pointing back (up or left) or forward.
void arrowGlyph(cairo_t* cr, const Rect& box, bool vertical, bool forward, bool enabled) {
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0, s = 3.5;
  double g = enabled ? 96 / 255.0 : 191 / 255.0;
  cairo_set_source_rgb(cr, g, g, g);
  if (vertical) {
    double dir = forward ? 1 : -1;
    cairo_move_to(cr, cx - s, cy - dir * s / 2);
    cairo_line_to(cr, cx + s, cy - dir * s / 2);
    cairo_line_to(cr, cx, cy + dir * s / 2);
  } else {
    double dir = forward ? 1 : -1;
    cairo_move_to(cr, cx - dir * s / 2, cy - s);
    cairo_line_to(cr, cx - dir * s / 2, cy + s);
    cairo_line_to(cr, cx + dir * s / 2, cy);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

void paintBar(cairo_t* cr, const BarLayout& l) {
  fill(cr, l.rect, 240 / 255.0);
  Rect back = l.vertical ? Rect(l.rect.left, l.rect.top, l.rect.right, l.rect.top + l.arrow)
                         : Rect(l.rect.left, l.rect.top, l.rect.left + l.arrow, l.rect.bottom);
  Rect fwd = l.vertical ? Rect(l.rect.left, l.rect.bottom - l.arrow, l.rect.right, l.rect.bottom)
                        : Rect(l.rect.right - l.arrow, l.rect.top, l.rect.right, l.rect.bottom);
  arrowGlyph(cr, back, l.vertical, false, l.active);
  arrowGlyph(cr, fwd, l.vertical, true, l.active);
  if (l.active) {
    // thumbStart serves directly as a window coordinate because both bars begin at 0 along their
    // length. Across the bar the thumb is inset by 2 pixels.
    Rect thumb = l.vertical ? Rect(l.rect.left + 2, l.thumbStart, l.rect.right - 2, l.thumbStart + l.thumbLength)
                            : Rect(l.thumbStart, l.rect.top + 2, l.thumbStart + l.thumbLength, l.rect.bottom - 2);
    fill(cr, thumb, 205 / 255.0);
  }
}

}  // namespace

void PaintScrollBars(Window* w, cairo_t* cr) {
  Core* c = Core::Get("PaintScrollBars");
  if (!c || !Core::Alive(w)) return;
  const WindowData& d = Core::D(w);
  if (d.style & WS_VSCROLL) paintBar(cr, layoutOf(*c, w, SB_VERT));
  if (d.style & WS_HSCROLL) paintBar(cr, layoutOf(*c, w, SB_HORZ));
  if ((d.style & WS_VSCROLL) && (d.style & WS_HSCROLL)) {
    Size client = c->ClientSize(w);
    // The square where the two bars would meet belongs to neither, so it is filled separately.
    fill(cr, Rect(client.cx, client.cy, d.rect.Width(), d.rect.Height()), 240 / 255.0);
  }
}

// Runs its own message loop and returns only when the button is released, the capture is lost, the
// window is gone or the program quits.
void TrackScrollBar(Window* w, LRESULT hit, Point client) {
  Core* c = Core::Get("TrackScrollBar");
  if (!c || !Core::Alive(w)) return;
  const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  auto along = [bar](Point p) { return bar == SB_VERT ? p.y : p.x; };
  // Scroll handlers may destroy the window, so weak is asked again after messages have been sent.
  WeakWindow<Window> weak(w);
  BarLayout l = layoutOf(*c, w, bar);
  const Part part = partAt(l, along(client));
  if (part == Part::None) return;
  auto codeOf = [](Part p) -> UINT {
    switch (p) {
      case Part::ArrowBack:
        return SB_LINEUP;
      case Part::ArrowForward:
        return SB_LINEDOWN;
      case Part::PageBack:
        return SB_PAGEUP;
      default:
        return SB_PAGEDOWN;
    }
  };
  auto send = [&](UINT code, int pos) {
    if (Window* ww = weak.get()) c->Send(ww, msg, MAKEWPARAM(code, static_cast<unsigned>(pos)), 0);
  };

  Point pointer = client;
  // Keeps the grabbed point of the thumb under the pointer: a thumb at 60 pressed at 70 gives 10,
  // and moving to 100 puts its start at 90.
  const int grabOffset = along(client) - l.thumbStart;
  ScrollBarState& sb = bar == SB_VERT ? Core::D(w).vbar : Core::D(w).hbar;
  if (part == Part::Thumb) {
    sb.tracking = true;
    // A release without any move then reports the current position.
    sb.trackPos = sb.pos;
  } else {
    send(codeOf(part), 0);
  }
  if (!weak.get()) return;
  c->SetCapture(w);
  c->SetTimer(w, kRepeatTimer, kFirstRepeatMs);

  const HWND h = w->GetSafeHwnd();
  bool released = false;
  MSG m;
  while (!released && weak.get() && c->Capture() == w) {
    if (!GetMessage(&m)) {
      // The quit message was taken by this inner loop, so it is posted again for the loop outside.
      // The clean-up below still runs.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.hwnd == h && m.message == WM_MOUSEMOVE) {
      pointer = PointFromLParam(m.lParam);
      if (part == Part::Thumb) {
        // The handler of the last SB_THUMBTRACK may have changed the range or the size.
        l = layoutOf(*c, w, bar);
        const int track = l.length - 2 * l.arrow - l.thumbLength;
        const int start = std::clamp(along(pointer) - grabOffset, l.arrow, l.arrow + std::max(0, track));
        // The inverse of layoutOf: 60 pixels along a free track of 150 with limit 75 gives
        // position 30.
        const int pos = track > 0 ? l.minPos + static_cast<int>(static_cast<int64_t>(start - l.arrow) *
                                                                    (l.limit - l.minPos) / track)
                                  : l.minPos;
        if (pos != sb.trackPos) {
          // Stored before sending, so the handler can read the whole value with SIF_TRACKPOS; the
          // message itself carries only 16 bits.
          sb.trackPos = pos;
          c->InvalidateScrollBars(w);
          send(SB_THUMBTRACK, pos);
        }
      }
      continue;
    }
    if (m.hwnd == h && m.message == WM_LBUTTONUP) {
      released = true;
      continue;
    }
    if (m.hwnd == h && m.message == WM_TIMER && m.wParam == kRepeatTimer) {
      c->SetTimer(w, kRepeatTimer, kRepeatMs);
      // Repeating pauses while the pointer is off the pressed part. The fresh layout also stops
      // paging once the thumb has arrived under the pointer.
      if (part != Part::Thumb && c->ScrollBarHit(w, pointer) == hit &&
          partAt(layoutOf(*c, w, bar), along(pointer)) == part)
        send(codeOf(part), 0);
      continue;
    }
    if (!PreTranslate(&m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  if (!weak.get()) return;
  c->KillTimer(w, kRepeatTimer);
  if (c->Capture() == w) c->ReleaseCapture();
  if (part == Part::Thumb) {
    int pos = sb.trackPos;
    // From here the layout uses sb.pos again. Nothing in this function writes it, so the thumb
    // jumps back unless the window sets the position in its handler.
    sb.tracking = false;
    c->InvalidateScrollBars(w);
    send(SB_THUMBPOSITION, pos);
  }
  send(SB_ENDSCROLL, 0);
}

}  // namespace ui::detail
