/*
 * Runs the wizard step where reports are chosen, moving the choice between tiles, two pop-ups and
 * the host's report settings. OnCreate lays out the window from top to bottom, then LoadSelection
 * turns saved items into selected tiles. Clicks arrive through WindowProc: a plain tile is only
 * recoloured, while the daily and meal tiles hold a pop-up open and store the selection once it is
 * accepted. ApplySelection checks the chosen pop-ups before it writes, and the step buttons leave
 * the screen only when it returns 1. closing_ tells code returning from a pop-up that the view is
 * going away.
 */
#include "app/wizard/report_select_screen.h"

#include <algorithm>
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
#include "shell/text_date_utils.h"

using namespace reportselect;
using reportkit::AnyLayout;
using reportkit::Trunc;
using reportkit::kBody;
using reportkit::kGrey;

namespace {

constexpr int kStep = 2;  // this step on the indicator
constexpr int kTextHeading = 1258;
constexpr int kTextChoose = 1303;
constexpr int kTextMeterReports = 2800;  // caption of the small panel
constexpr int kTextBack = 1215;
constexpr int kTextNext = 1192;
constexpr int kTextSave = wizardkit::kTextSave;
constexpr int kTextTimeFrame = 1307;
// The last two positions start again near 0 because those tiles lie in the small panel and count
// from its left edge.
constexpr int kTileX[6] = {56, 212, 368, 512, 2, 158};

// Midnight rather than the current moment, so that it compares by whole days with the dates made
// by LocalMidnight.
std::time_t Today() { return createreports::MidnightOf(ReportNow()); }

bool MakeButton(CTxGradiantButton& button, int text, const ui::Rect& r, ui::Window* parent, ui::UINT id,
                bool rightAnchored, bool grey) {
  if (!button.CreateButtonControl(GetLocalizedString(text), r, parent, id, rightAnchored ? 1 : 0, 0)) return false;
  button.SetBtnAsGrey(grey ? 1 : 0);
  return true;
}

}  // namespace

CReportSelectView::~CReportSelectView() {
  closing_ = 1;
  meal_.Forget();
  daily_.Forget();
}

// The calls depend on their order: 4 sets cursor_, then 5, 6, 15 and 7 each move it down, and the
// buttons (0, 1, 3) are placed from where it ends. Asking twice for a moving kind shifts
// everything after it. Kind 1 also reads rect.right, and 6 and 15 read rect.left, so the caller
// must prepare rect for those.
void CReportSelectView::GetSectionRect(int kind, ui::Rect& rect) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  // The content takes the left four fifths: a client width of 1000 gives 800.
  const int right = w - Trunc(0.2 * w);
  switch (kind) {
    case 0: rect = wizardkit::LeftButtonRect(cursor_); break;
    case 1: rect = wizardkit::FollowingButtonRect(rect.right, cursor_); break;
    case 3: rect = wizardkit::RightButtonRect(w, cursor_); break;
    case 4:
      rect = wizardkit::IndicatorRect(w, h);
      cursor_ = rect.bottom;
      break;
    case 5:
      rect = ui::Rect(1, cursor_ + 23, right, cursor_ + 63);
      // Less than the heading's bottom edge at +63, so the next line follows closely. From a
      // cursor at 100 the heading spans 123 to 163, the cursor becomes 148 and the first line
      // starts at 161.
      cursor_ += 48;
      break;
    case 6: {
      const int left = rect.left;
      const int top = cursor_ + 13;
      // For these layouts the line is 10 high instead of 26, which moves everything beneath it up
      // by 16.
      const bool narrow = AnyLayout({"DE_DE", "FR_FR", "FR_CA", "IT_IT", "ES_ES", "ES_US", "NL_NL", "IN_IN"});
      rect = ui::Rect(left, top, left + right - 1, top + (narrow ? 10 : 26));
      cursor_ = rect.bottom;
      break;
    }
    case 7: {
      const int top = cursor_ + 20;
      rect = ui::Rect(1, top, right, top + Trunc(0.55 * h));
      cursor_ = rect.bottom;
      break;
    }
    case 15: {
      const int left = rect.left;
      const int top = cursor_ + 13;
      rect = ui::Rect(left, top, left + right - 1, cursor_ + 39);
      cursor_ = rect.bottom;
      break;
    }
    default: break;
  }
}

int CReportSelectView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  host_ = reportkit::HostOf(*this);
  const ui::Rect client = GetClientRect();
  ui::Rect r;
  GetSectionRect(4, r);
  wizardkit::InitIndicator(steps(), client.Width(), client.Height(), kStep);
  GetSectionRect(5, r);
  if (heading_.CreateStaticControl(GetLocalizedString(kTextHeading), r, this, 0, 0u))
    heading_.SetFontColor(34, "Arial", reportkit::kGreen, 400, true, 0, 0);
  // Moves the rectangle back to the origin, because kind 6 takes its left edge from it; the same
  // reset precedes kinds 15 and 7.
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(6, r);
  if (line1_.CreateStaticControl(GetLocalizedString(kTextChoose), r, this, 0, 0u))
    line1_.SetFontColor(16, "Arial", kBody, 400, true, 0, 0);
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(15, r);
  if (line2_.CreateStaticControl(GetLocalizedString(kTextTilesHelp), r, this, 0, 0u))
    line2_.SetFontColor(16, "Arial", kBody, 400, true, 0, 0);
  r = ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(7, r);
  panel_ = reportkit::MakeFormPanel(*this, r);
  if (panel_) {
    panel_->SetSetting(0, 2, eOneSection);
    // A failed tile must not stop the window from being created. Tiles made before the failure
    // stay, and later code therefore tests each tile and the small panel for null.
    try {
      buildTiles();
    } catch (const std::exception&) {
      LogMessage("Image not loaded properly", 2);
    }
    panel_->ShowWindow(ui::SW_SHOW);
  }
  GetSectionRect(0, r);
  MakeButton(back_, kTextBack, r, this, kBackButton, false, true);
  // The next button follows the back button's width (it grows to its caption).
  r = back_.GetSafeHwnd() ? back_.GetClientRect() : ui::Rect(0, 0, r.Width(), r.Height());
  GetSectionRect(1, r);
  MakeButton(next_, kTextNext, r, this, kNextButton, false, false);
  GetSectionRect(3, r);
  MakeButton(save_, kTextSave, r, this, kSaveButton, true, true);

  // Runs after the tiles exist, since saved items are shown by selecting tiles and filling pop-ups
  // that belong to panel_.
  LoadSelection(0);
  // The snapshot is chosen on every entry.
  if (CTxPersonalizationImage* first = tiles_.At(0)) first->SetState(1);
  // The state 0 does not deselect here: for a plain tile the handler only recolours the caption
  // and returns before it looks at the state.
  OnImageBtnClicked(kTileIds[0], 0);
  if (smallPanel_) {
    smallPanel_->ShowWindow(ui::SW_SHOW);
    // Changes only the stacking order, putting the small panel above the large one; the flags
    // leave position and size alone.
    if (panel_) panel_->SetWindowPos(ui::HWND_BOTTOM, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    smallPanel_->SetWindowPos(ui::HWND_TOPMOST, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_SHOWWINDOW);
  }
  return 0;
}

void CReportSelectView::buildTiles() {
  const ui::Rect pc = panel_->GetClientRect();
  // A caption is a quarter of the panel wide, less 5: a panel of 800 gives 195.
  const int cw = Trunc(pc.Width() / 4) - 5;
  const int ph = pc.Height();
  for (size_t i = 0; i < reporttiles::kCount; ++i) {
    if (i == reporttiles::kMeal) {
      smallPanel_ = reportkit::MakeFormPanel(*panel_, ui::Rect::FromXYWH(54, 141, 290, 174));
      if (!smallPanel_) throw std::runtime_error("small panel");
      smallPanel_->SetCaptionLocation(ui::Rect(12, 147, 278, 167));
      smallPanel_->SetCaption(GetLocalizedString(kTextMeterReports), kGrey);
      smallPanel_->SetCaptionBackgroundFill(0xE0E0E0);
    }
    // The small panel is made when the loop reaches kMeal, or the loop throws there, so the
    // pointer is set for this tile and those after it.
    ui::Window& parent = i < reporttiles::kMeal ? static_cast<ui::Window&>(*panel_) : *smallPanel_;
    const int x = kTileX[i];
    if (!tiles_.CreateTile(i, parent, x, 6)) throw std::runtime_error("tile image");
    // The caption centred under its picture and kept inside its panel, so
    // that a long caption is not cut at the small panel's edge.
    const ui::Rect tr = tiles_.At(i)->GetRectInParent();
    // For example, with cw 195, a picture from 158 to 258 has its centre at 208, so the caption
    // starts at 208 - 97 = 111. It would end at 306, and a parent 290 wide cuts that to 290.
    const int centre = (tr.left + tr.right) / 2;
    const int pw = parent.GetClientRect().Width();
    const int left = std::max(0, centre - cw / 2);
    tiles_.CreateCaption(i, parent, ui::Rect(left, 106, std::min(pw, left + cw), ph), 0);
    const ui::Rect t = tiles_.At(i)->GetWindowRect();
    // Screen coordinates, unlike the tile rectangle above; both anchors are the top left corners
    // handed to the pop-ups.
    if (i == reporttiles::kDaily) dateAnchor_ = ui::Point(t.left - 100, t.top + 100);
    if (i == reporttiles::kMeal) mealAnchor_ = ui::Point(t.left - 113, t.top + 100);
  }
}

void CReportSelectView::OnDestroy() {
  // Set first, so that a pop-up call still waiting in hold() finds it on return and leaves the
  // view's controls alone.
  closing_ = 1;
  if (calendar_.GetSafeHwnd()) calendar_.DestroyWindow();
  CScreenView::OnDestroy();
}

// ---------------------------------------------------------------------------
// The choice

void CReportSelectView::loadDaily(REPORT_ITEM& item) {
  CUIRenderer* h = host_;
  // Chosen; its caption turns gold with the confirmation below.
  if (CTxPersonalizationImage* tile = tiles_.Tile(kDailyTile)) tile->SetState(1);
  // An item without its own range takes the general report range, and this is written into the
  // saved item, not into a copy.
  if (!item.range) {
    item.range = REPORT_DATE_RANGE {};
    if (h) {
      item.range->start = h->reportSettings.dateRange.GetStart();
      item.range->end = h->reportSettings.dateRange.GetEnd();
    }
  }
  // A date with year 0 counts as not set and leaves the member at its previous value.
  auto midnight = [](const DATE_RECORD& d, std::time_t& into) {
    if (d.year != 0) into = createreports::LocalMidnight(d.year, d.month, d.day);
  };
  midnight(item.range->start, rangeStart_);
  midnight(item.range->end, rangeEnd_);
  // The pop-up stands before the confirmation, so that its check runs.
  if (!daily_.panel()) CreateDateRangePopup();
  if (CTxEdit* f = daily_.field(true)) f->SetText(FormatLocaleDate(item.range->start.month, item.range->start.day, item.range->start.year));
  if (CTxEdit* f = daily_.field(false)) f->SetText(FormatLocaleDate(item.range->end.month, item.range->end.day, item.range->end.year));
  if (panel_) panel_->SendMessage(WM_TX_LABELCLICK, 0, kDailyLink);
}

// With kind 0 every saved item is shown; a pop-up that has just closed passes its own kind to
// refresh one tile. Slots that are empty or have kind 0 select nothing.
void CReportSelectView::LoadSelection(int kind) {
  CUIRenderer* h = host_;
  if (!h) return;
  for (std::optional<REPORT_ITEM>& slot : h->reportSettings.items) {
    if (!slot) continue;
    REPORT_ITEM& item = *slot;
    if (kind != 0 && item.kind != kind) continue;
    switch (item.kind) {
      case kReportSnapshot:
      case kReportModalDay:
      case kReportLogBook:
      case kReportMeterSettings: tiles_.Select(kTileIds[static_cast<size_t>(CReportTileSet::PlaceOfKind(item.kind))]); break;
      case kReportDailyStatistics: loadDaily(item); break;
      case kReportMealEvent:
        if (CTxPersonalizationImage* tile = tiles_.Tile(kMealTile)) tile->SetState(1);
        if (!meal_.panel()) CreateMealTargetPopup();
        if (meal_.panel()) {
          meal_.Fill(item);
          // A reload of the meal kind alone ends here, without the label click that would confirm
          // it again.
          if (kind != 0) return;
        }
        if (panel_) panel_->SendMessage(WM_TX_LABELCLICK, 0, kMealLink);
        break;
      default: break;
    }
  }
}

// Works in two passes: first the chosen pop-ups are checked, then the list is rewritten. A refusal
// therefore leaves the saved items as they were. Without a host nothing is written and the result
// is still 1, so the step buttons go on.
int CReportSelectView::ApplySelection() {
  CUIRenderer* h = host_;
  if (!h) return 1;
  // Only a chosen report's pop-up has a say: a deselected one's values are
  // not written.
  refusedBy_ = 0;
  // The meal targets are checked only if the dates pass, so one pop-up at a time is named as the
  // cause.
  if (tiles_.Chosen(reporttiles::kDaily) && ValidateDateRange(rangeStart_, rangeEnd_) == 0) refusedBy_ = kDailyTile;
  else if (tiles_.Chosen(reporttiles::kMeal) && meal_.Validate() == 0) refusedBy_ = kMealTile;
  if (refusedBy_ != 0) return 0;
  CReportSettings& saved = h->reportSettings;
  // Only the kind is cleared. The other values stay in their slots and serve as the starting point
  // when a slot is filled again.
  for (std::optional<REPORT_ITEM>& slot : saved.items)
    if (slot) slot->kind = 0;
  // i walks the tiles and p the saved places, so the list has no gaps: choosing tiles 0, 3 and 5
  // fills places 0, 1 and 2.
  int p = 0;
  bool any = false;
  for (size_t i = 0; i < reporttiles::kCount; ++i) {
    if (!tiles_.Chosen(i)) continue;
    any = true;
    if (p >= kReportItemCapacity) break;
    const int32_t kind = reporttiles::kKinds[i];
    if (kind == kReportMealEvent) {
      // The place is used up only when the item was stored; otherwise the next tile takes it.
      if (StoreMealTargets(p) != 0) ++p;
      continue;
    }
    std::optional<REPORT_ITEM>& slot = saved.items[static_cast<size_t>(p)];
    REPORT_ITEM item = slot ? *slot : REPORT_ITEM {};
    if (kind == kReportDailyStatistics && daily_.panel()) {
      if (!item.range) item.range = REPORT_DATE_RANGE {};
      item.range->start = item.range->date3 = createreports::DateRecordOf(rangeStart_);
      item.range->end = item.range->date4 = createreports::DateRecordOf(rangeEnd_);
    }
    item.kind = kind;
    slot = item;
    ++p;
  }
  h->reportsChosen = any ? 1 : 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Daily-statistics pop-up

void CReportSelectView::CreateDateRangePopup() {
  if (!panel_) return;
  // The French captions get 30 more, making the pop-up 370 wide. ShowDateRangePopup repeats this
  // size in its rectangle, so both must change together.
  const int extra = AnyLayout({"FR_FR", "FR_CA"}) ? 30 : 0;
  daily_.Create(*panel_, this, dateAnchor_, ui::Size(340 + extra, 120), kTextTimeFrame,
                {kDailyLink, kStartField, kEndField, kStartCalendarButton, kEndCalendarButton, kDateCaption,
                 kDailyError},
                false);
}

void CReportSelectView::InitDateRangeFields() {
  CUIRenderer* h = host_;
  if (!h) return;
  const REPORT_DATE_RANGE& range = h->reportSettings.dateRange;
  const std::time_t today = Today();
  // Starts from the general report range, not from the range of a saved daily item as loadDaily
  // does. With neither date set, both become today and the range is a single day.
  rangeStart_ = range.start.year != 0 ? createreports::LocalMidnight(range.start.year, range.start.month, range.start.day)
                                      : today;
  rangeEnd_ = range.end.year != 0 ? createreports::LocalMidnight(range.end.year, range.end.month, range.end.day) : today;
  daily_.ShowDates(rangeStart_, rangeEnd_);
}

int CReportSelectView::ValidateDateRange(std::time_t start, std::time_t end) {
  if (!daily_.panel()) return 1;
  // Clears the reason from an earlier check, so that a range that now passes shows none.
  daily_.ShowError("");
  const int verdict = createreports::CheckDateRange(start, end, Today());
  if (verdict == 0) return 1;
  if (verdict < 0) {
    // A date without a usable local time cannot make a report range.
    LogMessage("Given date is not valid", 2);
    daily_.ShowError(GetLocalizedString(kTextDatesUnusable));
  } else {
    // A positive verdict is itself the number of the text that explains the refusal.
    daily_.ShowError(GetLocalizedString(verdict));
  }
  return 0;
}

void CReportSelectView::confirmDaily() {
  // Written on both outcomes; the day count appears on the caption only when the range passes.
  reportEntriesValid = ValidateDateRange(rangeStart_, rangeEnd_);
  if (reportEntriesValid == 0) return;
  tiles_.ShowDayCount(kDailyTile, createreports::DailyDayCount(rangeStart_, rangeEnd_), true);
}

// The window can be destroyed before this returns. Callers must hold a WeakWindow and test it
// before they touch any member.
intptr_t CReportSelectView::hold(CTxGuidedDlg* popup, const ui::Rect& screenRect, ui::UINT linkId) {
  return mealpopup::HoldTilePopup(this, popup, panel_, screenRect, linkId);
}

// reopen is 0 for a tile just clicked and nonzero for one already chosen. Cancelling the first
// deselects the tile, while cancelling the second brings back the saved range.
void CReportSelectView::ShowDateRangePopup(int reopen) {
  CTxPersonalizationImage* tile = tiles_.Tile(kDailyTile);
  if (!tile || !daily_.panel() || !panel_) return;
  const int extra = AnyLayout({"FR_FR", "FR_CA"}) ? 30 : 0;
  ui::WeakWindow<CReportSelectView> alive(this);
  const intptr_t result =
      hold(daily_.panel(), ui::Rect(dateAnchor_.x, dateAnchor_.y, dateAnchor_.x + 340 + extra, dateAnchor_.y + 120),
           kDailyLink);
  // The order matters: closing_ is a member and may be read only once alive has shown that the
  // view still exists.
  if (!alive || closing_) return;
  if (calendar_.GetSafeHwnd()) calendar_.DestroyWindow();
  if (result == ui::IDCANCEL) {
    if (reopen != 0) {
      LoadSelection(kReportDailyStatistics);
    } else {
      tile->SetState(0);
      tiles_.ColourCaption(kDailyTile);
    }
    return;
  }
  if (result == ui::IDOK) {
    // The tile is set before ApplySelection, which stores only tiles that are chosen.
    tile->SetState(1);
    ApplySelection();
  }
  if (daily_.panel()) daily_.panel()->ShowWindow(ui::SW_HIDE);
  Invalidate();
  // Reads the stored item back, so that the fields, the dates in memory and the day count on the
  // caption agree with the settings.
  LoadSelection(kReportDailyStatistics);
}

void CReportSelectView::openCalendar(ui::UINT buttonId) {
  CTxImageButton* button = daily_.button(buttonId == kStartCalendarButton);
  if (!button || !button->GetSafeHwnd() || !daily_.panel()) return;
  ui::Rect cell;
  daily_.panel()->GetLocation(cell, 2, eSecondSection, 1);
  const ui::Rect b = button->GetWindowRect();
  // The calendar opens under the button, shifted left by half the cell's width: 30 for a cell of
  // 60. The date is set only if the window could be created.
  if (!calendar_.GetSafeHwnd() && calendar_.CreatePopup(b.left - Trunc(0.5 * cell.Width()), b.bottom, this))
    calendar_.SetSelectedDate(buttonId == kStartCalendarButton ? rangeStart_ : rangeEnd_);
  // Also set when the calendar is already open, so a pick goes to the field of the button pressed
  // last.
  pickingStart_ = buttonId == kStartCalendarButton;
  Invalidate();
}

ui::LRESULT CReportSelectView::onSelectMonthCal(const TxPickedDate* date) {
  if (!date) return 0;
  const std::string text = FormatLocaleDate(date->month, date->day, date->year);
  // A year before 1900 is stored as 0 and not converted. The pick is not judged here; the range is
  // checked on confirmation and in ApplySelection.
  const std::time_t t = date->year < 1900 ? 0 : createreports::LocalMidnight(date->year, date->month, date->day);
  (pickingStart_ ? rangeStart_ : rangeEnd_) = t;
  if (CTxEdit* f = daily_.field(pickingStart_)) f->SetText(text);
  if (daily_.panel()) daily_.panel()->Invalidate();
  return 0;
}

// ---------------------------------------------------------------------------
// Meal-target pop-up

void CReportSelectView::CreateMealTargetPopup() {
  CUIRenderer* h = host_;
  if (!panel_ || !h) return;
  meal_.Create(*panel_, this, mealAnchor_, GetClientRect().Width(), h->meterData.glucoseUnit == 0,
               mealpopup::ConfiguredTargets(), {kMealLink, kBeforeMealHeading, kAfterMealHeading, kMealError});
}

int CReportSelectView::StoreMealTargets(int position) {
  CUIRenderer* h = host_;
  // Only a place inside the list can take the item.
  if (!h || position < 0 || position >= kReportItemCapacity) return 0;
  // Checked here as well as in ApplySelection, because this method is public and can be called
  // alone.
  if (meal_.Validate() == 0) return 0;
  std::optional<REPORT_ITEM>& slot = h->reportSettings.items[static_cast<size_t>(position)];
  // Starts from a copy of the slot, so values other than the kind and the targets are carried
  // over. Without a pop-up the targets stay too.
  REPORT_ITEM item = slot ? *slot : REPORT_ITEM {};
  if (meal_.panel()) {
    mealpopup::SetTargets(item, meal_.Values());
  }
  item.kind = kReportMealEvent;
  slot = item;
  return 1;
}

void CReportSelectView::RestoreMealTargets() {
  if (CUIRenderer* h = host_) meal_.Show(mealpopup::StartingTargets(h->reportSettings.items));
}

void CReportSelectView::confirmMeal() {
  reportEntriesValid = meal_.Validate();
  if (reportEntriesValid == 0) return;
  if (CTxPersonalizationImage* tile = tiles_.Tile(kMealTile)) tile->SetState(1);
  tiles_.ShowEditable(kMealTile);
}

void CReportSelectView::ShowMealTargetPopup(int reopen) {
  CTxPersonalizationImage* tile = tiles_.Tile(kMealTile);
  if (!tile || !meal_.panel() || !panel_) return;
  if (reopen != 0) tile->SetState(1);
  ui::WeakWindow<CReportSelectView> alive(this);
  const intptr_t result =
      hold(meal_.panel(), ui::Rect(mealAnchor_.x, mealAnchor_.y, mealAnchor_.x + 350, mealAnchor_.y + 150), kMealLink);
  if (!alive || closing_) return;
  // The tile's final state. A cancelled first opening keeps 0 and ends deselected, a cancelled
  // reopening keeps its nonzero value and stays chosen, and OK makes it 1.
  int s = reopen;
  if (result == ui::IDCANCEL) {
    if (!host_ || host_->meterPresent.load() == 0) return;
    tile->SetState(s);
    RestoreMealTargets();
  } else if (result == ui::IDOK) {
    tile->SetState(1);
    ApplySelection();
    s = 1;
  }
  if (meal_.panel()) meal_.panel()->ShowWindow(ui::SW_HIDE);
  Invalidate();
  tile->SetState(s);
  tiles_.ColourCaption(kMealTile);
}

// ---------------------------------------------------------------------------
// Messages

ui::LRESULT CReportSelectView::OnImageBtnClicked(ui::UINT id, int state) {
  CTxPersonalizationImage* tile = tiles_.Tile(id);
  if (!tile) return 1;
  // Plain tiles have no values to ask for, so recolouring the caption is enough; nothing is saved
  // until ApplySelection runs.
  if (id != kDailyTile && id != kMealTile) {
    tiles_.ColourCaption(id);
    return 1;
  }
  // Drops any day count or edit caption first, so a tile that is deselected or cancelled does not
  // keep the old one.
  tiles_.ShowPlain(id);
  if (state == 0) {
    tiles_.Deselect(id);
    return 0;
  }
  // Gold only once its pop-up is confirmed.
  if (CTxStatic* caption = tiles_.Caption(id); caption && caption->GetSafeHwnd()) caption->SetColor(kGrey);
  ui::WeakWindow<CReportSelectView> alive(this);
  if (id == kDailyTile) {
    if (!daily_.panel()) CreateDateRangePopup();
    InitDateRangeFields();
    ShowDateRangePopup(0);
  } else {
    if (!meal_.panel()) CreateMealTargetPopup();
    ShowMealTargetPopup(0);
  }
  // Returns 0 if the view went away while its pop-up was open, and tests alive before the member.
  return !alive || closing_ ? 0 : 1;
}

ui::LRESULT CReportSelectView::OnBtnClicked(ui::UINT id) {
  switch (id) {
    case kBackButton:
    case kNextButton:
    case kSaveButton: break;
    case kStartCalendarButton:
    case kEndCalendarButton: openCalendar(id); return 1;
    default: return 0;
  }
  // The selection is stored before any of the three buttons acts. A refusal keeps the user on this
  // step and opens the pop-up at fault.
  if (ApplySelection() == 0) {
    // The reason stands in a pop-up: it is shown, not kept hidden.
    if (refusedBy_ == kDailyTile) ShowDateRangePopup(1);
    // Accepting the dates runs ApplySelection again, which can change refusedBy_; the meal pop-up
    // then follows within the same click.
    if (refusedBy_ == kMealTile) ShowMealTargetPopup(1);
    return 1;
  }
  if (id == kSaveButton)
    wizardkit::SaveAndFinish(host_, "Report selection saved");
  else
    wizardkit::GoToReportScreen(host_, id == kBackButton ? kReportTimeFrame : kReportGlucoseTarget);
  return 1;
}

ui::LRESULT CReportSelectView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED: return OnBtnClicked(static_cast<ui::UINT>(wParam));
    case WM_TX_IMAGEBTNCLICKED: return OnImageBtnClicked(static_cast<ui::UINT>(wParam), static_cast<int>(lParam));
    case WM_TX_SELECTMONTHCAL: return onSelectMonthCal(reinterpret_cast<const TxPickedDate*>(lParam));
    case WM_TX_CLICKEDITHOMESCREEN:
      // Reopening the daily pop-up needs one that already exists, while the meal pop-up is created
      // on demand.
      if (wParam == kDailyTile && daily_.panel()) ShowDateRangePopup(1);
      if (wParam == kMealTile) {
        if (!meal_.panel()) CreateMealTargetPopup();
        ShowMealTargetPopup(1);
      }
      return 1;
    case WM_TX_TABEDITCTRL: meal_.Tab(static_cast<ui::UINT>(wParam), lParam != 0); return 1;
    case WM_TX_LABELCLICK:
      try {
        // The link's id comes in lParam, which is where loadDaily and LoadSelection put it when
        // they send this message to confirm a saved item.
        if (static_cast<ui::UINT>(lParam) == kMealLink) confirmMeal();
        if (static_cast<ui::UINT>(lParam) == kDailyLink) confirmDaily();
      } catch (const std::exception&) {
        LogMessage("Problem while creating dialog and placing controls", 2);
      }
      return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CReportSelectView* CReportSelectModel::CreateView() {
  // A null result is passed on to the caller; no view is allocated without a host.
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportSelectView(), *host, Place(ScreenPlace::Form));
}
