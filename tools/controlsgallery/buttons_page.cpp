// The page of the picture buttons: CTxImageButton, CTxButtonControl,
// CTxTabButtonControl and CTxUpDownButton in each state. Pictures come from
// the program's image folder; the program has none for a stretchable
// three-piece button or a captioned picture button, so the gallery draws
// those pieces itself into a scratch folder.

#include <cairo.h>

#include "controls/tx_buttons.h"
#include "controls/tx_library.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// Space from one control's bottom to the next one's top. The page writes a caption 16 pixels above
// its control, so 11 pixels remain between the caption's top and the control before.
constexpr int kGap = 27;

// A blue rounded face (or its left end, middle or right end) of width w,
// drawn as a stretchable button's pieces would be.
std::string drawFacePiece(const std::string& folder, const std::string& name, int w, int h, int piece,
                          Argb top, Argb bottom) {
  const int full = 60;
  ImagePainter p(w, h);
  cairo_t* cr = p.cr();
  // The piece is a window of width w onto a face 60 wide, and x0 slides the face under it. The
  // left end starts at column 0, the middle at column 30, and a right end 12 wide at column 48.
  // The ends must be wider than the radius of 10 to hold the whole corner.
  const double x0 = piece == 0 ? 0 : piece == 1 ? -full / 2.0 : -(full - w);
  cairo_new_path(cr);
  const double r = 10;
  // Four corner arcs; cairo joins one to the next with a straight edge. The second runs from 1.5
  // pi to 0, which cairo reads as 2 pi, so it turns the same way as the others.
  cairo_arc(cr, x0 + r, r, r, 3.14159, 1.5 * 3.14159);
  cairo_arc(cr, x0 + full - r, r, r, 1.5 * 3.14159, 0);
  cairo_arc(cr, x0 + full - r, h - r, r, 0, 0.5 * 3.14159);
  cairo_arc(cr, x0 + r, h - r, r, 0.5 * 3.14159, 3.14159);
  cairo_close_path(cr);
  // The outline becomes the clip, so the gradient leaves the corners outside it transparent.
  cairo_clip(cr);
  p.FillGradientVArgb(Rect(0, 0, w, h), top, bottom);
  const std::string path = folder + name;
  p.GetImage().SavePng(path);
  return path;
}

struct Pieces {
  std::string left, middle, right;
};

// The prefix must differ for each face: it forms the file names, and a repeated one would
// overwrite the earlier face's pieces.
Pieces drawFace(const std::string& folder, const std::string& prefix, Argb top, Argb bottom) {
  return {drawFacePiece(folder, prefix + "_l.png", 12, 34, 0, top, bottom),
          drawFacePiece(folder, prefix + "_m.png", 4, 34, 1, top, bottom),
          drawFacePiece(folder, prefix + "_r.png", 12, 34, 2, top, bottom)};
}

std::string drawCaptionPicture(const std::string& folder) {
  ImagePainter p(140, 36);
  p.FillRoundRect(Rect(0, 0, 140, 36), Size(12, 12), RGB(0x2F, 0x93, 0xC7));
  const std::string path = folder + "captioned.png";
  p.GetImage().SavePng(path);
  return path;
}

// Puts the button in its pushed look without a mouse press or a click. Nothing here releases it,
// so the look lasts for the snapshot.
void push(Button& b) { b.SendMessage(BM_SETSTATE, 1); }

void addImageButtons(Page& page, const std::string& scratch) {
  const int x = 24;
  int y = 56;
  UINT id = 400;
  page.Heading("CTxImageButton", Point(x, 8));
  const std::string captioned = drawCaptionPicture(scratch);
  const struct {
    const char* caption;
    const char* text;
    std::string normal, pressed, disabled;
    bool press, disable;
  } looks[] = {
      {"Picture with a white caption", "Create report", captioned, "", "", false, false},
      {"Calendar button", "", tx::GetImagePath("CalSelection_active.PNG"), "", tx::GetImagePath("CalSelection.PNG"),
       false, false},
      {"Calendar button, disabled picture", "", tx::GetImagePath("CalSelection_active.PNG"), "",
       tx::GetImagePath("CalSelection.PNG"), false, true},
      {"Pressed, no pressed picture: normal", "", tx::GetImagePath("Cross_Icon.png"), "", "", true, false},
      {"Close button", "", tx::GetImagePath("CloseX_Button.png"), "", "", false, false},
  };
  for (const auto& look : looks) {
    auto& b = page.Add<CTxImageButton>(look.caption, Rect::FromXYWH(x, y, 140, 36));
    // The rectangle is given by its edges, so right and bottom of 0 leave just the corner as a
    // usable position. The 140 by 36 given to Add merely places the caption and is the outline
    // until the window exists.
    b.CreateButtonControl(look.text, Rect(x, y, 0, 0), &page, id++);
    b.SetActiveStateImage(look.normal);
    if (!look.disabled.empty()) b.SetDisabledStateImage(look.disabled);
    if (look.disable) b.SetState(0);
    if (look.press) push(b);
    // Read after the pictures and the state are set, so that the next button starts below the size
    // this one really has.
    y = b.GetRectInParent().bottom + kGap;
  }
}

void addThreePieceButtons(Page& page, const std::string& scratch) {
  const int x = 300;
  int y = 56;
  UINT id = 500;
  page.Heading("CTxButtonControl", Point(x, 8));
  const Pieces active = drawFace(scratch, "face", 0xFF7CC3EA, 0xFF2F93C7);
  const Pieces pressed = drawFace(scratch, "face_pressed", 0xFF2474A2, 0xFF74B5DC);
  const Pieces disabled = drawFace(scratch, "face_disabled", 0xFFD6D6D6, 0xFFA8A8A8);
  // The buttons all get the same three sets of pictures, so the differences come from the state
  // alone: 0 active, 1 pressed, 2 disabled, 3 active but made from a rectangle.
  for (int state = 0; state < 4; ++state) {
    static const char* const kCaptions[] = {"Sized to its caption, active", "Pressed", "Disabled",
                                            "Made at a rectangle: ends only"};
    auto& b = page.Add<CTxButtonControl>(kCaptions[state], Rect::FromXYWH(x, y, 180, 33));
    // The rectangle form fixes the width at 120; the form with just x and y leaves the width to
    // the control, which fits its caption.
    if (state == 3)
      b.CreateButtonControl("Next", Rect::FromXYWH(x, y, 120, 33), &page, id++);
    else
      b.CreateButtonControl("Save settings", x, y, &page, id++);
    b.SetActiveStateImage(active.left, active.middle, active.right);
    b.SetPressedStateImage(pressed.left, pressed.middle, pressed.right);
    b.SetDisabledStateImage(disabled.left, disabled.middle, disabled.right);
    if (state == 1) push(b);
    if (state == 2) b.SetState(0);
    y += 33 + kGap;
  }

  // The four buttons step by 33 + 27 = 60 from 56, so y is 296 here: the heading goes to 290 and
  // the first tab to 330, which leaves room for its caption at 314.
  page.Heading("CTxTabButtonControl", Point(x, y - 6));
  y += 34;
  const struct {
    const char* caption;
    const char* text;
    const char* family;
    int active;
  } tabs[] = {{"Meter tab, active", "Meter", "meter", 1},
              {"Meter tab, inactive", "Meter", "meter", 0},
              {"Reports tab, active", "Reports", "report", 1},
              {"Reports tab, inactive", "Reports", "report", 0}};
  for (const auto& t : tabs) {
    auto& tab = page.Add<CTxTabButtonControl>(t.caption, Rect::FromXYWH(x, y, 121, 39));
    tab.CreateButtonControl(t.text, x, y, &page, id++);
    // A std::string, so that + joins the suffixes: "meter" gives meter_active_left.png.
    const std::string f = t.family;
    tab.SetActiveStateImage(tx::GetImagePath(f + "_active_left.png"), tx::GetImagePath(f + "_active_mid.png"),
                            tx::GetImagePath(f + "_active_right.png"));
    // A tab that is not selected is shown through the disabled state, so the inactive pictures go
    // in here and SetState(0) below brings them up.
    tab.SetDisabledStateImage(tx::GetImagePath(f + "_inactive_left.png"), tx::GetImagePath(f + "_inactive_mid.png"),
                              tx::GetImagePath(f + "_inactive_right.png"));
    tab.SetState(t.active);
    y += 39 + kGap;
  }
}

void addUpDownButtons(Page& page) {
  const int x = 620;
  int y = 56;
  UINT id = 600;
  page.Heading("CTxUpDownButton", Point(x, 8));
  const struct {
    const char* caption;
    const char* normal;
    const char* disabled;
    bool enabled;
  } arrows[] = {
      {"Up", "Btn_Stepper_Up_Active.png", "Btn_Stepper_Up_Disabled.png", true},
      {"Up, disabled", "Btn_Stepper_Up_Active.png", "Btn_Stepper_Up_Disabled.png", false},
      {"Down", "Btn_Stepper_Down_Active.png", "Btn_Stepper_Down_Disabled.png", true},
      {"Down, disabled", "Btn_Stepper_Down_Active.png", "Btn_Stepper_Down_Disabled.png", false},
  };
  for (const auto& a : arrows) {
    // Unlike the other buttons, this one takes its pictures in the constructor; Add forwards the
    // arguments after the rectangle to it.
    auto& b = page.Add<CTxUpDownButton>(a.caption, Rect::FromXYWH(x, y, 24, 24), tx::GetImagePath(a.normal),
                                        tx::GetImagePath(a.disabled));
    b.CreateControl("", Rect::FromXYWH(x, y, 24, 24), page, id++);
    if (!a.enabled) b.SetState(0);
    y += 24 + kGap;
  }
}

}  // namespace

// The groups stand in columns at x 24, 300 and 620, with control ids from 400, 500 and 600. A new
// control must keep its column's ids clear of the next range. The first two groups write their
// drawn pictures into scratch before any button loads them.
void BuildButtonsPage(Page& page, const std::string& scratch) {
  addImageButtons(page, scratch);
  addThreePieceButtons(page, scratch);
  addUpDownButtons(page);
}

}  // namespace gallery
