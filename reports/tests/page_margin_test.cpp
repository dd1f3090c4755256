// The page margin block: where each text starts and which way it runs, its
// colours and face, the language shifts and scales of the output modes, the
// name line's rules, bounded texts, and a page frame written as PNG.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/dates.h"
#include "platform/ui/gfx/surface.h"
#include "reports/page_margin.h"
#include "reports/report_drawing.h"
#include "reports/report_output_state.h"
#include "reports/tests/drawing_test_support.h"

namespace {

// The block never looks into the host; any address stands for one.
CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

constexpr double kX = 40, kY = 40, kH = 620;  // b = 660
constexpr double kB = kY + kH;

class PageMargin : public DrawingTest {
 public:
  using DrawingTest::LoadTexts;
  PAGE_MARGIN_SOURCE source;
  CModel model;

  void SetUp() override {
    DrawingTest::SetUp();
    SetLocaleDateOrderForTesting(0);
    SetReportClockForTesting([] {
      std::tm t {};
      t.tm_year = 125, t.tm_mon = 5, t.tm_mday = 30, t.tm_hour = 12, t.tm_isdst = -1;
      return std::mktime(&t);
    });
    SetPageMarginSource([this](const CUIRenderer&) { return source; });
    model.currentPageNumber = 2;
    model.totalPageCount = 5;
    LoadTexts({{"1000", "EN_US"}});
  }
  void TearDown() override {
    SetPageMarginSource({});
    SetReportClockForTesting({});
    PrintPageFlag = 0;
    PrintScaleX = PrintScaleY = 1;
    DrawingTest::TearDown();
  }

  double draw(Canvas& canvas, int mode = kOutputScreen) {
    model.host = fakeHost();
    return DrawPageHeaderFooter(model, canvas.surface(), mode, kX, kY, kH);
  }
};

// The ink of one column of the block (texts start at column cx, in the
// block's unscaled units) within the rows from minRow down, on a page drawn
// at scale (sx, sy).
ui::Rect columnInk(const Canvas& canvas, double cx, double sx, double sy, double minRow) {
  const int left = static_cast<int>(sx * (cx - 13));
  const int right = static_cast<int>(sx * (cx + 4));
  const int top = static_cast<int>(sy * minRow);
  return canvas.Ink({left, top, right, canvas.height()}, 60);
}

TEST_F(PageMargin, EachTextStartsAtItsPointAndRunsUpInItsColour) {
  const Rgb black {0, 0, 0}, grey {132, 133, 145};
  struct Case {
    const char* name;
    std::function<void(PageMargin&)> only;  // makes this text the only one besides the date line
    double column, start;
    Rgb colour;
  } cases[] = {
      {"name line", [](PageMargin& t) { t.source.firstName = "Anna", t.source.thirdName = "Berg"; },
       kX, kB - 52, black},
      {"patient id", [](PageMargin& t) { t.source.patientId = "12345"; }, kX + 15, kB - 52, black},
      {"meter label", [](PageMargin& t) { t.LoadTexts({{"1846", "Meter"}}); }, kX, kB - 338, grey},
      {"model name", [](PageMargin& t) { t.source.meterModelName = "Meter X"; }, kX, kB - 406, black},
      {"serial label", [](PageMargin& t) { t.LoadTexts({{"1262", "Serial"}}); }, kX + 15, kB - 338, grey},
      {"serial number", [](PageMargin& t) { t.source.serialNumber = "AB1234"; }, kX + 15, kB - 406, black},
      {"page line", [](PageMargin& t) { t.LoadTexts({{"1844", "Side %d of %d"}}); }, kX, kB - 574, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source = {};
    LoadTexts({});
    c.only(*this);
    Canvas canvas(700, 700);
    draw(canvas);
    // The date line holds the rows above 100 of the second column.
    const ui::Rect ink = columnInk(canvas, c.column, 1, 1, c.column == kX ? 0 : 100);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_NEAR(ink.bottom, c.start, 2);  // the first glyph's side bearing
    EXPECT_NEAR(ink.right, c.column, 2);  // glyphs stand left of the start point
    EXPECT_GT(ink.Height(), 2 * ink.Width());
    const Rgb darkest = canvas.Darkest(ink);
    EXPECT_NEAR(darkest.r, c.colour.r, 12);
    EXPECT_NEAR(darkest.b, c.colour.b, 12);
  }
}

TEST_F(PageMargin, TheDateLineNamesTheCreationDay) {
  LoadTexts({{"1843", "Created"}});
  Canvas canvas(700, 700), expected(700, 700);
  draw(canvas);
  // The same text drawn by hand where the date line goes.
  cairo_t* cr = expected.cr();
  SelectArial(cr, false);
  cairo_set_font_size(cr, 10);
  cairo_move_to(cr, kX + 15, kB - 574);
  cairo_rotate(cr, 4.714285714285714);
  ShowText(cr, "Created 6/30/2025");
  EXPECT_TRUE(canvas.SameAs(expected));
}

TEST_F(PageMargin, TextsUseArialAtTheirSize) {
  source.meterModelName = "Blood glucose meter";
  Canvas canvas(700, 700);
  draw(canvas);
  const ui::Rect ink = columnInk(canvas, kX, 1, 1, 100);
  Canvas measure(10, 10);
  SelectArial(measure.cr(), false);
  const double arialAdvance = SharedMeasureContext().Advance(measure.cr(), "Blood glucose meter") * 1.2;
  EXPECT_NEAR(ink.Height(), arialAdvance, 3);
}

TEST_F(PageMargin, ModesScaleTheBlockAndShiftItByLanguage) {
  source.meterModelName = "Meter X";
  source.serialNumber = "AB1234";
  struct Case {
    const char* language;
    int mode;
    bool printPage;
    double sx, sy, t, s;
  } cases[] = {
      {"TR_TR", kOutputPdf, false, 0.8, 0.8, 20, 20},   {"TR_TR", kOutputScreen, false, 1, 1, 0, 0},
      {"ES_ES", kOutputPdf, false, 0.8, 0.8, 0, 35},    {"ES_US", kOutputPdf, false, 0.8, 0.8, 0, 35},
      {"FR_CA", kOutputPdf, false, 0.8, 0.8, 0, 35},    {"NL_NL", kOutputPdf, false, 0.8, 0.8, 0, 20},
      {"PT_BR", kOutputPdf, false, 0.8, 0.8, 0, 30},    {"EN_US", kOutputPdf, false, 0.8, 0.8, 0, 0},
      {"TR_TR", kOutputPrint, true, 1.5, 1.25, 20, 20}, {"PT_BR", kOutputScreen, true, 1.5, 1.25, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " in mode " + std::to_string(c.mode));
    SetAppLanguage(c.language);
    PrintPageFlag = c.printPage ? 1 : 0;
    PrintScaleX = c.sx, PrintScaleY = c.sy;
    Canvas canvas(1200, 1000);
    draw(canvas, c.mode);
    const ui::Rect model = columnInk(canvas, kX, c.sx, c.sy, 100);
    const ui::Rect serial = columnInk(canvas, kX + 15, c.sx, c.sy, 100);
    EXPECT_NEAR(model.bottom, c.sy * (kB - 406 - c.t), 2);
    EXPECT_NEAR(serial.bottom, c.sy * (kB - 406 - c.s), 2);
    EXPECT_NEAR(serial.right, c.sx * (kX + 15), 2);
  }
}

// A label longer than the 68 units between a label's start and its value's
// (the serial number label in capitals, a longer meter label) pushes the
// value up the page: label and value stay apart in every language.
TEST_F(PageMargin, AValueStartsAfterItsMeasuredLabel) {
  struct Case {
    const char* language;
    const char* meterLabel;
    const char* serialLabel;
  } cases[] = {{"EN_US", "Meter", "Serial number"}, {"DE_DE", "Blutzuckermessgerät", "Seriennummer"},
               {"ES_ES", "Medidor", "Número de serie"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SetAppLanguage(c.language);
    for (const int mode : {kOutputScreen, kOutputPdf}) {
      const double sc = mode == kOutputPdf ? 0.8 : 1;
      source = {};
      LoadTexts({{"1000", c.language}, {"1846", c.meterLabel}, {"1262", c.serialLabel}});
      Canvas labels(800, 800);
      draw(labels, mode);
      source.meterModelName = "Blood glucose meter";
      source.serialNumber = "QN42153406ABCD";
      Canvas both(800, 800);
      draw(both, mode);
      for (const double column : {kX, kX + 15}) {
        const ui::Rect label = columnInk(labels, column, sc, sc, sc * (kB - 574 + 20));
        const ui::Rect all = columnInk(both, column, sc, sc, sc * (kB - 574 + 20));
        ASSERT_FALSE(label.IsEmpty());
        EXPECT_LT(all.top, label.top - 20) << column;  // the value stands above its label
        const ui::Rect gap = both.Ink({all.left, label.top - 3, all.right, label.top}, 60);
        EXPECT_TRUE(gap.IsEmpty()) << column << " value touches its label";
      }
    }
  }
}

TEST_F(PageMargin, DrawsOncePerDispatchAndReturnsWhereContentBegins) {
  source.meterModelName = "Meter X";
  struct Case {
    int mode;
    bool printPage;
    double result;
  } cases[] = {{kOutputScreen, false, kX + 58}, {kOutputPdf, false, kX + 58}, {kOutputPrint, true, kX + 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PrintPageFlag = c.printPage ? 1 : 0;
    Canvas canvas(700, 700), once(700, 700);
    EXPECT_EQ(draw(canvas, c.mode), c.result);
    EXPECT_EQ(model.host, nullptr);
    cairo_set_source_surface(once.cr(), canvas.surface(), 0, 0);
    cairo_paint(once.cr());
    EXPECT_EQ(DrawPageHeaderFooter(model, canvas.surface(), c.mode, kX, kY, kH), 0);
    EXPECT_TRUE(canvas.SameAs(once));
  }
  Canvas blank(700, 700), untouched(700, 700);
  model.host = nullptr;
  EXPECT_EQ(DrawPageHeaderFooter(model, blank.surface(), kOutputScreen, kX, kY, kH), 0);
  EXPECT_TRUE(blank.SameAs(untouched));
}

// Texts from outside are bounded: a serial number draws its first 14
// characters, an id slot stays blank without an id, and a page-line text
// that is not a format for two numbers draws nothing.
TEST_F(PageMargin, OutsideTextsAreBounded) {
  struct Case {
    const char* name;
    std::function<void(PageMargin&)> given, same;
  } cases[] = {
      {"serial past 14 characters", [](PageMargin& t) { t.source.serialNumber = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; },
       [](PageMargin& t) { t.source.serialNumber = "ABCDEFGHIJKLMN"; }},
      {"empty id draws no prefix", [](PageMargin& t) { t.source.patientId.clear(); }, [](PageMargin&) {}},
      {"page line asking for a text", [](PageMargin& t) { t.LoadTexts({{"1844", "Page %s of %d"}}); },
       [](PageMargin& t) { t.LoadTexts({}); }},
      {"page line asking for three numbers", [](PageMargin& t) { t.LoadTexts({{"1844", "%d %d %d"}}); },
       [](PageMargin& t) { t.LoadTexts({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas given(700, 700), same(700, 700);
    source = {}, LoadTexts({});
    c.given(*this);
    draw(given);
    source = {}, LoadTexts({});
    c.same(*this);
    draw(same);
    EXPECT_TRUE(given.SameAs(same));
  }
  // Very long texts are cut, not copied past a buffer.
  source.meterModelName = std::string(5000, 'W');
  source.firstName = std::string(5000, 'x');
  LoadTexts({{"1846", std::string(5000, 'M')}, {"1262", std::string(3000, 'e')}});
  Canvas canvas(700, 700);
  EXPECT_EQ(draw(canvas), kX + 58);
}

TEST(PatientNameLine, FollowsTheNameRules) {
  struct Case {
    const char* name;
    std::string first, second, third;
    int initials;
    std::string line;
  } cases[] = {
      {"no names", "", "", "", 0, ""},
      {"no names with initials", "", "", "", 1, ""},
      {"32 characters stay whole", "Alexandra", "Catherine", "Whitmore-Lee", 0, "Alexandra Catherine Whitmore-Lee"},
      {"33 characters shorten the first", "Alexandra", "Catherine", "Whitmore-Lees", 0,
       "A Catherine Whitmore-Lees"},
      {"characters, not bytes, count", "Émilie-Éléonore", "Ångström", "Ødegård", 0, "Émilie-Éléonore Ångström Ødegård"},
      {"initials keep the blanks", "Anna", "", "Berg", 1, "A  B"},
      {"initials of accented names", "Émile", "Zoë", "Ørn", 1, "É Z Ø"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PAGE_MARGIN_SOURCE names;
    names.firstName = c.first, names.secondName = c.second, names.thirdName = c.third;
    names.initialsOnly = c.initials;
    EXPECT_EQ(BuildPatientNameLine(names), c.line);
  }
  EXPECT_EQ(FormatPatientNameLine("", "B", "C"), " B C");
}

// A report page frame with its margin block, as on a PDF page, written as
// PNG for a person to look at.
TEST_F(PageMargin, WritesAPageFrameSample) {
  LoadAssetLanguage("EN_US");
  source.firstName = "Anna";
  source.secondName = "Maria";
  source.thirdName = "Berg";
  source.patientId = "A-20931";
  source.serialNumber = "QT4K2210378";
  source.meterModelName = GetLocalizedString(1106);
  constexpr double kScale = 2;
  Canvas image(static_cast<int>(kPdfPageWidth * kScale), static_cast<int>(kPdfPageHeight * kScale));
  cairo_scale(image.cr(), kScale, kScale);
  cairo_surface_t* page = ui::CreateCairoSurface(image.cr());
  model.host = fakeHost();
  const double left = DrawPageHeaderFooter(model, page, kOutputPdf, 20, 0, kPdfPageHeight / 0.8);
  cairo_t* cr = cairo_create(page);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_rectangle(cr, 0.5, 0.5, kPdfPageWidth - 1, kPdfPageHeight - 1);
  cairo_rectangle(cr, left, 20, kPdfPageWidth - left - 20, kPdfPageHeight - 40);
  cairo_stroke(cr);
  DrawReportTitle(cr, "Snapshot", "June 1, 2025 - June 30, 2025 (30 days)", 1, left + 20, 60);
  cairo_destroy(cr);
  cairo_surface_destroy(page);
  std::filesystem::create_directories(QEL_REPORT_SAMPLES_DIR);
  const std::string png = std::string(QEL_REPORT_SAMPLES_DIR) + "/page-margin.png";
  ASSERT_EQ(cairo_surface_write_to_png(image.surface(), png.c_str()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(left, 78);
  EXPECT_FALSE(image.Ink({0, 0, static_cast<int>(left * kScale), image.height()}).IsEmpty());
}

}  // namespace
