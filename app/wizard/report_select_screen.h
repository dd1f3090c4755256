#pragma once
// The wizard's report step ("ReportSelectScreen", report screen 4): the user
// chooses the reports of the report set, one tile per report kind. The
// daily-statistics tile asks for its own date range and the meal-event tile
// for its four meal targets, each in a pop-up under its tile. The choice goes
// into the saved report settings on a pop-up's confirmation and on each of
// the three step buttons (back to the time frame, next to the glucose
// targets, save: the settings file and the report home). The snapshot tile is
// selected on every entry.

#include <ctime>

#include "app/wizard/daily_range_popup.h"
#include "app/wizard/meal_target_popup.h"
#include "app/wizard/report_tiles.h"
#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_month_cal.h"
#include "controls/tx_static.h"

class CUIRenderer;

namespace reportselect {
inline constexpr ui::UINT kBackButton = 10036;
inline constexpr ui::UINT kNextButton = 10037;
inline constexpr ui::UINT kSaveButton = 10038;
inline constexpr CReportTileSet::Ids kTileIds = {10039, 10040, 10041, 10042, 10043, 10044};
inline constexpr ui::UINT kDailyTile = 10042;
inline constexpr ui::UINT kMealTile = 10043;
inline constexpr ui::UINT kMealLink = 10045;
inline constexpr ui::UINT kDailyLink = 10046;
inline constexpr ui::UINT kMealError = 10047;
inline constexpr ui::UINT kDailyError = 10048;
inline constexpr ui::UINT kBeforeMealHeading = 10051;
inline constexpr ui::UINT kAfterMealHeading = 10052;
inline constexpr ui::UINT kStartField = 2004;
inline constexpr ui::UINT kEndField = 2005;
inline constexpr ui::UINT kStartCalendarButton = 2006;
inline constexpr ui::UINT kEndCalendarButton = 2007;
inline constexpr ui::UINT kDateCaption = 123;
// The step's second explanation line (the tiles and their pop-ups) and the
// daily pop-up's reason for dates that have no local time.
inline constexpr int kTextTilesHelp = 2160;
inline constexpr int kTextDatesUnusable = 2161;
}  // namespace reportselect

class CReportSelectView : public CWizardStepView {
 public:
  CReportSelectView() : tiles_(reportselect::kTileIds) {}
  ~CReportSelectView() override;

  // Section rectangles (0 back, 1 next after rect, 3 save, 4 indicator,
  // 5 heading, 6 and 15 the explanation lines under rect, 7 tiles) from the
  // layout cursor; other kinds leave rect alone.
  void GetSectionRect(int kind, ui::Rect& rect);

  // Selects the tiles of the saved items: all of them (kind 0) or only that
  // kind. A daily-statistics item gives the pop-up its range and confirms
  // it; a meal-event item fills the meal pop-up (and confirms it when every
  // kind is shown).
  void LoadSelection(int kind);
  // The selected tiles into the saved item list in tile order, the entries
  // after them keeping their place with kind 0; the reports-chosen flag.
  // 0 and nothing written when a selected tile's pop-up holds values that
  // fail their check (the reason stands in that pop-up).
  int ApplySelection();

  // --- Daily-statistics pop-up (tile 4)
  void CreateDateRangePopup();
  // The range from the saved settings' range (today for a date not set).
  void InitDateRangeFields();
  // 1 when the range may be used (or there is no pop-up); else 0 with the
  // reason in the pop-up's error line.
  int ValidateDateRange(std::time_t start, std::time_t end);
  void ShowDateRangePopup(int reopen);

  // --- Meal-target pop-up (tile 5)
  void CreateMealTargetPopup();
  // The targets as a meal-event item at that position of the saved list:
  // 1 when stored, 0 when they fail their check or the position lies
  // outside the list.
  int StoreMealTargets(int position);
  // The fields from the saved meal item, else the configuration.
  void RestoreMealTargets();
  void ShowMealTargetPopup(int reopen);

  ui::LRESULT OnImageBtnClicked(ui::UINT id, int state);
  ui::LRESULT OnBtnClicked(ui::UINT id);

  // --- What tests look at
  CReportTileSet& tiles() { return tiles_; }
  CMealTargetPopup& meal() { return meal_; }
  CDailyRangePopup& daily() { return daily_; }
  CTxMonthCalPopup& calendar() { return calendar_; }
  CTxGuidedDlg* panel() const { return panel_; }
  CTxGuidedDlg* smallPanel() const { return smallPanel_; }
  CTxGradiantButton& button(int i) { return i == 0 ? back_ : i == 1 ? next_ : save_; }
  CTxStatic& line2() { return line2_; }
  std::time_t rangeStart() const { return rangeStart_; }
  std::time_t rangeEnd() const { return rangeEnd_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void buildTiles();
  void loadDaily(REPORT_ITEM& item);
  void confirmDaily();
  void confirmMeal();
  void openCalendar(ui::UINT buttonId);
  ui::LRESULT onSelectMonthCal(const TxPickedDate* date);
  intptr_t hold(CTxGuidedDlg* popup, const ui::Rect& screenRect, ui::UINT linkId);

  CUIRenderer* host_ = nullptr;
  CTxStatic heading_, line1_, line2_;
  CTxGuidedDlg* panel_ = nullptr;  // each panel deletes itself with its window
  CTxGuidedDlg* smallPanel_ = nullptr;
  CTxGradiantButton back_, next_, save_;
  CReportTileSet tiles_;
  CMealTargetPopup meal_;
  CDailyRangePopup daily_;
  CTxMonthCalPopup calendar_;
  std::time_t rangeStart_ = 0;
  std::time_t rangeEnd_ = 0;
  bool pickingStart_ = false;
  ui::Point mealAnchor_;
  ui::Point dateAnchor_;
  int cursor_ = 0;
  int closing_ = 0;
  // The pop-up whose check refused the last ApplySelection (a tile id, 0
  // for none): the button that was refused shows it.
  ui::UINT refusedBy_ = 0;
};

class CReportSelectModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height.
  CReportSelectView* CreateView();
};
