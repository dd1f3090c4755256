#pragma once
// The create-reports page ("CreateReports", report screen 10): on one page
// the user reviews and edits what a report set needs (the patient's names
// and ID, the date range, the reports to build, the glucose targets and the
// automatic PDF saving) and starts the build with the status bar's Print
// (5200) and Create (5201), which are usable only while a report is chosen
// and every panel holds valid values.
//
// The View holds five form panels (CTxGuidedDlg), each laid out in its
// section of the page: profile (top left), date range (top right), reports
// (the middle band), glucose targets (bottom left), auto-save (bottom
// right). It reads the host's working report settings
// (`reportSettingsCopy`) when it is built and writes the page back into them
// when it is destroyed; a panel whose values fail their check leaves the
// working copy as it was. The profile follows every key at once. Nothing is
// written to the settings file here.

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "app/screens/dlg_holder.h"
#include "app/screens/screen_view.h"
#include "app/wizard/daily_range_popup.h"
#include "app/wizard/meal_target_popup.h"
#include "app/wizard/report_tiles.h"
#include "controls/tx_buttons.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_month_cal.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"
#include "app/host/ui_renderer.h"
#include "shell/report_settings.h"

class CUIRenderer;

// Control ids of the page.
namespace createreports {
// Profile panel.
inline constexpr ui::UINT kProfileLink = 2010;
inline constexpr ui::UINT kIdHeading = 100030;
inline constexpr ui::UINT kFirstName = 100031;
inline constexpr ui::UINT kMiddleInitial = 100032;
inline constexpr ui::UINT kLastName = 100033;
inline constexpr ui::UINT kPatientId = 100034;
inline constexpr ui::UINT kInitialsOnly = 100035;
inline constexpr ui::UINT kIdNote = 100067;
// Date-range panel.
inline constexpr ui::UINT kDateLink = 2011;
inline constexpr ui::UINT kTimeFrameList = 100036;
inline constexpr ui::UINT kRangeStartField = 100042;
inline constexpr ui::UINT kRangeEndField = 100043;
inline constexpr ui::UINT kStartCalendarButton = 100044;
inline constexpr ui::UINT kEndCalendarButton = 100045;
inline constexpr ui::UINT kDateError = 100064;
// Glucose-target panel.
inline constexpr ui::UINT kTargetsLink = 2013;
inline constexpr ui::UINT kCustomTargetsRadio = 2001;
inline constexpr ui::UINT kMeterTargetsRadio = 2002;
inline constexpr ui::UINT kTargetRangeHeading = 2020;
inline constexpr ui::UINT kLowTarget = 100037;
inline constexpr ui::UINT kHighTarget = 100038;
inline constexpr ui::UINT kHypoThreshold = 100039;
inline constexpr ui::UINT kHypoLabel = 100071;
inline constexpr ui::UINT kTargetsError = 100063;
// Auto-save panel.
inline constexpr ui::UINT kAutoSaveLink = 2014;
inline constexpr ui::UINT kAutoSaveCheck = 2003;
inline constexpr ui::UINT kNamingHeading = 100072;
inline constexpr ui::UINT kNamingList = 2015;
inline constexpr ui::UINT kNameExample = 100062;
inline constexpr ui::UINT kFolderHeading = 100073;
inline constexpr ui::UINT kFolderBox = 100061;
inline constexpr ui::UINT kAutoSaveError = 100074;
inline constexpr ui::UINT kBrowseButton = 100060;

// Report tiles (in this order) and the two pop-ups.
inline constexpr CReportTileSet::Ids kTileIds = {100046, 100047, 100048, 100049, 100050, 100051};
inline constexpr ui::UINT kDailyTile = 100049;
inline constexpr ui::UINT kMealTile = 100050;
inline constexpr ui::UINT kDailyLink = 2012;
inline constexpr ui::UINT kDailyStartField = 2004;
inline constexpr ui::UINT kDailyEndField = 2005;
inline constexpr ui::UINT kDailyStartButton = 2008;
inline constexpr ui::UINT kDailyEndButton = 2009;
inline constexpr ui::UINT kDailyCaption = 123;
inline constexpr ui::UINT kDailyError = 100065;
inline constexpr ui::UINT kMealLink = 2016;
inline constexpr ui::UINT kBeforeMealHeading = 2017;
inline constexpr ui::UINT kAfterMealHeading = 2018;
inline constexpr ui::UINT kBeforeMealLow = 11;
inline constexpr ui::UINT kBeforeMealHigh = 12;
inline constexpr ui::UINT kAfterMealLow = 13;
inline constexpr ui::UINT kAfterMealHigh = 14;
inline constexpr ui::UINT kMealError = 100066;

}  // namespace createreports

class CReportCreateReportsView : public CScreenView {
 public:
  CReportCreateReportsView();
  ~CReportCreateReportsView() override;

  // The rectangle of a section of the page (1 title, 2 profile, 3 date
  // range, 4 targets, 5 auto-save, 7 reports) in the view's client area;
  // any other section leaves rect unchanged.
  void GetSectionRect(ui::Rect& rect, int section) const;
  // The host's reports-chosen flag from the chosen reports, then the status
  // bar's 5200 and 5201 enabled while a report is chosen and the date range,
  // the targets and the auto-save values all pass their checks (each check
  // runs and shows or hides its own error line).
  void UpdateCreateButtons();
  // What the last UpdateCreateButtons found: a report chosen and every
  // panel valid (the main window's Print is offered only then).
  bool CanCreate() const { return canCreate_; }

  // --- Profile panel
  void LoadProfile();
  // The four fields into the working profile (a field showing its hint is
  // empty; blanks cut at both ends) and the initials-only flag.
  void StoreProfile();
  void ShowProfileEditors();
  // Gives the field the focus with all its text selected.
  void FocusField(ui::UINT id);

  // --- Auto-save panel
  void LoadAutoSave();
  void StoreAutoSave();
  // The check box usable; the naming list and the browse button shown, and
  // usable while the check box is ticked.
  void UpdateAutoSaveControls();
  // The example file name of the naming style (empty below 1), cut to 42
  // characters and "..." past 45.
  void ShowPdfNameExample(int style);
  // Keeps the full path; the folder box shows it cut to 25 characters and
  // "..."; an empty path changes nothing on screen.
  void SetAutoSaveFolder(const std::string& path);
  // 1 unless auto-save is ticked without a naming style (1752) or without a
  // folder (1753); the error line says which.
  int ValidateAutoSave();
  // The browse button: the folder chooser; 1 when a folder was chosen.
  int ChooseAutoSaveFolder();

  // --- Date-range panel
  void LoadDateRange();
  // With a valid range: the list's code and the two dates into the working
  // range; 1. Else 0 and nothing written.
  int StoreDateRange();
  // Codes 0..3: the range of 7, 14, 21 or 28 days ending today, shown.
  void ApplyTimeFrameChoice(int code);
  void ShowRangeTexts(std::time_t start, std::time_t end);
  void ShowDateEditors();
  // The field's text as a date: its time value (local midnight, 0 when
  // invalid) and error look; 1 when valid. Ids: the two range fields.
  int ParseDateField(ui::UINT id);
  // 1 when the range may be used; else 0, the reason in the date-range
  // panel's error line when mainPanel (none for a year before 1990).
  int ValidateDateRange(std::time_t start, std::time_t end, int mainPanel);
  void SelectCustomTimeFrame();
  void EnableNavigationAndUpdate();
  // The daily-statistics range into dates 3 and 4 of the working range when
  // it is a valid range.
  void StoreDailyRange();

  // --- Glucose-target panel
  void LoadTargets();
  void StoreTargets();
  void ShowMeterTargetRange();
  void ShowTargetEditors();
  // 1 when the three values may be used; else 0 with the reason shown and
  // logged.
  int ValidateTargets();

  // --- Report tiles
  // Selects tiles from the working items: every kind (kindFilter 0) or only
  // that kind. Kinds 6113 and 6114 build their pop-ups and confirm them; the
  // snapshot tile when every slot missed. Tiles are only ever selected here.
  void LoadReportSelection(int kindFilter = 0);
  // The working items rewritten from the selected tiles, in tile order,
  // without holes (a meal-event tile whose targets cannot be stored, and
  // that has none stored before, takes no place).
  void BuildReportItems();
  // The tile of that report kind is built and selected.
  bool IsChosen(int32_t kind) const;
  // A tile's click (it has already toggled): the caption, the pop-ups of
  // tiles 4 and 5, the report buttons.
  ui::LRESULT OnImageBtnClicked(ui::UINT id, int state);

  // --- Daily-statistics pop-up (tile 4)
  void CreateDateRangePopup();
  void FillDateRangePopup();
  // reopen 0: the tile stays selected only through a confirmation.
  void ShowDateRangePopup(int reopen);

  // --- Meal-target pop-up (tile 5)
  void CreateMealTargetPopup();
  // 1 when the four fields may be used (or there is no pop-up); else 0 with
  // the reason in the pop-up's error line.
  int ValidateMealTargets();
  // The targets into the working meal item, the spare item and the saved
  // settings' meal item (then the settings file); 0 and nothing written
  // when they fail their check.
  int StoreMealTargets();
  // The fields refilled from the stored targets (after a cancel).
  void RestoreMealTargets();
  void ShowMealTargetPopup(int reopen);

  // --- What tests look at
  CTxGuidedDlg* profilePanel() const { return profilePanel_; }
  CTxGuidedDlg* datePanel() const { return datePanel_; }
  CTxGuidedDlg* tilesPanel() const { return tilesPanel_; }
  CTxGuidedDlg* targetsPanel() const { return targetsPanel_; }
  CTxGuidedDlg* autoSavePanel() const { return autoSavePanel_; }
  CTxGuidedDlgOverlay* dailyPopup() const { return dailyPopup_; }
  CTxGuidedDlgOverlay* mealPopup() const { return mealPopup_; }
  // The tile of that id (kTileIds), or null.
  CTxPersonalizationImage* Tile(ui::UINT id) { return tiles_.Tile(id); }
  CTxStatic* TileCaption(ui::UINT id) { return tiles_.Caption(id); }
  const std::optional<REPORT_ITEM>& spareMealItem() const { return spareMealItem_; }
  CTxStatic& title() { return title_; }
  CTxStatic& nameExample() { return nameExample_; }
  CTxStaticWnd& folderBox() { return folderBox_; }
  CTxGradiantButton& browseButton() { return browseButton_; }
  CTxMonthCalPopup& calendar() { return calendar_; }
  CTxStatic& meterRangeLabel() { return meterRangeLabel_; }
  const std::string& folderPath() const { return folderPath_; }
  std::time_t rangeStart() const { return rangeStart_; }
  std::time_t rangeEnd() const { return rangeEnd_; }
  std::time_t dailyStart() const { return dailyStart_; }
  std::time_t dailyEnd() const { return dailyEnd_; }
  // A control of any panel by id, or null.
  ui::Window* Control(ui::UINT id) const;
  template <typename T>
  T* ControlAs(ui::UINT id) const {
    return dynamic_cast<T*>(Control(id));
  }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;
  void OnSize(ui::UINT type, int cx, int cy) override;

 private:
  CUIRenderer* host() const;
  void rememberControls();
  CReportSettings* working() const;
  // The four profile fields in profile order (null where missing).
  std::array<CTxEdit*, 4> profileFields() const;
  bool mgdl() const;
  CTxGuidedDlg* makePanel(int section);
  void buildProfilePanel();
  void buildDatePanel();
  void buildDateControls();
  void buildTilesPanel();
  void buildTargetsPanel();
  void buildAutoSavePanel();
  void confirmDailyPopup();
  void confirmMealPopup();
  void openDailyCalendar(ui::UINT buttonId);
  // The meal fields' starting targets (mg/dL) from the working meal item,
  // else the configuration.
  std::array<int, 4> mealStartingTargets() const;
  // Runs a pop-up in its bubble under a tile; the holder's result.
  intptr_t holdPopup(CTxGuidedDlg* popup, const ui::Rect& screenRect, ui::UINT linkId);

  ui::LRESULT onClicked(ui::UINT id, ui::LPARAM state);
  ui::LRESULT onComboSelChanged(ui::UINT id, int index);
  ui::LRESULT onLabelClick(ui::LPARAM id);
  ui::LRESULT onEdited(ui::UINT id);
  ui::LRESULT onEditKillFocus(ui::UINT id);
  ui::LRESULT onTab(ui::UINT id, bool back);
  ui::LRESULT onSelectMonthCal(const TxPickedDate* date);
  void openCalendar(ui::UINT buttonId);
  double fieldNumber(ui::UINT id) const;
  std::string fieldText(ui::UINT id) const;

  // The host outlives the page. The controls by id, taken once the panels
  // stand: the window tree answers no lookups while the page is destroyed,
  // and the page's last store still reads them then (the panels delete
  // them only afterwards).
  CUIRenderer* host_ = nullptr;
  std::map<ui::UINT, ui::Window*> controls_;
  CTxStatic title_;
  CTxGuidedDlg* profilePanel_ = nullptr;  // each panel deletes itself with its window
  CTxGuidedDlg* datePanel_ = nullptr;
  CTxGuidedDlg* targetsPanel_ = nullptr;
  CTxGuidedDlg* autoSavePanel_ = nullptr;
  CTxGuidedDlg* tilesPanel_ = nullptr;
  CTxStatic rangeDash_;
  CTxStatic meterRangeLabel_;
  CTxStatic hypoLabel_;
  CTxStatic nameExample_;
  CTxStaticWnd folderBox_;
  CTxGradiantButton browseButton_;
  CTxMonthCalPopup calendar_;
  std::unique_ptr<CTxImageButton> startCalendarButton_;
  std::unique_ptr<CTxImageButton> endCalendarButton_;
  std::time_t rangeStart_ = 0;
  std::time_t rangeEnd_ = 0;
  std::time_t dailyStart_ = 0;
  std::time_t dailyEnd_ = 0;
  bool pickingStart_ = false;
  bool pickingEnd_ = false;
  std::string folderPath_;
  // The report tiles and their captions (tiles 5 and 6 are not built while
  // a legacy meter is attached).
  CReportTileSet tiles_ {createreports::kTileIds};
  // Where the pop-ups are first placed (screen points).
  ui::Point dailyAnchor_;
  ui::Point mealAnchor_;
  // The pop-ups: built once when first needed (a new selection of their
  // tile builds them anew), each deletes itself with its window.
  CTxGuidedDlgOverlay* dailyPopup_ = nullptr;
  CTxGuidedDlgOverlay* mealPopup_ = nullptr;
  // The daily-statistics pop-up; dailyPopup_ is its panel while it stands.
  CDailyRangePopup daily_;
  bool pickingDailyStart_ = false;
  bool pickingDailyEnd_ = false;
  // The meal-target pop-up; mealPopup_ is its panel while it stands.
  CMealTargetPopup meal_;
  // The targets of the last successful store, a meal-event item.
  std::optional<REPORT_ITEM> spareMealItem_;
  // The item last filled for the meal-event tile.
  REPORT_ITEM currentItem_ {};
  // The target fields' texts as loaded and the mg/dL values behind them: a
  // field still showing its loaded text stores its loaded value again (an
  // mmol/L display is rounded).
  std::array<std::string, 3> loadedTexts_;
  std::array<double, 3> loadedMgdl_ {};
  int closing_ = 0;
  bool canCreate_ = false;
};

class CReportCreateReportsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height, stored in the
  // host's create-reports slot; null when it could not be made.
  CReportCreateReportsView* CreateView();
};

// Registers the "CreateReports" screen of the report group with the screen
// host (in place of its placeholder). The program calls it once at
// start-up. Returns true.
bool RegisterCreateReportsScreen();
