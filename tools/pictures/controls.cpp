// Pictures of the control library's controls: field frames, arrows, check
// boxes, switches, tabs, the tab bar and small buttons.

#include <cmath>

#include "tools/pictures/families.h"
#include "tools/pictures/paint.h"

namespace pictures {

using namespace palette;

namespace {

// Look of a small button in one of its states: face, border, glyph.
struct ButtonLook {
  Rgb faceTop, faceBottom, border, glyph;
};

// States other than pressed and disabled fall to the default look, so an unexpected value draws a
// normal button instead of failing.
ButtonLook LookFor(int state) {
  switch (state) {
    case kPressed: return {kBlue, kBlueDark, kBlueDark, kWhite};
    case kDisabled: return {kPaper, kPaper, kBorderLight, kBorderLight};
    default: return {kWhite, kPale, kBorder, kBlue};
  }
}

}  // namespace

void DrawFieldEdge(cairo_t* cr, const Picture& p) {
  // A one-pixel frame with a faint inner shadow along the top and left, so the
  // field reads as a recess on white.
  const Rgb shadow = Hex(0xB9C6CF, 0.3);
  // Whole-number coordinates make each filled rectangle cover exact pixels, which keeps the
  // one-pixel lines sharp.
  auto line = [&](double x, double y, double w, double h, Rgb c) {
    cairo_rectangle(cr, x, y, w, h);
    SetColour(cr, c);
    cairo_fill(cr);
  };
  switch (p.kind) {
    case kTop:
      line(0, 0, p.width, 1, kBorder);
      // Row 0 is the border and the remaining rows are shadow, so the table height sets how deep
      // the shadow reaches.
      line(0, 1, p.width, p.height - 1, shadow);
      break;
    case kBottom: line(0, p.height - 1, p.width, 1, kBorder); break;
    case kLeft:
      line(0, 0, 1, p.height, kBorder);
      // The shadow leaves out the first and last rows: at a height of 20 it covers rows 1 to 18 of
      // column 1.
      line(1, 1, 1, p.height - 2, shadow);
      break;
    case kRight: line(p.width - 1, 0, 1, p.height, kBorder); break;
  }
}

void DrawTimeArrow(cairo_t* cr, const Picture& p) {
  // The kind packs edge and state as edge * 3 + state, so kind 4 gives edge 1 and state 1.
  // Reordering either enumeration changes which picture is drawn.
  const int edge = p.kind / 3;
  const ButtonLook look = LookFor(p.kind % 3);
  // The half-pixel inset centres the one-pixel outline on pixel centres. On whole coordinates the
  // straight sides would blur over two pixels and lose their outer half.
  RoundedRect(cr, 0.5, 0.5, p.width - 1, p.height - 1, 3);
  SetVerticalGradient(cr, 0, p.height, look.faceTop, look.faceBottom);
  cairo_fill_preserve(cr);
  SetColour(cr, look.border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, look.glyph);
  Chevron(cr, p.width / 2.0, p.height / 2.0 + (edge == kTop ? 0.5 : -0.5), 9,
          edge == kTop ? Dir::Up : Dir::Down, 1.8);
}

void DrawCalendarArrow(cairo_t* cr, const Picture& p) {
  // Stretched over a white rounded button on the calendar's green band.
  FillAll(cr, kWhite);
  // Uses the same edge * 3 + state packing as DrawTimeArrow; an edge other than kLeft points
  // right.
  const bool left = p.kind / 3 == kLeft;
  SetColour(cr, p.kind % 3 == kDisabled ? kBorder : kGreenDark);
  // The chevron is moved one pixel the way it points, off the exact centre.
  Chevron(cr, p.width / 2.0 + (left ? -1 : 1), p.height / 2.0, 13, left ? Dir::Left : Dir::Right,
          2.6);
}

void DrawStepperArrow(cairo_t* cr, const Picture& p) {
  const bool up = p.kind / 3 == kTop;
  const bool disabled = p.kind % 3 == kDisabled;
  // Half the width serves as both x and y of the centre, so the picture has to be square.
  const double c = p.width / 2.0;
  if (disabled) {
    // The one-pixel outline adds half a pixel outside the path, so c - 1.5 ends at c - 1, the
    // radius given to the enabled disc. Both states therefore look equally large.
    Circle(cr, c, c, c - 1.5);
    SetColour(cr, kPale);
    cairo_fill_preserve(cr);
    SetColour(cr, kBorderLight);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else {
    Disc(cr, c, c, c - 1, kBlue);
  }
  SetColour(cr, disabled ? kBorder : kWhite);
  Chevron(cr, c, c + (up ? -1 : 1), 11, up ? Dir::Up : Dir::Down, 2.6);
}

void DrawCheckBox(cairo_t* cr, const Picture& p) {
  // Two independent flags come from the four kinds: checked chooses tick or outline, active
  // chooses the colours. A kind not named here would draw as an inactive, unchecked box.
  const bool checked = p.kind == kChecked || p.kind == kCheckedInactive;
  const bool active = p.kind == kChecked || p.kind == kUnchecked;
  RoundedRect(cr, 0.5, 0.5, p.width - 1, p.height - 1, 3.5);
  if (checked) {
    SetColour(cr, active ? kBlue : kBorderLight);
    cairo_fill(cr);
    SetColour(cr, kWhite);
    Tick(cr, p.width / 2.0, p.height / 2.0, p.width * 0.55, 2.2);
  } else {
    SetColour(cr, active ? kWhite : Hex(0xE9EEF1));
    cairo_fill_preserve(cr);
    SetColour(cr, active ? kBorder : kBorderLight);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void DrawRadio(cairo_t* cr, const Picture& p) {
  const double c = p.width / 2.0;
  const bool disabled = p.kind == kRadioDisabled;
  // The 1.5-pixel outline reaches 0.75 beyond this radius. At a width of 20 that is 9 + 0.75 =
  // 9.75, just inside the picture's 10.
  Circle(cr, c, c, c - 1);
  SetColour(cr, disabled ? kPaper : kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, p.kind == kRadioSelected ? kBlue : disabled ? kBorderLight : kBorder);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // The disabled picture gets a dot too, in the border colour, so it looks like a selected button
  // that is greyed out.
  if (p.kind != kRadioIdle) {
    Circle(cr, c, c, c * 0.45);
    SetColour(cr, disabled ? kBorder : kBlue);
    cairo_fill(cr);
  }
}

void DrawToggle(cairo_t* cr, const Picture& p) {
  const bool on = p.kind == kToggleOn || p.kind == kToggleOnDisabled;
  const bool disabled = p.kind == kToggleOnDisabled || p.kind == kToggleOffDisabled;
  Rgb track = on ? kBlue : Hex(0x8A969E);
  // Disabled tracks are mixed with white, not made transparent, so the colour does not depend on
  // what lies behind.
  if (disabled) track = Mix(track, kWhite, 0.5);
  const double h = p.height, r = h / 2;
  RoundedRect(cr, 0, 0, p.width, h, r);
  SetColour(cr, track);
  cairo_fill(cr);
  // The knob covers the 22 pixels at the right when on, at the left when off;
  // the caption is written into the rest of the track.
  const double kx = on ? p.width - 13 : 13;
  // The shadow is a disc half a pixel lower, drawn first so that the knob hides all but a thin
  // crescent below it. The knob's size is fixed: the shadow needs a height of at least 21 to fit.
  Circle(cr, kx, r + 0.5, 10);
  SetColour(cr, Hex(0x000000, 0.12));
  cairo_fill(cr);
  Circle(cr, kx, r, 10);
  SetColour(cr, disabled ? kPaper : kWhite);
  cairo_fill(cr);
}

void DrawDropDown(cairo_t* cr, const Picture& p) {
  const bool small = p.kind == 1;
  // The dividing line sits in column 0 and stops 5 pixels short of the top and bottom, so the
  // height must exceed 10.
  cairo_rectangle(cr, 0, 5, 1, p.height - 10);
  SetColour(cr, kBorderLight);
  cairo_fill(cr);
  SetColour(cr, kBlue);
  // The extra half pixel centres the arrow in the space right of the dividing line: at a width of
  // 21, columns 1 to 20 have their middle at 11.
  Chevron(cr, p.width / 2.0 + 0.5, p.height / 2.0, small ? 10 : 12, Dir::Down, small ? 2.0 : 2.4);
}

void DrawButtonArrow(cairo_t* cr, const Picture& p) {
  SetColour(cr, kWhite);
  // Nothing is painted behind the white arrow, so it needs a coloured button beneath it to be
  // visible.
  Chevron(cr, p.width / 2.0, p.height / 2.0, p.height - 3, p.kind == kLeft ? Dir::Left : Dir::Right,
          2.0);
}

namespace {

// The whole tab, of which the three pieces are slices: the left end is the
// first columns, the middle a single column, the right end the last ones.
void TabShape(cairo_t* cr, double w, double h, bool active) {
  const double top = active ? 0.5 : 4.5;
  // The added 1 puts the bottom edge at h + 1, outside the picture, so no outline closes the tab
  // at its foot. An inactive tab starts 4 pixels lower than the current one.
  TopRoundedRect(cr, 0.5, top, w - 1, h - top + 1, 6);
  if (active) {
    SetColour(cr, kWhite);
  } else {
    SetVerticalGradient(cr, top, h, Hex(0xF3F7F9), Hex(0xDCE6EC));
  }
  cairo_fill_preserve(cr);
  SetColour(cr, kBorder);
  cairo_set_line_width(cr, 1);
  // The path is kept because the clip below reuses it, which trims the coloured strip to the tab's
  // rounded corners. The save and restore confine that clip to the strip.
  cairo_stroke_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  if (active) {
    cairo_rectangle(cr, 0, 0, w, 3);  // accent along the top of the current tab
    SetColour(cr, kBlue);
  } else {
    cairo_rectangle(cr, 0, h - 3, w, 3);  // the bar's bottom line runs under other tabs
    SetColour(cr, kLine);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// Vertical look shared by the tab bar's tile and end picture.
void HeaderBand(cairo_t* cr, double w, double h) {
  cairo_rectangle(cr, 0, 0, w, h - 3);
  SetVerticalGradient(cr, 0, h - 3, kWhite, Hex(0xE3EDF3));
  cairo_fill(cr);
  // Three pixels of kLine, as at the foot of inactive tabs in TabShape; change both together or
  // the line breaks where tab and bar meet.
  cairo_rectangle(cr, 0, h - 3, w, 3);
  SetColour(cr, kLine);
  cairo_fill(cr);
}

}  // namespace

void DrawTab(cairo_t* cr, const Picture& p) {
  // Relies on the enumeration listing the three active pieces first, each group in the order left,
  // middle, right.
  const bool active = p.kind <= kTabActiveRight;
  const int piece = p.kind % 3;
  const int end = 12;  // width of each end piece
  // The whole tab is 25 columns wide: 0 to 11 form the left end, 12 the middle and 13 to 24 the
  // right end. Shifting by 0, -12 or -13 brings the wanted slice to the picture's origin, and the
  // surface cuts off the rest.
  cairo_translate(cr, piece == 0 ? 0 : piece == 1 ? -end : -(end + 1), 0);
  TabShape(cr, 2 * end + 1, p.height, active);
}

void DrawHeaderTile(cairo_t* cr, const Picture& p) { HeaderBand(cr, p.width, p.height); }

void DrawHeaderEnd(cairo_t* cr, const Picture& p) {
  HeaderBand(cr, p.width, p.height);
  // Soft rings fading in from the left, then the emblem near the right end.
  cairo_save(cr);
  // The clip keeps the rings off the three-pixel bottom line.
  cairo_rectangle(cr, 0, 0, p.width, p.height - 3);
  cairo_clip(cr);
  // The radii grow 20, 36, 52, 68 while the opacity falls 0.28, 0.22, 0.16, 0.10.
  for (int i = 0; i < 4; ++i) {
    Circle(cr, p.width - 40, p.height / 2.0, 20 + i * 16);
    SetColour(cr, Hex(0x87CAEC, 0.28 - i * 0.06));
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  // Drawn after the clip is lifted; the 1.5 offset centres the emblem in the band above the bottom
  // line.
  Emblem(cr, p.width - 40, p.height / 2.0 - 1.5, 38, kSky, kGreen, kBlueDark);
}

void DrawSlider(cairo_t* cr, const Picture& p) {
  switch (p.kind) {
    case kThumb:
      RoundedRect(cr, 0.5, 0.5, p.width - 1, p.height - 1, 4);
      SetColour(cr, kBlue);
      cairo_fill_preserve(cr);
      SetColour(cr, kBlueDark);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      SetColour(cr, Hex(0xFFFFFF, 0.85));
      for (int i = -1; i <= 1; ++i) {
        // The integer division keeps the three grip lines on whole pixels: a width of 21 puts them
        // at columns 7, 10 and 13. The height must exceed 16.
        cairo_rectangle(cr, p.width / 2 + 3 * i, 8, 1, p.height - 16);
        cairo_fill(cr);
      }
      break;
    case kBar:
      RoundedRect(cr, 0, 1, p.width, p.height - 2, (p.height - 2) / 2.0);
      SetColour(cr, kBorderLight);
      cairo_fill(cr);
      break;
    case kPlus:
    case kMinus: {
      const double c = p.width / 2.0;
      Circle(cr, c, c, c - 1);
      SetColour(cr, kWhite);
      cairo_fill_preserve(cr);
      SetColour(cr, kBlue);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, c - 4.5, c);
      cairo_line_to(cr, c + 4.5, c);
      // Plus and minus share the circle and the horizontal bar; the upright is added to the same
      // path before the one stroke.
      if (p.kind == kPlus) {
        cairo_move_to(cr, c, c - 4.5);
        cairo_line_to(cr, c, c + 4.5);
      }
      cairo_stroke(cr);
      break;
    }
  }
}

void DrawCloseButton(cairo_t* cr, const Picture& p) {
  const double c = p.width / 2.0;
  Circle(cr, c, c, c - 3);
  SetColour(cr, Hex(0xE8EDF0));
  cairo_fill(cr);
  SetColour(cr, Hex(0x5E6B74));
  Cross(cr, c, c, p.width * 0.28, 2.6);
}

void DrawCalendarButton(cairo_t* cr, const Picture& p) {
  const bool enabled = p.kind == kNormal;
  const Rgb accent = enabled ? kBlue : kBorderLight;
  const double x = 2.5, y = 3.5, w = p.width - 5, h = p.height - 5.5;
  RoundedRect(cr, x, y, w, h, 2.5);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, accent);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The header strip is filled in the accent colour still set from the outline.
  cairo_rectangle(cr, x, y, w, 4.5);
  cairo_fill(cr);
  // Binding rings and a grid of day dots.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 1.6);
  for (double rx : {x + w * 0.3, x + w * 0.7}) {
    cairo_move_to(cr, rx, 1.5);
    cairo_line_to(cr, rx, 5.5);
  }
  SetColour(cr, enabled ? kBlueDark : kBorder);
  cairo_stroke(cr);
  SetColour(cr, enabled ? kInk : kBorderLight);
  // The dots have fixed spacing and do not scale with the picture: columns start at x 6, 10.5 and
  // 15, rows at y 10.5, 14.1 and 17.7.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      cairo_rectangle(cr, x + 3.5 + col * 4.5, y + 7 + row * 3.6, 2, 2);
    }
  }
  cairo_fill(cr);
  if (enabled) {  // today's day
    // Paints over the last dot of the grid, so its offsets must follow the spacing used in the
    // loop.
    cairo_rectangle(cr, x + 3.5 + 2 * 4.5, y + 7 + 2 * 3.6, 2, 2);
    SetColour(cr, kOrange);
    cairo_fill(cr);
  }
}

void DrawAlert(cairo_t* cr, const Picture& p) {
  const double w = p.width, h = p.height;
  cairo_move_to(cr, w / 2, 1.5);
  cairo_line_to(cr, w - 1, h - 1.5);
  cairo_line_to(cr, 1, h - 1.5);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2);
  SetColour(cr, kOrange);
  cairo_fill_preserve(cr);
  // Stroking the filled triangle in its own colour with round joins softens the corners and widens
  // it by one pixel on each side.
  cairo_stroke(cr);
  SetColour(cr, kWhite);
  RoundedRect(cr, w / 2 - 1, 6, 2, 6, 1);
  cairo_fill(cr);
  // The stem ends at y 12 and the dot starts at h - 5.4, so a gap between them needs a height
  // above 17.4.
  Circle(cr, w / 2, h - 4.2, 1.2);
  cairo_fill(cr);
}

void DrawSelectionMark(cairo_t* cr, const Picture& p) {
  // Drawn with black as the colour key: the surround is opaque black, and the
  // disc has hard edges so that no grey fringe remains around it.
  FillAll(cr, Hex(0x000000));
  const double c = p.width / 2.0;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  Circle(cr, c, c, c - 0.5);
  SetColour(cr, kGreen);
  cairo_fill(cr);
  // Smoothing returns for the tick because it lies on the green disc, where its soft edges mix
  // with green and not with the black key.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetColour(cr, kWhite);
  Tick(cr, c, c, p.width * 0.5, 2.2);
}

void DrawDeleteCross(cairo_t* cr, const Picture& p) {
  const double c = p.width / 2.0;
  Circle(cr, c, c, c - 1.5);
  SetColour(cr, kWhite);
  cairo_fill_preserve(cr);
  SetColour(cr, kRed);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  Cross(cr, c, c, p.width * 0.3, 2.2);
}

void DrawUndo(cairo_t* cr, const Picture& p) {
  // The shape is laid out on a 22-unit square, and the scale applies to line widths too: at 44
  // pixels the 2.2 line becomes 4.4.
  const double s = p.width / 22.0;
  cairo_scale(cr, s, s);
  SetColour(cr, kBlue);
  cairo_set_line_width(cr, 2.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 5, 8);
  cairo_line_to(cr, 13, 8);
  // The half circle runs from (13, 8) round the right side to (13, 18), so it joins both straight
  // parts without a gap.
  cairo_arc(cr, 13, 13, 5, -M_PI / 2, M_PI / 2);
  cairo_line_to(cr, 8, 18);
  // A second subpath forms the arrowhead, with its tip at (5, 8) where the shaft begins.
  cairo_move_to(cr, 8.5, 4.5);
  cairo_line_to(cr, 5, 8);
  cairo_line_to(cr, 8.5, 11.5);
  cairo_stroke(cr);
}

}  // namespace pictures
