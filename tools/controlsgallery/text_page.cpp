// The page of the text controls: CTxStatic in each of its looks and layouts,
// CTxStaticWnd and CTxErrorCtrl.

#include "controls/tx_messages.h"
#include "controls/tx_static.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

constexpr COLORREF kDarkGrey = RGB(0x36, 0x36, 0x36);
// A COLORREF keeps its bytes as 0x00BBGGRR, so 0xD3A247 means red 0x47, green 0xA2 and blue 0xD3:
// a light blue, not the orange it would be if read as RGB.
constexpr COLORREF kLinkColor = 0xD3A247;
constexpr COLORREF kSelectedLinkColor = 0xC07E00;
constexpr COLORREF kInactive = 0x7D7D7D;
constexpr COLORREF kErrorRed = RGB(0xD8, 0x1E, 0x1E);
constexpr COLORREF kBandColor = RGB(0xBF, 0xDF, 0xF2);
constexpr int kGap = 27;  // from a control's bottom to the next control (its caption between)

// Places controls of one column from the top down.
struct Column {
  int x;
  int width;
  // Top of the next control. Next moves it on, and a caller may overwrite it when a control ends
  // up taller than the height asked for.
  int y;
  // ID for the next control. Next leaves it alone; the creation calls raise it themselves with
  // col.id++.
  UINT id;
  // Hands out a rectangle at the current y and then steps past it. With y at 56 and a height of
  // 22, the rectangle runs from 56 to 78 and the next one starts at 105, that is 78 plus kGap.
  Rect Next(int height) {
    Rect r = Rect::FromXYWH(x, y, width, height);
    y += height + kGap;
    return r;
  }
};

// The three columns span x 24 to 324, 360 to 640 and 680 to 970, and their IDs start at 100, 200
// and 300. A wider column must not reach the next one's x, and a column may hold up to 100
// controls before its IDs run into the next range.
void addLabels(Page& page) {
  Column col{24, 300, 56, 100};
  page.Heading("CTxStatic", Point(col.x, 8));

  Rect r = col.Next(22);
  // Only the left and top go to the control in this overload; the full 300 by 22 rectangle is
  // given to the page alone.
  page.Add<CTxStatic>("Made at a point: Arial 15 thin, 0xCA9838", r)
      .CreateStaticControl("Meter settings", r.left, r.top, &page, col.id++);

  r = col.Next(24);
  auto& heading = page.Add<CTxStatic>("Heading: 18 bold, 0x363636", r);
  heading.CreateStaticControl("Personal profile", r, &page, col.id++, 0u);
  heading.SetFontColor(18, "Arial", kDarkGrey, FW_BOLD, false, 0, 0);

  r = col.Next(40);
  auto& filled = page.Add<CTxStatic>("With a background colour", r);
  filled.CreateStaticControl("Text 10 pixels in from each edge", r, &page, col.id++, 0u);
  filled.SetBkColor(RGB(0xFF, 0xFF, 0xFF));

  r = col.Next(36);
  page.Add<CTxStatic>("Right-aligned, word-wrapped", r)
      .CreateStaticControl("Right-aligned text that is too long for one line wraps onto a second", r, &page, col.id++, 1, 0, 0);

  r = col.Next(36);
  auto& centred = page.Add<CTxStatic>("Centred, fitted to its lines", r);
  centred.CreateStaticControl("Centred text, word-wrapped within the label's width, two lines of it", r, &page, col.id++, 0u);
  // Same call as for the heading but with 1 as the last argument, which goes with the centred
  // look; the ellipsis label below has its 1 one place earlier instead.
  centred.SetFontColor(15, "Arial", kDarkGrey, FW_NORMAL, false, 0, 1);

  r = col.Next(28);
  page.Add<CTxStatic>("One line, centred vertically", r)
      .CreateStaticControl("One line in a taller label", r, &page, col.id++, 0, 1, 0);

  r = col.Next(17);
  auto& cut = page.Add<CTxStatic>("One line with ellipsis: too long", r);
  cut.CreateStaticControl("Insulin logbook, notes, reminders and the weekly pattern of the meter", r, &page, col.id++, 0u);
  cut.SetFontColor(15, "Arial", kDarkGrey, FW_NORMAL, false, 1, 0);

  r = col.Next(34);
  // Narrows this copy only. The column keeps its width of 300 and has already set 34 pixels of
  // height aside for the label.
  r.right = r.left + 160;
  auto& fitted = page.Add<CTxStatic>("Fitted: a word wider than the label", Rect(r.left, r.top, r.right, r.top + 1));
  // The bottom of 0 lies above the top, so this rectangle gives the control a position and a width
  // but no height to rely on. The page's own entry gets a height of one pixel for the same label.
  fitted.CreateStaticControl("Supercalifragilisticexpialidocious words", Rect(r.left, r.top, r.right, 0), &page, col.id++, 0u);
  fitted.SetFontColor(15, "Arial", kDarkGrey, FW_NORMAL, true, 0, 0);

  r = col.Next(20);
  auto& link = page.Add<CTxStatic>("Navigation link, normal", r);
  // The link is 140 wide within an entry of 300, which leaves free space to its right; the
  // selected link below starts from the same width and so can be compared with it.
  link.CreateStaticControl("Reminders", Rect(r.left, r.top, r.left + 140, r.bottom), &page, col.id++, 0u);
  link.SetFontColor(15, "Arial", kLinkColor, FW_NORMAL, false, 0, 0);

  r = col.Next(20);
  auto& selected = page.Add<CTxStatic>("Navigation link, selected (+20 px, bold)", r);
  selected.CreateStaticControl("Reminders", Rect(r.left, r.top, r.left + 140, r.bottom), &page, col.id++, 0u);
  selected.SetFontColor(15, "Arial", kLinkColor, FW_NORMAL, false, 0, 0);
  // Sent after SetFontColor, so that the normal link look is in place first and the selection,
  // with its own colour as the first parameter, comes on top of it.
  selected.SendMessage(WM_TX_RESETSELECTION, kSelectedLinkColor, 1);

  r = col.Next(20);
  auto& inactive = page.Add<CTxStatic>("Inactive and read-only (0x7D7D7D)", r);
  inactive.CreateStaticControl("Duration", r, &page, col.id++, 0u);
  inactive.SetFontColor(15, "Arial", kInactive, FW_NORMAL, false, 0, 0);
  inactive.SetReadOnly(true);
}

void addTextWindows(Page& page) {
  Column col{360, 280, 56, 200};
  page.Heading("CTxStaticWnd", Point(col.x, 8));

  Rect r = col.Next(40);
  auto& wrapped = page.Add<CTxStaticWnd>("Word-wrapped on the class's white", r);
  wrapped.CreateWnd("The meter's settings were saved. Disconnect the meter before you unplug it.", r, &page,
                    col.id++, false, 1, 0);
  // The weight comes before the text colour here, the reverse of CTxStatic::SetFontColor, and a
  // background colour follows. Mind the order when copying a call between the two columns.
  wrapped.SetFontColor(15, "Arial", FW_NORMAL, kDarkGrey, RGB(255, 255, 255));

  r = col.Next(22);
  auto& oneLine = page.Add<CTxStaticWnd>("One line", r);
  oneLine.CreateWnd("One line that runs on past the right edge of its window", r, &page, col.id++, false, 0, 0);
  oneLine.SetFontColor(15, "Arial", FW_NORMAL, kDarkGrey, RGB(255, 255, 255));

  r = col.Next(50);
  auto& centred = page.Add<CTxStaticWnd>("Centred vertically (half height - 8)", r);
  centred.CreateWnd("Centred vertically", r, &page, col.id++, true, 0, 0);
  // By the formula in the caption, a window 50 high gives 50 / 2 - 8 = 17.
  centred.SetFontColor(15, "Arial", FW_BOLD, kDarkGrey, RGB(255, 255, 255));

  r = col.Next(40);
  // The band has the same rectangle as the control, so whatever the control leaves unpainted shows
  // the band's colour.
  page.Band(r, kBandColor);
  auto& clear = page.Add<CTxStaticWnd>("Transparent over a coloured band", r);
  clear.CreateWnd("Nothing of its own is painted under this text.", r, &page, col.id++, false, 1, 1);
  // The background colour is pure red, unlike the white of the other windows, so it would stand
  // out against the band at once if this window painted it.
  clear.SetFontColor(15, "Arial", FW_NORMAL, kDarkGrey, RGB(255, 0, 0));

  r = col.Next(22);
  auto& disabled = page.Add<CTxStaticWnd>("EnableWnd(FALSE): grey 0x9A9A9A", r);
  disabled.CreateWnd("Serial number", r, &page, col.id++, false, 0, 0);
  disabled.SetFontColor(15, "Arial", FW_NORMAL, kDarkGrey, RGB(255, 255, 255));
  disabled.EnableWnd(false);

  r = col.Next(40);
  auto& moved = page.Add<CTxStaticWnd>("Made 90 px wide, then widened", r);
  // The text wraps, so its line breaks show which width is in use: 90 from the creation or the
  // full 280 that MoveWindow sets afterwards.
  moved.CreateWnd("It draws with its current size, not the one it was made with.",
                  Rect(r.left, r.top, r.left + 90, r.bottom), &page, col.id++, false, 1, 0);
  moved.SetFontColor(15, "Arial", FW_NORMAL, kDarkGrey, RGB(255, 255, 255));
  moved.MoveWindow(r);

  // There is deliberately no SetFontColor call for this one, since the look before that call is
  // what it shows.
  r = col.Next(22);
  page.Add<CTxStaticWnd>("Before SetFontColor: System font, black", r)
      .CreateWnd("System font", r, &page, col.id++, false, 0, 0);
}

void addErrorLines(Page& page) {
  Column col{680, 290, 56, 300};
  page.Heading("CTxErrorCtrl", Point(col.x, 8));

  Rect r = col.Next(15);
  auto& small = page.Add<CTxErrorCtrl>("Small: 15 px high", r);
  small.CreateErrorControl("Enter a name.", r, &page, col.id++, kErrorRed, true, false);
  small.SetFontColor(13, "Arial", FW_NORMAL);

  r = col.Next(40);
  auto& large = page.Add<CTxErrorCtrl>("Large: 40 px high, word-wrapped", r);
  large.CreateErrorControl("The low limit must lie below the high limit of the target range.", r, &page, col.id++,
                           kErrorRed, false, true);
  large.SetFontColor(14, "Arial", FW_NORMAL);

  r = col.Next(34);
  auto& hint = page.Add<CTxErrorCtrl>("A hint line in grey", r);
  hint.CreateErrorControl("Values between 50 and 90 mg/dL.", r, &page, col.id++, kInactive, false, false);
  hint.SetFontColor(14, "Arial", FW_NORMAL);

  r = col.Next(15);
  auto& grown = page.Add<CTxErrorCtrl>("SetText: takes the wrapped height", r);
  grown.CreateErrorControl("Short.", r, &page, col.id++, kErrorRed, true, false);
  grown.SetFontColor(14, "Arial", FW_NORMAL);
  grown.SetText("A longer message set later: the line grows to hold all of it.");
  col.y = grown.GetRectInParent().bottom + kGap;

  r = col.Next(40);
  page.Band(r, kBandColor);
  auto& onBand = page.Add<CTxErrorCtrl>("No background of its own", r);
  onBand.CreateErrorControl("The band under the line shows through it.", r, &page, col.id++, kErrorRed, false,
                            true);
  onBand.SetFontColor(14, "Arial", FW_BOLD);
}

}  // namespace

// The string argument is unnamed because this page takes no notice of it. Each helper starts a
// Column of its own, so the three share nothing but the page.
void BuildTextPage(Page& page, const std::string&) {
  addLabels(page);
  addTextWindows(page);
  addErrorLines(page);
}

}  // namespace gallery
