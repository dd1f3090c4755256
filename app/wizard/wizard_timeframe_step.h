#pragma once
// The wizard's time-frame step ("TimeFrameScreen", report screen 3): the
// user chooses the period the reports cover, the last 7, 14, 21 or 28 days
// ending today or a custom range. The two date fields show the range; for
// the custom range they take a typed date (digits and "/", in the user's
// date order, as on the create-reports page) and the calendar buttons
// beside them pick one. Back (report screen 2), Next (report screen 4) and
// the save button check the range first (each field a date, neither end
// after today, the end not before the start) and store the choice and the
// range into the host's saved report settings (`reportSettings`); only the
// save button writes the file, then finishes the wizard. A failing range
// keeps the user on the step with the reason.

#include <ctime>
#include <memory>

#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_buttons.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_month_cal.h"
#include "controls/tx_static.h"

class CUIRenderer;
struct TxPickedDate;

namespace timeframestep {
inline constexpr ui::UINT kNext = 2001;
inline constexpr ui::UINT kBack = 2002;
inline constexpr ui::UINT kStartField = 2004;
inline constexpr ui::UINT kEndField = 2005;
inline constexpr ui::UINT kStartButton = 2006;
inline constexpr ui::UINT kEndButton = 2007;
inline constexpr ui::UINT kSave = 2008;
inline constexpr ui::UINT kChoice = 2009;
inline constexpr ui::UINT kError = 2010;
inline constexpr ui::UINT kPanelHeading = 2011;
inline constexpr ui::UINT kCaption = 123;
// The drop-down's custom range.
inline constexpr int kCustomRange = 4;
}  // namespace timeframestep

class CReportTimeframeView : public CWizardStepView {
 public:
  CReportTimeframeView();
  ~CReportTimeframeView() override;

  // Lays out one section from the layout cursor, which starts under the
  // step indicator (kinds 5 heading, 6 explanation, 8 panel; each moves the
  // cursor). Other kinds leave rect and the cursor alone.
  void GetSectionRect(int kind, ui::Rect& rect);

  // The stored choice and range into the drop-down and the fields.
  void LoadFromSettings();
  // The date fields usable for the custom range (4) only, then ShowChoice.
  void SetCustomFieldsState(int code);
  // Codes 0 to 3: the range of 7, 14, 21 or 28 days ending today; the
  // fields show the range (anything typed into them gives way).
  void ShowChoice(int code);
  // A date field's typed text: a date becomes that end of the range; any
  // other text (an empty one too) marks the field in error and keeps the
  // range from being stored until the field holds a date again. Once both
  // fields hold dates the error line is hidden.
  void ReadTypedDate(ui::UINT fieldId);
  // With a valid range: the drop-down's choice and the range into the saved
  // settings; 1. Else 0, nothing stored and the reason shown (2864 while a
  // field holds no date).
  int StoreToSettings();
  // 1 when the range may be stored; else 0 with the reason in the error line.
  int ValidateRange(std::time_t start, std::time_t end);

  CTxGuidedDlg* panel() const { return panel_; }
  CTxComboCtrl* choice() const;
  CTxEdit* Field(ui::UINT id) const;
  CTxImageButton* startButton() const { return startButton_.get(); }
  CTxImageButton* endButton() const { return endButton_.get(); }
  CTxMonthCalPopup& calendar() { return calendar_; }
  CTxGradiantButton& backButton() { return back_; }
  CTxGradiantButton& nextButton() { return next_; }
  CTxGradiantButton& saveButton() { return save_; }
  std::time_t rangeStart() const { return rangeStart_; }
  std::time_t rangeEnd() const { return rangeEnd_; }
  // The error line's text while it shows, else "".
  std::string ShownError() const;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void buildPanel();
  void buildDateRow();
  void openCalendar(ui::UINT buttonId);
  ui::LRESULT onClicked(ui::UINT id);
  ui::LRESULT onSelectMonthCal(const TxPickedDate* date);
  // The error line showing text id, or hidden for 0.
  void showError(int textId);

  CUIRenderer* host_ = nullptr;  // the host the view was made in
  CTxStatic heading_, line_;
  CTxGuidedDlg* panel_ = nullptr;  // deletes itself with its window
  CTxGradiantButton back_, next_, save_;
  CTxMonthCalPopup calendar_;
  std::unique_ptr<CTxImageButton> startButton_, endButton_;
  CTxStatic endCaption_, startCaption_;
  std::time_t rangeStart_ = 0;
  std::time_t rangeEnd_ = 0;
  bool pickingStart_ = false;
  // A field whose typed text is no date (start, end).
  bool notADate_[2] = {false, false};
  int cursor_ = 0;
};

class CReportTimeframeModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height.
  CReportTimeframeView* CreateView();
};
