/*
 * Checks the report model's base class, the table of report kinds and the page frame sizes by
 * plain calls, with no drawing and no shared state between the tests.
 */
#include "reports/report_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProbeModel : public CModel {
 public:
  explicit ProbeModel(bool* destroyed) : destroyed_(destroyed) {}
  // Compiles only while the base destructor is virtual, which deleting through a CModel pointer
  // relies on.
  ~ProbeModel() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

}  // namespace

TEST(ReportModel, TheBaseStartsAtZeroAndOwnersFreeModelsThroughIt) {
  // Declared before the model so that it outlives it, since the destructor writes through the
  // pointer.
  bool destroyed = false;
  std::unique_ptr<CModel> model = std::make_unique<ProbeModel>(&destroyed);
  EXPECT_EQ(model->totalPageCount, 0);
  EXPECT_EQ(model->currentPageNumber, 0);
  EXPECT_EQ(model->host, nullptr);
  EXPECT_EQ(model->legacyMeterFlag, 0);
  model.reset();
  EXPECT_TRUE(destroyed);
}

TEST(ReportModel, KindsTheirTitlesAndWhichAreBuiltForLegacyMeters) {
  struct Case {
    int kind, title;
    bool current, legacy;
  };
  // 6109 and 6116 lie just outside the run of known kinds; 6114 and 6115 are known but not built
  // for legacy meters.
  const Case cases[] = {
      {6110, 1276, true, true},  {6111, 1184, true, true},   {6112, 1157, true, true},
      {6113, 1071, true, true},  {6114, 1168, true, false},  {6115, 1175, true, false},
      {6109, 0, false, false},   {6116, 0, false, false},    {0, 0, false, false},
  };
  for (const Case& c : cases) {
    const ReportKindInfo* info = FindReportKind(c.kind);
    // A null result counts as title 0, so an unknown kind fails the check only if it gets an entry
    // with a nonzero title.
    EXPECT_EQ(info ? info->titleTextId : 0, c.title) << c.kind;
    EXPECT_EQ(IsReportBuilt(c.kind, false), c.current) << c.kind;
    EXPECT_EQ(IsReportBuilt(c.kind, true), c.legacy) << c.kind;
  }
}

TEST(ReportModel, PageFramesPerMode) {
  const PAGE_FRAME screen = LogBookFrame(kOutputScreen, 1000, 700);
  EXPECT_EQ(screen.width, 975);
  EXPECT_EQ(screen.height, 700);
  EXPECT_EQ(ModalDayFrame(kOutputPrint, 0, 0).height, 230);
  const PAGE_EDGES pdf = DailyStatisticsFrame(kOutputPdf);
  EXPECT_EQ(pdf.right - pdf.left, 840);
  EXPECT_EQ(pdf.bottom - pdf.top, 340);
  EXPECT_EQ(DailyStatisticsFrame(kOutputScreen).bottom, 1000);
  EXPECT_EQ(MeterSettingsFrame(kOutputPdf).x, 25);
}
