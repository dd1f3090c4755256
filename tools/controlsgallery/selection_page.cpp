// The page of the selection controls: CTxCtrlCheckBox, CTxRadioCtrl and
// CTxInsulinButtonControl in each state, some over a coloured band to show
// that the check box and the radio button paint no background of their own.

#include "controls/tx_library.h"
#include "controls/tx_selection.h"
#include "tools/controlsgallery/gallery.h"

using namespace ui;

namespace gallery {

namespace {

// Free height between the bottom of one control and the top of the next, shared by the three
// columns.
constexpr int kGap = 27;
constexpr COLORREF kCaption = RGB(0x36, 0x36, 0x36);
constexpr COLORREF kBandColor = RGB(0xBF, 0xDF, 0xF2);

void addCheckBoxes(Page& page) {
  const int x = 24;
  int y = 56;
  UINT id = 700;
  page.Heading("CTxCtrlCheckBox", Point(x, 8));
  const struct {
    const char* caption;
    int checked, enabled, keepColour, multiline;
    bool band;
  } boxes[] = {
      {"Unchecked", 0, 1, 0, 0, false},
      {"Checked", 1, 1, 0, 0, false},
      {"Inactive, unchecked", 0, 0, 0, 0, false},
      {"Inactive, checked", 1, 0, 0, 0, false},
      {"Inactive, keeping its caption colour", 1, 0, 1, 0, false},
      {"Multi-line (10 px taller)", 1, 1, 0, 1, false},
      {"Over a coloured band", 1, 1, 0, 0, true},
  };
  for (const auto& b : boxes) {
    const Rect r = Rect::FromXYWH(x, y, 240, 26);
    // The band is the box's rect grown by 4 px on each side, 248 x 34; the copy leaves r as it is
    // for the box.
    if (b.band) page.Band(Rect(r).Inflate(4, 4), kBandColor);
    auto& box = page.Add<CTxCtrlCheckBox>(b.caption, r);
    // Set before creation, unlike the radio button, which takes its flag as an argument of the
    // create call.
    box.SetMultiline(b.multiline);
    box.CreateCheckBoxControl(b.multiline ? "Include the notes and the tags of every reading" : "Show target range",
                              r, &page, id++);
    box.SetFontColor(15, "Arial", FW_NORMAL, kCaption);
    box.SetState(b.checked);
    // Despite its name this call hands a flag over; only the fifth box passes 1. It is made before
    // the box is disabled.
    box.IsIgnoreStateColorChange(b.keepColour);
    if (!b.enabled) box.EnableWnd(0);
    // Read back from the window because a multi-line box comes out taller than r. The sixth box
    // starts at 321 and ends at 321 + 26 + 10 = 357, so the last one starts at 384; stepping by
    // r's height would put it 10 px too high.
    y = box.GetRectInParent().bottom + kGap;
  }
}

void addRadios(Page& page) {
  const int x = 330;
  int y = 56;
  UINT id = 800;
  page.Heading("CTxRadioCtrl", Point(x, 8));
  const struct {
    const char* caption;
    int selected, enabled, multiline;
    bool band;
  } radios[] = {
      {"Not selected", 0, 1, 0, false},
      {"Selected", 1, 1, 0, false},
      {"Disabled, not selected", 0, 0, 0, false},
      {"Disabled, selected", 1, 0, 0, false},
      {"Multi-line", 1, 1, 1, false},
      {"Over a coloured band", 1, 1, 0, true},
  };
  for (const auto& r : radios) {
    // Here the caller allows for the second line: 36 px instead of 20.
    const Rect rect = Rect::FromXYWH(x, y, 220, r.multiline ? 36 : 20);
    // The radio's rect is only 20 px high, so the band is measured from its top with a height of
    // 26, and reaches 18 px further right. Grown by 4 px, it is 34 px high, like the check box's
    // band.
    if (r.band) page.Band(Rect(rect.left, rect.top, rect.right + 18, rect.top + 26).Inflate(4, 4), kBandColor);
    auto& radio = page.Add<CTxRadioCtrl>(r.caption, rect);
    radio.CreateRadioButtonControl(r.multiline ? "Before and after every meal, with the meal's own targets" : "mg/dL",
                                   rect, &page, id++, r.multiline);
    radio.SetFontColor(15, "Arial", FW_NORMAL);
    radio.SetImage(tx::GetImagePath("Radio_Btn_Selected_WithoutBG.png"), tx::GetImagePath("Radio_Btn_Idle_WithoutBG.png"),
                   RGB(255, 255, 255));
    radio.SetState(r.selected);
    radio.EnableWnd(r.enabled);
    y = radio.GetRectInParent().bottom + kGap;
  }
}

// The create call takes a corner and no size, so the 84 x 28 given to page.Add and the 28 in the
// step must be changed together. The rows start at 56, 111, 166 and 221.
void addToggles(Page& page) {
  const int x = 640;
  int y = 56;
  UINT id = 900;
  page.Heading("CTxInsulinButtonControl", Point(x, 8));
  const struct {
    const char* caption;
    int on, enabled;
  } toggles[] = {{"On", 1, 1}, {"Off", 0, 1}, {"On, disabled", 1, 0}, {"Off, disabled", 0, 0}};
  for (const auto& t : toggles) {
    auto& toggle = page.Add<CTxInsulinButtonControl>(t.caption, Rect::FromXYWH(x, y, 84, 28));
    toggle.CreateButtonControl(x, y, "ON", "OFF", &page, id++);
    // The state is set while the toggle is still enabled, then the disabled pair is switched off.
    toggle.SetState(t.on);
    toggle.SetEnableWindow(t.enabled);
    y += 28 + kGap;
  }
}

}  // namespace

// Each group has its own column and its own id range, from 700, 800 and 900, so rows can be added
// to one without renumbering the others.
void BuildSelectionPage(Page& page, const std::string&) {
  addCheckBoxes(page);
  addRadios(page);
  addToggles(page);
}

}  // namespace gallery
