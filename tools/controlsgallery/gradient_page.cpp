// The page of the gradient push button and the link button: each state in
// both colour schemes, the sizing to a caption, and arrow mode with its zones.

#include "controls/tx_gradient_button.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// Gap below each control; the next control's caption is drawn inside it.
constexpr int kGap = 27;

// Brings up the hover look without a pointer: the message carries the button's centre in client
// coordinates.
void hover(CTxGradiantButton& b) {
  const Point centre = b.GetClientRect().CenterPoint();
  b.SendMessage(WM_MOUSEHOVER, 0, LParamFromPoint(centre));
}

// Uses four ids from id upwards. The callers pass 1000 and 1010, so the two columns take 1000 to
// 1003 and 1010 to 1013 without meeting.
void addStates(Page& page, int x, int grey, UINT id) {
  page.Heading(grey ? "Grey scheme" : "CTxGradiantButton", Point(x, 8));
  static const char* const kStates[] = {"Enabled", "Hover", "Pressed", "Disabled"};
  int y = 56;
  for (int state = 0; state < 4; ++state) {
    const Rect r = Rect::FromXYWH(x, y, 150, 36);
    auto& b = page.Add<CTxGradiantButton>(kStates[state], r);
    b.CreateButtonControl(state == 3 ? "Not now" : "Save", r, &page, id++, 0, 0);
    b.SetBtnAsGrey(grey);
    if (state == 1) hover(b);
    if (state == 2) b.SendMessage(BM_SETSTATE, 1);
    if (state == 3) b.SetState(0);
    y += 36 + kGap;
  }
}

}  // namespace

void BuildGradientPage(Page& page, const std::string&) {
  addStates(page, 24, 0, 1000);
  addStates(page, 210, 1, 1010);

  const int x = 400;
  page.Heading("Sizing and arrow mode", Point(x, 8));
  int y = 56;
  Rect r = Rect::FromXYWH(x, y, 60, 36);
  page.Add<CTxGradiantButton>("Made 60 wide, grown to its caption", r)
      .CreateButtonControl("Check for updates", r, &page, 1020, 0, 0);
  y += 36 + kGap;
  r = Rect::FromXYWH(x + 240, y, 60, 36);
  // The caption stays at x = 400 while the button is made from 640 to 700. Anchored right, it
  // grows to the left from 700, and the page's outline follows its real rectangle.
  page.Add<CTxGradiantButton>("Right-anchored at x = 700", Rect::FromXYWH(x, y, 60, 36))
      .CreateButtonControl("Check for updates", Rect(x + 240, y, x + 300, y + 36), &page, 1021, 1, 0);
  y += 36 + kGap;
  r = Rect::FromXYWH(x, y, 160, 36);
  auto& shrunk = page.Add<CTxGradiantButton>("SetCaption with resize: no minimum", r);
  shrunk.CreateButtonControl("A long caption", r, &page, 1022, 0, 0);
  // Resizing to the new caption may go below the 160 the button was made with, which shows that
  // the first width is no lower limit.
  shrunk.SetCaption("OK", 1);
  y += 36 + kGap;

  r = Rect::FromXYWH(x, y, 240, 36);
  page.Add<CTxGradiantButton>("Arrow mode, at rest", r).CreateButtonControl("Page 2 of 5", r, &page, 1023, 0, 1);
  y += 36 + kGap;
  r = Rect::FromXYWH(x, y, 240, 36);
  auto& pressed = page.Add<CTxGradiantButton>("Arrow mode, left zone pressed", r);
  pressed.CreateButtonControl("Page 2 of 5", r, &page, 1024, 0, 1);
  // The real press, held while the page is photographed headless.
  page.SetHeldPress(&pressed, Point(20, 18));
  y += 36 + kGap;
  r = Rect::FromXYWH(x, y, 240, 36);
  auto& grey = page.Add<CTxGradiantButton>("Arrow mode, grey scheme", r);
  grey.CreateButtonControl("Page 2 of 5", r, &page, 1025, 0, 1);
  grey.SetBtnAsGrey(1);
  y += 36 + kGap;

  // Six rows of 36 + 27 = 63 bring y from 56 to 434. The 48 added below puts the first link at 482
  // and its caption at 466, clear of this heading.
  page.Heading("CTxButtonStatic", Point(x, y));
  y += 48;
  r = Rect::FromXYWH(x, y, 120, 20);
  auto& link = page.Add<CTxButtonStatic>("A link (default colours)", r);
  link.CreateButtonControl(r, "Edit", &page, 1030);
  link.SetFontColor(15, "Arial", 0x008C5F, FW_BOLD);
  y += 20 + kGap;
  r = Rect::FromXYWH(x, y, 120, 20);
  auto& edit = page.Add<CTxButtonStatic>("Edit link of a form", r);
  edit.CreateButtonControl(r, "Edit settings", &page, 1031);
  edit.SetBkColor(RGB(0xEE, 0xEE, 0xEE));
  edit.SetFontColor(14, "Arial", RGB(0x2F, 0x93, 0xC7), FW_NORMAL);
}

}  // namespace gallery
