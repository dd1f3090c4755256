// The guided form panel: its grid (read back from the controls' rectangles),
// the builders' placements and failures, the card's pixels and region on
// headless snapshots (txguided-*.png), the edit-option link's highlight
// toggling, the forwarding of the children's notifications, and its close
// and self-deletion behaviour.

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::Px;

namespace {

// The radio test only uses the picture's 18-pixel size and reads no pixel of this colour back, so
// the value itself carries no meaning.
constexpr COLORREF kRadioPicture = RGB(30, 170, 60);

// A pop-up template with border and system menu, as resource templates are;
// the panel makes it a borderless child.
DialogTemplate FormTemplate(Rect r) {
  DialogTemplate t;
  t.rect = r;
  t.style = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_VISIBLE;
  return t;
}

// Says when it is deleted.
class TracedDlg : public CTxGuidedDlg {
 public:
  // The flag may be null, for tests that do not watch the deletion. Otherwise it has to outlive
  // the panel, because the destructor writes to it.
  TracedDlg(Rect r, bool* deleted) : CTxGuidedDlg(101, nullptr, FormTemplate(r)), deleted_(deleted) {}
  ~TracedDlg() override {
    if (deleted_) *deleted_ = true;
  }

 private:
  bool* deleted_;
};

// Each test starts with a fresh 700 x 500 parent. Its notes collect the messages that reach it, so
// tests clear them before the action they want to observe. Panels are kept by no member of the
// fixture; tests hold plain references, which end with the panel's window.
class GuidedDlg : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test builds a panel on a
    // parent without a window.
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 700, 500)));
  }
  // A panel of that client size at (10, 10) of the parent; it deletes itself
  // with the parent's window.
  CTxGuidedDlg& Make(int width, int height, bool* deleted = nullptr) {
    // The object has to come from the heap, because it deletes itself once its window is
    // destroyed.
    auto* dlg = new TracedDlg(Rect::FromXYWH(10, 10, width, height), deleted);
    // The answer is 1 even when no window was made, so it proves nothing alone; the handle check
    // on the next line is the one that counts.
    EXPECT_EQ(dlg->CreateContainer(parent), 1);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    return *dlg;
  }
  // Saves into the program directory itself, which is where tx::GetImagePath looks when the
  // configuration names no image folder. It has to run before the radio buttons that use the file
  // are added.
  void RadioPicture() {
    ImagePainter p(18, 18);
    p.FillSolidRect(Rect(0, 0, 18, 18), kRadioPicture);
    ASSERT_TRUE(p.GetImage().SavePng(programDir_ + "radio.png"));
  }
  // A missing control gives a default rectangle, so a comparison with the expected place fails
  // with readable numbers instead of following a null pointer.
  Rect RectOf(CTxGuidedDlg& dlg, UINT id) {
    Window* w = dlg.GetControl(id);
    return w ? w->GetRectInParent() : Rect();
  }
  // A border pixel of the panel's left edge at mid-height, as the parent shows it.
  Argb LeftBorder(CTxGuidedDlg& dlg) {
    // Mid-height keeps the probe away from the rounded corners. For the 300 x 200 panel at (10,
    // 10) the probed point is (11, 110). Each call looks at the window anew, so it also shows what
    // a click has just changed.
    const Rect r = dlg.GetRectInParent();
    return ui.ProbePixel(parent, Point(r.left + 1, r.top + r.Height() / 2));
  }

  txtest::Parent parent;
};

// Argb holds red in bits 16 to 23 and blue in the lowest byte, the reverse of a COLORREF, so these
// helpers give swapped results on RGB() values.
int Red(Argb c) { return (c >> 16) & 0xFF; }
int Green(Argb c) { return (c >> 8) & 0xFF; }
int Blue(Argb c) { return c & 0xFF; }
// IsBlue and IsGrey leave a gap between them: a pixel whose blue exceeds its red by 20 is neither.
// A border that is only faintly tinted therefore fails whichever of the two a test expects.
bool IsBlue(Argb c) { return Blue(c) - Red(c) > 50; }
bool IsGrey(Argb c) { return std::abs(Blue(c) - Red(c)) < 8 && std::abs(Green(c) - Red(c)) < 8; }

}  // namespace

TEST_F(GuidedDlg, TheTemplateBecomesABorderlessChildAndCreateContainerAlwaysAnswersOne) {
  CTxGuidedDlg& dlg = Make(300, 200);
  EXPECT_EQ(dlg.GetParent(), &parent);
  EXPECT_TRUE(dlg.GetStyle() & WS_CHILD);
  EXPECT_FALSE(dlg.GetStyle() & (WS_POPUP | WS_BORDER | WS_SYSMENU));
  EXPECT_EQ(dlg.GetRectInParent(), Rect::FromXYWH(10, 10, 300, 200));

  // A parent without a window: no window, still 1; the owner deletes the object.
  txtest::Parent noWindow;
  auto* orphan = new CTxGuidedDlg(101, nullptr, FormTemplate(Rect(0, 0, 100, 100)));
  EXPECT_EQ(orphan->CreateContainer(noWindow), 1);
  EXPECT_FALSE(orphan->GetSafeHwnd());
  // Self-deletion hangs on the destruction of the window, which this object never had.
  delete orphan;
}

TEST_F(GuidedDlg, TheGridIsComputedOnceFromTheClientSize) {
  CTxGuidedDlg& dlg = Make(600, 400);
  // The numbers below come from the 600 x 400 client area. The margin is 4 percent of 600, or 24,
  // and a column with its margin takes 40 percent, or 240, which leaves 216. Four rows of 60 + 30
  // and a closing unit of 30 use 390 of the 400 pixels.
  dlg.SetSetting(0, 4, eTwoSections);
  // unit 30, row height 60, margin 24, column width 216.
  const struct {
    // Rows count from 1 and columns from 0. The left edge is 24 + column x 240 and the top is 30 +
    // (row - 1) x 90, so row 3, column 2 starts at (504, 210). It ends at x = 720, beyond the
    // panel's 600: GetLocation does not clip. The five kinds listed here share this one formula.
    int row, column, kind;
    Rect expected;
  } cells[] = {
      {1, 0, 1, Rect(24, 30, 240, 90)},   {2, 1, 7, Rect(264, 120, 480, 180)}, {4, 0, 2, Rect(24, 300, 240, 360)},
      {3, 2, 3, Rect(504, 210, 720, 270)}, {1, 1, 4, Rect(264, 30, 480, 90)},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " kind " << c.kind);
    Rect r;
    dlg.GetLocation(r, c.row, c.column, c.kind);
    EXPECT_EQ(r, c.expected);
  }
  // For these kinds GetLocation leaves the rectangle as it was, which the recognisable numbers 1
  // to 4 reveal. A caller that passes an old rectangle with such a kind goes on working with the
  // old place.
  for (int kind : {0, 5, 6, 8, -1}) {
    Rect r(1, 2, 3, 4);
    dlg.GetLocation(r, 2, 1, kind);
    EXPECT_EQ(r, Rect(1, 2, 3, 4)) << "kind " << kind;
  }

  // The window changes, the grid does not: later controls keep to it.
  dlg.SetSize(800, 600);
  EXPECT_EQ(dlg.GetClientRect(), Rect(0, 0, 800, 600));
  // The section argument selects the column, so row 2 in the second section is the cell listed
  // above as row 2, column 1.
  dlg.AddEditCtrl("Last name", 2, eSecondSection, 501, false);
  EXPECT_EQ(RectOf(dlg, 501), Rect(264, 120, 480, 180)) << "no border pictures: the edit keeps its cell";
  dlg.SetSetting(50, 2, eOneSection);
  dlg.AddEditCtrl("First name", 1, eFirstSection, 502, false);
  EXPECT_EQ(RectOf(dlg, 502), Rect(24, 30, 240, 90)) << "SetSetting does not recompute the grid";

  // Three columns of 30 percent on a 500-pixel-wide panel.
  CTxGuidedDlg& narrow = Make(500, 300);
  // A new panel is needed because the first one keeps its grid. Here the margin is 4 percent of
  // 500, or 20, and the column is 150 - 20 = 130 wide, so column 1 starts at 20 + 130 + 20 = 170.
  narrow.SetSetting(0, 3, eThreeSections);
  Rect r;
  narrow.GetLocation(r, 1, 1, 1);
  EXPECT_EQ(r.left, 130 + 2 * 20);
  EXPECT_EQ(r.Width(), 130);
  EXPECT_EQ(r.top, 30);
}

TEST_F(GuidedDlg, BuildersPlaceHeadingsEditsAndDropDownsOnTheGrid) {
  CTxGuidedDlg& dlg = Make(600, 400);
  dlg.SetSetting(0, 4, eTwoSections);

  dlg.AddHeading("Too far", "Arial", 15, FW_BOLD, 5, eFirstSection, 601, 0, 1, 0, 0);
  EXPECT_EQ(dlg.GetControl(601), nullptr) << "row 5 of a four-row panel";
  dlg.AddHeading("Profile", "Arial", 15, FW_BOLD, 4, eFirstSection, 602, 0, 1, 0, 0);
  // A heading starts at its row's top, 30 + 3 x 90 = 300, but is only 31 high instead of filling
  // the row's 60.
  EXPECT_EQ(RectOf(dlg, 602), Rect(24, 300, 240, 331));
  // Shifted left by 10 % of 600 in integers, 5 pixels lower (bottom kept).
  dlg.AddHeading("Shifted", "Arial", 15, FW_NORMAL, 1, eSecondSection, 603, 1, 0, 10, 5);
  // Both sides move by 60: 264 becomes 204 and 480 becomes 420. The bottom stays at 30 + 31 = 61
  // while the top drops to 35, so the heading is 26 high.
  EXPECT_EQ(RectOf(dlg, 603), Rect(204, 35, 420, 61));

  // Edits: shifted by trunc(600 x 2.5 / 100) = 15, inset or moved, or of a width.
  dlg.AddEditCtrl("a", 1, eFirstSection, 611, 2.5f, 1, 4, false);
  // With a 1 after the percentage the edit is inset: the left edge goes from 24 to 39 and the top
  // from 30 to 34, while the right and bottom edges stay on the cell's 240 and 90.
  EXPECT_EQ(RectOf(dlg, 611), Rect(39, 34, 240, 90));
  dlg.AddEditCtrl("b", 2, eFirstSection, 612, 2.5f, 0, 0, false);
  // With a 0 the whole cell moves left by 15 and keeps its width of 216.
  EXPECT_EQ(RectOf(dlg, 612), Rect(9, 120, 225, 180));
  dlg.AddEditCtrl("c", 100, 3, eSecondSection, 613, 2.5f, 1, -2, true);
  // When a width is given, the right edge is counted from the shifted left one: 264 + 15 = 279,
  // and 100 more is 379. The offset of -2 lifts the top from 210 to 208 and the bottom stays at
  // 270.
  EXPECT_EQ(RectOf(dlg, 613), Rect(279, 208, 379, 270));
  dlg.AddEditCtrl("d", 100, 3, eFirstSection, 614, false);
  EXPECT_EQ(RectOf(dlg, 614), Rect(24, 210, 124, 270));

  // The first drop-down form: nothing on row 0 (top -20); on row 1 260 wide at top 40.
  dlg.AddDropDownCtrl(0, eFirstSection, 621, 0, 0, 0.0f, 0);
  EXPECT_EQ(dlg.GetControl(621), nullptr);
  dlg.AddDropDownCtrl(1, eSecondSection, 622, 0, 0, 0.0f, 0);
  const Rect combo = RectOf(dlg, 622);
  // This form does not use the cells of GetLocation. Its left edge is 216 + 24 = 240, without the
  // second margin that puts the cell at 264, and its top is row x 60 - 20, which gives 40 on row
  // 1.
  EXPECT_EQ(combo.left, 216 + 24);
  EXPECT_EQ(combo.top, 40);
  EXPECT_EQ(combo.Width(), 260);
  // With extra width and a shift of 10 % of its own width (290 -> 29).
  dlg.AddDropDownCtrl(2, eFirstSection, 623, 1, 30, 10.0f, 3);
  // The result is -5, so the control begins outside the panel: the shift is not limited to the
  // client area. The top is 2 x 60 - 20 = 100, lowered by 3, and the width is 260 + 30.
  EXPECT_EQ(RectOf(dlg, 623).left, 24 - 29);
  EXPECT_EQ(RectOf(dlg, 623).top, 103);
  EXPECT_EQ(RectOf(dlg, 623).Width(), 290);
  const std::string meals[] = {"Breakfast", "Lunch", "Dinner"};
  dlg.AddDropDownCtrl(meals, 3, 4, eSecondSection, 624, 0.0f, false, 40, 0);
  // GetControl answers a plain Window pointer; the cast also checks that the builder made a combo
  // box under this id.
  auto* filled = dynamic_cast<CTxComboCtrl*>(dlg.GetControl(624));
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(filled->GetCount(), 3);
  EXPECT_EQ(filled->GetString(2), "Dinner");
  // The form that takes items starts from the column width of 216 instead of the fixed 260 and
  // adds the extra 40.
  EXPECT_EQ(RectOf(dlg, 624).Width(), 216 + 40);
}

TEST_F(GuidedDlg, RadioButtonsFollowingThePreviousStandSideBySideInOneGroup) {
  // The picture must be on disk first, since each button's width includes its 18 pixels.
  RadioPicture();
  CTxGuidedDlg& dlg = Make(600, 400);
  dlg.SetSetting(0, 4, eOneSection);
  const std::string picture = tx::GetImagePath("radio.png");
  const char* captions[] = {"mg/dL", "mmol/L", "Both units"};
  for (int i = 0; i < 3; ++i)
    dlg.AddRadioCtrl(captions[i], picture, picture, 2, eFirstSection, RGB(255, 255, 255), 15, "Arial", FW_NORMAL,
                     700 + i, 0, i > 0, false, 0.0f, 0, 0, 0);
  const int margin = 24;
  Rect previous;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(captions[i]);
    auto* radio = dlg.GetControl(700 + i);
    ASSERT_NE(radio, nullptr);
    const Rect r = radio->GetRectInParent();
    // Each place is checked against the rectangle read from the button before it, because the
    // widths depend on the captions and the font.
    EXPECT_EQ(r.left, i == 0 ? margin : previous.right + margin);
    EXPECT_EQ(r.top, 120) << "row 2's top";
    const int captionWidth = GetTextExtent(Font::System(), captions[i]).cx;
    EXPECT_EQ(r.Width(), captionWidth + 18) << "the caption in the panel's default font, and the picture";
    // In Windows a control with WS_GROUP opens a new group. A follower that had the style would
    // start a group of its own, and two buttons of the same question could be chosen at once.
    if (i > 0) {
      EXPECT_FALSE(radio->GetStyle() & WS_GROUP) << "in the first button's group";
    }
    previous = r;
  }

  // Below the previous one: as high as it, its bottom at (row + 1) x row height.
  dlg.AddRadioCtrl("Below", picture, picture, 2, eFirstSection, RGB(255, 255, 255), 15, "Arial", FW_NORMAL, 710, 0,
                   true, true, 0.0f, 0, 0, 0);
  const Rect below = RectOf(dlg, 710);
  EXPECT_EQ(below.left, 24);
  // The button hangs from its bottom edge, (2 + 1) x 60 = 180, so its top depends on the height it
  // takes over from the previous button, the third of the row.
  EXPECT_EQ(below.bottom, 3 * 60);
  EXPECT_EQ(below.Height(), previous.Height());
}

TEST_F(GuidedDlg, OneErrorLineAndNothingKeptOfBuildersThatMadeNoWindow) {
  WriteConfig({});
  // Logging has to run before the first builder is called, because the four messages are looked up
  // in the log afterwards.
  StartLog();
  // Builders on a panel whose window does not exist yet make nothing.
  auto* early = new CTxGuidedDlg(101, nullptr, FormTemplate(Rect::FromXYWH(10, 10, 600, 400)));
  early->SetSetting(0, 4, eOneSection);
  early->AddErrorCtrl("Too early", 200, 1, eFirstSection, 801, 0.0f, 0, 0, 0);
  early->AddRadioCtrl("Early", "", "", 1, eFirstSection, 0, 15, "Arial", FW_NORMAL, 802, 0, false, false, 0.0f, 0,
                      0, 0);
  early->AddCheckBoxCtrl("Early", 1, eFirstSection, 0, 803, false, false);
  early->AddDropDownCtrl(nullptr, 0, Rect(0, 0, 100, 20), 804, 0, 0);
  // After the failed attempt the panel keeps no error line, so callers of GetErrorCtrl have to
  // expect null.
  EXPECT_EQ(early->GetErrorCtrl(), nullptr);
  const std::vector<std::string> lines = LogLines();
  for (const char* message : {"Error control creation problem", "Radio control doesn't exist",
                              "Check box control problem", "Combo control creation problem"}) {
    // The messages are searched as parts of lines, so whatever the log puts around them does not
    // matter.
    bool found = false;
    for (const std::string& line : lines) found = found || line.find(message) != std::string::npos;
    EXPECT_TRUE(found) << message;
  }
  delete early;

  CTxGuidedDlg& dlg = Make(600, 400);
  dlg.SetSetting(0, 4, eOneSection);
  dlg.AddErrorCtrl("Enter a name", 300, 1, eFirstSection, 811, 0.0f, 0, 0, 1);
  CTxErrorCtrl* line = dlg.GetErrorCtrl();
  ASSERT_NE(line, nullptr);
  // The last argument chooses the height: 1 gives the small line of 15 pixels, 0 the 40 pixels
  // seen after the second call.
  EXPECT_EQ(line->GetRectInParent(), Rect::FromXYWH(24, 30, 300, 15)) << "small: 15 high";
  // A second call moves the same line, with its new text and id.
  dlg.AddErrorCtrl("Enter a date", 250, 3, eFirstSection, 812, 0.0f, 1, 5, 0);
  EXPECT_EQ(dlg.GetErrorCtrl(), line);
  EXPECT_EQ(dlg.GetControl(811), nullptr);
  EXPECT_EQ(dlg.GetControl(812), line);
  EXPECT_EQ(line->GetText(), "Enter a date");
  // Row 3 starts at 30 + 2 x 90 = 210, and the offset of 5 lowers the line to 215.
  EXPECT_EQ(line->GetRectInParent(), Rect::FromXYWH(24, 215, 250, 40));
  int errorLines = 0;
  // The children are counted because GetErrorCtrl names only one line and would not reveal a
  // second window left behind by the second call.
  for (Window* child : dlg.GetChildren()) errorLines += dynamic_cast<CTxErrorCtrl*>(child) != nullptr;
  EXPECT_EQ(errorLines, 1);
}

TEST_F(GuidedDlg, TheCardHasARoundedRegionAGradientAndABorderTheLinkTurnsBlue) {
  CTxGuidedDlg& dlg = Make(300, 200);
  // The 300 is the link's id and happens to equal the panel's width. It comes back as the lParam
  // of the link's click, and the panel compares it before it toggles the highlight.
  dlg.SetEditOption("Edit", 300, RGB(0, 0, 255), 13, FW_NORMAL);
  const Image shot = Snapshot(parent, "txguided-card");
  const Rect r = dlg.GetRectInParent();
  // Translates panel coordinates into the snapshot of the parent: (0, 0) of the panel is pixel
  // (10, 10). The parent is photographed, not the panel, so that its fill can show through at the
  // cut corners.
  auto at = [&](int x, int y) { return shot.GetPixel(r.left + x, r.top + y); };

  ASSERT_NE(dlg.GetWindowRgn(), nullptr);
  EXPECT_EQ(at(0, 0), Px(parent.fill)) << "the corner lies outside the region";
  EXPECT_EQ(at(299, 199), Px(parent.fill));
  EXPECT_GE(Red(at(150, 5)), 250) << "white at the top";
  // 0.9 x 255 is 229.5. Six pixels above the lower edge the gradient is close to that value, so
  // 228 to 236 is accepted.
  EXPECT_NEAR(Red(at(150, 194)), 232, 4) << "grey 0.9 towards the bottom";
  EXPECT_TRUE(IsGrey(LeftBorder(dlg)));
  EXPECT_LT(Red(LeftBorder(dlg)), 245) << "a visible border";

  CTxButtonStatic* link = dlg.GetEditOptionLink();
  ASSERT_NE(link, nullptr);
  const Rect linkRect = link->GetRectInParent();
  EXPECT_EQ(linkRect.right, 300 - 5);
  EXPECT_EQ(linkRect.top, 8) << "the caption rectangle's top";

  parent.notes.clear();
  ui.Click(*link);
  EXPECT_TRUE(dlg.IsHighlighted());
  EXPECT_TRUE(IsBlue(LeftBorder(dlg)));
  Snapshot(parent, "txguided-card-highlighted");
  ui.Click(*link);
  EXPECT_TRUE(IsGrey(LeftBorder(dlg)));
  // One message for each of the two clicks: the panel passes a click on whether it turns the
  // highlight on or off.
  ASSERT_EQ(parent.notes.size(), 2u);
  for (const auto& n : parent.notes) {
    EXPECT_EQ(n.message, WM_TX_LABELCLICK);
    EXPECT_EQ(n.lParam, 300);
    // The wParam of a label click is the address of the link object, not its id or window handle.
    EXPECT_EQ(n.wParam, reinterpret_cast<WPARAM>(link));
  }

  // Disabled: the border stays, the parent still hears the click; another
  // label's id toggles nothing.
  dlg.SetDisableAutoHighlight(true);
  ui.Click(*link);
  EXPECT_TRUE(IsGrey(LeftBorder(dlg)));
  EXPECT_EQ(parent.notes.size(), 3u);
  dlg.SetDisableAutoHighlight(false);
  // Sent directly because the panel has no label 301. The automatic highlight is switched on again
  // first, so that only the foreign id can be what keeps the border unchanged.
  dlg.SendMessage(WM_TX_LABELCLICK, 0, 301);
  EXPECT_FALSE(dlg.IsHighlighted());
}

TEST_F(GuidedDlg, PanelsThreePixelsOrLessAcrossDrawNothingAndSetNoRegion) {
  const struct {
    int width, height;
    bool drawn;
  } sizes[] = {{3, 200, false}, {2, 200, false}, {1, 200, false}, {200, 3, false},
               {200, 1, false}, {4, 4, true},   {300, 200, true}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    CTxGuidedDlg& dlg = Make(s.width, s.height);
    ui.Pump();
    // The region is read only after waiting messages and the pending paint have run.
    dlg.UpdateWindow();
    EXPECT_EQ(dlg.GetWindowRgn() != nullptr, s.drawn);
    // The panel deletes itself after this call, so the reference must not be used again; the next
    // size makes a new panel at the same place.
    dlg.DestroyWindow();
  }
}

TEST_F(GuidedDlg, TheNineNotificationsReachTheParentUnchangedAndTheChildGetsOne) {
  CTxGuidedDlg& dlg = Make(300, 200);
  const UINT forwarded[] = {WM_TX_CLICKED,         WM_TX_IMAGEBTNCLICKED,   WM_TX_COMBOSELCHANGED,
                            WM_TX_LABELCLICK,      WM_TX_CLICKEDITHOMESCREEN, WM_TX_EDITEDCTRL,
                            WM_TX_TABEDITCTRL,     WM_TX_EDITCTRLKILLFOCUS, WM_TX_EDITCTRLCLICK};
  for (UINT message : forwarded) {
    SCOPED_TRACE(message);
    parent.notes.clear();
    // The panel answers 1 itself, and exactly one copy may reach the parent: a second one would
    // make the owner act twice on one click.
    EXPECT_EQ(dlg.SendMessage(message, 1234, 0x5678), 1);
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(parent.notes[0].message, message);
    EXPECT_EQ(parent.notes[0].wParam, 1234u);
    EXPECT_EQ(parent.notes[0].lParam, 0x5678);
  }
  // Only the listed messages pass through. These four stop at the panel, so an owner cannot hear
  // them from controls that sit on it.
  for (UINT message : {WM_TX_SELECTMONTHCAL, WM_TX_NOTIFYSELECTION, WM_TX_COMBODROPPED, WM_TX_TIME}) {
    parent.notes.clear();
    dlg.SendMessage(message, 1, 2);
    EXPECT_TRUE(parent.notes.empty()) << message;
  }

  // A real control's click: a check box's new state arrives at the parent.
  parent.notes.clear();
  dlg.AddCheckBoxCtrl("Remind me", Rect(20, 60, 120, 80), RGB(255, 255, 255), 901);
  ui.Click(*dlg.GetControl(901), Point(5, 5));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].message, WM_TX_CLICKED);
  // For a check box wParam is the control's id and lParam its new state, unlike the label click
  // above, whose lParam holds the id.
  EXPECT_EQ(parent.notes[0].wParam, 901u);
  EXPECT_EQ(parent.notes[0].lParam, 1);
}

TEST_F(GuidedDlg, EscapeAndCloseLeaveThePanelAndDestroyingItDeletesIt) {
  bool deleted = false;
  CTxGuidedDlg& dlg = Make(300, 200, &deleted);
  dlg.AddEditCtrl("Name", Rect(20, 20, 200, 50), 950, false);
  // The focus is on a child so that Escape arrives the way it does while a user types; a standard
  // Windows dialog would treat it as Cancel.
  dlg.GetControl(950)->SetFocus();
  ui.PressKey(VK_ESCAPE);
  dlg.SendMessage(WM_CLOSE);
  ui.Pump();
  // This has to be a fatal check: if the panel were already deleted, the lines below would use a
  // dangling reference.
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(dlg.IsWindowVisible());

  dlg.DestroyWindow();
  // The flag is read after pending messages have run, and nothing touches the panel from here on.
  ui.Pump();
  EXPECT_TRUE(deleted) << "the panel deletes itself, and its controls with it";
}

TEST_F(GuidedDlg, TheSubCaptionFollowsTheCaptionOnItsBottomLineAndNeedsACaption) {
  // The two colours share no strong channel, so caption and sub-caption can be told apart pixel by
  // pixel.
  constexpr COLORREF kCaption = RGB(200, 0, 0), kSub = RGB(0, 0, 200);
  const Rect area(0, 0, 300, 60);  // the panel's top, where the captions are
  const struct {
    const char* name;
    const char* caption;
    const char* sub;
  } cases[] = {{"caption only", "Profile", ""}, {"both", "Profile", "extra"}, {"no caption", "", "extra"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxGuidedDlg& dlg = Make(300, 200);
    dlg.SetCaption(c.caption, kCaption);
    dlg.SetSubCaption(c.sub, kSub);
    const Image shot = Snapshot(dlg, std::string("txguided-caption-") + (*c.caption ? "" : "none-") + (*c.sub ? "sub" : "plain"));
    int reds = 0, blues = 0;
    // Starts inside out, so that the first blue pixel replaces all four edges through min and max.
    Rect blueInk(300, 60, 0, 0);
    for (int y = 0; y < area.bottom; ++y)
      for (int x = 0; x < area.right; ++x) {
        const Argb p = shot.GetPixel(x, y);
        // The limits count only nearly full ink. A smoothed edge pixel halfway between this red
        // and white is about (227, 127, 127) and is left out.
        if (Red(p) > 150 && Blue(p) < 100 && Green(p) < 100) ++reds;
        if (Blue(p) > 150 && Red(p) < 100 && Green(p) < 100) {
          ++blues;
          // Right and bottom are exclusive, hence the + 1.
          blueInk = Rect(std::min(blueInk.left, x), std::min(blueInk.top, y), std::max(blueInk.right, x + 1),
                         std::max(blueInk.bottom, y + 1));
        }
      }
    // An empty caption suppresses the sub-caption as well, so there is no text rectangle to check
    // and the loop moves on.
    if (!*c.caption) {
      EXPECT_EQ(reds + blues, 0) << "nothing without a caption";
      dlg.DestroyWindow();
      continue;
    }
    EXPECT_GT(reds, 20);
    const Rect stored = dlg.GetCaptionRect();
    const Size extent = GetTextExtent(Font::FromPointSize("Arial", 110), c.caption);
    EXPECT_EQ(stored, Rect::FromXYWH(15, 8, extent.cx, extent.cy)) << "the caption's text rectangle";
    if (!*c.sub) {
      EXPECT_EQ(blues, 0);
    } else {
      // Without blue pixels the ink rectangle would still be inside out and the comparisons below
      // would mean nothing.
      ASSERT_GT(blues, 20);
      EXPECT_GE(blueInk.left, stored.right);
      EXPECT_LE(blueInk.left, stored.right + 2) << "right after the caption";
      // The two texts' cells end together: the sub-caption's letters (no
      // descenders) end one descent of its 14-pixel font above.
      EXPECT_NEAR(blueInk.bottom, stored.bottom - GetTextMetrics(Font("Arial", 14)).descent, 1);
    }
    dlg.DestroyWindow();
  }
}

TEST_F(GuidedDlg, TrianglesCoverTheLinesDrawnBeforeThem) {
  CTxGuidedDlg& dlg = Make(300, 200);
  dlg.AddLine(Point(20, 50), Point(280, 50));
  dlg.AddLine(Point(20, 80), Point(280, 80));
  // The slanted edge runs from (150, 40) to (250, 120), so at x = 240 the triangle covers y from
  // 40 to 112. Both lines pass under it there, while x = 60 lies outside.
  dlg.AddTriangle(Point(150, 40), Point(250, 40), Point(250, 120));
  const Image shot = Snapshot(dlg, "txguided-shapes");
  // Line pixels: grey 0.7 at half alpha and half coverage over the card.
  EXPECT_LT(Red(shot.GetPixel(60, 50)), Red(shot.GetPixel(60, 60)) - 10) << "a line";
  // Inside the triangle the line is gone under the flat 0.901 grey.
  EXPECT_NEAR(Red(shot.GetPixel(240, 50)), 230, 1);
  EXPECT_NEAR(Red(shot.GetPixel(240, 80)), 230, 1);
  // Between the two lines the grey is the same 0.901 x 255, about 230, as on them, so no line
  // shines through.
  EXPECT_NEAR(Red(shot.GetPixel(240, 60)), 230, 1);
}

TEST_F(GuidedDlg, TheSizeOperationsKeepTheCornerAndChangeTheWindowOnly) {
  CTxGuidedDlg& dlg = Make(600, 400);
  dlg.SetSetting(0, 4, eOneSection);
  Rect before;
  // Asking for a cell before any resizing settles the grid on the 400-pixel height; the row sizes
  // used below depend on it.
  dlg.GetLocation(before, 2, 0, 1);  // unit 30, row height 60
  // The second argument picks the overload: with a bool the first number counts rows to add or
  // remove, with an int both are a width and height in pixels. Writing 1 instead of true would ask
  // for a 1 x 1 panel.
  dlg.SetSize(1, true);
  EXPECT_EQ(dlg.GetRectInParent(), Rect::FromXYWH(10, 10, 600, 400 + 90 + 60)) << "1 x (60 + 30) + 2 x 30";
  // Two rows take away 2 x 90 = 180 and the fixed part another 60, so 550 becomes 310.
  dlg.SetSize(2, false);
  EXPECT_EQ(dlg.GetRectInParent(), Rect::FromXYWH(10, 10, 600, 550 - 180 - 60));
  dlg.SizeIncreasedBy(20, -10);
  EXPECT_EQ(dlg.GetRectInParent(), Rect::FromXYWH(10, 10, 620, 300));
  dlg.SetSize(250, 150);
  EXPECT_EQ(dlg.GetRectInParent(), Rect::FromXYWH(10, 10, 250, 150));
  Rect after;
  dlg.GetLocation(after, 2, 0, 1);
  EXPECT_EQ(after, before) << "the grid computed first stays";
}
