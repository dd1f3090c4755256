// The edit box: one table of typed and pasted characters per filter mode
// (text, selection, separator, character -> text and notifications), the
// routes of its notifications with and without a handler window through a
// focus cycle, the decimal completion on leaving, the hint rules, the border
// layout and the looks (probed on headless snapshots, txedit-*.png).

#include <gtest/gtest.h>

#include <functional>

#include "controls/tests/test_support.h"
#include "controls/tx_edit.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/decimal_separator.h"

using namespace ui;
using txtest::CountNear;
using txtest::InkBounds;
using txtest::Px;

namespace {

constexpr COLORREF kLeftEnd = RGB(150, 60, 170), kRightEnd = RGB(40, 160, 40);
constexpr COLORREF kTopEdge = RGB(40, 40, 200), kBottomEdge = RGB(220, 160, 20);
constexpr UINT kId = 77;

class EditBox : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    SetDecimalSeparatorOverride(".");
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 500, 300)));
    top = Picture("top.png", 4, 2, kTopEdge);
    bottom = Picture("bottom.png", 4, 2, kBottomEdge);
    left = Picture("left.png", 3, 32, kLeftEnd);
    right = Picture("right.png", 3, 32, kRightEnd);
  }
  void TearDown() override {
    SetDecimalSeparatorOverride(std::nullopt);
    ControlsTest::TearDown();
  }
  std::string Picture(const std::string& name, int w, int h, COLORREF c) {
    ImagePainter p(w, h);
    p.FillSolidRect(Rect(0, 0, w, h), c);
    const std::string path = programDir_ + name;
    EXPECT_TRUE(p.GetImage().SavePng(path));
    return path;
  }
  // A framed edit as the forms make it.
  void Make(CTxEdit& edit, Rect r, UINT id = kId) {
    ASSERT_EQ(edit.CreateCtrl(r, &parent, id, 0), 1);
    edit.SetImage(top, bottom, left, right);
  }
  // The WM_TX_ notifications a window got from the edit kId, by name, from
  // a position on.
  static std::string Trace(const txtest::Parent& w, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < w.notes.size(); ++i) {
      const auto& n = w.notes[i];
      if (n.wParam != kId) continue;
      const char* name = n.message == WM_TX_EDITEDCTRL          ? "edited"
                         : n.message == WM_TX_TABEDITCTRL       ? "tab"
                         : n.message == WM_TX_EDITCTRLKILLFOCUS ? "killfocus"
                         : n.message == WM_TX_EDITCTRLCLICK     ? "click"
                                                                : nullptr;
      if (!name) continue;
      if (!out.empty()) out += ' ';
      out += name;
    }
    return out;
  }

  txtest::Parent parent;
  std::string top, bottom, left, right;
};

}  // namespace

TEST_F(EditBox, TypedAndPastedCharactersGoThroughTheModesFilter) {
  constexpr uint32_t kPaste = 0x16;  // Ctrl+V
  const struct {
    const char* name;
    int mode;
    const char* separator;
    const char* text;
    int selStart, selEnd;  // the caret when equal
    uint32_t ch;
    const char* clipboard;
    const char* expect;
    const char* notes;
    int maxLength = 65;
  } cases[] = {
      // Number mode.
      {"a first digit", 3, ".", "", 0, 0, '1', "", "1", "edited"},
      {"a second decimal", 3, ".", "1.2", 3, 3, '5', "", "1.25", "edited"},
      {"a third decimal", 3, ".", "1.25", 4, 4, '3', "", "1.25", ""},
      {"a second separator", 3, ".", "1.25", 4, 4, '.', "", "1.25", ""},
      {"a separator over the selected separator", 3, ".", "1.25", 0, 4, '.', "", "1.25", ""},
      {"a digit before the separator", 3, ".", "1.25", 0, 0, '7', "", "71.25", "edited"},
      {"a digit over a selected decimal", 3, ".", "1.25", 3, 4, '9', "", "1.29", "edited"},
      {"a separator typed after SetText's", 3, ".", "12.", 1, 1, '.', "", "12.", ""},
      {"a letter", 3, ".", "12", 2, 2, 'a', "", "12", "edited"},
      {"backspace after two decimals", 3, ".", "1.25", 4, 4, 8, "", "1.2", "edited"},
      {"a point where the separator is a comma", 3, ",", "12", 2, 2, '.', "", "12", "edited"},
      {"a comma where the separator is a comma", 3, ",", "12", 2, 2, ',', "", "12,", "edited"},
      {"a digit at the length limit", 3, ".", "1.2", 1, 1, '3', "", "1.2", "", 3},
      {"backspace at the length limit", 3, ".", "1.2", 3, 3, 8, "", "1.", "edited", 3},
      {"pasting more decimals than two", 3, ".", "", 0, 0, kPaste, "12.345", "12.34", "edited"},
      {"pasting behind one decimal", 3, ".", "1.5", 3, 3, kPaste, "2.5", "1.52", "edited"},
      {"pasting a second separator", 3, ".", "4.1", 0, 0, kPaste, "9.9", "994.1", "edited"},
      {"pasting letters", 3, ".", "7", 1, 1, kPaste, "abc", "7", "edited"},
      {"pasting with a comma separator", 3, ",", "", 0, 0, kPaste, "1.5,25", "15,25", "edited"},
      // Date mode.
      {"a date digit", 6, ".", "12", 2, 2, '0', "", "120", "edited"},
      {"a slash", 6, ".", "12", 2, 2, '/', "", "12/", "edited"},
      {"a hyphen", 6, ".", "12", 2, 2, '-', "", "12-", "edited"},
      {"a point in a date", 6, ".", "12", 2, 2, '.', "", "12", "edited"},
      {"a letter in a date", 6, ".", "12", 2, 2, 'x', "", "12", "edited"},
      {"pasting a date with words", 6, ".", "", 0, 0, kPaste, "12/05/2024 today", "12/05/2024", "edited"},
      {"pasting over the whole date", 6, ".", "01/01/2020", 0, 10, kPaste, "3-4", "3-4", "edited"},
      {"pasting at the length limit", 6, ".", "1/2", 3, 3, kPaste, "3", "1/2", "", 3},
      // Name mode.
      {"a letter in a name", 0, ".", "Jo", 2, 2, 'e', "", "Joe", "edited"},
      {"a digit in a name", 0, ".", "Jo", 2, 2, '1', "", "Jo", "edited"},
      {"a blank in a name", 0, ".", "Jo", 2, 2, ' ', "", "Jo", "edited"},
      {"a Latin-1 letter", 0, ".", "Ren", 3, 3, 0xE9, "", "Ren\xC3\xA9", "edited"},
      {"a Polish letter", 0, ".", "Pawe", 4, 4, 0x142, "", "Pawe\xC5\x82", "edited"},
      {"a Greek letter", 0, ".", "", 0, 0, 0x3A9, "", "\xCE\xA9", "edited"},
      {"a Turkish letter", 0, ".", "Do", 2, 2, 0x11F, "", "Do\xC4\x9F", "edited"},
      {"a euro sign", 0, ".", "A", 1, 1, 0x20AC, "", "A", "edited"},
      {"a letter at the length limit", 0, ".", "Anna", 4, 4, 'b', "", "Anna", "", 4},
      {"Enter", 0, ".", "Jo", 2, 2, '\r', "", "Jo", "killfocus"},
      {"Tab", 0, ".", "Jo", 2, 2, '\t', "", "Jo", "tab"},
      {"Ctrl+A is no edit key", 0, ".", "Jo", 2, 2, 1, "", "Jo", "edited"},
      {"pasting a name with digits", 0, ".", "", 0, 0, kPaste, "\xC5\xBB\xC3\xB3\xC5\x82w 12", "\xC5\xBB\xC3\xB3\xC5\x82w",
       "edited"},
      {"pasting the first line only", 0, ".", "", 0, 0, kPaste, "Ann\r\nBob", "Ann", "edited"},
      {"pasting into a selection", 5, ".", "abc", 1, 2, kPaste, "X-9", "aX9c", "edited"},
      {"pasting a comma into text mode 4", 4, ".", "", 0, 0, kPaste, "a,b", "ab", "edited"},
      {"a comma in text mode 7", 7, ".", "a", 1, 1, ',', "", "a", "edited"},
      {"a comma in text mode 1", 1, ".", "a", 1, 1, ',', "", "a,", "edited"},
      {"a Greek letter in text mode 1", 1, ".", "", 0, 0, 0x3B1, "", "\xCE\xB1", "edited"},
      {"any letter in mode 9", 9, ".", "a", 1, 1, 'b', "", "a", "edited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDecimalSeparatorOverride(c.separator);
    CTxEdit edit;
    Make(edit, Rect::FromXYWH(10, 10, 300, 32));
    edit.SetValidation(static_cast<CTxEdit::Validation>(c.mode), c.maxLength);
    edit.SetText(c.text);
    edit.SetFocus();
    edit.SetSel(c.selStart, c.selEnd);
    SetClipboardText(c.clipboard);
    parent.notes.clear();
    edit.SendMessage(WM_CHAR, c.ch);
    EXPECT_EQ(edit.GetWindowText(), c.expect);
    EXPECT_EQ(Trace(parent), c.notes);
    edit.DestroyWindow();
  }
}

TEST_F(EditBox, EveryWayOfPastingIsFiltered) {
  // Ctrl+V typed, Shift+Insert, and WM_PASTE sent by the program.
  const std::function<void(CTxEdit&)> routes[] = {
      [this](CTxEdit&) {
        ui.KeyDown(VK_CONTROL);
        ui.PressKey('V');
        ui.KeyUp(VK_CONTROL);
      },
      [this](CTxEdit&) {
        ui.KeyDown(VK_SHIFT);
        ui.PressKey(VK_INSERT);
        ui.KeyUp(VK_SHIFT);
      },
      [](CTxEdit& e) { e.SendMessage(WM_PASTE); },
  };
  for (const auto& paste : routes) {
    CTxEdit edit;
    Make(edit, Rect::FromXYWH(10, 10, 300, 32));
    edit.SetValidation(CTxEdit::kDecimal, 10);
    edit.SetFocus();
    SetClipboardText("3.14159 mg");
    paste(edit);
    EXPECT_EQ(edit.GetWindowText(), "3.14");
    edit.SetReadOnly(1);
    edit.SetSel(0, 4);
    paste(edit);
    EXPECT_EQ(edit.GetWindowText(), "3.14") << "a read-only field takes no paste";
    edit.DestroyWindow();
  }
}

TEST_F(EditBox, NotificationsThroughAFocusCycleWithAndWithoutAHandler) {
  for (const bool withHandler : {false, true}) {
    SCOPED_TRACE(withHandler ? "with a handler window" : "without a handler window");
    txtest::Parent handler;
    ASSERT_TRUE(handler.CreateTop(Rect::FromXYWH(600, 20, 50, 50)));
    CTxEdit name, next;
    Make(name, Rect::FromXYWH(10, 10, 300, 32));
    Make(next, Rect::FromXYWH(10, 60, 300, 32), kId + 1);
    name.SetHintedText("First name");
    name.EnableHintedText(1);
    if (withHandler) name.SetMessageHandler(&handler);
    EXPECT_EQ(name.GetWindowText(), "First name");
    EXPECT_EQ(name.IsHintedText(), 1);
    EXPECT_EQ(name.GetText(), "");
    parent.notes.clear();

    // A click: the hint goes, the caret is placed, the click reported.
    ui.Click(name, Point(40, 16));
    EXPECT_EQ(GetFocus(), &name);
    EXPECT_EQ(name.GetWindowText(), "");
    EXPECT_EQ(name.IsHintedText(), 0);
    // Two keys: each character and each release report an edit.
    ui.KeyDown(VK_SHIFT);
    ui.PressKey('A');
    ui.KeyUp(VK_SHIFT);
    ui.PressKey('L');
    EXPECT_EQ(name.GetText(), "Al");
    // Shift+Tab: the field keeps the focus and reports the Tab with 1.
    ui.KeyDown(VK_SHIFT);
    ui.PressKey(VK_TAB);
    ui.KeyUp(VK_SHIFT);
    EXPECT_EQ(GetFocus(), &name);
    // Leaving the field.
    next.SetFocus();

    const std::string typing = "edited edited edited edited";  // A down/up, L down/up
    if (withHandler) {
      EXPECT_EQ(Trace(handler), "click " + typing);
      EXPECT_EQ(Trace(parent), "tab killfocus");
    } else {
      EXPECT_EQ(Trace(handler), "");
      EXPECT_EQ(Trace(parent), "click " + typing + " tab killfocus");
    }
    // The parameters: id with 0x8080, 0, Shift's 1 and 0x807F.
    for (const txtest::Parent* w : {&parent, &handler})
      for (const auto& n : w->notes) {
        if (n.message < WM_TX_EDITEDCTRL) continue;
        EXPECT_EQ(n.wParam, kId);
        const LPARAM want = n.message == WM_TX_EDITCTRLCLICK       ? 0x8080
                            : n.message == WM_TX_TABEDITCTRL       ? 1
                            : n.message == WM_TX_EDITCTRLKILLFOCUS ? 0x807F
                                                                   : 0;
        EXPECT_EQ(n.lParam, want);
      }

    // Emptied and left, a name field shows its hint again; Enter reports
    // the leaving without the focus going.
    const size_t mark = parent.notes.size();
    name.SetFocus();
    name.SetText("");
    next.SetFocus();
    EXPECT_EQ(name.GetWindowText(), "First name");
    EXPECT_EQ(name.IsHintedText(), 1);
    name.SetFocus();
    ui.PressKey(VK_RETURN);
    EXPECT_EQ(GetFocus(), &name);
    EXPECT_EQ(Trace(parent, mark), "killfocus killfocus");
  }
}

TEST_F(EditBox, ANumberFieldGetsItsDecimalOnLeaving) {
  const struct {
    const char* separator;
    const char* typed;
    const char* left;
  } cases[] = {
      {".", "12", "12.0"}, {".", "5.", "5.0"}, {".", "7", "7"}, {".", "12.5", "12.5"}, {",", "12", "12,0"},
      {",", "3,", "3,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.separator);
    SetDecimalSeparatorOverride(c.separator);
    CTxEdit number, other;
    Make(number, Rect::FromXYWH(10, 10, 120, 32));
    Make(other, Rect::FromXYWH(10, 60, 120, 32), kId + 1);
    number.SetValidation(CTxEdit::kDecimal, 5);
    number.SetFocus();
    ui.TypeText(c.typed);
    other.SetFocus();
    EXPECT_EQ(number.GetWindowText(), c.left);
  }
}

TEST_F(EditBox, HintTextReadOnlyAndDisabledFields) {
  CTxEdit edit, other;
  Make(edit, Rect::FromXYWH(10, 10, 300, 32));
  Make(other, Rect::FromXYWH(10, 60, 300, 32), kId + 1);
  edit.SetHintedText("Surname");
  edit.EnableHintedText(1);
  // Typing the hint's word counts as empty unless the hint is a value.
  edit.SetFocus();
  ui.TypeText("SURname");
  EXPECT_EQ(edit.GetText(), "");
  edit.SetHintAsDefault(1);
  EXPECT_EQ(edit.GetText(), "SURname");
  // A field never given a filter takes letters, 65 at most.
  other.SetFocus();
  ui.TypeText(std::string(70, 'a') + "1");
  EXPECT_EQ(other.GetWindowText(), std::string(65, 'a'));

  // Read-only: keys and characters are swallowed; a key release acts as a
  // leaving; a click is still reported.
  edit.SetText("Kowalski");
  edit.SetReadOnly(1);
  edit.SetFocus();
  parent.notes.clear();
  ui.PressKey('X');
  ui.PressKey(VK_BACK);
  EXPECT_EQ(edit.GetWindowText(), "Kowalski");
  ui.Click(edit, Point(40, 16));
  EXPECT_EQ(Trace(parent), "killfocus killfocus click");
  EXPECT_EQ(edit.IsTextInLimit('X'), 1);

  // SetState(FALSE): grey and disabled; TRUE gives the normal colour back.
  edit.SetState(0);
  EXPECT_FALSE(edit.IsWindowEnabled());
  EXPECT_TRUE(edit.IsReadOnly());
  Image shot = Snapshot(edit, "txedit-disabled");
  EXPECT_GT(CountNear(shot, 0x9A9A9A, 30), 20);
  EXPECT_EQ(CountNear(shot, RGB(0, 0, 0), 40), 0);
  edit.SetState(1);
  EXPECT_FALSE(edit.IsReadOnly());
  EXPECT_GT(CountNear(ui.Snapshot(edit), RGB(0, 0, 0), 40), 20);

  // The limit of a field at its maximum.
  edit.SetValidation(CTxEdit::kLetters, 8);
  EXPECT_EQ(edit.IsTextInLimit('X'), 0);
  for (UINT key : {VK_BACK, VK_TAB, VK_LEFT, VK_RIGHT, VK_DELETE}) EXPECT_EQ(edit.IsTextInLimit(key), 1);
}

TEST_F(EditBox, ADateFieldIsTypedPartByPart) {
  // A date field holding 12/18/2026 is clicked on a character, then keys go
  // in ("\b" backspace, "<" left arrow); the text and the selection after.
  const struct {
    const char* name;
    int clickAt;  // character index
    const char* keys;
    const char* shows;
    int selFrom, selTo;
  } cases[] = {
      {"the month typed over", 0, "03", "03/18/2026", 3, 5},
      {"one digit of it, then a separator", 4, "5/", "12/5/2026", 5, 9},
      {"the day, then the year", 3, "052025", "12/05/2025", 6, 10},
      {"the year stays selected", 8, "2031", "12/18/2031", 6, 10},
      {"a two-digit year", 7, "24", "12/18/24", 8, 8},
      {"backspace deletes the part", 1, "\b", "/18/2026", 0, 0},
      {"a full field: the part at the caret typed over", 6, "<9", "12/18/9", 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxEdit edit;
    Make(edit, Rect::FromXYWH(10, 10, 300, 32));
    edit.SetValidation(CTxEdit::kDate, 10);
    edit.EnableHintedText(0);
    edit.SetText("12/18/2026");
    const int x = LOWORD(static_cast<DWORD>(edit.SendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(c.clickAt))));
    ui.Click(edit, Point(x + 2, 16));
    ASSERT_EQ(GetFocus(), &edit);
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\b')
        ui.PressKey(VK_BACK);
      else if (*k == '<')
        ui.PressKey(VK_LEFT);
      else
        ui.TypeText(std::string(1, *k));
    }
    EXPECT_EQ(edit.GetWindowText(), c.shows);
    int from = -1, to = -1;
    edit.GetSel(from, to);
    EXPECT_EQ(from, c.selFrom);
    EXPECT_EQ(to, c.selTo);
  }
  // Typed from an empty field, a date goes in as it is typed.
  CTxEdit empty;
  Make(empty, Rect::FromXYWH(10, 60, 300, 32));
  empty.SetValidation(CTxEdit::kDate, 10);
  empty.SetFocus();
  ui.TypeText("1/5/2026");
  EXPECT_EQ(empty.GetWindowText(), "1/5/2026");
}

TEST_F(EditBox, BorderPicturesFrameTheFieldAndTheLineSitsInTheMiddle) {
  CTxEdit edit;
  Make(edit, Rect::FromXYWH(10, 10, 200, 50));
  // As wide as it was made (nothing past the right end), as high as the
  // left end; the line centred between the top and the bottom edge.
  const Rect placed = edit.GetRectInParent();
  EXPECT_EQ(placed, Rect::FromXYWH(10, 10, 200, 32));
  const int lineTop = [&] { return 2 + (28 - GetTextMetrics(*edit.GetFont()).height) / 2; }();
  EXPECT_GT(lineTop, 1);
  EXPECT_EQ(edit.GetRect(), Rect(5, lineTop, 195, 32)) << "the text area inside the pictures";
  edit.SetText("Anna");
  const Image shot = Snapshot(edit, "txedit-typed");
  EXPECT_EQ(shot.Width(), 200);
  EXPECT_EQ(shot.GetPixel(1, 16), Px(kLeftEnd));
  EXPECT_EQ(shot.GetPixel(198, 16), Px(kRightEnd));
  EXPECT_EQ(shot.GetPixel(199, 16), Px(kRightEnd)) << "the right end closes the field";
  EXPECT_EQ(shot.GetPixel(100, 0), Px(kTopEdge));
  EXPECT_EQ(shot.GetPixel(100, 31), Px(kBottomEdge));
  EXPECT_EQ(shot.GetPixel(150, 16), Px(RGB(255, 255, 255)));
  const Rect ink = InkBounds(shot, Px(RGB(255, 255, 255)), 80, Rect(3, 2, 197, 30));
  EXPECT_GE(ink.left, 5);
  EXPECT_LT(ink.left, 12);
  // Capitals without descenders: no nearer the top edge than the bottom one.
  EXPECT_LE(30 - ink.bottom, ink.top - 2 + 1) << "the text does not sit high";
  // A paint changes neither size nor font.
  const Font before = *edit.GetFont();
  edit.Invalidate();
  ui.Snapshot(edit);
  EXPECT_EQ(edit.GetRectInParent(), placed);
  EXPECT_EQ(*edit.GetFont(), before);
  // Again: the same layout.
  edit.SetImage(top, bottom, left, right);
  EXPECT_EQ(edit.GetRectInParent(), placed);
  EXPECT_EQ(edit.GetRect(), Rect(5, lineTop, 195, 32));

  // A missing picture leaves the layout as it was from that picture on.
  CTxEdit unframed;
  ASSERT_EQ(unframed.CreateCtrl(Rect::FromXYWH(10, 100, 200, 50), &parent, 5, 0), 1);
  unframed.SetImage(top, bottom, left, programDir_ + "gone.png");
  EXPECT_EQ(unframed.GetRectInParent(), Rect::FromXYWH(10, 100, 200, 50));
  EXPECT_EQ(ui.ProbePixel(unframed, Point(1, 16)), Px(kLeftEnd));
  EXPECT_EQ(ui.ProbePixel(unframed, Point(199, 16)), Px(RGB(255, 255, 255)));
}

// A one-letter field's hint ("M.I.") is wider than its text area at the
// hint's size: it is shown smaller, inside the frame; a hint that fits, or a
// typed letter, keeps the full size.
TEST_F(EditBox, AHintWiderThanItsFieldIsShownSmallerInsideTheFrame) {
  CTxEdit narrow, wide;
  Make(narrow, Rect::FromXYWH(10, 10, 30, 32));
  Make(wide, Rect::FromXYWH(10, 60, 80, 32), kId + 1);
  for (CTxEdit* edit : {&narrow, &wide}) {
    edit->SetHintedText("M.I.");
    edit->EnableHintedText(1);
  }
  ASSERT_NE(wide.GetFont(), nullptr);
  EXPECT_EQ(wide.GetFont()->height, 26) << "a hint that fits keeps its size";
  ASSERT_NE(narrow.GetFont(), nullptr);
  EXPECT_TRUE(narrow.GetFont()->italic);
  EXPECT_LT(narrow.GetFont()->height, 26);
  const Rect area = narrow.GetRect();
  EXPECT_LE(GetTextExtent(*narrow.GetFont(), "M.I.").cx, area.Width());
  // Ink of the hint (the frame's colours are not near black).
  const Image shot = Snapshot(narrow, "txedit-narrow-hint");
  const Rect ink = InkBounds(shot, Px(RGB(255, 255, 255)), 80, Rect(3, 2, 27, 30));
  EXPECT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, area.left - 1);
  EXPECT_LE(ink.right, area.right + 1) << "the hint ends inside the text area";
  // A longer hint in the wide field is fitted again.
  wide.SetHintedText("Middle initial");
  EXPECT_LT(wide.GetFont()->height, 26);
  EXPECT_LE(GetTextExtent(*wide.GetFont(), "Middle initial").cx, wide.GetRect().Width());
  // Typing takes the typing font at its size.
  narrow.SetFocus();
  EXPECT_FALSE(narrow.GetFont()->italic);
  EXPECT_EQ(narrow.GetFont()->height, 26);
}

TEST_F(EditBox, FontsFollowTheHintStateAndTheErrorLookIsRed) {
  CTxEdit edit, other;
  Make(edit, Rect::FromXYWH(10, 10, 300, 32));
  Make(other, Rect::FromXYWH(10, 60, 300, 32), kId + 1);
  edit.SetHintedText("Enter a name");
  edit.EnableHintedText(1);
  ASSERT_NE(edit.GetFont(), nullptr);
  EXPECT_TRUE(edit.GetFont()->italic) << "the hint font while the hint shows";
  EXPECT_EQ(edit.GetFont()->weight, FW_THIN);
  auto lineTop = [&] { return 2 + (28 - GetTextMetrics(*edit.GetFont()).height) / 2; };
  EXPECT_EQ(edit.GetRect(), Rect(5, lineTop(), 295, 32)) << "the text area set again after the font change";
  Snapshot(edit, "txedit-hint");
  edit.SetFocus();
  EXPECT_FALSE(edit.GetFont()->italic);
  EXPECT_EQ(edit.GetFont()->height, 26);
  EXPECT_EQ(edit.GetFont()->weight, FW_NORMAL);
  edit.SetEditFont(20, FW_BOLD);
  EXPECT_EQ(edit.GetFont()->weight, FW_BOLD);
  EXPECT_EQ(edit.GetRect(), Rect(5, lineTop(), 295, 32));

  ui.TypeText("Marta");
  other.SetFocus();
  Image shot = ui.Snapshot(edit);
  EXPECT_EQ(CountNear(shot, RGB(255, 0, 0), 60), 0);
  edit.SetErrorState(1);
  shot = Snapshot(edit, "txedit-error");
  EXPECT_GT(CountNear(shot, RGB(255, 0, 0), 60), 20);
  edit.SetErrorState(0);
  EXPECT_EQ(CountNear(ui.Snapshot(edit), RGB(255, 0, 0), 60), 0);
}
