// Whole logbooks as PDF files: the bundled sample meter and generated 120-
// and 200-day meters, in both layouts, read back with poppler (page count,
// day and week captions, notes, also on the newest days of a long range) and
// rendered to PNG for a person to look at; the PNGs' pixels show the cells
// above and below the target coloured.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "shell/app_config.h"
#include "reports/tests/logbook_test_support.h"
#include "reports/tests/report_test_support.h"
#include "tools/qelreport/meter_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

struct Meter {
  const char* name;
  bool generated;
  bool mmol;
  int days;        // of the report's range, ending on 30 June 2025
  bool legacy;     // drawn in the legacy layout
  bool testsOnly;  // glucose and ketone tests only, as a meter of mode 3 or 4 holds
};

class LogBookPagesTest : public LogBookTest, public ::testing::WithParamInterface<Meter> {
 protected:
  std::shared_ptr<const ReportSource> Load(const Meter& m) {
    auto record = std::make_unique<DeviceObject>();
    if (m.generated) {
      SampleOptions options;
      options.days = m.days;
      options.mmol = m.mmol;
      MeterCollectionPtr set = makeSampleMeter(options);
      if (!set) return nullptr;
      FillReportRecord(*set, *record);
    } else {
      std::string error;
      if (!LoadMeterFile(QEL_SAMPLE_FILE, *record, &error)) return nullptr;
    }
    if (m.testsOnly) {
      // A meter of mode 3 or 4 holds tests only: the other results become a
      // kind the reports leave out.
      for (int i = 0; i < record->resultCount; ++i)
        if (record->resultColumns[kColKind][i] != 0) record->resultColumns[kColKind][i] = 4;
    }
    return ReportSource::Freeze(*record);
  }

  // The pixels of the PNG of a page that have the colour exactly.
  static int CountColour(const std::string& png, int r, int g, int b) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    int n = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      const unsigned char* data = cairo_image_surface_get_data(s);
      const int stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
          const unsigned char* p = data + y * stride + 4 * x;
          if (p[2] == r && p[1] == g && p[0] == b) ++n;
        }
    }
    cairo_surface_destroy(s);
    return n;
  }
};

TEST_P(LogBookPagesTest, PagesCaptionsNotesAndColours) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const Meter m = GetParam();
  const auto source = Load(m);
  ASSERT_TRUE(source);
  const DATE_RECORD end = Date(2025, 6, 30);
  DATE_RECORD start;
  DayOrdinalToDate(GetDayOrdinal(6, 30, 2025) - (m.days - 1), start.month, start.day, start.year);
  start = MakeDateRecord(start);

  const bool legacy = m.legacy;
  if (source->table().glucoseUnitFlag == 0) {
    LogBookTargetLow = 3.9;
    LogBookTargetHigh = 10.0;
  }
  {
    auto model = MakeModel(source, start, end, legacy);
    const CLogBookData& data = *model->data();
    ASSERT_GT(data.dayCount, 20);
    // More days than the table's first blocks hold are all there.
    if (m.days > 127) {
      EXPECT_GT(data.dayCount, 127);
    }
    const std::string base = LogBookSamplesDir() + "logbook-" + m.name;
    const std::string pdf = base + ".pdf";
    WriteLogBookPdf(*model, pdf);
    ExpectMarginTextsApart(pdf);

    const int expected = legacy ? static_cast<int>(CountLegacyLogBookPages(data.dayEntries).size())
                                : (data.dayCount + 2) / 3;
    EXPECT_EQ(PdfPageCount(pdf), expected) << pdf;
    if (!legacy) {
      EXPECT_EQ(expected, static_cast<int>(std::ceil(data.dayCount / 3.0)));
    }

    const std::string all = PdfText(pdf);
    if (legacy) {
      // Every week of the range has its caption.
      const int weeks = data.lastWeekIndex + 1;
      for (int n = 1; n <= weeks; ++n) {
        const std::string caption = FormatWeekCaption(data, n);
        EXPECT_NE(all.find(caption.substr(0, caption.find(" - "))), std::string::npos) << caption;
      }
      EXPECT_NE(all.find("Week 1: "), std::string::npos);
    } else {
      // Every day has its bar caption, and the days' notes are written.
      for (const LogBookDayEntry& day : data.dayEntries) {
        const std::string caption = MakeDateRecord(day.date).FormatDate(1, false);
        EXPECT_NE(all.find(caption), std::string::npos) << caption;
      }
      int notes = 0;
      for (size_t d = 0; d < data.dayNotes.size(); ++d) {
        if (!data.dayNotes[d] || data.dayNotes[d]->count == 0) continue;
        ++notes;
        EXPECT_NE(all.find(data.dayNotes[d]->text[0]), std::string::npos) << data.dayNotes[d]->text[0];
      }
      EXPECT_GT(notes, 0);
      EXPECT_NE(all.find("Notes ("), std::string::npos);

      // A long logbook's newest days, far past its 90th, show the notes a
      // 28-day logbook of the same meter shows for them, on their own page.
      if (m.days > 90) {
        const auto recent = MakeModel(source, Date(2025, 6, 3), end);
        const CLogBookData& r = *recent->data();
        int compared = 0;
        for (size_t j = 0; j < r.dayNotes.size(); ++j) {
          if (!r.dayNotes[j]) continue;
          const DayNoteList& want = *r.dayNotes[j];
          const DATE_RECORD date = r.dayEntries[j].date;
          SCOPED_TRACE(date.FormatDate(1, false));
          const auto at = std::find_if(data.dayEntries.begin(), data.dayEntries.end(), [&](const LogBookDayEntry& e) {
            return CompareDateRecords(e.date, date) == 0;
          });
          ASSERT_NE(at, data.dayEntries.end());
          const size_t k = static_cast<size_t>(at - data.dayEntries.begin());
          EXPECT_GE(k, 90u);
          ASSERT_LT(k, data.dayNotes.size());
          ASSERT_TRUE(data.dayNotes[k]);
          const DayNoteList& got = *data.dayNotes[k];
          ASSERT_EQ(got.count, want.count);
          const int page = static_cast<int>(k) / kLogBookDaysPerPage + 1;
          const std::string pageText = PdfText(pdf, page, page);
          for (int n = 0; n < want.count; ++n) {
            EXPECT_EQ(got.minuteOfDay[n], want.minuteOfDay[n]);
            EXPECT_EQ(got.text[n], want.text[n]);
          }
          // The strip shows the day's first note in full.
          EXPECT_NE(pageText.find(want.text[0]), std::string::npos) << "page " << page << ": " << want.text[0];
          ++compared;
        }
        EXPECT_GT(compared, 5);
      }
    }
    EXPECT_NE(all.find("Target range:"), std::string::npos);

    // The first page as PNG: cells above and below the target are filled.
    RunCommand("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "'");
    const std::string png = base + ".png";
    EXPECT_GT(CountColour(png, 218, 232, 178), 200) << png;  // above the target
    EXPECT_GT(CountColour(png, 178, 178, 178), 200) << png;  // below the target
  }
}

INSTANTIATE_TEST_SUITE_P(Meters, LogBookPagesTest,
                         ::testing::Values(Meter {"sample", false, false, 28, false, false},
                                           Meter {"sample-legacy", false, false, 28, true, true},
                                           Meter {"generated-120-mmol", true, true, 120, false, false},
                                           Meter {"generated-120-legacy", true, false, 120, true, true},
                                           Meter {"generated-200", true, false, 200, false, false}),
                         [](const auto& meter) {
                           std::string name = meter.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
