#pragma once
// The report-set screen ("ReportSet", report screen 12): outside the wizard
// the user chooses the reports a report run holds, one tile per report kind,
// and for the meal-event report its four meal targets (the shared meal-target
// pop-up). The choice goes into both report-settings copies, and the saved
// copy is written to the settings file whenever the screen is left. The
// daily-statistics report takes its period from the saved time frame, moved
// to end today.

#include <array>
#include <ctime>

#include "app/screens/screen_view.h"
#include "app/wizard/meal_target_popup.h"
#include "app/wizard/report_tiles.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

class CUIRenderer;

namespace reportset {
// The tiles in the order of their report kinds (snapshot, modal day,
// logbook, daily statistics, meal event, meter settings).
inline constexpr CReportTileSet::Ids kTileIds = {100039, 100040, 100041, 100042, 100043, 100044};
inline constexpr ui::UINT kDailyTile = 100042;
inline constexpr ui::UINT kMealTile = 100043;
inline constexpr ui::UINT kMealLink = 100053;
inline constexpr ui::UINT kMealError = 100054;
inline constexpr ui::UINT kBeforeMealHeading = 100057;
inline constexpr ui::UINT kAfterMealHeading = 100058;

// The days of a time-frame code (0..3: 7, 14, 21, 28; 4, the custom range,
// reads as 14 and becomes 1); 0 for any other code, left as it is.
int DayCountOfTimeFrame(int32_t& code);
}  // namespace reportset

class CReportSetView : public CScreenView {
 public:
  CReportSetView() : tiles_(reportset::kTileIds) {}
  ~CReportSetView() override;

  // Section rectangles (1 heading, 2 explanation, 3 tiles, 4 note) from the
  // layout cursor; other kinds leave rect alone.
  void GetSectionRect(int kind, ui::Rect& rect);
  // Selects the tiles of the saved items: all of them (kind 0) or only that
  // kind. A daily-statistics item moves the saved range to end today and
  // shows its day count; a meal-event item fills and confirms the pop-up.
  // Nothing matched (and not asked for the meal event): the snapshot tile.
  void LoadSelection(int kind);
  // The selected tiles into both report-item lists in tile order; the
  // entries after them keep their place with kind 0. Returns 1.
  int ApplySelection();
  // A report item of that kind at that position of both lists.
  void SetReportItemKind(int kind, int position);
  // The meal targets as a meal-event item at that position of both lists:
  // 1 when stored or when there is no pop-up, 0 when the targets fail
  // their check or the position lies outside the lists.
  int StoreMealTargets(int position);
  void CreateMealTargetPopup();
  // Shows the pop-up in its bubble under tile 5 and applies its outcome.
  void ShowMealTargetPopup(int reopen);
  ui::LRESULT OnImageBtnClicked(ui::UINT id, int state);

  CTxPersonalizationImage* Tile(ui::UINT id) { return tiles_.Tile(id); }
  CTxStatic* Caption(ui::UINT id) { return tiles_.Caption(id); }
  CTxGuidedDlg* panel() const { return panel_; }
  CTxGuidedDlg* smallPanel() const { return smallPanel_; }
  CMealTargetPopup& meal() { return meal_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void confirmMeal();
  void loadDaily(CReportSettings& saved);

  CUIRenderer* host_ = nullptr;
  CReportTileSet tiles_;
  CTxStatic heading_, explanation_, note_, smallLabel_;
  CTxGuidedDlg* panel_ = nullptr;       // each panel deletes itself with its window
  CTxGuidedDlg* smallPanel_ = nullptr;
  CMealTargetPopup meal_;
  ui::Point mealAnchor_;
  int cursor_ = 0;
  int closing_ = 0;
};

class CReportSetModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height.
  CReportSetView* CreateView();
};
