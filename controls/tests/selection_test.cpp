// The check box, radio button and on/off switch: which picture each state
// draws (probed on headless snapshots), where the caption goes, the sizes,
// and the messages of each click. The image folder holds plain colour
// blocks under the program's picture names, so a probe tells which shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/tests/test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_selection.h"

using namespace ui;
using txtest::CountNear;
using txtest::InkBounds;
using txtest::Px;

namespace {

// Puts check boxes, radio buttons and switches on one parent window and judges them from outside,
// by pixel colour, size and message. The fixture points the image path at a scratch folder. A test
// first saves the colour blocks it needs there, then creates its controls, because their sizes
// depend on the pictures, and after that sets states and takes snapshots. Clicks end up in the
// parent's notes, which ClickStates empties, refills and turns into a list of states. The picture
// colours all differ, so an exact match at one pixel names the picture.
constexpr COLORREF kCheckedActive = RGB(20, 120, 220), kUncheckedActive = RGB(200, 60, 60);
constexpr COLORREF kCheckedInactive = RGB(120, 160, 200), kUncheckedInactive = RGB(200, 160, 160);
constexpr COLORREF kRadioSelected = RGB(30, 170, 60), kRadioIdle = RGB(230, 150, 20), kRadioDisabled = RGB(110, 110, 110);
constexpr COLORREF kToggleOn = RGB(40, 120, 200), kToggleOff = RGB(90, 90, 90);
constexpr COLORREF kToggleOnDis = RGB(140, 180, 220), kToggleOffDis = RGB(170, 170, 170);
constexpr COLORREF kCaption = RGB(0x36, 0x36, 0x36);

class SelectionControls : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The path setting and the folder are in place before InitStaticInstances runs and before
    // Picture saves anything, since a PNG cannot be written into a folder that does not exist.
    WriteConfig({{"imagePath", "images/"}});
    std::filesystem::create_directories(programDir_ + "images");
    InitStaticInstances();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 500, 300)));
  }
  // Saves through tx::GetImagePath, the same lookup the radio test uses for its arguments. A
  // failed ASSERT leaves this helper only, so the calling test would carry on without the picture.
  void Picture(const std::string& name, int w, int h, COLORREF c) {
    ImagePainter p(w, h);
    p.FillSolidRect(Rect(0, 0, w, h), c);
    ASSERT_TRUE(p.GetImage().SavePng(tx::GetImagePath(name)));
  }
  void CheckBoxPictures() {
    Picture("checked_active.PNG", 18, 18, kCheckedActive);
    Picture("unchecked_active.PNG", 18, 18, kUncheckedActive);
    Picture("checked_inactive.PNG", 18, 18, kCheckedInactive);
    Picture("unchecked_inactive.PNG", 18, 18, kUncheckedInactive);
  }
  void RadioPictures() {
    Picture("sel.png", 18, 18, kRadioSelected);
    Picture("idle.png", 18, 18, kRadioIdle);
    Picture("radio_btn_disabled.png", 18, 18, kRadioDisabled);
  }
  void TogglePictures() {
    Picture("Btn_Toggle_On.png", 84, 28, kToggleOn);
    Picture("Btn_Toggle_Off.png", 84, 28, kToggleOff);
    Picture("Btn_Toggle_On_dis.png", 84, 28, kToggleOnDis);
    Picture("Btn_Toggle_Off_dis.png", 84, 28, kToggleOffDis);
  }
  // Returns the lParam of each note these clicks caused, in order. The number of notes is not
  // checked here: callers compare the whole list, so a missing or doubled message shows up as a
  // list of the wrong length.
  std::vector<LPARAM> ClickStates(Window& w, int clicks) {
    parent.notes.clear();
    for (int i = 0; i < clicks; ++i) ui.Click(w, Point(5, 10));
    std::vector<LPARAM> states;
    for (const auto& n : parent.notes) {
      EXPECT_EQ(n.message, WM_TX_CLICKED);
      EXPECT_EQ(n.wParam, static_cast<WPARAM>(w.GetDlgCtrlID()));
      states.push_back(n.lParam);
    }
    return states;
  }

  txtest::Parent parent;
};

}  // namespace

TEST_F(SelectionControls, EachClickGivesOneMessageWithTheRightState) {
  CheckBoxPictures();
  RadioPictures();
  TogglePictures();
  CTxCtrlCheckBox box;
  CTxRadioCtrl radio;
  CTxInsulinButtonControl toggle;
  ASSERT_TRUE(box.CreateCheckBoxControl("Remember", Rect(10, 10, 200, 30), &parent, 21));
  ASSERT_TRUE(radio.CreateRadioButtonControl("mg/dL", Rect(10, 50, 200, 70), &parent, 22, 0));
  radio.SetImage(tx::GetImagePath("sel.png"), tx::GetImagePath("idle.png"), RGB(255, 255, 255));
  ASSERT_TRUE(toggle.CreateButtonControl(10, 90, "ON", "OFF", &parent, 23));

  // The reported state is the one after the click: the box starts unchecked, so two clicks give 1
  // and then 0.
  EXPECT_EQ(ClickStates(box, 2), (std::vector<LPARAM>{1, 0})) << "the check box flips";
  EXPECT_EQ(box.GetState(), 0);
  EXPECT_EQ(ClickStates(radio, 2), (std::vector<LPARAM>{0, 0})) << "the radio button keeps its state";
  EXPECT_EQ(radio.GetState(), 0);
  // A click on the radio button reports the stored state without changing it. Selecting it is left
  // to its owner, which is why 1 is reported only after this call.
  radio.SetState(1);
  EXPECT_EQ(ClickStates(radio, 1), (std::vector<LPARAM>{1}));
  EXPECT_EQ(ClickStates(toggle, 2), (std::vector<LPARAM>{0, 1})) << "the switch starts on and flips";
  // Setting a state sends nothing.
  parent.notes.clear();
  // Each value differs from the state the clicks left (box 0, switch 1, radio 1), so the silence
  // cannot come from a call that had nothing to change.
  box.SetState(1);
  toggle.SetState(0);
  radio.SetState(0);
  EXPECT_TRUE(parent.notes.empty());
}

TEST_F(SelectionControls, TheCheckBoxShowsThePictureOfItsStateOverTheParent) {
  CheckBoxPictures();
  CTxCtrlCheckBox box;
  ASSERT_TRUE(box.CreateCheckBoxControl("Use these targets", Rect(10, 10, 230, 0), &parent, 1));
  box.SetFontColor(15, "Arial", FW_NORMAL, kCaption);
  // The bottom of 0 passed in is not used: the height is the picture's 18 plus 8, which makes 26
  // and puts the bottom at 36.
  EXPECT_EQ(box.GetRectInParent(), Rect(10, 10, 230, 10 + 18 + 8));
  // One box runs through the rows in order, so state carries over. "enabled-again" shows that the
  // grey caption is undone, and the last row that the keep flag holds the caption colour while the
  // picture still turns inactive.
  const struct {
    const char* name;
    int checked, enabled, keep;
    COLORREF picture, caption;
  } cases[] = {
      {"unchecked", 0, 1, 0, kUncheckedActive, kCaption},
      {"checked", 1, 1, 0, kCheckedActive, kCaption},
      {"checked-inactive", 1, 0, 0, kCheckedInactive, 0x9A9A9A},
      {"unchecked-inactive", 0, 0, 0, kUncheckedInactive, 0x9A9A9A},
      {"enabled-again", 1, 1, 0, kCheckedActive, kCaption},
      {"inactive-keeping-colour", 1, 0, 1, kCheckedInactive, kCaption},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is set before EnableWnd so that it is already in force when the enabled state
    // changes.
    box.IsIgnoreStateColorChange(c.keep);
    box.EnableWnd(c.enabled);
    box.SetState(c.checked);
    const Image shot = Snapshot(box, std::string("txcheckbox-") + c.name);
    // An 18-pixel picture centred in 26 covers rows 4 to 21, so row 13 hits it and row 3 lies just
    // above it.
    EXPECT_EQ(shot.GetPixel(9, 13), Px(c.picture)) << "the picture, centred vertically";
    EXPECT_EQ(shot.GetPixel(9, 3), Px(parent.fill)) << "no background of its own";
    EXPECT_EQ(shot.GetPixel(215, 13), Px(parent.fill));
    EXPECT_GT(CountNear(shot, c.caption, 12), 5) << "the caption's colour";
    // The search starts at x = 19, past the picture's last column 17, so that the picture does not
    // count as ink. The caption must leave a gap of at least 2 pixels.
    EXPECT_GE(InkBounds(shot, Px(parent.fill), 40, Rect(19, 0, 230, 26)).left, 18 + 2);
  }
  EXPECT_EQ(box.GetRectInParent().Height(), 26) << "enabling changes no size";
}

TEST_F(SelectionControls, AMultiLineCheckBoxIsTenPixelsTaller) {
  CheckBoxPictures();
  CTxCtrlCheckBox single, multi;
  // Multi-line mode is chosen before the window is made, and the height at creation reflects it:
  // 18 + 8 + 10 = 36 instead of 26.
  multi.SetMultiline(1);
  ASSERT_TRUE(single.CreateCheckBoxControl("One", Rect(10, 10, 150, 30), &parent, 1));
  ASSERT_TRUE(multi.CreateCheckBoxControl("A caption that is long enough to wrap", Rect(10, 60, 150, 80), &parent, 2));
  EXPECT_EQ(single.GetRectInParent().Height(), 26);
  EXPECT_EQ(multi.GetRectInParent().Height(), 36);
  const Image shot = Snapshot(multi, "txcheckbox-multiline");
  // In a one-line box this same pixel shows the parent, because there the picture starts at row 4.
  EXPECT_EQ(shot.GetPixel(9, 3), Px(kUncheckedActive)) << "the picture at the top";
  EXPECT_GT(InkBounds(shot, Px(parent.fill), 40, Rect(20, 0, 140, 36)).bottom, 20) << "wrapped";
}

TEST_F(SelectionControls, ALineBreakInAOneLineCheckBoxsCaptionBreaksTheLine) {
  CheckBoxPictures();
  CTxCtrlCheckBox box;
  ASSERT_TRUE(box.CreateCheckBoxControl("Show the targets\non the meter box", Rect(10, 10, 300, 0), &parent, 1));
  box.SetFontColor(15, "Arial", FW_NORMAL, kCaption);
  // Measured with the box's own font and size, so the limits below follow whatever font metrics
  // the machine has.
  const int line = GetTextMetrics(Font("Arial", 15)).height;
  EXPECT_GE(box.GetRectInParent().Height(), 2 * line) << "grown to hold both lines";
  const Image shot = Snapshot(box, "txcheckbox-line-break");
  const Rect ink = InkBounds(shot, Px(parent.fill), 40, Rect(20, 0, 300, shot.Height()));
  // The ink of one line cannot be higher than the line itself. With a line of 17 pixels, for
  // example, the limit is 17 + 8 = 25, which takes a second line to pass.
  EXPECT_GT(ink.Height(), line + line / 2) << "two lines, not one with a blank";
  // The whole caption on one line, measured with a leading blank, would end near this width; the
  // drawn text has to stop at least 20 pixels short of it.
  EXPECT_LT(ink.right, 20 + GetTextExtent(Font("Arial", 15), " Show the targets on the meter box").cx - 20);
}

TEST_F(SelectionControls, TheRadioShowsSelectedIdleOrDisabledAndWidensWithEachSetImage) {
  RadioPictures();
  CTxRadioCtrl radio;
  ASSERT_TRUE(radio.CreateRadioButtonControl("mmol/L", Rect(10, 10, 110, 20), &parent, 1, 0));
  radio.SetFontColor(15, "Arial", FW_NORMAL);
  radio.SetImage(tx::GetImagePath("sel.png"), tx::GetImagePath("idle.png"), RGB(255, 255, 255));
  // SetImage adds the picture's width to the window and sets the height from the picture: 100 + 18
  // = 118 wide and 18 + 8 = 26 high, whatever height was passed in.
  EXPECT_EQ(radio.GetRectInParent(), Rect(10, 10, 128, 36));
  // The disabled picture appears only for a selected button; an idle one keeps its idle picture
  // and just greys its caption. SetImage is never given the disabled picture's path.
  const struct {
    const char* name;
    int selected, enabled;
    COLORREF picture, caption;
  } cases[] = {
      {"idle", 0, 1, kRadioIdle, RGB(0, 0, 0)},
      {"selected", 1, 1, kRadioSelected, RGB(0, 0, 0)},
      {"selected-disabled", 1, 0, kRadioDisabled, 0x7D7D7D},
      {"idle-disabled", 0, 0, kRadioIdle, 0x7D7D7D},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    radio.EnableWnd(c.enabled);
    radio.SetState(c.selected);
    const Image shot = Snapshot(radio, std::string("txradio-") + c.name);
    EXPECT_EQ(shot.GetPixel(9, 14), Px(c.picture));
    EXPECT_EQ(shot.GetPixel(9, 2), Px(parent.fill)) << "no background of its own";
    EXPECT_GT(CountNear(shot, c.caption, 12), 5);
  }
  // The width grows from the current one, 118 + 18 = 136, even for the same pictures. Code that
  // calls SetImage again must allow for this; the height stays 26.
  radio.SetImage(tx::GetImagePath("sel.png"), tx::GetImagePath("idle.png"), RGB(255, 255, 255));
  EXPECT_EQ(radio.GetRectInParent(), Rect(10, 10, 146, 36)) << "widened again";
}

TEST_F(SelectionControls, TheSwitchPutsItsCaptionBesideTheKnob) {
  TogglePictures();
  CTxInsulinButtonControl toggle;
  ASSERT_TRUE(toggle.CreateButtonControl(10, 10, "ON", "OFF", &parent, 1));
  // The creator takes a position only, so the window's size is that of the picture.
  EXPECT_EQ(toggle.GetRectInParent(), Rect::FromXYWH(10, 10, 84, 28));
  const struct {
    const char* name;
    int on, enabled;
    COLORREF picture;
  } cases[] = {
      {"on", 1, 1, kToggleOn},
      {"off", 0, 1, kToggleOff},
      {"on-disabled", 1, 0, kToggleOnDis},
      {"off-disabled", 0, 0, kToggleOffDis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toggle.SetState(c.on);
    EXPECT_EQ(toggle.SetEnableWindow(c.enabled), c.enabled);
    const Image shot = Snapshot(toggle, std::string("txtoggle-") + c.name);
    EXPECT_EQ(shot.GetPixel(2, 2), Px(c.picture));
    const Rect caption = InkBounds(shot, Px(c.picture), 60);
    ASSERT_FALSE(caption.IsEmpty()) << "the caption shows in white";
    EXPECT_GT(CountNear(shot, RGB(255, 255, 255), 10), 5);
    // The blocks have no knob drawn on them, so the position comes from the control's own layout.
    // The middle of 0..62 is 31 and that of 22..84 is 53; a tolerance of 3 keeps the two apart.
    const int centre = (caption.left + caption.right) / 2;
    // The part the knob leaves free: 0..62 when on, 22..84 when off.
    EXPECT_NEAR(centre, c.on ? 31 : 53, 3);
  }
}

TEST_F(SelectionControls, ASwitchWithoutItsPictureHasNoWindowAndStaysSafe) {
  CTxInsulinButtonControl toggle;
  // No picture was saved in this test, and without one there is no size for the window, so
  // creation reports failure.
  EXPECT_FALSE(toggle.CreateButtonControl(10, 10, "ON", "OFF", &parent, 1));
  EXPECT_EQ(toggle.GetSafeHwnd(), nullptr);
  // The state is kept in the object and not in the window: a switch starts at 1, yet GetState
  // returns the 0 set here. The setters have to cope with a null window handle.
  toggle.SetState(0);
  toggle.SetCaption("Yes", "No");
  EXPECT_EQ(toggle.SetEnableWindow(0), 0);
  EXPECT_EQ(toggle.GetState(), 0);
}
