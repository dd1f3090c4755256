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

// While a listener is set, every text a window's paint draws is reported
// with the pixels its glyphs cover and the box it may show in (its DrawText
// rectangle within the window's visible area), so a check can find labels
// that are cut or ellipsised.
class DrawnTexts : public UiTest {
 protected:
  struct Case {
    const char* name;
    Rect child;       // the drawing window, in its parent's client area
    Rect textRect;    // DrawText's rectangle, or empty for TextOut at (2, 2)
    UINT format;
    bool fits;        // the ink stays inside the box
    bool shortened;
  };
  std::vector<DrawnText> drawn;
  void SetUp() override { SetDrawnTextListener([this](const DrawnText& d) { drawn.push_back(d); }); }
  void TearDown() override { SetDrawnTextListener(nullptr); }
};

TEST_F(DrawnTexts, InkAndBoxShowWhetherATextFits) {
  const Case cases[] = {
      {"fits", Rect(0, 0, 200, 40), Rect(0, 0, 200, 40), DT_SINGLELINE | DT_VCENTER, true, false},
      {"too narrow", Rect(0, 0, 200, 40), Rect(0, 0, 30, 40), DT_SINGLELINE | DT_VCENTER, false, false},
      {"too low for the descenders", Rect(0, 0, 200, 40), Rect(0, 0, 200, 14), DT_SINGLELINE, false, false},
      {"wider than the window", Rect(0, 0, 40, 40), Rect(0, 0, 200, 40), DT_SINGLELINE, false, false},
      {"cut by the parent", Rect(350, 0, 550, 40), Rect(0, 0, 200, 40), DT_SINGLELINE, false, false},
      {"no clip stays in the window", Rect(0, 0, 200, 40), Rect(0, 0, 10, 10), DT_SINGLELINE | DT_NOCLIP, true,
       false},
      {"ellipsis", Rect(0, 0, 200, 40), Rect(0, 0, 60, 40), DT_SINGLELINE | DT_END_ELLIPSIS, true, true},
      {"text out fits", Rect(0, 0, 200, 40), Rect(), 0, true, false},
      {"text out cut", Rect(0, 0, 40, 40), Rect(), 0, false, false},
  };
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 400, 300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow child("child");
    child.hook = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
      if (msg != WM_PAINT) return false;
      Painter& p = *reinterpret_cast<Painter*>(wp);
      p.SelectFont(Font("Arial", -16));
      if (c.textRect.IsEmpty())
        p.TextOut(2, 2, "Long-acting insulin");
      else
        p.DrawText(std::string_view("Long-acting insulin"), c.textRect, c.format);
      *result = 0;
      return true;
    };
    child.CreateChild(&top, c.child);
    drawn.clear();
    ui.Pump();
    ASSERT_EQ(drawn.size(), 1u);
    const DrawnText& d = drawn[0];
    EXPECT_EQ(d.window, &child);
    EXPECT_EQ(d.text, "Long-acting insulin");
    EXPECT_EQ(d.shortened, c.shortened);
    EXPECT_FALSE(d.ink.IsEmpty());
    EXPECT_EQ(d.box.Intersect(d.ink) == d.ink, c.fits)
        << "box " << d.box.left << "," << d.box.top << "," << d.box.right << "," << d.box.bottom << " ink "
        << d.ink.left << "," << d.ink.top << "," << d.ink.right << "," << d.ink.bottom;
    child.DestroyWindow();
  }
  // A paint that shortens the text first and draws what is left reports the cut.
  TestWindow shortening("shortening");
  shortening.hook = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    Painter& p = *reinterpret_cast<Painter*>(wp);
    std::string text = "Long-acting insulin";
    Rect r(0, 0, 60, 30);
    p.DrawText(text, r, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
    p.DrawText(std::string_view(text), r, DT_SINGLELINE);
    *result = 0;
    return true;
  };
  shortening.CreateChild(&top, Rect(0, 0, 200, 40));
  drawn.clear();
  ui.Pump();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_TRUE(drawn[0].shortened);
  EXPECT_EQ(drawn[0].text, "Long-acting insulin");
  EXPECT_NE(drawn[0].shown, drawn[0].text);
  shortening.DestroyWindow();
  // A wrapped text needs its lines' cells: two lines, blank lines after them
  // not counted.
  TestWindow wrapping("wrapping");
  wrapping.hook = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    Painter& p = *reinterpret_cast<Painter*>(wp);
    p.SelectFont(Font("Arial", -16));
    p.DrawText(std::string_view("Home screen Home screen\n\n"), Rect(0, 0, 110, 80), DT_WORDBREAK);
    *result = 0;
    return true;
  };
  wrapping.CreateChild(&top, Rect(0, 0, 200, 100));
  drawn.clear();
  ui.Pump();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].ink.top, 0);
  EXPECT_EQ(drawn[0].ink.bottom, 2 * GetTextMetrics(Font("Arial", -16)).height);
  wrapping.DestroyWindow();
  // Measuring reports nothing, nor does drawing outside a paint.
  drawn.clear();
  ImagePainter p(100, 30);
  p.DrawText(std::string_view("Logbook"), Rect(0, 0, 10, 10), DT_SINGLELINE);
  p.DrawText(std::string_view("Logbook"), Rect(0, 0, 10, 10), DT_SINGLELINE | DT_CALCRECT);
  EXPECT_TRUE(drawn.empty());
}

// The shape listener hears pictures and filled shapes as they are drawn,
// between the texts, in paint order (a parent before its children); a text
// is told with what lay under its ink before it was drawn.
TEST_F(DrawnTexts, ShapesComeInPaintOrderAndATextWithWhatLayUnderIt) {
  constexpr COLORREF kBand = RGB(200, 30, 30);
  struct Event {
    std::string what;  // "fill", "picture" or the text
    const Window* window;
    Rect rect;
  };
  std::vector<Event> events;
  SetDrawnShapeListener([&](const DrawnShape& d) {
    events.push_back({d.kind == DrawnShape::Kind::Picture ? "picture" : "fill", d.window, d.rect});
  });
  SetDrawnTextListener([&](const DrawnText& d) {
    events.push_back({d.text, d.window, d.ink});
    drawn.push_back(d);
  });
  const Image icon = Image::Create(20, 20, 0xFF2040E0);
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 400, 300));
  TestWindow under("under"), over("over");
  under.hook = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    Painter& p = *reinterpret_cast<Painter*>(wp);
    p.FillSolidRect(Rect(0, 0, 200, 40), kBand);
    p.SelectFont(Font("Arial", -16));
    p.SetBkMode(TRANSPARENT);
    p.SetTextColor(RGB(255, 255, 255));
    p.DrawText(std::string_view("Logbook"), Rect(0, 0, 200, 40), DT_SINGLELINE | DT_VCENTER);
    *result = 0;
    return true;
  };
  over.hook = [&](UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    reinterpret_cast<Painter*>(wp)->DrawImage(icon, Rect(0, 0, 40, 40));  // stretched to twice its size
    *result = 0;
    return true;
  };
  // A child made later stands under those made before it.
  over.CreateChild(&top, Rect(20, 10, 60, 50));
  under.CreateChild(&top, Rect(10, 10, 210, 50));
  events.clear();
  drawn.clear();
  top.Invalidate();
  ui.Pump();
  std::vector<std::string> order;
  for (const Event& e : events)
    if (e.window == &under || e.window == &over) order.push_back(e.what);
  EXPECT_EQ(order, (std::vector<std::string>{"fill", "Logbook", "picture"}));
  for (const Event& e : events) {
    if (e.what == "fill" && e.window == &under) {
      EXPECT_EQ(e.rect, Rect(0, 0, 200, 40));
    } else if (e.what == "picture") {
      EXPECT_EQ(e.rect, Rect(0, 0, 40, 40));
    }
  }
  ASSERT_EQ(drawn.size(), 1u);
  const DrawnText& text = drawn[0];
  ASSERT_FALSE(text.backdrop.IsNull());
  EXPECT_EQ(text.backdropRect, text.ink.Intersect(text.box));
  // Nothing but the band under the text: its own white is not there yet.
  for (int y = 0; y < text.backdrop.Height(); ++y)
    for (int x = 0; x < text.backdrop.Width(); ++x)
      ASSERT_EQ(text.backdrop.GetPixel(x, y), ArgbFromColorRef(kBand)) << x << "," << y;
  SetDrawnShapeListener(nullptr);
}

}  // namespace
}  // namespace uitest
