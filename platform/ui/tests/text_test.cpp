// Text: fonts ("Arial" is Liberation Sans with Arial's metrics), extents and
// DrawText with its flags, ellipses included.

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

const Font kArial15("Arial", 15, FW_NORMAL);

// The bounding box of the pixels darker than mid-grey in an image.
Rect inkBox(const Image& img) {
  Rect r(img.Width(), img.Height(), -1, -1);
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      Argb p = img.GetPixel(x, y);
      if (((p >> 8) & 0xFF) < 128) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
    }
  return r.right < 0 ? Rect() : r;
}

// Draws text in black on white in a 300 x 100 image and returns it.
Image drawn(const std::string& text, const Rect& rect, UINT format, const Font& font = kArial15) {
  ImagePainter p(300, 100);
  p.FillSolidRect(Rect(0, 0, 300, 100), RGB(255, 255, 255));
  p.SelectFont(font);
  p.SetBkMode(TRANSPARENT);
  p.DrawText(std::string_view(text), rect, format);
  return p.GetImage();
}

TEST(Fonts, ArialIsLiberationSansWithArialsMetrics) {
  EXPECT_EQ(ResolveFontFamily("Arial"), "Liberation Sans");
  EXPECT_EQ(ResolveFontFamily("arial"), "Liberation Sans");
  EXPECT_EQ(ResolveFontFamily("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(ResolveFontFamily("DejaVu Sans"), "DejaVu Sans");
  // A cell height of 16 is Arial's 14-pixel em (internal leading 2).
  TextMetrics tm = GetTextMetrics(Font("Arial", 16));
  EXPECT_EQ(tm.height, 16);
  EXPECT_EQ(tm.ascent, 13);
  EXPECT_EQ(tm.descent, 3);
  EXPECT_EQ(tm.internalLeading, 2);
  EXPECT_EQ(GetTextMetrics(Font("Arial", -14)).height, 16);
  // 11 points at 96 dpi: em height 15.
  EXPECT_EQ(Font::FromPointSize("Arial", 110).height, -15);
  // Bold is wider than normal; a given average width narrows the glyphs.
  EXPECT_GT(GetTextExtent(Font("Arial", 16, FW_BOLD), "Meter Connected").cx,
            GetTextExtent(Font("Arial", 16), "Meter Connected").cx);
  Font narrow("Arial", 26);
  narrow.width = 7;
  EXPECT_EQ(GetTextMetrics(narrow).aveCharWidth, 7);
  EXPECT_LT(GetTextExtent(narrow, "abcdefgh").cx, GetTextExtent(Font("Arial", 26), "abcdefgh").cx);
}

TEST(Fonts, ExtentsAddUpAndGrowWithTheText) {
  Size a = GetTextExtent(kArial15, "Hello");
  Size b = GetTextExtent(kArial15, "Hello world");
  EXPECT_GT(a.cx, 20);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_EQ(a.cy, GetTextMetrics(kArial15).height);
  EXPECT_EQ(GetTextExtent(kArial15, "").cx, 0);
  EXPECT_GT(GetTextExtent(kArial15, "Größe ÄÖÜ").cx, 0);
}

TEST(DrawText, CalcRectOnOneLineMeasuresTheText) {
  ImagePainter p;
  p.SelectFont(kArial15);
  std::string text = "PATIENT ID# :";
  Rect r(10, 20, 11, 21);
  int h = p.DrawText(text, r, DT_SINGLELINE | DT_CALCRECT);
  Size ext = p.GetTextExtent(text);
  EXPECT_EQ(r, Rect(10, 20, 10 + ext.cx, 20 + ext.cy));
  EXPECT_EQ(h, ext.cy);
}

TEST(DrawText, WordBreakWrapsAtBlanksAndLongWordsOverflow) {
  ImagePainter p;
  p.SelectFont(kArial15);
  const int lh = p.GetTextMetrics().height;
  std::string text = "The quick brown fox jumps over the lazy dog";
  Rect r(0, 0, 100, 0);
  int h = p.DrawText(text, r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 3 * lh);
  EXPECT_EQ(h % lh, 0);
  EXPECT_EQ(r.Height(), h);
  EXPECT_LE(r.Width(), 100);
  DrawTextResult res = p.DrawTextEx(text, Rect(0, 0, 100, 1000), DT_WORDBREAK);
  EXPECT_EQ(res.lineCount, h / lh);
  // A word wider than the line stands alone and makes the measured rectangle wider.
  std::string longWord = "a Supercalifragilisticexpialidocious b";
  Rect r2(0, 0, 60, 0);
  p.DrawText(longWord, r2, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(r2.Height(), 3 * lh);
  EXPECT_GT(r2.Width(), 60);
  // Without DT_WORDBREAK lines break only at line breaks.
  Rect r3(0, 0, 60, 0);
  std::string twoLines = "one two three\nfour";
  p.DrawText(twoLines, r3, DT_CALCRECT);
  EXPECT_EQ(r3.Height(), 2 * lh);
  EXPECT_GT(r3.Width(), 60);
}

TEST(DrawText, EndEllipsisCutsCharactersAndReturnsTheShortenedText) {
  ImagePainter p;
  p.SelectFont(kArial15);
  const std::string original = "Clarivane Trevant Meter Settings";
  std::string text = original;
  Rect r(0, 0, 90, 20);
  p.DrawText(text, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  std::string kept = text.substr(0, text.size() - 3);
  EXPECT_EQ(original.compare(0, kept.size(), kept), 0);
  EXPECT_LE(p.GetTextExtent(text).cx, 90);
  // One more character would not fit.
  std::string longer = original.substr(0, kept.size() + 1) + "...";
  EXPECT_GT(p.GetTextExtent(longer).cx, 90);
  // Without DT_MODIFYSTRING the text stays; DrawTextEx tells the shown text.
  std::string same = original;
  Rect r2(0, 0, 90, 20);
  p.DrawText(same, r2, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(same, original);
  DrawTextResult res = p.DrawTextEx(original, Rect(0, 0, 90, 20), DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_TRUE(res.shortened);
  EXPECT_EQ(res.shownText, text);
  // A text that fits is left alone.
  std::string shortText = "Meter";
  p.DrawText(shortText, r2, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(shortText, "Meter");
}

TEST(DrawText, WordEllipsisCutsAtAWordEndAndCalcRectShrinksToIt) {
  ImagePainter p;
  p.SelectFont(kArial15);
  const std::string original = "Jonathan Alexander Montgomery-Smith";
  std::string text = original;
  Rect r(0, 0, 150, 20);
  p.DrawText(text, r, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
  ASSERT_GT(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  std::string kept = text.substr(0, text.size() - 3);
  EXPECT_EQ(original.compare(0, kept.size(), kept), 0);
  ASSERT_LT(kept.size(), original.size());
  EXPECT_EQ(original[kept.size()], ' ');  // cut where a word ends
  EXPECT_EQ(r.Width(), p.GetTextExtent(text).cx);
  EXPECT_LE(r.Width(), 150);
  // When not even the first word fits, the word is cut by characters.
  std::string one = "Supercalifragilistic";
  Rect r2(0, 0, 60, 20);
  p.DrawText(one, r2, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(one.substr(one.size() - 3), "...");
  EXPECT_LE(p.GetTextExtent(one).cx, 60);
  EXPECT_EQ(one.compare(0, 4, "Supe"), 0);
}

TEST(DrawText, WrappedTextTallerThanTheRectangleEndsInAnEllipsis) {
  ImagePainter p;
  p.SelectFont(kArial15);
  const int lh = p.GetTextMetrics().height;
  std::string text = "one two three four five six seven eight nine ten eleven twelve";
  Rect r(0, 0, 80, 2 * lh);
  DrawTextResult res = p.DrawTextEx(text, r, DT_WORDBREAK | DT_END_ELLIPSIS);
  EXPECT_EQ(res.lineCount, 2);
  EXPECT_TRUE(res.shortened);
  EXPECT_EQ(res.shownText.substr(res.shownText.size() - 3), "...");
  // A long word in a wrapped text is cut with an ellipsis under DT_WORD_ELLIPSIS.
  DrawTextResult w = p.DrawTextEx("a Supercalifragilisticexpialidocious b", Rect(0, 0, 60, 1000),
                                  DT_WORDBREAK | DT_WORD_ELLIPSIS);
  EXPECT_TRUE(w.shortened);
  EXPECT_LE(w.rect.Width(), 60);
  EXPECT_EQ(w.lineCount, 3);
}

TEST(DrawText, CentringRightAlignmentAndVerticalCentring) {
  const Rect box(20, 10, 280, 90);
  Image centred = drawn("Connect", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  Rect ink = inkBox(centred);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 3.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0, 4.0);
  Image right = drawn("Connect", box, DT_RIGHT | DT_SINGLELINE);
  Rect rink = inkBox(right);
  EXPECT_NEAR(rink.right, box.right, 2);
  EXPECT_LT(rink.top, box.top + 6);  // top by default
  Image bottom = drawn("Connect", box, DT_SINGLELINE | DT_BOTTOM);
  EXPECT_NEAR(inkBox(bottom).bottom, box.bottom - GetTextMetrics(kArial15).descent, 2);
  // DT_VCENTER gives the offset of the text's bottom from the top.
  ImagePainter p;
  p.SelectFont(kArial15);
  int lh = p.GetTextMetrics().height;
  EXPECT_EQ(p.DrawText(std::string_view("x"), Rect(0, 0, 100, 40), DT_SINGLELINE | DT_VCENTER), (40 - lh) / 2 + lh);
}

TEST(DrawText, TextIsClippedToItsRectangleUnlessNoClip) {
  Image clipped = drawn("WWWWWWWWWWWWWWWWWWWW", Rect(10, 10, 60, 40), DT_SINGLELINE);
  EXPECT_LE(inkBox(clipped).right, 60);
  Image free = drawn("WWWWWWWWWWWWWWWWWWWW", Rect(10, 10, 60, 40), DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(inkBox(free).right, 100);
}

TEST(DrawText, PrefixesAreProcessedUnlessNoPrefix) {
  ImagePainter p;
  p.SelectFont(kArial15);
  Rect a(0, 0, 1, 1), b(0, 0, 1, 1), c(0, 0, 1, 1);
  std::string amp = "&File", plain = "File", dbl = "a&&b";
  p.DrawText(amp, a, DT_SINGLELINE | DT_CALCRECT);
  p.DrawText(plain, b, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(a.Width(), b.Width());
  p.DrawText(amp, c, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_GT(c.Width(), b.Width());
  EXPECT_EQ(p.DrawTextEx(dbl, Rect(0, 0, 100, 20), DT_SINGLELINE | DT_CALCRECT).rect.Width(),
            p.GetTextExtent("a&b").cx);
}

TEST(DrawText, TextColourAndOpaqueBackground) {
  ImagePainter p(100, 30);
  p.FillSolidRect(Rect(0, 0, 100, 30), RGB(255, 255, 255));
  p.SelectFont(Font("Arial", 20, FW_BOLD));
  p.SetTextColor(RGB(255, 0, 0));
  p.SetBkColor(RGB(0, 0, 255));
  p.SetBkMode(OPAQUE);
  p.TextOut(0, 0, "I");
  Image img = p.GetImage();
  EXPECT_EQ(img.GetPixel(0, 1), Px(RGB(0, 0, 255)));  // the cell's background
  bool red = false;
  for (int x = 0; x < 8; ++x) red |= Near(img.GetPixel(x, 10), Px(RGB(255, 0, 0)), 40);
  EXPECT_TRUE(red);
  EXPECT_EQ(img.GetPixel(60, 10), Px(RGB(255, 255, 255)));
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Characters are counted and cut the same way everywhere: a stray byte is a
// character of its own and never swallows the next one.
TEST(Utf8, CharactersAreFoundCountedAndCut) {
  struct Case {
    std::string text;
    std::vector<size_t> starts;
    std::string firstTwo;
  };
  const Case cases[] = {
      {"", {0}, ""},
      {"ab", {0, 1, 2}, "ab"},
      {"m\xC2\xB5g/dL", {0, 1, 3, 4, 5, 6, 7}, "m\xC2\xB5"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80x", {0, 3, 7, 8}, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xE2" "a", {0, 1, 2}, "\xE2" "a"},           // a lead byte without its continuation
      {"\x80\x80z", {0, 2, 3}, "\x80\x80z"},          // stray continuation bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8::CharStarts(c.text), c.starts);
    EXPECT_EQ(utf8::CharCount(c.text), c.starts.size() - 1);
    EXPECT_EQ(utf8::CutAt(c.text, 2), c.firstTwo);
    EXPECT_EQ(utf8::CutAt(c.text, 100), c.text);
  }
}

TEST(Utf8, DecodeSkipsStrayBytesAndEncodeRoundTrips) {
  EXPECT_EQ(utf8::Decode("a\xFF\xC3\xA9\xE2\x82"), (std::vector<uint32_t>{'a', 0xE9}));
  for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) EXPECT_EQ(utf8::Decode(utf8::Encode(cp)), std::vector<uint32_t>{cp});
}

TEST(Utf8, CaseFoldMakesCaseInsensitiveKeys) {
  EXPECT_EQ(CaseFold("Images/Logo.PNG"), CaseFold("images/logo.png"));
  EXPECT_EQ(CaseFold("\xC3\x89TAT"), CaseFold("\xC3\xA9tat"));
  EXPECT_NE(CaseFold("a"), CaseFold("b"));
}

}  // namespace
}  // namespace uitest
