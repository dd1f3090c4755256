// Whole daily-statistics reports as PDF files: the bundled sample meter and a
// generated meter of more than 90 listed days, read back with poppler (page
// count by the points of each day, each page's day, each reading's time and
// glucose value on its day's pages) and rendered to PNG, whose pixels show
// the first carbohydrate, insulin and note markers of a day at their slots.

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>

#include "reports/daily_statistics_model.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

struct Meter {
  const char* name;
  bool generated;
  int days;  // of the report's range, ending on 30 June 2025
  int colour;
};

// Page geometry of a PDF page (user units, drawn at 0.8): the day graph's
// box and the event chart's lower edge on a day's first page (the event
// chart covers the glucose chart's lowest 10).
constexpr double kBoxX = 0.7 * (30 + 0.2 * 840);
constexpr double kBoxWidth = 672;
constexpr double kEventBottom = 70 + 212 + 180;
constexpr double kPngScale = 0.8 * 2;  // 144 dpi

class DailyStatisticsPagesTest : public LogBookTest, public ::testing::WithParamInterface<Meter> {
 protected:
  std::shared_ptr<const ReportSource> Load(const Meter& m) {
    auto record = std::make_unique<DeviceObject>();
    if (m.generated) {
      SampleOptions options;
      options.days = static_cast<uint32_t>(m.days);
      MeterCollectionPtr set = makeSampleMeter(options);
      if (!set) return nullptr;
      FillReportRecord(*set, *record);
    } else {
      std::string error;
      if (!LoadMeterFile(QEL_SAMPLE_FILE, *record, &error)) return nullptr;
    }
    return ReportSource::Freeze(*record);
  }

  static int WritePdf(DailyStatisticsReportModel& model, const std::string& path, int colour) {
    const PageMarginForTests margin;
    model.frameworks.drawMarginBlock = PageMarginForTests::DrawMarginBlock;
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kPdfPageWidth, kPdfPageHeight);
    const int pages = model.PageCount();
    for (int q = 0; q < pages; ++q) {
      model.currentPageNumber = q + 1;
      model.totalPageCount = pages;
      model.SelectPage(q, colour, kOutputPdf, pdf);
      model.DrawPage(pdf);
    }
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    return pages;
  }

  static Rgb PngAt(cairo_surface_t* png, double ux, double uy) {
    const int px = static_cast<int>(ux * kPngScale), py = static_cast<int>(uy * kPngScale);
    const unsigned char* p =
        cairo_image_surface_get_data(png) + py * cairo_image_surface_get_stride(png) + 4 * px;
    return {p[2], p[1], p[0]};
  }
};

// Every reading time of the statistics tables' headers ends inside its own
// column: the next column's fill would cut off what runs past it (a
// two-digit hour with its suffix is the widest).
void ExpectTimeHeadersInsideTheirCells(const std::string& pdf) {
  constexpr double kPageScale = 0.8, kX0 = 138, kColumn = kBoxWidth / 12, kFirstTime = kX0 + 2.1 * kColumn;
  const std::string xml = RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  const std::regex timeWord(
      R"re(<word xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">([0-9]{1,2}:[0-9]{2}[ap]m)</word>)re");
  int times = 0, twoDigitHours = 0;
  for (std::sregex_iterator it(xml.begin(), xml.end(), timeWord), end; it != end; ++it) {
    const double left = std::stod((*it)[1]) / kPageScale, right = std::stod((*it)[2]) / kPageScale;
    if (left < kFirstTime) continue;
    const int k = static_cast<int>((left - kFirstTime) / kColumn);
    EXPECT_LE(right, kFirstTime + (k + 1) * kColumn + 0.5) << (*it)[3] << " runs out of its column";
    ++times;
    if ((*it)[3].length() == 7) ++twoDigitHours;
  }
  EXPECT_GT(times, 0);
  EXPECT_GT(twoDigitHours, 0);
}

TEST_P(DailyStatisticsPagesTest, PagesReadingsAndMarkers) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const Meter m = GetParam();
  const auto source = Load(m);
  ASSERT_TRUE(source);
  DATE_RECORD start;
  DayOrdinalToDate(GetDayOrdinal(6, 30, 2025) - (m.days - 1), start.month, start.day, start.year);
  start = MakeDateRecord(start);

  DailyStatisticsReportModel model;
  model.Generate(source, start, Date(2025, 6, 30));
  model.targetLow = 70;
  model.targetHigh = 180;
  const CDailyStatisticsData& data = *model.data();
  ASSERT_GT(data.dayCount, 10);
  if (m.generated) {
    ASSERT_GT(data.dayCount, 90);
  }

  const std::string base = LogBookSamplesDir() + "daily-statistics-" + m.name;
  const std::string pdf = base + ".pdf";
  const int pages = WritePdf(model, pdf, m.colour);

  // The page count: each day's points by the rule, summed.
  CDailyStatisticsData days(source, start, Date(2025, 6, 30));
  int expected = 0, multiPageDays = 0;
  std::vector<int> firstPage;
  for (const DayEntry& d : days.days) {
    days.CollectDay(Date(d.year, d.month, d.day));
    const int n = days.PointCount();
    const int dayPages = n <= 8 ? 1 : 1 + (n - 8 + 29) / 30;
    firstPage.push_back(expected + 1);
    expected += dayPages;
    if (dayPages > 1) ++multiPageDays;
  }
  EXPECT_EQ(pages, expected);
  EXPECT_EQ(PdfPageCount(pdf), expected) << pdf;
  ExpectMarginTextsApart(pdf);
  ExpectTimeHeadersInsideTheirCells(pdf);
  EXPECT_GT(multiPageDays, 0);
  firstPage.push_back(expected + 1);

  // Every page names its day, the 90th listed day and later ones too; the
  // day's pages list each reading's time and glucose value.
  for (size_t i = 0; i < days.days.size(); ++i) {
    const DayEntry& d = days.days[i];
    const std::string text = PdfText(pdf, firstPage[i], firstPage[i + 1] - 1);
    EXPECT_NE(text.find(FormatShortDate(d.month, d.day, d.year)), std::string::npos) << i;
    days.CollectDay(Date(d.year, d.month, d.day));
    for (int j = 0; j < std::min(days.PointCount(), 150); ++j) {
      const int t = static_cast<int>(days.dayPoints[3][static_cast<size_t>(j)]);
      const int h = t / 60 % 12 == 0 ? 12 : t / 60 % 12;
      char time[32];
      std::snprintf(time, sizeof time, "%d:%.2d%s", h, t % 60, t < 720 ? "am" : "pm");
      EXPECT_NE(text.find(time), std::string::npos) << FormatShortDate(d.month, d.day, d.year) << " " << time;
      const double g = days.dayPoints[static_cast<size_t>(kDayPointFirstRow + j)][0];
      if (g > 0) {
        char value[32];
        std::snprintf(value, sizeof value, "%0.0f", g);
        EXPECT_NE(text.find(value), std::string::npos) << time << " " << value;
      }
    }
  }

  // The first insulin, note and (with the carbohydrate row) carbohydrate
  // markers: the first page of a day that has one, as PNG, probed at the
  // marker's first slot.
  const bool carbRow = source->table().insulinMode == 2;
  const double S = kEventBottom;
  // The first note slot of a PDF page: 15 higher with insulin mode 1.
  const double noteTop = (carbRow ? S - 48 : S - 78) - (source->table().insulinMode == 1 ? 15 : 0) + 20;
  struct Probe {
    const char* what;
    double dx, y;
  };
  const Probe probes[] = {{"carbohydrate", 2, S - 156 + 2}, {"insulin", 2, (carbRow ? S - 95 : S - 149) + 2},
                          {"note", 1.5, noteTop + 3}};
  int probed = 0;
  for (int k = carbRow ? 0 : 1; k < 3; ++k) {
    size_t day = days.days.size();
    double markerX = -1;
    for (size_t i = 0; i < days.days.size() && markerX < 0; ++i) {
      const DayEntry& d = days.days[i];
      days.CollectDay(Date(d.year, d.month, d.day));
      if (k == 2) {
        // The notes list is of the last collection that found notes: the
        // day is collected alone.
        const CDailyStatisticsData one(source, Date(d.year, d.month, d.day), Date(d.year, d.month, d.day));
        if (one.dayNotes && one.dayNotes->count > 0)
          markerX = one.dayNotes->minuteOfDay[0] * kBoxWidth / 1440 + kBoxX;
      } else {
        for (int j = 0; j < std::min(days.PointCount(), 150) && markerX < 0; ++j) {
          const auto& p = days.dayPoints[static_cast<size_t>(kDayPointFirstRow + j)];
          if (k == 0 ? p[1] > 0 : (p[2] > 0 || p[3] > 0 || p[4] > 0 || p[5] > 0))
            markerX = days.dayPoints[3][static_cast<size_t>(j)] / 60 * kBoxWidth / 24 + kBoxX;
        }
      }
      day = i;
    }
    if (markerX < 0) continue;
    const std::string png = base + "-" + probes[k].what;
    RunCommand("pdftoppm -png -r 144 -f " + std::to_string(firstPage[day]) + " -l " +
               std::to_string(firstPage[day]) + " -singlefile '" + pdf + "' '" + png + "'");
    cairo_surface_t* image = cairo_image_surface_create_from_png((png + ".png").c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const Rgb c = PngAt(image, markerX + probes[k].dx, probes[k].y);
    cairo_surface_destroy(image);
    ++probed;
    const bool colour = m.colour != 0;
    bool looksRight = false;
    if (k == 0) looksRight = colour ? c.r > 200 && c.g > 150 && c.b < 120 : c.white();
    if (k == 1) looksRight = colour ? c.g > c.r && c.g > 150 && c.b < 130 : c.r < 90 && c.r == c.b;
    if (k == 2) looksRight = colour ? c.r > 120 && c.g < 80 && c.b > 60 : c.r < 60 && c.g < 60 && c.b < 60;
    EXPECT_TRUE(looksRight) << probes[k].what << " " << c.r << "," << c.g << "," << c.b;
  }
  EXPECT_GE(probed, 2);
}

// A meter of mode 3 or 4: two days a page, each with its dated graph and its
// reading list, an odd last day alone; the pages carry the range line.
TEST_F(DailyStatisticsPagesTest, LegacyMeterTwoDaysAPage) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const auto source = Load({"sample", false, 0, 1});
  ASSERT_TRUE(source);
  DailyStatisticsReportModel model;
  model.legacyMeterFlag = 1;
  model.Generate(source, Date(2025, 6, 20), Date(2025, 6, 30));
  model.targetLow = 70;
  model.targetHigh = 180;
  const CDailyStatisticsData& data = *model.data();
  ASSERT_EQ(data.dayCount % 2, 1) << "an odd number of days leaves the last page one day";
  const std::string base = LogBookSamplesDir() + "daily-statistics-sample-legacy";
  const int pages = WritePdf(model, base + ".pdf", 1);
  EXPECT_EQ(pages, (data.dayCount + 1) / 2);
  EXPECT_EQ(PdfPageCount(base + ".pdf"), pages);
  for (int q = 0; q < pages; ++q) {
    const std::string text = PdfText(base + ".pdf", q + 1);
    EXPECT_NE(text.find("Jun 20, 2025 - Jun 30, 2025 (11 "), std::string::npos) << text;
    for (int d = 2 * q; d < std::min(2 * q + 2, data.dayCount); ++d) {
      const DayEntry& e = data.days[static_cast<size_t>(d)];
      EXPECT_NE(text.find(Date(e.year, e.month, e.day).FormatDate(1, false)), std::string::npos) << q << " " << d;
    }
    EXPECT_NE(text.find("Average("), std::string::npos) << q;
  }
  RunCommand("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + base + ".pdf' '" + base + "'");
}

INSTANTIATE_TEST_SUITE_P(Meters, DailyStatisticsPagesTest,
                         ::testing::Values(Meter {"sample", false, 28, 1}, Meter {"sample-bw", false, 14, 0},
                                           Meter {"generated-100", true, 100, 1}),
                         [](const auto& meter) {
                           std::string name = meter.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
