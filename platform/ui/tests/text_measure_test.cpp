// Measuring text from one layout: every prefix and every part of a line read
// from it agrees with measuring that part alone; text lengths are counted in
// characters across the window text, the edit's messages and its caret.

#include "platform/ui/tests/test_support.h"
#include "platform/ui/text/text_engine.h"

namespace uitest {
namespace {

const Font kArial20("Arial", 20);

TEST(LineMeasure, PartsMatchMeasuringThemAlone) {
  const std::string texts[] = {
      "Meter 12.5 mg/dL",
      "Zürich Łódź ñandú çà",     // accented letters of the keyboards the program serves
      "e\xCC\x81t\xC3\xA9",       // a combining accent, then a precomposed one
      "  two  blanks\tand a tab",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    detail::LineMeasure m(kArial20, text);
    std::vector<size_t> starts = utf8::CharStarts(text);
    int previous = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
      const int x = m.X(starts[i]);
      EXPECT_GE(x, previous);  // positions never go back
      previous = x;
      // Kerning across the cut may move a prefix by a pixel at most.
      EXPECT_NEAR(x, detail::LineWidth(kArial20, std::string_view(text).substr(0, starts[i])), 1) << i;
    }
    EXPECT_EQ(m.X(text.size()), detail::LineWidth(kArial20, text));
  }
  // A part in the middle ("Łódź" of the second text) measures as itself.
  const std::string& accented = texts[1];
  detail::LineMeasure part(kArial20, accented);
  const size_t from = accented.find("Łódź"), to = from + std::string("Łódź").size();
  EXPECT_NEAR(part.Width(from, to), detail::LineWidth(kArial20, "Łódź"), 1);

  detail::LineMeasure m(kArial20, "abc");
  EXPECT_EQ(m.Width(2, 1), 0);             // an empty part
  EXPECT_EQ(m.Width(0, 99), m.X(3));       // cut to the text
}

TEST_F(UiTest, TextLengthsAreCountedInCharacters) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 300, 100));
  const std::string name = "Łódź Ñandú";  // 10 characters, 14 bytes
  top.SetWindowText(name);
  EXPECT_EQ(top.GetWindowTextLength(), 10);
  std::string got;
  EXPECT_EQ(top.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&got)), 10);
  EXPECT_EQ(got, name);

  Edit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, Rect(10, 10, 290, 40), &top, 1));
  edit.SetFont(kArial20);
  edit.LimitText(6);
  edit.SetFocus();
  ui.TypeText("Gdańsk!");  // the limit counts characters: ń is one
  EXPECT_EQ(edit.GetWindowText(), "Gdańsk");
  EXPECT_EQ(edit.GetWindowTextLength(), 6);
  EXPECT_EQ(edit.LineLength(), 6);
  int a = -1, b = -1;
  edit.GetSel(a, b);
  EXPECT_EQ(a, 6);
  EXPECT_EQ(edit.GetCaretIndex(), 6);
  edit.SetSel(3, 4);
  edit.ReplaceSel("n");
  EXPECT_EQ(edit.GetWindowText(), "Gdansk");

  // The caret positions are the text's own: after "Gdań" the caret stands
  // where the prefix ends.
  edit.SetWindowText("Gdańsk");
  const int x0 = GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 0));
  const int x4 = GET_X_LPARAM(edit.SendMessage(EM_POSFROMCHAR, 4));
  EXPECT_NEAR(x4 - x0, GetTextExtent(kArial20, "Gdań").cx, 1);
}

}  // namespace
}  // namespace uitest
