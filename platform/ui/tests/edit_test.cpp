// The Edit control: keys and characters to text, caret and selection (as
// tables), the text limit, read-only fields, the clipboard, scrolling and
// alignment, the formatting rectangle, the mouse, and subclasses that filter
// characters before the default handling.

#include <memory>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// One thing the user does: a key (with Shift or Ctrl held) or typed text.
struct Step {
  // Run looks at text first, so a step with text ignores vk and both modifiers. With empty text
  // the step is one press of vk.
  UINT vk = 0;
  bool shift = false;
  bool ctrl = false;
  std::string text;
};
Step K(UINT vk) { return Step{vk, false, false, ""}; }
Step SK(UINT vk) { return Step{vk, true, false, ""}; }
Step CK(UINT vk) { return Step{vk, false, true, ""}; }
// The string must not be empty: Run would take the step for a key press and press key 0.
Step T(std::string s) { return Step{0, false, false, std::move(s)}; }

// Fixture with one focused edit inside a top-level window. The window stands in for the program's
// dialog: its hook sees the WM_COMMAND messages the edit sends to its parent.
class EditTest : public UiTest {
 protected:
  TestWindow top{"top", &log};
  Edit edit;
  // Notification codes in order of arrival, taken from the high word of WM_COMMAND's wParam. They
  // pile up from SetUp on, so a test that counts from zero has to clear them first.
  std::vector<UINT> notifications;

  void SetUp() override {
    top.CreateTop(Rect(100, 100, 500, 300));
    // Set before the edit is created, so that nothing the edit reports during creation or while
    // taking the focus is missed.
    top.hook = [this](UINT m, WPARAM wp, LPARAM, LRESULT*) {
      if (m == WM_COMMAND) notifications.push_back(HIWORD(wp));
      return false;
    };
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Rect(10, 10, 210, 40), &top, 42));
    edit.SetFont(Font("Arial", 20));
    edit.SetFocus();
  }

  // Plays the steps through the simulated keyboard. A modifier goes down before the key and up
  // after it, in reverse order, so no step leaves Shift or Ctrl held for the next one.
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (!s.text.empty()) {
        ui.TypeText(s.text);
        continue;
      }
      if (s.shift) ui.KeyDown(VK_SHIFT);
      if (s.ctrl) ui.KeyDown(VK_CONTROL);
      ui.PressKey(s.vk);
      if (s.ctrl) ui.KeyUp(VK_CONTROL);
      if (s.shift) ui.KeyUp(VK_SHIFT);
    }
  }
  std::pair<int, int> Sel() {
    // No real selection holds -1, so a GetSel that wrote nothing would fail the comparison. The
    // pair comes back ordered and hides which end the caret is on, which is why tests ask
    // GetCaretIndex as well.
    int a = -1, b = -1;
    edit.GetSel(a, b);
    return {a, b};
  }
  int Count(UINT code) const { return static_cast<int>(std::count(notifications.begin(), notifications.end(), code)); }
};

// A row of the table below. The caret is listed apart from the selection because it shows the
// moving end: Shift+Left twice from the end of "abc" selects 1 to 3 with the caret at 1.
struct KeyCase {
  const char* name;
  std::string start;
  std::vector<Step> steps;
  std::string text;
  int selStart, selEnd, caret;
};

TEST_F(EditTest, KeysAndCharactersGiveTextCaretAndSelection) {
  // Positions count characters, not bytes. In the multi-byte row three characters are typed, Left
  // moves the caret from 3 to 2, and Backspace takes the "t" before it, which leaves two
  // characters and the caret at 1.
  const std::vector<KeyCase> cases = {
      {"typing appends", "", {T("12.5")}, "12.5", 4, 4, 4},
      {"backspace removes the character before the caret", "abc", {K(VK_END), K(VK_BACK)}, "ab", 2, 2, 2},
      {"backspace at the start does nothing", "abc", {K(VK_HOME), K(VK_BACK)}, "abc", 0, 0, 0},
      {"typing inserts at the caret", "abc", {K(VK_END), K(VK_LEFT), K(VK_LEFT), T("X")}, "aXbc", 2, 2, 2},
      {"delete removes the character after the caret", "abc", {K(VK_HOME), K(VK_DELETE)}, "bc", 0, 0, 0},
      {"delete at the end does nothing", "abc", {K(VK_END), K(VK_DELETE)}, "abc", 3, 3, 3},
      {"shift+left selects backwards", "abc", {K(VK_END), SK(VK_LEFT), SK(VK_LEFT)}, "abc", 1, 3, 1},
      {"shift+home selects to the start, typing replaces it", "abc", {K(VK_END), SK(VK_HOME), T("Z")}, "Z", 1, 1, 1},
      {"left collapses a selection to its start", "abcd", {K(VK_END), SK(VK_LEFT), SK(VK_LEFT), K(VK_LEFT)}, "abcd", 2, 2, 2},
      {"right collapses a selection to its end", "abcd", {K(VK_HOME), SK(VK_RIGHT), SK(VK_RIGHT), K(VK_RIGHT)}, "abcd", 2, 2, 2},
      {"ctrl+left jumps by word", "one two", {K(VK_END), CK(VK_LEFT)}, "one two", 4, 4, 4},
      {"ctrl+right jumps to the next word", "one two", {K(VK_HOME), CK(VK_RIGHT)}, "one two", 4, 4, 4},
      {"ctrl+a selects all, backspace clears", "abc", {CK('A'), K(VK_BACK)}, "", 0, 0, 0},
      {"ctrl+a then delete clears", "abc", {CK('A'), K(VK_DELETE)}, "", 0, 0, 0},
      {"enter, tab and escape are no text", "ab", {K(VK_END), K(VK_RETURN), K(VK_TAB), K(VK_ESCAPE)}, "ab", 2, 2, 2},
      {"multi-byte characters count as one", "", {T("\xC3\xA9t\xC3\xA9"), K(VK_LEFT), K(VK_BACK)}, "\xC3\xA9\xC3\xA9", 1, 1, 1},
      {"home and end", "abc", {K(VK_HOME), T("<"), K(VK_END), T(">")}, "<abc>", 5, 5, 5},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one edit. Setting the text also drops the selection and puts the caret at 0,
    // so no case inherits from the one before; rows that work from the end press End themselves.
    edit.SetWindowText(c.start);
    Run(c.steps);
    EXPECT_EQ(edit.GetWindowText(), c.text);
    EXPECT_EQ(Sel(), std::make_pair(c.selStart, c.selEnd));
    EXPECT_EQ(edit.GetCaretIndex(), c.caret);
  }
}

TEST_F(EditTest, SetTextPutsTheCaretAtTheStartAndSetSelFollowsWin32) {
  edit.SetWindowText("hello");
  EXPECT_EQ(Sel(), std::make_pair(0, 0));
  edit.SetSel(0, -1);  // all
  EXPECT_EQ(Sel(), std::make_pair(0, 5));
  edit.SetSel(4, 2);  // caret at 2, ordered when read back
  EXPECT_EQ(Sel(), std::make_pair(2, 4));
  EXPECT_EQ(edit.GetCaretIndex(), 2);
  edit.SetSel(-1, 0);  // deselects, the caret stays
  EXPECT_EQ(Sel(), std::make_pair(2, 2));
  edit.SetSel(99, 99);  // past the end: the end
  EXPECT_EQ(Sel(), std::make_pair(5, 5));
}

TEST_F(EditTest, TheTextLimitStopsTypingAndPastingButNotSetText) {
  edit.LimitText(3);
  // The fourth character meets a full field: it is refused and reported once.
  ui.TypeText("abcd");
  EXPECT_EQ(edit.GetWindowText(), "abc");
  EXPECT_EQ(Count(EN_MAXTEXT), 1);
  SetClipboardText("xyz");
  // Moves the caret into the text without selecting, so the paste has nothing to replace and the
  // room left is 3 - 3 = 0.
  ui.PressKey(VK_LEFT);
  ui.KeyDown(VK_CONTROL);
  ui.PressKey('V');  // nothing fits
  ui.KeyUp(VK_CONTROL);
  EXPECT_EQ(edit.GetWindowText(), "abc");
  // Replacing "bc" leaves one character, so the limit has room for 3 - 1 = 2, and "xyz" is cut to
  // "xy".
  edit.SetSel(1, 3);
  edit.Paste();  // two characters fit in place of the selection
  EXPECT_EQ(edit.GetWindowText(), "axy");
  edit.SetWindowText("longer than the limit");
  EXPECT_EQ(edit.GetWindowText(), "longer than the limit");
  EXPECT_EQ(edit.LineLength(), 21);
}

TEST_F(EditTest, ReadOnlyRefusesChangesButMovesAndCopies) {
  edit.SetWindowText("fixed");
  edit.SetReadOnly(true);
  ui.TypeText("x");
  ui.PressKey(VK_BACK);
  ui.PressKey(VK_DELETE);
  EXPECT_EQ(edit.GetWindowText(), "fixed");
  ui.KeyDown(VK_CONTROL);
  ui.PressKey('A');
  // Ctrl+A has selected all five characters and the copy works. Cut and paste are then refused,
  // and the selection stays in place for the typing at the end of the test.
  ui.PressKey('C');
  ui.PressKey('X');
  ui.PressKey('V');
  ui.KeyUp(VK_CONTROL);
  EXPECT_EQ(edit.GetWindowText(), "fixed");
  EXPECT_EQ(GetClipboardText(), "fixed");
  EXPECT_EQ(Count(EN_CHANGE), 1);  // the SetWindowText only
  edit.SetReadOnly(false);
  ui.TypeText("!");
  EXPECT_EQ(edit.GetWindowText(), "!");  // the selection was replaced
}

TEST_F(EditTest, ClipboardCutCopyPasteByKeysAndMessages) {
  edit.SetWindowText("one two");
  edit.SetSel(0, 3);
  ui.KeyDown(VK_SHIFT);
  ui.PressKey(VK_DELETE);  // Shift+Delete cuts
  ui.KeyUp(VK_SHIFT);
  EXPECT_EQ(edit.GetWindowText(), " two");
  EXPECT_EQ(GetClipboardText(), "one");
  // The cut left the caret at 0, so without End the paste would go in front of " two".
  ui.PressKey(VK_END);
  ui.KeyDown(VK_SHIFT);
  ui.PressKey(VK_INSERT);  // Shift+Insert pastes
  ui.KeyUp(VK_SHIFT);
  EXPECT_EQ(edit.GetWindowText(), " twoone");
  SetClipboardText("first\nsecond");
  // The caret stands at the end after the last paste. Only the part before the line break goes in.
  edit.SendMessage(WM_PASTE);  // one line only
  EXPECT_EQ(edit.GetWindowText(), " twoonefirst");
  edit.SetSel(0, 1);
  edit.SendMessage(WM_CLEAR);
  EXPECT_EQ(edit.GetWindowText(), "twoonefirst");
  edit.SetSel(0, 3);
  ui.KeyDown(VK_CONTROL);
  ui.PressKey(VK_INSERT);  // Ctrl+Insert copies
  ui.KeyUp(VK_CONTROL);
  EXPECT_EQ(GetClipboardText(), "two");
}

TEST_F(EditTest, ChangesAreReportedToTheParent) {
  // Drops what creating and focusing the edit may have reported, so the counts below are this
  // test's own.
  notifications.clear();
  ui.TypeText("ab");
  // One report for each character typed, not one for the whole string.
  EXPECT_EQ(Count(EN_CHANGE), 2);
  ui.PressKey(VK_LEFT);  // moving changes nothing
  EXPECT_EQ(Count(EN_CHANGE), 2);
  top.SetFocus();
  EXPECT_EQ(Count(EN_KILLFOCUS), 1);
  edit.SetWindowText("set");  // a one-line edit reports setting its text
  EXPECT_EQ(Count(EN_CHANGE), 3);
  edit.ModifyStyle(0, ES_MULTILINE);
  edit.SetWindowText("set again");  // a multi-line one does not, as Win32
  EXPECT_EQ(Count(EN_CHANGE), 3);
}

TEST_F(EditTest, TheCaretStaysInViewWhenTheTextIsWiderThanTheField) {
  // Sixty pixels are far too few for twenty characters at this font size, so the text has to
  // scroll.
  edit.MoveWindow(10, 10, 60, 30);
  ui.TypeText("0123456789abcdefghij");
  const Rect r = edit.GetRect();
  // The message gives x in the low word as a signed value. GET_X_LPARAM keeps the sign, which
  // matters here because a character scrolled out on the left has an x below the rectangle.
  auto xOf = [&](int i) { return GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, i)); };
  EXPECT_GE(xOf(20), r.left);
  EXPECT_LT(xOf(20), r.right);
  EXPECT_LT(xOf(0), r.left);  // the start scrolled out on the left
  ui.PressKey(VK_HOME);
  EXPECT_EQ(xOf(0), r.left);
  // Without automatic scrolling the text stops at the edge.
  edit.ModifyStyle(ES_AUTOHSCROLL, 0);
  edit.SetWindowText("");
  ui.TypeText("0123456789abcdefghij");
  // Bounds instead of an exact count, because how many characters fit depends on the widths of the
  // font.
  EXPECT_LT(edit.LineLength(), 20);
  EXPECT_GT(edit.LineLength(), 0);
  EXPECT_LE(GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, edit.LineLength())), r.right);
}

TEST_F(EditTest, RightAlignedTextEndsAtTheRightEdgeUntilItFillsTheField) {
  edit.ModifyStyle(0, ES_RIGHT);
  edit.SetWindowText("42");
  const Rect r = edit.GetRect();
  // Index 2 is the position after the last character. It lies one pixel inside the rectangle,
  // whose right edge is exclusive.
  EXPECT_EQ(GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 2)), r.right - 1);
  EXPECT_GT(GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 0)), r.left);
  edit.SetWindowText(std::string(60, 'w'));
  EXPECT_EQ(GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 0)), r.left);  // too wide: from the left
}

TEST_F(EditTest, TheFormattingRectangleHoldsTheTextUntilFontOrSizeChange) {
  edit.SetWindowText("Hi");
  Rect fr(30, 6, 150, 28);
  // The rectangle is in client coordinates, and its top left corner becomes the position of the
  // first character, here (30, 6).
  edit.SetRect(&fr);
  EXPECT_EQ(edit.GetRect(), fr);
  EXPECT_EQ(edit.SendMessage(EM_POSFROMCHAR, 0), MAKELPARAM(30, 6));
  // The text shows inside the rectangle, nothing of it left of it.
  Argb white = Px(RGB(255, 255, 255));
  // Set by the first pixel that is not white, which also ends both loops.
  bool inked = false;
  for (int x = 30; x < 60 && !inked; ++x)
    for (int y = 6; y < 28 && !inked; ++y) inked = ui.ProbePixel(edit, Point(x, y)) != white;
  EXPECT_TRUE(inked);
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 30; ++y) ASSERT_EQ(ui.ProbePixel(edit, Point(x, y)), white) << x << "," << y;
  // A new font resets the rectangle to the whole client area, and so does a new size below. Code
  // that needs its own rectangle has to set it again after either.
  edit.SetFont(Font("Arial", 16));
  EXPECT_EQ(edit.GetRect(), edit.GetClientRect());
  edit.SetRect(&fr);
  edit.MoveWindow(10, 10, 220, 30);
  EXPECT_EQ(edit.GetRect(), edit.GetClientRect());
}

TEST_F(EditTest, TheCaretShowsOnlyWhileFocused) {
  edit.SetWindowText("ab");
  edit.SetSel(2, 2);
  // The position after the last character, where the caret is drawn. The same pixel turning white
  // once the focus is gone shows that the black came from the caret and not from a letter.
  const int x = GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 2));
  EXPECT_EQ(ui.ProbePixel(edit, Point(x, 10)), Px(RGB(0, 0, 0)));
  top.SetFocus();
  EXPECT_EQ(ui.ProbePixel(edit, Point(x, 10)), Px(RGB(255, 255, 255)));
}

TEST_F(EditTest, TheMousePlacesTheCaretDragsASelectionAndDoubleClickSelectsAWord) {
  edit.SetWindowText("alpha beta");
  // Takes the focus away first, so that the click itself has to bring it back.
  top.SetFocus();
  auto xOf = [&](int i) { return GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, i)); };
  ui.Click(edit, Point(xOf(2) + 1, 10));
  EXPECT_EQ(GetFocus(), &edit);
  EXPECT_EQ(Sel(), std::make_pair(2, 2));
  ui.MouseDown(edit.ClientToScreen(Point(xOf(1), 10)));
  ui.MouseMove(edit.ClientToScreen(Point(xOf(4), 10)));
  ui.MouseUp(edit.ClientToScreen(Point(xOf(4), 10)));
  EXPECT_EQ(Sel(), std::make_pair(1, 4));
  // Puts a second between the drag and the double click, so their presses lie well apart in time.
  ui.AdvanceClock(1000);
  // Character 7 is inside "beta", which runs from 6 to 10.
  ui.DoubleClick(edit.ClientToScreen(Point(xOf(7), 10)));
  EXPECT_EQ(Sel(), std::make_pair(6, 10));
}

// A field that takes digits only: it filters characters and keys before the
// edit's own handling, as the program's fields do.
class DigitsEdit : public Edit {
 protected:
  // Character 8 is Backspace, which arrives as a character like any other. It has to pass, or the
  // field could not be corrected.
  void OnChar(UINT ch, UINT repeat, UINT flags) override {
    if ((ch >= '0' && ch <= '9') || ch == 8) Edit::OnChar(ch, repeat, flags);
  }
  // Delete produces no character, so OnChar cannot stop it and it is filtered here. Other keys go
  // on to the edit, which needs them for Home and End.
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    if (vk != VK_DELETE) Edit::OnKeyDown(vk, repeat, flags);
  }
};

TEST_F(EditTest, ASubclassFiltersCharactersAndKeysFirst) {
  DigitsEdit digits;
  ASSERT_TRUE(digits.Create(WS_VISIBLE | ES_AUTOHSCROLL, Rect(10, 50, 210, 80), &top, 43));
  digits.SetFocus();
  ui.TypeText("a1b2c3");
  EXPECT_EQ(digits.GetWindowText(), "123");
  ui.PressKey(VK_HOME);
  ui.PressKey(VK_DELETE);  // swallowed
  EXPECT_EQ(digits.GetWindowText(), "123");
  ui.PressKey(VK_END);
  ui.PressKey(VK_BACK);
  EXPECT_EQ(digits.GetWindowText(), "12");
}

}  // namespace
}  // namespace uitest
