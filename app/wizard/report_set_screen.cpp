/*
 * Lets the user pick the reports of a run by clicking tiles, and turns the tile states into an
 * ordered list of report items. OnCreate lays out the texts, builds the tiles on two nested panels
 * and calls LoadSelection, which sets the tiles from the host's saved items; ApplySelection goes
 * the other way and rewrites the items from the tiles. Clicks arrive through WindowProc, and the
 * meal tile holds a pop-up whose outcome is stored or dropped. Report items change in both
 * settings copies of the host, while the daily date range is set in the saved one alone.
 */
#include "app/wizard/report_set_screen.h"

#include <exception>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/dates.h"

using namespace reportset;
using reportkit::AnyLayout;
using reportkit::Trunc;
using reportkit::kBody;
using reportkit::kGrey;

namespace {

constexpr int kTextHeading = 1238;
constexpr int kTextChoose = 1303;
constexpr int kTextFromMeter = 2057;
constexpr int kTextNote = 2007;
constexpr int kTextMeterReports = 2800;  // caption of the small panel
// The last two captions share 4677, and the small panel's label has it too, so a caption is
// reached through its tile's id and not through this one.
constexpr ui::UINT kCaptionIds[6] = {4673, 4674, 4675, 4676, 4677, 4677};
// The last two are relative to the small panel, which stands at x 54: 54 + 2 = 56 and 54 + 158 =
// 212, the columns of the first two tiles.
constexpr int kTileX[6] = {56, 212, 368, 512, 2, 158};

// Year 0 counts as a failed conversion and becomes an exception, so loadDaily stores no such
// record; LoadSelection catches and logs it.
DATE_RECORD RecordOf(std::time_t t) {
  const DATE_RECORD r = createreports::DateRecordOf(t);
  if (r.year == 0) throw std::runtime_error("no local date");
  return r;
}

}  // namespace

int reportset::DayCountOfTimeFrame(int32_t& code) {
  switch (code) {
    case 0: return 7;
    case 1: return 14;
    case 2: return 21;
    case 3: return 28;
    // The code is a reference so that it can be rewritten here: a saved 4 gives 14 days and stands
    // as 1 from then on.
    case 4: code = 1; return 14;
    default: return 0;
  }
}

CReportSetView::~CReportSetView() {
  closing_ = 1;
  meal_.Forget();
}

// Section 1 sets cursor_ from the window height; sections 2 to 4 start below it and move it to
// their own bottom, so the order of calls decides the layout. OnCreate asks for 1, 2, 4, 3, which
// puts the note above the tiles. In a client area 1000 high the heading runs from 55 to 100 with
// the cursor at 82, the explanation from 97 to 151, the note from 192 to 218 and the tile panel
// from 238 to 788.
void CReportSetView::GetSectionRect(int kind, ui::Rect& rect) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int right = w - Trunc(0.2 * w);
  switch (kind) {
    case 1:
      rect = ui::Rect(1, Trunc(0.06 * h) - 5, right, Trunc(0.06 * h) + 40);
      cursor_ = Trunc(0.06 * h) + 22;
      break;
    case 2: {
      const int top = cursor_ + 15;
      rect = ui::Rect(1, top, right, top + (AnyLayout({"FR_FR", "FR_CA", "IN_IN"}) ? 70 : 54));
      cursor_ = rect.bottom;
      break;
    }
    case 3: {
      const int top = cursor_ + 20;
      rect = ui::Rect(1, top, right, top + Trunc(0.55 * h));
      cursor_ = rect.bottom;
      break;
    }
    case 4: {
      // The left edge comes in through rect, so the caller must set it before asking for this
      // section.
      const int left = rect.left;
      const int top = cursor_ + 41;
      rect = ui::Rect(left, top, left + right - 1, top + 26);
      cursor_ = rect.bottom;
      break;
    }
    default: break;
  }
}

int CReportSetView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = reportkit::HostOf(*this);
  ui::Rect r;
  GetSectionRect(1, r);
  if (heading_.CreateStaticControl(GetLocalizedString(kTextHeading), r, this, 0, 0u))
    heading_.SetFontColor(34, "Arial", reportkit::kGreen, 400, true, 0, 0);
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(2, r);
  if (explanation_.CreateStaticControl(GetLocalizedString(kTextChoose) + "\n" + GetLocalizedString(kTextFromMeter), r,
                                       this, 0, 0u))
    explanation_.SetFontColor(16, "Arial", kBody, 400, true, 0, 0);
  // Section 4 reads rect.left, so r goes back to the origin first; otherwise the note would start
  // at 1, where section 2 put it.
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(4, r);
  if (note_.CreateStaticControl(GetLocalizedString(kTextNote), r, this, 0, 0u))
    note_.SetFontColor(16, "Arial", kBody, 400, true, 0, 0);
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(3, r);
  panel_ = reportkit::MakeFormPanel(*this, r);
  // Without the panel the window still opens with its texts; LoadSelection and the pop-up methods
  // test panel_ for null.
  if (!panel_) return 0;
  panel_->SetSetting(0, 3, eTwoSections);
  try {
    for (size_t i = 0; i < 6; ++i) {
      if (i == 4) {
        smallPanel_ = reportkit::MakeFormPanel(*panel_, ui::Rect::FromXYWH(54, 141, 290, 174));
        if (!smallPanel_) throw std::runtime_error("small panel");
        if (smallLabel_.CreateStaticControl(GetLocalizedString(kTextMeterReports), ui::Rect(12, 137, 278, 187),
                                            smallPanel_, 4677, 0u))
          smallLabel_.SetFontColor(15, "Arial", kGrey, 400, true, 0, 1);
      }
      ui::Window* parent = i < 4 ? static_cast<ui::Window*>(panel_) : smallPanel_;
      const int x = kTileX[i];
      // A failure ends the loop: tiles made so far stay, and for the unbuilt places At gives null
      // and Chosen gives false.
      if (!tiles_.CreateTile(i, *parent, x, 6)) throw std::runtime_error("tile image");
      tiles_.At(i)->SetGradiantColorRange(0xFFFBFBFB, 0xFFF2F2F2);
      tiles_.CreateCaption(i, *parent, ui::Rect(x - 20, 106, x + 124, 138), kCaptionIds[i]);
      if (i == 4) {
        const ui::Rect t = tiles_.At(i)->GetWindowRect();
        mealAnchor_ = ui::Point(t.left - 113, t.top + 100);
      }
    }
  } catch (const std::exception&) {
    LogMessage("Image not loaded properly", 2);
  }
  panel_->ShowWindow(ui::SW_SHOW);
  // Must follow the loop: a saved meal item makes LoadSelection create the pop-up, which needs
  // panel_ and mealAnchor_.
  LoadSelection(0);
  if (smallPanel_) smallPanel_->ShowWindow(ui::SW_SHOW);
  return 0;
}

void CReportSetView::OnDestroy() {
  // Set first, so that a pop-up call still waiting further up the stack returns without touching
  // the tiles. The selection is then read before the base class handles the destruction.
  closing_ = 1;
  ApplySelection();
  if (CUIRenderer* h = host_) {
    if (!SaveReportSettings(GetReportSettingsPath(), h->reportSettings)) LogMessage("Report settings not saved", 2);
    h->reportSettingsWritten = 0;
  }
  CScreenView::OnDestroy();
}

void CReportSetView::loadDaily(CReportSettings& saved) {
  const int days = DayCountOfTimeFrame(saved.dateRange.timeFrame);
  tiles_.ShowDayCount(kDailyTile, days, false);
  // The saved range moves to end today.
  const std::time_t today = createreports::MidnightOf(ReportNow());
  // Today is itself a day of the range, hence days - 1: 7 days ending on the 10th start on the
  // 4th.
  std::time_t start = today - static_cast<std::time_t>(days - 1) * 86400;
  // Stepping back in 24-hour days over a 23-hour day (clocks put forward) lands at 23:00 of the
  // day before, and the added hour brings back the right date. Over a 25-hour day it lands at
  // 01:00 of the right day, which MidnightOf corrects.
  if (std::tm local {}; localtime_r(&start, &local) && local.tm_hour == 23) start += 3600;
  start = createreports::MidnightOf(start);
  saved.dateRange.start = RecordOf(start);
  saved.dateRange.end = RecordOf(today);
}

void CReportSetView::LoadSelection(int kind) {
  CUIRenderer* h = host_;
  if (!h) return;
  CReportSettings& saved = h->reportSettings;
  auto select = [&](ui::UINT id) { tiles_.Select(id); };
  int count = 0;
  for (std::optional<REPORT_ITEM>& slot : saved.items) {
    if (!slot) continue;
    const REPORT_ITEM item = *slot;
    if (kind != 0 && item.kind != kind) continue;
    switch (item.kind) {
      case kReportSnapshot:
      case kReportModalDay:
      // The index needs these three kinds to be numbered consecutively in the order of the first
      // three tiles.
      case kReportLogBook: select(kTileIds[item.kind - kReportSnapshot]); ++count; break;
      case kReportMeterSettings: select(kTileIds[5]); ++count; break;
      case kReportDailyStatistics:
        ++count;
        try {
          loadDaily(saved);
        } catch (const std::exception&) {
          LogMessage("Time not properly set", 2);
        }
        break;
      case kReportMealEvent:
        ++count;
        if (CTxPersonalizationImage* tile = Tile(kMealTile)) tile->SetState(1);
        if (!meal_.panel()) CreateMealTargetPopup();
        if (meal_.panel()) {
          meal_.Fill(item);
          // A request for the meal event alone ends with the refilled pop-up. A full load goes on
          // to send the link's message, which WindowProc answers with confirmMeal, so the tile
          // shows as confirmed.
          if (kind != 0) return;
        }
        if (panel_) panel_->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
        break;
      default: break;
    }
  }
  if (count == 0 && kind != kReportMealEvent) select(kTileIds[0]);
}

void CReportSetView::SetReportItemKind(int kind, int position) {
  CUIRenderer* h = host_;
  if (!h || position < 0 || position >= static_cast<int>(kReportItemCapacity)) return;
  for (CReportSettings* s : {&h->reportSettings, &h->reportSettingsCopy}) {
    std::optional<REPORT_ITEM>& slot = s->items[static_cast<size_t>(position)];
    REPORT_ITEM item = slot ? *slot : REPORT_ITEM {};
    // An entry already there keeps its other fields, such as meal targets; just the kind changes.
    item.kind = kind;
    slot = item;
  }
}

int CReportSetView::StoreMealTargets(int position) {
  CUIRenderer* h = host_;
  // Only a place inside the lists can take the item.
  if (!h || position < 0 || position >= static_cast<int>(kReportItemCapacity)) return 0;
  // The check comes before the test for a pop-up, so a return of 1 does not prove that targets
  // were stored.
  if (meal_.Validate() == 0) return 0;
  if (!meal_.panel()) return 1;
  const std::array<double, 4> v = meal_.Values();
  for (CReportSettings* s : {&h->reportSettings, &h->reportSettingsCopy}) {
    std::optional<REPORT_ITEM>& slot = s->items[static_cast<size_t>(position)];
    REPORT_ITEM item = slot ? *slot : REPORT_ITEM {};
    item.kind = kReportMealEvent;
    mealpopup::SetTargets(item, v);
    slot = item;
  }
  return 1;
}

int CReportSetView::ApplySelection() {
  CUIRenderer* h = host_;
  if (!h) return 1;
  // Kinds are cleared but the entries stay, so their remaining fields survive a change of
  // selection.
  for (CReportSettings* s : {&h->reportSettings, &h->reportSettingsCopy})
    for (std::optional<REPORT_ITEM>& slot : s->items)
      if (slot) slot->kind = 0;
  // Chosen tiles fill the places without gaps: with tiles 1, 3 and 6 chosen, the snapshot goes to
  // 0, the logbook to 1 and the meter settings to 2. A meal event whose targets fail the check
  // leaves p alone, and the next chosen tile takes that place.
  int p = 0;
  for (size_t i = 0; i < 6; ++i) {
    if (!tiles_.Chosen(i)) continue;
    if (reporttiles::kKinds[i] == kReportMealEvent) {
      const bool present = p < static_cast<int>(kReportItemCapacity) && h->reportSettings.items[static_cast<size_t>(p)];
      // Without a pop-up nothing is stored: the place is kept only when an
      // entry stands there, so that the list gets no hole.
      if (StoreMealTargets(p) != 0 && (meal_.panel() || present)) ++p;
      continue;
    }
    SetReportItemKind(reporttiles::kKinds[i], p);
    ++p;
  }
  return 1;
}

void CReportSetView::CreateMealTargetPopup() {
  CUIRenderer* h = host_;
  if (!panel_ || !h) return;
  // Unit 0 is mmol/L; the pop-up is told the unit when it is made.
  const bool mmol = h->meterData.glucoseUnit == 0;
  meal_.Create(*panel_, this, mealAnchor_, GetClientRect().Width(), mmol,
               mealpopup::StartingTargets(h->reportSettings.items),
               {kMealLink, kBeforeMealHeading, kAfterMealHeading, kMealError});
}

void CReportSetView::confirmMeal() {
  reportEntriesValid = meal_.Validate();
  // Targets that fail the check leave the tile's picture and edit link as they are.
  if (reportEntriesValid == 0) return;
  tiles_.ShowEditable(kMealTile);
}

void CReportSetView::ShowMealTargetPopup(int reopen) {
  CTxPersonalizationImage* tile = Tile(kMealTile);
  if (!tile || !meal_.panel() || !panel_) return;
  const ui::Rect t = tile->GetWindowRect();
  tile->SetState(1);
  LoadSelection(kReportMealEvent);
  ui::WeakWindow<CReportSetView> alive(this);
  const intptr_t result = mealpopup::HoldTilePopup(
      this, meal_.panel(), panel_, ui::Rect(t.left - 100, t.bottom - 10, t.left + 250, t.bottom + 150), kMealLink);
  // The view may be destroyed while the pop-up is held, so alive is tested before closing_ or
  // another member is read.
  if (!alive || closing_) return;
  int s = 1;
  if (result == ui::IDCANCEL) {
    if (!host_ || host_->meterPresent.load() == 0) return;
    // Cancelling a reopened pop-up keeps the tile selected; cancelling a first opening clears it.
    // LoadSelection puts the saved targets back but may also select the tile, so s is applied
    // after it.
    s = reopen != 0 ? 1 : 0;
    LoadSelection(kReportMealEvent);
  } else if (result == ui::IDOK) {
    // ApplySelection stores chosen tiles, so the tile must be selected before the call.
    tile->SetState(1);
    ApplySelection();
  }
  if (meal_.panel()) meal_.panel()->ShowWindow(ui::SW_HIDE);
  Invalidate();
  tile->SetState(s);
  tiles_.ColourCaption(kMealTile);
}

ui::LRESULT CReportSetView::OnImageBtnClicked(ui::UINT id, int state) {
  CTxPersonalizationImage* tile = Tile(id);
  if (!tile) return 1;
  if (id != kDailyTile && id != kMealTile) {
    tiles_.ColourCaption(id);
    return 1;
  }
  tiles_.ShowPlain(id);
  if (state == 0) {
    tiles_.Deselect(id);
    return 0;
  }
  if (id == kDailyTile) {
    tile->SetState(1);
    // Stored first because LoadSelection looks through the saved items: finding no daily item, it
    // would select the snapshot tile instead.
    ApplySelection();
    tiles_.ColourCaption(id);
    LoadSelection(kReportDailyStatistics);
    return 1;
  }
  if (!meal_.panel()) CreateMealTargetPopup();
  LoadSelection(kReportMealEvent);
  ui::WeakWindow<CReportSetView> alive(this);
  ShowMealTargetPopup(0);
  // The view may have gone during the call above, so tiles_ is not touched before this test.
  if (!alive || closing_) return 0;
  tiles_.ColourCaption(id);
  return 1;
}

ui::LRESULT CReportSetView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_IMAGEBTNCLICKED: return OnImageBtnClicked(static_cast<ui::UINT>(wParam), static_cast<int>(lParam));
    case WM_TX_CLICKEDITHOMESCREEN:
      // Reopened from the edit link, so a cancel leaves the report chosen.
      if (wParam == kMealTile && meal_.panel()) ShowMealTargetPopup(1);
      return 1;
    case WM_TX_TABEDITCTRL: meal_.Tab(static_cast<ui::UINT>(wParam), lParam != 0); return 1;
    case WM_TX_LABELCLICK:
      if (static_cast<ui::UINT>(lParam) == kMealLink) {
        try {
          confirmMeal();
        } catch (const std::exception&) {
          LogMessage("Problem while creating dialog and placing controls", 2);
        }
      }
      return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CReportSetView* CReportSetModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportSetView(), *host, Place(ScreenPlace::Form));
}
