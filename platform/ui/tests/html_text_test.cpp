// HTML as plain text: the update description's sections, the text rules, and
// markup that must not run or fetch anything; the scrolling text view.

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// One fixture feeds two tests. It mixes blanks, a line break inside a sentence, raw UTF-8, named
// and numeric entities, and elements that must add no text, so editing it changes the exact
// strings expected below.
const std::string kOffer = R"(<html><head><title>Update</title><style>p{color:red}</style>
<script>alert("x")</script></head><body>
<div class="Application"><h3>Version 2.1</h3><p>Faster  reports,
 fixed &amp; tested.</p><ul><li>New <b>logbook</b> page</li><li>Ł&oacute;d&#378; &lt;ok&gt;</li></ul></div>
<div class="firmware"><p>Meter firmware 1.4<br>Needs a full battery.</p>
<img src="http://tracker.example/pixel.gif"><iframe src="file:///etc/passwd"></iframe></div>
<div class="other"><p>Not shown</p></div>
</body></html>)";

TEST(HtmlText, SectionsByClassBecomeParagraphsAndListItems) {
  // The markup spells the class "Application" and the request is lower case, so a match ignores
  // case. The class "missing" occurs nowhere and yields no entry, and the "other" div is not asked
  // for, which leaves two sections.
  auto sections = HtmlSectionsAsText(kOffer, {"application", "firmware", "missing"});
  ASSERT_EQ(sections.size(), 2u);
  // The double blank and the line break with its indent each shrink to one blank. Blocks are
  // parted by an empty line but list items by a single line end, and the decoded &lt;ok&gt; stays
  // as text instead of becoming a tag.
  EXPECT_EQ(sections["application"],
            "Version 2.1\n\nFaster reports, fixed & tested.\n\n\u2022 New logbook page\n\u2022 Łódź <ok>\n");
  EXPECT_EQ(sections["firmware"], "Meter firmware 1.4\nNeeds a full battery.\n");
}

TEST(HtmlText, TheRulesOfTheText) {
  // Text that is not empty ends in exactly one line end, even without a block element ("ok"),
  // while empty input gives an empty string with none.
  struct Case {
    const char* name;
    std::string html;
    std::string text;
  } cases[] = {
      {"blanks collapse", "<p>  a \n\t b  </p>", "a b\n"},
      {"inline elements keep their blanks", "<p><b>bold</b> <i>italic</i>x</p>", "bold italicx\n"},
      {"paragraphs are separated by an empty line", "<p>one</p><p>two</p>", "one\n\ntwo\n"},
      {"br breaks a line", "one<br>two<br/>three", "one\ntwo\nthree\n"},
      {"script, style and head say nothing", "<head><title>t</title></head><script>x()</script><style>p{}</style>ok",
       "ok\n"},
      {"entities are decoded", "&lt;&gt;&amp;&quot;&#233;&eacute;", "<>&\"éé\n"},
      {"broken markup is recovered", "<p>open <b>bold<p>next", "open bold\n\nnext\n"},
      {"table cells are spaced, rows are lines", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "a b\nc\n"},
      {"nothing at all", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlAsText(c.html), c.text) << c.name;
}

TEST(HtmlText, LaterSectionsReplaceEarlierOnesAndEmptyOnesAreLeftOut) {
  // Both spellings share one key, and the later div replaces "first" instead of adding to it. The
  // firmware divs hold only blanks or an image, so neither makes an entry and the size is 1.
  auto s = HtmlSectionsAsText(R"(<div class="APPLICATION">first</div><div class="application"><p>second</p></div>
      <div class="firmware">  </div><div class="firmware"><img src="x.png"></div>)",
                              {"application", "firmware"});
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s["application"], "second\n");
  // An external entity is not loaded (the parser fetches nothing).
  auto e = HtmlSectionsAsText(R"(<!DOCTYPE html [<!ENTITY x SYSTEM "file:///etc/hostname">]>
      <div class="application">a&x;b</div>)",
                              {"application"});
  EXPECT_EQ(e["application"].find("localhost"), std::string::npos);
}

TEST_F(UiTest, TheTextViewWrapsAndScrolls) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 360, 240));
  top.fill = RGB(240, 240, 240);
  TextView view;
  // WS_VSCROLL is not passed here: the view must gain it by itself once the text is taller than
  // its client area.
  ASSERT_TRUE(view.Create(WS_VISIBLE | WS_BORDER, Rect(20, 20, 340, 180), &top, 0x3216));
  view.SetFont(Font("Arial", 15));
  auto sections = HtmlSectionsAsText(kOffer, {"application"});
  std::string notes = sections["application"];
  // These six long lines make the text overflow the 160-pixel-high view; the scrolling checks
  // depend on that.
  for (int i = 1; i <= 6; ++i) notes += "\nRelease note " + std::to_string(i) + ": readings sync faster and the logbook prints on one page.\n";
  view.SetWindowText(notes);
  top.UpdateWindow();
  EXPECT_GT(view.GetTotalSize().cy, view.GetClientRect().Height());
  EXPECT_TRUE(view.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(view.GetScrollPosition().y, 0);
  std::string err;
  ASSERT_TRUE(ui.SaveSnapshot(top, "ui-text-view.png", &err)) << err;

  // The key presses need the view to have the focus.
  view.SetFocus();
  ui.PressKey(VK_NEXT);
  const int page = view.GetScrollPosition().y;
  EXPECT_GT(page, 0);
  // A negative delta turns the wheel towards the end of the text. The point is given in screen
  // coordinates and must lie over the view.
  ui.Wheel(view.ClientToScreen(Point(50, 50)), -WHEEL_DELTA);
  EXPECT_GT(view.GetScrollPosition().y, page);
  ui.PressKey(VK_END);
  EXPECT_EQ(view.GetScrollPosition().y, view.GetScrollLimit(SB_VERT));
  ui.PressKey(VK_HOME);
  EXPECT_EQ(view.GetScrollPosition().y, 0);

  view.SetWindowText("short");
  EXPECT_EQ(view.GetScrollPosition().y, 0);
  // New text must have its extent measured afresh, or the height of the long notes would remain.
  EXPECT_LE(view.GetTotalSize().cy, view.GetClientRect().Height());
}

}  // namespace
}  // namespace uitest
