// The text controls: CTxStatic's creators, clicks and selected look, its
// layouts and fitting; CTxStaticWnd; CTxErrorCtrl. Snapshots are written
// beside the test programs (txstatic-*.png).

#include <gtest/gtest.h>

#include "controls/tests/test_support.h"
#include "controls/tx_messages.h"
#include "controls/tx_static.h"
#include "platform/ui/text/utf8.h"

using namespace ui;
using txtest::CountNear;
using txtest::InkBounds;
using txtest::Px;

namespace {

// Creates each text control on a shared parent window, changes it through its setters or by
// message, and checks the resulting rectangle, style, ink and notes. Expected sizes are computed
// from the metrics of the font the control uses, so they hold for any installed font. Size checks
// follow the call that lays the label out, usually SetFontColor, because that call may resize the
// window. Where repainting matters, the message queue is pumped first so that pending paints do
// not blur the count. Ink is whatever differs from the ground colour, which is the parent's fill
// unless the control paints its own.
constexpr COLORREF kLabelBlue = 0xCA9838;

class TextControls : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 400, 300)));
  }
  // The label's width made by the position-only creators.
  static int CharacterWidth(const std::string& text) {
    // Mirrors the creators' own formula and must change with it. It uses the system font, since no
    // font has been set at creation, and counts characters rather than bytes so that UTF-8 text is
    // not made too wide. "Meter" has 5 characters and stays at the minimum of 50 as long as one
    // character takes 10 pixels or less.
    const TextMetrics tm = GetTextMetrics(Font::System());
    return std::max(50, (tm.aveCharWidth + tm.internalLeading) * static_cast<int>(utf8::CharCount(text)));
  }
  Argb Background() const { return Px(parent.fill); }

  txtest::Parent parent;
};

// Counts its paints, so that a test can tell whether a call repainted it.
class CountingStatic : public CTxStatic {
 public:
  int paints = 0;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // Counts first and then passes the message on. The base class must still handle WM_PAINT, or
    // the label would not be drawn and its dirty area would remain.
    if (m == WM_PAINT) ++paints;
    return CTxStatic::WindowProc(m, w, l);
  }
};

}  // namespace

TEST_F(TextControls, TheCreatorsPlaceSizeAndKeepTheText) {
  CTxStatic byPosition, byStyle, inRect, zeroBottom, plain;
  ASSERT_TRUE(byPosition.CreateStaticControl("Meter", 10, 10, &parent, 101));
  ASSERT_TRUE(byStyle.CreateStaticControl("A longer caption text", 10, 40, WS_VISIBLE | SS_NOTIFY, &parent, 102));
  ASSERT_TRUE(inRect.CreateStaticControl("Rectangle", Rect(10, 70, 210, 100), &parent, 103, 0u));
  // A bottom above the top does not give a negative height: the label is made one pixel high, from
  // 110 to 111, and waits for a later fit.
  ASSERT_TRUE(zeroBottom.CreateStaticControl("Zero bottom", Rect(10, 110, 210, 0), &parent, 104, 0u));
  // This form, ending in three ints, leaves out SS_NOTIFY, while the form ending in one unsigned
  // value adds it. Without that style the label reports no clicks.
  ASSERT_TRUE(plain.CreateStaticControl("Plain", Rect(10, 150, 210, 180), &parent, 105, 0, 0, 0));

  EXPECT_EQ(byPosition.GetRectInParent(), Rect::FromXYWH(10, 10, CharacterWidth("Meter"), 22));
  EXPECT_EQ(CharacterWidth("Meter"), 50) << "short texts get the 50-pixel minimum";
  EXPECT_EQ(byStyle.GetRectInParent(), Rect::FromXYWH(10, 40, CharacterWidth("A longer caption text"), 22));
  EXPECT_GT(CharacterWidth("A longer caption text"), 50);
  EXPECT_EQ(inRect.GetRectInParent(), Rect(10, 70, 210, 100));
  EXPECT_EQ(zeroBottom.GetRectInParent(), Rect(10, 110, 210, 111));

  for (CTxStatic* s : {&byPosition, &byStyle, &inRect, &zeroBottom, &plain}) EXPECT_TRUE(s->IsWindowVisible());
  EXPECT_TRUE(byPosition.GetStyle() & SS_NOTIFY);
  EXPECT_TRUE(inRect.GetStyle() & SS_NOTIFY);
  EXPECT_FALSE(plain.GetStyle() & SS_NOTIFY);

  // The stored text is only drawn after SetText; until then the window text counts.
  byPosition.SetWindowText("Changed");
  EXPECT_EQ(byPosition.GetText(), "Changed");
  byPosition.SetText("Stored");
  EXPECT_EQ(byPosition.GetText(), "Stored");
  // SetText leaves the window text alone. The two texts live side by side, and once SetText has
  // been called GetText answers with the stored one.
  EXPECT_EQ(byPosition.GetWindowText(), "Changed");

  // The zero-bottom label fits its height at the next SetFontColor; an empty
  // window text measures the stored text.
  zeroBottom.SetWindowText("");
  // The true argument asks for fitting. The label is 200 wide, enough for "Zero bottom" on one
  // line, so the result is exactly the text's width and one line's height.
  zeroBottom.SetFontColor(15, "Arial", kLabelBlue, FW_NORMAL, true, 0, 0);
  const Rect fitted = zeroBottom.GetRectInParent();
  EXPECT_EQ(fitted.Width(), GetTextExtent(Font("Arial", 15), "Zero bottom").cx);
  EXPECT_EQ(fitted.Height(), GetTextMetrics(Font("Arial", 15)).height);
}

TEST_F(TextControls, ClicksReportTheLabelUnlessReadOnlyOrMadeWithoutNotification) {
  const struct {
    const char* name;
    int creator;  // 1 position, 2 rectangle, 4 rectangle without notification
    int labelId;  // -1: not set
    bool readOnly;
    bool reported;
  } cases[] = {
      {"position, no identifier", 1, -1, false, true}, {"position, identifier 7", 1, 7, false, true},
      {"rectangle, identifier 12", 2, 12, false, true}, {"read-only", 1, 7, true, false},
      {"no click notification", 4, 7, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parent.notes.clear();
    // A new label for each row, so that an identifier or read-only flag from the row before cannot
    // leak in.
    CTxStatic label;
    const Rect r(10, 10, 200, 40);
    if (c.creator == 1) {
      ASSERT_TRUE(label.CreateStaticControl("Reminders", 10, 10, &parent, 300));
    }
    if (c.creator == 2) {
      ASSERT_TRUE(label.CreateStaticControl("Reminders", r, &parent, 300, 0u));
    }
    if (c.creator == 4) {
      ASSERT_TRUE(label.CreateStaticControl("Reminders", r, &parent, 300, 0, 0, 0));
    }
    // Without this call the report carries 0 as its identifier, which is what the first row
    // expects.
    if (c.labelId >= 0) label.SetLabelIdentifier(c.labelId);
    label.SetReadOnly(c.readOnly);
    // Two separate clicks: a second press within the double-click time
    // would be the label's double click, which is not a label click.
    ui.Click(label, Point(5, 5));
    ui.AdvanceClock(kDoubleClickTimeMs + 1);
    ui.Click(label, Point(6, 6));
    if (!c.reported) {
      EXPECT_TRUE(parent.notes.empty());
      continue;
    }
    // The size is asserted before the notes are read; a wrong count ends the whole test, including
    // the rows still to come.
    ASSERT_EQ(parent.notes.size(), 2u) << "one report per click";
    for (const auto& n : parent.notes) {
      EXPECT_EQ(n.message, WM_TX_LABELCLICK);
      // wParam is the address of the label object, neither its control id 300 nor its window
      // handle. A receiver can use it only while the object lives.
      EXPECT_EQ(n.wParam, reinterpret_cast<WPARAM>(&label));
      EXPECT_EQ(n.lParam, c.labelId < 0 ? 0 : c.labelId);
    }
  }
}

TEST_F(TextControls, SelectingWidensAndBoldensDeselectingRestoresRepeatingOnlyRecolours) {
  CTxStatic link;
  ASSERT_TRUE(link.CreateStaticControl("Reminders", Rect(10, 10, 150, 30), &parent, 300, 0u));
  link.SetFontColor(15, "Arial", 0xD3A247, FW_NORMAL, false, 0, 0);
  // Taken after SetFontColor, so the later widths are compared with the label as laid out in its
  // final font.
  const Rect before = link.GetRectInParent();
  const Image normal = Snapshot(link, "txstatic-link-normal");

  // wParam carries the new colour and lParam the state. Going from normal to selected adds 20
  // pixels of width, giving the bold text more room.
  link.SendMessage(WM_TX_RESETSELECTION, 0xC07E00, 1);
  EXPECT_TRUE(link.IsSelected());
  EXPECT_EQ(link.GetColor(), 0xC07E00u);
  EXPECT_EQ(link.GetRectInParent().Width(), before.Width() + 20);
  Font f;
  link.GetFontInfo(f);
  EXPECT_EQ(f.weight, FW_BOLD);
  const Image selected = Snapshot(link, "txstatic-link-selected");
  // Each count uses its own colour, so only the amount of ink is compared: the bold text needs
  // over a quarter more pixels than the normal one.
  EXPECT_GT(CountNear(selected, 0xC07E00), CountNear(normal, 0xD3A247) * 5 / 4) << "bold text has more ink";

  // The same state again: the colour changes, nothing else.
  const Rect selectedRect = link.GetRectInParent();
  link.SendMessage(WM_TX_RESETSELECTION, 0x0000FF, 1);
  EXPECT_EQ(link.GetColor(), 0x0000FFu);
  // Guards against widening twice: a repeated selection must not add another 20 pixels.
  EXPECT_EQ(link.GetRectInParent(), selectedRect);
  EXPECT_GT(CountNear(ui.Snapshot(link), 0x0000FF), 0);

  link.SendMessage(WM_TX_RESETSELECTION, 0xD3A247, 0);
  EXPECT_FALSE(link.IsSelected());
  EXPECT_EQ(link.GetRectInParent().Width(), before.Width());
  link.GetFontInfo(f);
  EXPECT_EQ(f.weight, FW_NORMAL);
  // Any lParam other than 1 is the normal look.
  link.SendMessage(WM_TX_RESETSELECTION, 0xD3A247, 2);
  EXPECT_FALSE(link.IsSelected());
  EXPECT_EQ(link.GetRectInParent().Width(), before.Width());
}

TEST_F(TextControls, ABoldLabelCountsAsSelectedAndAReadOnlyOneIgnoresTheMessage) {
  CountingStatic bold, readOnly;
  ASSERT_TRUE(bold.CreateStaticControl("Heading", Rect(10, 10, 200, 40), &parent, 1, 0u));
  ASSERT_TRUE(readOnly.CreateStaticControl("Locked", Rect(10, 50, 200, 80), &parent, 2, 0u));
  bold.SetFontColor(18, "Arial", 0x363636, FW_BOLD, false, 0, 0);
  // No selection message was sent: being selected is read from the bold weight. The message below
  // therefore finds the label already selected and changes its colour without widening it.
  EXPECT_TRUE(bold.IsSelected());
  const Rect boldRect = bold.GetRectInParent();
  bold.SendMessage(WM_TX_RESETSELECTION, 0x112233, 1);
  EXPECT_EQ(bold.GetRectInParent(), boldRect);
  EXPECT_EQ(bold.GetColor(), 0x112233u);

  readOnly.SetReadOnly(true);
  // Lets the paints caused by creation run out, so that any later increase of the counter belongs
  // to the message.
  ui.Pump();
  const int paints = readOnly.paints;
  readOnly.SendMessage(WM_TX_RESETSELECTION, 0x112233, 1);
  ui.Pump();
  EXPECT_FALSE(readOnly.IsSelected());
  // This label never had SetFontColor called, so the colour seen here is the one a new label
  // starts with.
  EXPECT_EQ(readOnly.GetColor(), kLabelBlue);
  EXPECT_EQ(readOnly.GetRectInParent(), Rect(10, 50, 200, 80));
  EXPECT_EQ(readOnly.paints, paints) << "no repaint";
}

TEST_F(TextControls, SetTextShowsAtTheNextPaintOnly) {
  CountingStatic label;
  ASSERT_TRUE(label.CreateStaticControl("Old", Rect(10, 10, 200, 40), &parent, 1, 0u));
  ui.Pump();
  const int paints = label.paints;
  // SetText does not invalidate the window, so a caller that wants the text shown at once must do
  // that itself.
  label.SetText("New text");
  EXPECT_EQ(label.GetText(), "New text");
  ui.Pump();
  EXPECT_EQ(label.paints, paints);
  label.Invalidate();
  ui.Pump();
  EXPECT_EQ(label.paints, paints + 1);
  label.SetColor(0x0000FF);
  ui.Pump();
  EXPECT_EQ(label.paints, paints + 2) << "a new colour repaints";
}

TEST_F(TextControls, OneLineWithEllipsisKeepsTheWidthOrShrinksToTheText) {
  const std::string shortText = "Notes", longText = "Insulin logbook and notes of the meter";
  CTxStatic wide, narrow;
  ASSERT_TRUE(wide.CreateStaticControl(shortText, Rect(10, 10, 160, 40), &parent, 1, 0u));
  ASSERT_TRUE(narrow.CreateStaticControl(longText, Rect(10, 50, 160, 80), &parent, 2, 0u));
  // The 1 selects one-line mode. The 150-pixel label shrinks to the width of "Notes", while the
  // long text in the second label is cut to fit.
  wide.SetFontColor(15, "Arial", kLabelBlue, FW_NORMAL, false, 1, 0);
  narrow.SetFontColor(15, "Arial", kLabelBlue, FW_NORMAL, false, 1, 0);
  const int lineHeight = GetTextMetrics(Font("Arial", 15)).height;
  EXPECT_EQ(wide.GetRectInParent(), Rect::FromXYWH(10, 10, GetTextExtent(Font("Arial", 15), shortText).cx, lineHeight));
  const Rect cut = narrow.GetRectInParent();
  // The left edge stays at 10, so these limits allow a width from 111 to 150. The cut falls
  // between characters and the label shrinks to what is left, so an exact width would depend on
  // the font.
  EXPECT_LE(cut.right, 160);
  EXPECT_GT(cut.right, 120) << "the label keeps (about) its width";
  EXPECT_EQ(cut.Height(), lineHeight);
  // The shortened text ends in an ellipsis: the ink of its last glyph lies
  // low in the line (dots), where a letter would reach up to the x-height.
  const Image shot = Snapshot(narrow, "txstatic-one-line-ellipsis");
  const Rect ink = InkBounds(shot, Background());
  ASSERT_FALSE(ink.IsEmpty());
  const Rect lastGlyph = InkBounds(shot, Background(), 40, Rect(ink.right - 3, 0, ink.right, shot.Height()));
  EXPECT_GT(lastGlyph.top, lineHeight / 2);
}

TEST_F(TextControls, FittingALongWordCutsItWithAnEllipsisWithinTheLabel) {
  CTxStatic fitted;
  ASSERT_TRUE(fitted.CreateStaticControl("Supercalifragilisticexpialidocious words", Rect(10, 10, 110, 0), &parent, 1, 0u));
  fitted.SetFontColor(15, "Arial", kLabelBlue, FW_NORMAL, true, 0, 0);
  const Rect r = fitted.GetRectInParent();
  EXPECT_LE(r.right, 110) << "never wider than the label";
  // The first word alone is wider than the 100-pixel label and takes one cut line; "words" wraps
  // to the second. The bottom of 0 passed at creation does not limit the height.
  EXPECT_EQ(r.Height(), 2 * GetTextMetrics(Font("Arial", 15)).height) << "word-wrapped on two lines";
  Snapshot(fitted, "txstatic-fit-long-word");
}

TEST_F(TextControls, LayoutsPlaceTheTextWhereTheyShould) {
  const struct {
    const char* name;
    int rightAligned, oneLine, centred;
    bool background;
  } cases[] = {
      {"left", 0, 0, 0, false}, {"right", 1, 0, 0, false},  {"centred", 0, 0, 1, false},
      {"one line", 0, 1, 0, false}, {"background", 0, 0, 0, true},
  };
  // The label's client area: Rect(10, 10, 250, 70) seen from its own corner, which is the
  // coordinate system of the snapshot.
  const Rect area(0, 0, 240, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxStatic label;
    ASSERT_TRUE(label.CreateStaticControl("Target", Rect(10, 10, 250, 70), &parent, 1, c.rightAligned, c.oneLine, 0));
    if (c.centred) label.SetFontColor(15, "Arial", kLabelBlue, FW_NORMAL, false, 0, 1);
    if (c.centred) label.MoveWindow(Rect(10, 10, 250, 70));  // centred fitting made it one line high
    if (c.background) label.SetBkColor(RGB(0xFF, 0xF0, 0xC0));
    label.Invalidate();
    // Only the "one line" row starts with an o; its name holds a blank, which is kept out of the
    // file name.
    const Image shot = Snapshot(label, std::string("txstatic-layout-") + (c.name[0] == 'o' ? "oneline" : c.name));
    // Ink is measured against what lies behind the text. With the parent's fill as ground, a label
    // with its own background would count as ink all over.
    const Argb ground = c.background ? Px(RGB(0xFF, 0xF0, 0xC0)) : Background();
    const Rect ink = InkBounds(shot, ground);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GT(CountNear(shot, kLabelBlue, 30), 0) << "drawn in the label colour";
    const int mid = (ink.left + ink.right) / 2;
    if (c.rightAligned) {
      EXPECT_GE(ink.right, area.right - 2);
    }
    if (c.rightAligned) {
      EXPECT_GT(ink.left, area.Width() / 2);
    }
    if (c.centred) {
      EXPECT_NEAR(mid, area.Width() / 2, 3);
    }
    if (!c.rightAligned && !c.centred) {
      // With a background the text is inset by 10 pixels, so the limit moves from 2 to 12 here and
      // from 6 to 16 for the top edge below.
      EXPECT_LE(ink.left, c.background ? 12 : 2);
    }
    if (c.oneLine) {
      EXPECT_NEAR((ink.top + ink.bottom) / 2, area.Height() / 2, 5) << "centred vertically";
    }
    if (!c.oneLine) {
      EXPECT_LT(ink.top, c.background ? 16 : 6) << "from the top";
    }
    if (c.background) {
      EXPECT_EQ(shot.GetPixel(2, 2), ground);
      EXPECT_EQ(shot.GetPixel(area.right - 3, area.bottom - 3), ground);
      EXPECT_GE(ink.left, 10) << "10 pixels from the edge";
      EXPECT_GE(ink.top, 10);
    }
  }
}

TEST_F(TextControls, TheTextWindowDrawsWithItsCurrentSizeAndGreysWhenDisabled) {
  CTxStaticWnd wnd;
  ASSERT_TRUE(wnd.CreateWnd("", Rect(10, 10, 70, 40), &parent, 1, true, 0, 0));
  WindowClass cls;
  // The class is looked up after a window has been made from it; its white brush, and not a colour
  // given to the control, is what the snapshots below show as ground.
  ASSERT_TRUE(GetClassInfo("sstw", &cls));
  EXPECT_EQ(cls.background, RGB(255, 255, 255));
  wnd.SetText("Meter time and date");
  // Black before any SetFontColor.
  EXPECT_GT(CountNear(ui.Snapshot(wnd), RGB(0, 0, 0), 30), 0);
  wnd.SetFontColor(15, "Arial", FW_NORMAL, RGB(0x36, 0x36, 0x36), RGB(255, 0, 0));

  // Moved and grown after it was made: the text uses the new size.
  wnd.MoveWindow(Rect(10, 10, 310, 110));
  const Image grown = Snapshot(wnd, "txstaticwnd-grown");
  const Rect ink = InkBounds(grown, Px(RGB(255, 255, 255)));
  // The window was made 60 wide. Ink beyond x = 80 shows that the text is laid out in the current
  // client area and not in the rectangle from creation.
  EXPECT_GT(ink.right, 60 + 20) << "not cut at the width it was made with";
  EXPECT_GE(ink.top, 100 / 2 - 8) << "centred from the current height";
  EXPECT_EQ(grown.GetPixel(295, 5), Px(RGB(255, 255, 255))) << "the class's white, not the recorded background";

  wnd.EnableWnd(false);
  const Image grey = Snapshot(wnd, "txstaticwnd-disabled");
  EXPECT_GT(CountNear(grey, 0x9A9A9A, 12), 0);
  EXPECT_EQ(CountNear(grey, RGB(0x36, 0x36, 0x36), 12), 0);
  // EnableWnd changes the look only: the platform still sees an enabled window. The original text
  // colour is kept meanwhile and returns when the control is enabled again.
  EXPECT_TRUE(wnd.IsWindowEnabled());
  wnd.EnableWnd(true);
  EXPECT_GT(CountNear(ui.Snapshot(wnd), RGB(0x36, 0x36, 0x36), 12), 0);
  EXPECT_EQ(wnd.GetHeight(), 100);
}

TEST_F(TextControls, TheTextWindowWrapsOrNotAndCanLetTheParentShow) {
  CTxStaticWnd wrapped, oneLine, transparent;
  const std::string text = "A long text that does not fit on one line of this window";
  ASSERT_TRUE(wrapped.CreateWnd(text, Rect(10, 10, 160, 70), &parent, 1, false, 1, 0));
  ASSERT_TRUE(oneLine.CreateWnd(text, Rect(10, 80, 160, 140), &parent, 2, false, 0, 0));
  ASSERT_TRUE(transparent.CreateWnd(text, Rect(10, 150, 160, 210), &parent, 3, false, 1, 1));
  // No font is set on these three windows, so the system font's line height is the measure:
  // wrapped text must go below it, unwrapped text must not.
  const int line = GetTextMetrics(Font::System()).height;
  EXPECT_GT(InkBounds(ui.Snapshot(wrapped), Px(RGB(255, 255, 255))).bottom, line + 2);
  EXPECT_LE(InkBounds(ui.Snapshot(oneLine), Px(RGB(255, 255, 255))).bottom, line + 1);
  const Image shot = Snapshot(transparent, "txstaticwnd-transparent");
  // The pixel lies 2 short of the corner of the 150 x 60 window, away from the text, so it shows
  // what is behind.
  EXPECT_EQ(shot.GetPixel(148, 58), Background());
}

TEST_F(TextControls, TheErrorLineHeightsTable) {
  // The small flag wins when both are set. The height comes from the flags and replaces the
  // rectangle's bottom: with a top of 10, small gives 25 and large gives 50.
  const struct {
    bool small, large;
    int height;
  } cases[] = {{true, false, 15}, {false, true, 40}, {true, true, 15}, {false, false, 30}};
  for (const auto& c : cases) {
    CTxErrorCtrl error;
    ASSERT_TRUE(error.CreateErrorControl("Enter a value", Rect(10, 10, 210, 40), &parent, 9, RGB(255, 0, 0), c.small,
                                         c.large));
    EXPECT_EQ(error.GetRectInParent(), Rect(10, 10, 210, 10 + c.height)) << c.small << c.large;
    EXPECT_TRUE(error.IsWindowVisible());
  }
}

TEST_F(TextControls, TheErrorLineDrawsItsMessageOverTheParentAndIgnoresClicks) {
  CTxErrorCtrl error;
  ASSERT_TRUE(error.CreateErrorControl("Please enter a number between 1 and 99.", Rect(10, 10, 170, 50), &parent, 9,
                                       RGB(0xD0, 0x10, 0x10), false, true));
  // No colour is passed, because the creator already took the message's colour.
  error.SetFontColor(14, "Arial", FW_NORMAL);
  const Image shot = Snapshot(error, "txerror-message");
  EXPECT_GT(CountNear(shot, RGB(0xD0, 0x10, 0x10), 40), 10);
  EXPECT_EQ(shot.GetPixel(158, 36), Background()) << "no background of its own";
  const Rect ink = InkBounds(shot, Background());
  EXPECT_LE(ink.left, 2);
  EXPECT_LE(ink.top, 5);
  // A 14-pixel line starting at the top ends above row 20, so ink below that row belongs to a
  // second line.
  EXPECT_GT(ink.bottom, 20) << "wrapped on a second line";

  ui.Click(error);
  EXPECT_TRUE(parent.notes.empty());

  // A new message: the width stays, the height follows the wrapped text.
  error.SetText("One line");
  const int line = GetTextMetrics(Font("Arial", 14)).height;
  // SetText resizes this control at once, with no repaint or font call needed: the height drops
  // from 40 to one line.
  EXPECT_EQ(error.GetRectInParent(), Rect(10, 10, 170, 10 + line));
  error.SetText("A much longer message that wraps onto more than one line here");
  EXPECT_EQ(error.GetRectInParent().Width(), 160);
  // The label grows again after having shrunk to one line, since the text wraps at the kept width
  // of 160 and the height is worked out anew for each message.
  EXPECT_GE(error.GetRectInParent().Height(), 2 * line);
  const Image wrapped = Snapshot(error, "txerror-wrapped");
  EXPECT_GT(InkBounds(wrapped, Background()).bottom, line);
}
