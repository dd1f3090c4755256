// The report set of the bundled sample meter, built as the program builds
// it (every report item chosen) and read back with poppler: pages per report
// and in all, the page size, the texts every page holds, black-and-white
// pages without colour, identical files from a fixed clock, the automatic
// save, and printing through the scripted print dialog and through GTK's own
// print dialog to a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "shell/app_config.h"
#include "platform/ui/backends/headless_backend.h"
#include "shell/glucose_units.h"
#include "reports/daily_statistics_model.h"
#include "reports/modal_day_model.h"
#include "reports/page_dispatcher.h"
#include "reports/report_build_request.h"
#include "reports/report_creation_dialog.h"
#include "reports/report_output.h"
#include "reports/report_output_state.h"
#include "reports/tests/drawing_test_support.h"
#ifdef QEL_GTK_PRINT_TEST
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include "platform/ui/backends/gtk_backend.h"
#include "reports/tests/gtk_print_to_file.h"
#endif
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_set_test_support.h"
#include "tools/qelreport/meter_file.h"

namespace {

CUIRenderer* fakeHost() {
  static int host;
  return reinterpret_cast<CUIRenderer*>(&host);
}

// The set's pages drawn through the page dispatcher, as the viewer, the
// PDF file and the printer draw them; PDF pages in the settings'
// print-colour preference.
class SetPages {
 public:
  SetPages(const REPORT_SET& set, const CReportSettings& settings) {
    pages_.SetReportSet(set, &settings, false);
    pages_.SetHost(fakeHost());
  }
  ReportPageDrawer drawer() { return pages_.PageDrawer(); }

 private:
  CReportPageDispatcher pages_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// Pixels whose channels differ by more than anti-aliasing of grey gives.
int colourPixels(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
      const unsigned char* p = data + y * stride + 4 * x;
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 24) ++n;
    }
  return n;
}

// Blocks of n x n pixels whose mean has colour: the colour fringes of text
// that print pages draw with subpixel anti-aliasing average out to grey.
int colourBlocks(cairo_surface_t* image, int n) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int blocks = 0;
  for (int by = 0; by + n <= cairo_image_surface_get_height(image); by += n)
    for (int bx = 0; bx + n <= cairo_image_surface_get_width(image); bx += n) {
      int sum[3] = {0, 0, 0};
      for (int y = by; y < by + n; ++y)
        for (int x = bx; x < bx + n; ++x)
          for (int k = 0; k < 3; ++k) sum[k] += data[y * stride + 4 * x + k];
      if ((std::max({sum[0], sum[1], sum[2]}) - std::min({sum[0], sum[1], sum[2]})) / (n * n) > 24) ++blocks;
    }
  return blocks;
}

// The PNGs pdftoppm made of every page, in page order.
std::vector<std::string> renderPages(const std::string& pdf, const std::string& folder, int dpi) {
  std::filesystem::create_directories(folder);
  RunCommand("pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf + "' '" + folder + "/page'");
  std::vector<std::string> pngs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) pngs.push_back(entry.path().string());
  std::sort(pngs.begin(), pngs.end());
  return pngs;
}

class ReportSet : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    LoadAssetLanguage("EN_US");
    SetAppLanguage("EN_US");
    // The banner logos the build drew into its image folder.
    const std::filesystem::path images = std::filesystem::path(QEL_PROGRAM_DIR) / "images";
    std::filesystem::create_directories(programDir_.file("images"));
    for (const char* name : {"Report_Banner_Logo_Color.png", "Report_Banner_Logo_BW.png"})
      if (std::filesystem::exists(images / name))
        std::filesystem::copy_file(images / name, programDir_.file("images/") + name);
    LoadConfig({{"imagePath", "images/"}});
    SetLocaleDateOrderForTesting(0);
    SetReportClockForTesting([] {
      std::tm t {};
      t.tm_year = 125, t.tm_mon = 5, t.tm_mday = 30, t.tm_hour = 12, t.tm_isdst = -1;
      return std::mktime(&t);  // 30 June 2025, local
    });
    SetTestMarginSource(true);
    auto record = std::make_unique<DeviceObject>();
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record, &error)) << error;
    source_ = ReportSource::Freeze(*record);

    settings_.dateRange.start = {0, 6, 3, 2025};
    settings_.dateRange.end = {0, 6, 30, 2025};
    settings_.targets.useCustomTarget = 1;
    settings_.targets.customTargetMin = 70;
    settings_.targets.customTargetMax = 180;
    settings_.targets.hypoThreshold = 70;
    settings_.printColor = 1;
    const int kinds[] = {kReportSnapshot,        kReportModalDay,  kReportLogBook,
                         kReportDailyStatistics, kReportMealEvent, kReportMeterSettings};
    for (size_t i = 0; i < std::size(kinds); ++i) settings_.items[i] = REPORT_ITEM {kinds[i]};
    settings_.items[4] = REPORT_ITEM {kReportMealEvent, 70, 130, 100, 180};
    out_ = dataDir_.file("out/");
    std::filesystem::create_directories(out_);
  }
  void TearDown() override {
    SetTestMarginSource(false);
    SetReportClockForTesting({});
    PrintScaleX = PrintScaleY = 1;
    PrintLetterPaperFlag = 0;
    DrawingTest::TearDown();
  }

  std::optional<REPORT_SET> build() {
    const REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings_, source_, false, false);
    return BuildReports(request);
  }

  std::shared_ptr<const ReportSource> source_;
  CReportSettings settings_;
  std::string out_;
};

TEST_F(ReportSet, TheSampleSetHasItsPagesSizeAndTexts) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::optional<REPORT_SET> set = build();
  ASSERT_TRUE(set);
  ASSERT_EQ(set->reports.size(), 6u);
  EXPECT_EQ(set->titles, (std::vector<std::string> {"Snapshot", "Modal day", "Logbook", "Daily statistics",
                                                    "Meal event", "Meter settings"}));
  const int pages[] = {set->reports[0].pages, set->reports[1].pages, set->reports[2].pages,
                       set->reports[3].pages, set->reports[4].pages, set->reports[5].pages};
  EXPECT_EQ(pages[0], 1);
  EXPECT_EQ(pages[1], 1);   // the modal day is always one page
  EXPECT_GE(pages[2], 8);   // 28 days of readings, three a page
  EXPECT_GE(pages[3], 28);  // a page or more for each day
  EXPECT_EQ(pages[4], 2);   // 28 days: 14 on the first page, the rest on the second
  EXPECT_EQ(pages[5], 2);   // the sample's nine sections: five on the first page
  EXPECT_EQ(set->totalPages, pages[0] + pages[1] + pages[2] + pages[3] + pages[4] + pages[5]);
  EXPECT_EQ(set->rangeText, "Jun 03, 2025 - Jun 30, 2025 (28 days)");

  const std::string pdf = out_ + "set.pdf";
  SetPages setPages(*set, settings_);
  ASSERT_TRUE(SaveAsPdf(pdf, set->totalPages, setPages.drawer()));
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  EXPECT_EQ(PdfPageCount(pdf), set->totalPages);
  EXPECT_NE(info.find("Page size:       843 x 597 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;

  // Each page: its report's texts, and the margin block's.
  std::stringstream text(RunCommand("pdftotext -raw '" + pdf + "' -"));
  const auto expected = ExpectedPageTexts(*set);
  const std::vector<int> kinds = PageKinds(*set);
  std::string pageText;
  for (int p = 0; p < set->totalPages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    ASSERT_TRUE(std::getline(text, pageText, '\f'));
    std::vector<std::string> must = expected[static_cast<size_t>(p)];
    // The meter-settings header takes the serial number from the meter
    // record the set was built from.
    const bool settingsPage = kinds[static_cast<size_t>(p)] == kReportMeterSettings;
    must.insert(must.end(), {"Page " + std::to_string(p + 1) + " of " + std::to_string(set->totalPages),
                             "Anna Berg", "PX-4711", settingsPage ? "QN42153406" : "SN0042", "Sample meter",
                             "Created on 6/30/2025"});
    pageText = squeeze(pageText);
    for (const std::string& s : must) EXPECT_NE(pageText.find(squeeze(s)), std::string::npos) << s << "\n" << pageText;
  }
}

// A meter of mode 3 or 4: four items walked, the meal-event and
// meter-settings items keep their place and build nothing, the logbook is
// paged by its line budget; the file holds the pages the set counts.
TEST_F(ReportSet, ALegacyMeterGetsItsOwnPages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const int kinds[] = {kReportSnapshot, kReportMealEvent, kReportLogBook, kReportMeterSettings, kReportDailyStatistics};
  settings_.items = {};
  for (size_t i = 0; i < std::size(kinds); ++i) settings_.items[i] = REPORT_ITEM {kinds[i]};
  const std::optional<REPORT_SET> set =
      BuildReports(MakeReportBuildRequest(&settings_, source_, /*legacyMeter=*/true, false));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->reports.size(), 4u);
  EXPECT_EQ(set->titles, (std::vector<std::string> {"Snapshot", "Logbook"}));
  EXPECT_EQ(set->reports[1].pages + set->reports[3].pages, 0);
  const auto* logbook = dynamic_cast<const CLogBookModel*>(set->reports[2].model.get());
  ASSERT_TRUE(logbook);
  EXPECT_EQ(logbook->legacyMeterFlag, 1);
  EXPECT_EQ(set->reports[2].pages, static_cast<int>(CountLegacyLogBookPages(logbook->data()->dayEntries).size()));
  EXPECT_EQ(set->totalPages, 1 + set->reports[2].pages);

  CReportPageDispatcher pages;
  pages.SetReportSet(*set, &settings_, true);
  pages.SetHost(fakeHost());
  const std::string pdf = out_ + "legacy.pdf";
  ASSERT_TRUE(SaveAsPdf(pdf, set->totalPages, pages.PageDrawer()));
  EXPECT_EQ(PdfPageCount(pdf), set->totalPages);
  EXPECT_NE(squeeze(RunCommand("pdftotext -raw '" + pdf + "' -")).find("Week 1: "), std::string::npos);
}

// The targets reach the models in the meter's display unit.
TEST_F(ReportSet, TargetsAreInTheDisplayUnit) {
  auto mmol = std::make_unique<DeviceObject>();
  CopyDeviceObject(*mmol, source_->record());
  mmol->glucoseUnit = 0;
  struct Case {
    const char* name;
    std::shared_ptr<const ReportSource> source;
    double low, high;
  } cases[] = {
      {"mg/dL", source_, 70, 180},
      {"mmol/L", ReportSource::Freeze(*mmol), ConvertMgdlToMmol(70), ConvertMgdlToMmol(180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings_, c.source, false, false);
    EXPECT_DOUBLE_EQ(request.targetLow, c.low);
    EXPECT_DOUBLE_EQ(request.targetHigh, c.high);
    EXPECT_EQ(request.hypoThreshold, 70);
    const std::optional<REPORT_SET> set = BuildReports(request);
    ASSERT_TRUE(set);
    const auto* daily = dynamic_cast<const DailyStatisticsReportModel*>(set->reports[3].model.get());
    ASSERT_TRUE(daily);
    EXPECT_DOUBLE_EQ(daily->targetLow, c.low);
    EXPECT_DOUBLE_EQ(daily->targetHigh, c.high);
    EXPECT_DOUBLE_EQ(LogBookTargetHigh, c.high);
    const auto* modalDay = dynamic_cast<const CModalDayReportModel*>(set->reports[1].model.get());
    ASSERT_TRUE(modalDay);
    EXPECT_DOUBLE_EQ(modalDay->targetLow(), c.low);
    EXPECT_DOUBLE_EQ(modalDay->targetHigh(), c.high);
    // The hypo threshold is compared with readings in the display unit.
    EXPECT_FLOAT_EQ(modalDay->hypoThreshold, c.name == std::string("mg/dL") ? 70 : ConvertMgdlToMmol(70));
    EXPECT_FLOAT_EQ(modalDay->data()->hypoThreshold, modalDay->hypoThreshold);
  }
}

// The creation dialog builds the same set on its worker and hands it over.
TEST_F(ReportSet, TheCreationDialogHandsOverTheBuiltSet) {
  ui::HeadlessSession session;
  const REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings_, source_, false, false, 0, fakeHost());
  const REPORT_CREATION_RESULT created = CreateReportSet(nullptr, request);
  EXPECT_FALSE(created.cancelled);
  ASSERT_TRUE(created.set);
  const std::optional<REPORT_SET> direct = BuildReports(request);
  ASSERT_TRUE(direct);
  EXPECT_EQ(created.set->totalPages, direct->totalPages);
  EXPECT_EQ(created.set->titles, direct->titles);
}

// A fixed clock gives the same file twice; black and white has no colour
// pixel on any page, while colour has some.
TEST_F(ReportSet, BlackAndWhitePagesHaveNoColourAndFilesRepeat) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::optional<REPORT_SET> set = build();
  ASSERT_TRUE(set);
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour);
    const std::string pdf = out_ + "set-" + std::to_string(colour) + ".pdf";
    const std::string again = out_ + "again-" + std::to_string(colour) + ".pdf";
    settings_.printColor = colour;
    SetPages pages(*set, settings_);
    ASSERT_TRUE(SaveAsPdf(pdf, set->totalPages, pages.drawer()));
    ASSERT_TRUE(SaveAsPdf(again, set->totalPages, pages.drawer()));
    EXPECT_EQ(readFile(pdf), readFile(again));

    const std::vector<std::string> pngs = renderPages(pdf, out_ + "png-" + std::to_string(colour), 40);
    ASSERT_EQ(static_cast<int>(pngs.size()), set->totalPages);
    int colouredPages = 0;
    for (const std::string& png : pngs) {
      cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
      ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << png;
      const int coloured = colourPixels(image);
      cairo_surface_destroy(image);
      if (colour == 0) {
        EXPECT_EQ(coloured, 0) << png;
      }
      colouredPages += coloured > 0;
    }
    if (colour == 1) {
      EXPECT_EQ(colouredPages, set->totalPages);
    }
  }
}

// The automatic save writes the whole set, margin blocks and all, under the
// profile's name made safe, inside the chosen folder.
TEST_F(ReportSet, AutoSaveWritesTheWholeSetIntoItsFolder) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  settings_.autoSave.enabled = 1;
  settings_.autoSave.namingChoice = 1;
  settings_.autoSave.folder = out_ + "auto";
  settings_.profile.SetString0("../Anna");
  settings_.profile.SetString1("Berg\n");
  settings_.profile.SetString2("PX/4711");
  // The set is drawn through the request's own page dispatcher, with the
  // margin block's host.
  const REPORT_BUILD_REQUEST request = MakeReportBuildRequest(&settings_, source_, false, false, 0, fakeHost());
  std::atomic<int> done {0};
  const std::optional<REPORT_SET> set = RunReportCreation(request, done);
  ASSERT_TRUE(set);
  EXPECT_EQ(done.load(), 1);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(out_ + "auto"))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "PX_4711_.._Anna_Berg__063025.pdf");
  const std::string saved = out_ + "auto/" + files[0];
  EXPECT_EQ(PdfPageCount(saved), set->totalPages);
  const std::string last = RunCommand("pdftotext -raw -f " + std::to_string(set->totalPages) + " '" + saved + "' -");
  EXPECT_NE(squeeze(last).find("Page " + std::to_string(set->totalPages) + " of " + std::to_string(set->totalPages)),
            std::string::npos) << last;

  // By the meter's serial number, taken from the record.
  settings_.autoSave.namingChoice = 4;
  settings_.autoSave.folder = out_ + "by-serial";
  const REPORT_BUILD_REQUEST bySerial = MakeReportBuildRequest(&settings_, source_, false, false, 0, fakeHost());
  ASSERT_TRUE(RunReportCreation(bySerial, done));
  EXPECT_TRUE(std::filesystem::exists(out_ + "by-serial/QN42153406_063025.pdf"));
}

// Printing draws every page of the set in print mode on landscape pages,
// report by report as the PDF file holds them; black and white stays grey.
TEST_F(ReportSet, PrintingDrawsTheSamePages) {
  const std::optional<REPORT_SET> set = build();
  ASSERT_TRUE(set);
  ui::HeadlessSession session;
  ui::ScriptedDialogs& script = session->Dialogs();
  std::vector<int> blocks[2];  // per page, in black and white and in colour
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour);
    script.printedPages.clear();
    ui::PrintSettings chosen;
    chosen.fromPage = chosen.toPage = 0;
    chosen.paper = ui::PaperSize::A4;
    chosen.orientation = ui::Orientation::Landscape;
    chosen.dpiX = chosen.dpiY = 72;
    script.QueuePrint(chosen);

    std::vector<std::pair<int, int>> pdfPages, printPages;  // page, mode
    settings_.printColor = colour;
    SetPages pages(*set, settings_);
    const ReportPageDrawer draw = pages.drawer();
    ASSERT_TRUE(SaveAsPdf(out_ + "print-check.pdf", set->totalPages, [&](int page, cairo_surface_t* s, int mode, int c) {
      pdfPages.emplace_back(page, mode);
      draw(page, s, mode, c);
    }));
    REPORT_PRINT_REQUEST request;
    request.pageCount = set->totalPages;
    request.colour = colour;
    request.drawPage = [&](int page, cairo_surface_t* s, int mode, int c) {
      printPages.emplace_back(page, mode);
      draw(page, s, mode, c);
    };
    ASSERT_EQ(PrintReports(request), ui::PrintResult::Printed);
    ASSERT_EQ(static_cast<int>(script.printedPages.size()), set->totalPages);
    ASSERT_EQ(printPages.size(), pdfPages.size());
    for (size_t i = 0; i < printPages.size(); ++i) {
      EXPECT_EQ(printPages[i].first, pdfPages[i].first);
      EXPECT_EQ(printPages[i].second, kOutputPrint);
    }
    const std::string samples = QEL_REPORT_SAMPLES_DIR "/";
    std::filesystem::create_directories(samples);
    const std::vector<int> kinds = PageKinds(*set);
    for (const auto& printed : script.printedPages) {
      SCOPED_TRACE(printed.index);
      cairo_surface_t* page = printed.image.Surface();
      // The first printed page of each report, for a person to look at.
      if (printed.index == 0 || kinds[static_cast<size_t>(printed.index)] != kinds[static_cast<size_t>(printed.index - 1)])
        cairo_surface_write_to_png(page, (samples + "report-set-printed-" + std::to_string(printed.index + 1) +
                                          (colour ? "" : "-bw") + ".png").c_str());
      EXPECT_GT(cairo_image_surface_get_width(page), cairo_image_surface_get_height(page));
      // Print pages draw text with subpixel anti-aliasing, whose fringes
      // have colour on an image; blocks of colour come from the page.
      blocks[colour].push_back(colourBlocks(page, 4));
    }
  }
  ASSERT_EQ(blocks[0].size(), blocks[1].size());
  for (size_t p = 0; p < blocks[0].size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_GT(blocks[1][p], 10 * blocks[0][p] + 20);
  }
}

#ifdef QEL_GTK_PRINT_TEST
// The words of a PDF page, each as many times as it appears, in no order:
// the printed page lays its texts out at the printer's scale, so lines may
// break apart and follow each other differently than on the saved page.
std::multiset<std::string> pageWords(const std::string& pdf, int page) {
  std::istringstream text(squeeze(PdfText(pdf, page, page)));
  std::multiset<std::string> words;
  for (std::string word; text >> word;) words.insert(word);
  return words;
}

struct WordDifference {
  std::vector<std::string> missing, extra;
};

// The words of want that got lacks and the words got has beyond them.
// pdftotext may break a word of turned text into pieces ("NUM" "BER" for
// "NUMBER"): a word whose pieces are all there is not missing.
WordDifference compareWords(const std::multiset<std::string>& want, const std::multiset<std::string>& got) {
  WordDifference d;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(d.missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(d.extra));
  std::vector<std::string> whole;
  for (const std::string& word : d.missing) {
    std::vector<std::string> pieces = d.extra;
    std::string rest = word;
    while (!rest.empty()) {
      const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                      [&](const std::string& p) { return !p.empty() && rest.rfind(p, 0) == 0; });
      if (piece == pieces.end()) break;
      rest.erase(0, piece->size());
      pieces.erase(piece);
    }
    if (rest.empty())
      d.extra = pieces;
    else
      whole.push_back(word);
  }
  d.missing = whole;
  return d;
}

// Printing through GTK's own print dialog and print system, to its "Print to
// File" printer: the file has the pages of the saved set, and each page the
// texts of its saved page, in colour and in black and white.
TEST_F(ReportSet, PrintedThroughGtkToAFileThePagesHoldTheSavedTexts) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  std::string why;
  const OwnXServer x = StartOwnXServer(&why);
  if (x == OwnXServer::NotInstalled) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(x, OwnXServer::Started) << why;
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for
#ifdef __SANITIZE_ADDRESS__
  // GTK keeps what it set up for the life of the process, and cairo 1.16
  // never frees the copy it takes of a recording painted on a printer's page
  // (nor the recording's content that the copy holds): what is allocated
  // from here on is left out of the leak check. The headless print test
  // checks this path's own memory.
  __lsan::ScopedDisabler gtkKeepsItsOwn;
#endif
  std::unique_ptr<ui::Backend> gtk = ui::CreateGtkBackend(&why);
  ASSERT_TRUE(gtk) << why;
  ASSERT_TRUE(ui::Initialize(std::move(gtk)));
  struct Layer {
    ~Layer() { ui::Shutdown(); }
  } layer;

  const std::optional<REPORT_SET> set = build();
  ASSERT_TRUE(set);
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour ? "colour" : "black and white");
    const std::string name = colour ? "colour" : "bw";
    const std::string saved = out_ + "saved-" + name + ".pdf", printed = out_ + "printed-" + name + ".pdf";
    settings_.printColor = colour;
    SetPages pages(*set, settings_);
    ASSERT_TRUE(SaveAsPdf(saved, set->totalPages, pages.drawer()));

    PrintNextDialogToFile(printed);
    REPORT_PRINT_REQUEST request;
    request.pageCount = set->totalPages;
    request.colour = colour;
    request.drawPage = pages.drawer();
    std::string error;
    ASSERT_EQ(PrintReports(request, &error), ui::PrintResult::Printed) << error;
    // Kept beside the other report samples for a person to look at.
    std::filesystem::create_directories(QEL_REPORT_SAMPLES_DIR);
    for (const auto& [file, kept] : {std::pair {printed, "printed"}, std::pair {saved, "saved"}})
      std::filesystem::copy_file(file, std::string(QEL_REPORT_SAMPLES_DIR) + "/report-set-gtk-" + kept + "-" + name + ".pdf",
                                 std::filesystem::copy_options::overwrite_existing);

    ASSERT_EQ(PdfPageCount(printed), set->totalPages);
    for (int p = 1; p <= set->totalPages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      const std::multiset<std::string> want = pageWords(saved, p), got = pageWords(printed, p);
      EXPECT_GT(want.size(), 10u);
      const WordDifference diff = compareWords(want, got);
      EXPECT_TRUE(diff.missing.empty() && diff.extra.empty())
          << "missing: " << testing::PrintToString(diff.missing) << "\nextra: " << testing::PrintToString(diff.extra);
    }
  }
}
#endif

// The first page of each report, in colour and in black and white, in
// English and in German, as PNG beside the other report samples for a
// person to look at.
TEST_F(ReportSet, SamplePagesArePictured) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string folder = QEL_REPORT_SAMPLES_DIR "/";
  std::filesystem::create_directories(folder);
  for (const char* language : {"EN_US", "DE_DE"}) {
    SCOPED_TRACE(language);
    LoadAssetLanguage(language);
    SetAppLanguage(language);
    const std::string suffix = std::string(language) == "EN_US" ? "" : "-de";
    const std::optional<REPORT_SET> set = build();
    ASSERT_TRUE(set);
    const std::vector<int> kinds = PageKinds(*set);
    SetPages pages(*set, settings_);
    for (int colour : {1, 0}) {
      settings_.printColor = colour;
      const std::string pdf = folder + "report-set-sample" + suffix + (colour ? "" : "-bw") + ".pdf";
      ASSERT_TRUE(SaveAsPdf(pdf, set->totalPages, pages.drawer()));
      int previous = 0;
      for (int p = 0; p < set->totalPages; ++p) {
        if (kinds[static_cast<size_t>(p)] == previous) continue;
        previous = kinds[static_cast<size_t>(p)];
        const std::string base =
            folder + "report-set-page-" + std::to_string(p + 1) + suffix + (colour ? "" : "-bw");
        RunCommand("pdftoppm -png -r 100 -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) +
                   " -singlefile '" + pdf + "' '" + base + "'");
        EXPECT_TRUE(std::filesystem::exists(base + ".png")) << base;
      }
    }
    settings_.printColor = 1;
  }
  LoadAssetLanguage("EN_US");
  SetAppLanguage("EN_US");
}

}  // namespace

// A daily-statistics item with a range of its own: its pages cover that
// range, not the set's.
TEST_F(ReportSet, ADailyStatisticsItemKeepsItsOwnRange) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  settings_.items = {};
  REPORT_ITEM daily {kReportDailyStatistics};
  daily.range = REPORT_DATE_RANGE {};
  daily.range->start = daily.range->date3 = {0, 6, 1, 2025};
  daily.range->end = daily.range->date4 = {0, 6, 7, 2025};
  settings_.items[0] = daily;
  const std::optional<REPORT_SET> set = build();
  ASSERT_TRUE(set);
  ASSERT_EQ(set->reports.size(), 1u);
  const std::string pdf = out_ + "daily-own-range.pdf";
  SetPages setPages(*set, settings_);
  ASSERT_TRUE(SaveAsPdf(pdf, set->totalPages, setPages.drawer()));
  const std::string text = RunCommand("pdftotext -raw '" + pdf + "' -");
  // Each day of the item's range has its page(s), the set's other days none.
  for (int day = 1; day <= 7; ++day)
    EXPECT_NE(text.find("Jun 0" + std::to_string(day) + ", 2025"), std::string::npos) << day;
  EXPECT_EQ(text.find("Jun 08, 2025"), std::string::npos);
  EXPECT_EQ(text.find("Jun 30, 2025"), std::string::npos);

  // Without a range of its own the item takes the set's (3 to 30 June).
  settings_.items[0]->range.reset();
  const std::optional<REPORT_SET> whole = build();
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->totalPages, set->totalPages);
}
