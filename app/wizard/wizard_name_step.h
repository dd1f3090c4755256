#pragma once
// The wizard's first step ("ConfirmNameScreen", report screen 2): the user
// confirms or edits the first, middle and last name and the patient ID that
// the report pages print in their headers, and whether the headers show the
// names as initials only. The values go into the profile of the host's saved
// report settings (`reportSettings`) at every click on the step, the check
// box's too; Next goes on to the time frame (report screen 3), the save
// button writes the report-settings file and finishes the wizard. Leaving
// through the report menu or the tab bar drops what was typed since the
// last click.

#include <array>

#include "app/wizard/wizard_step_kit.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"

class CUIRenderer;

namespace namestep {
inline constexpr ui::UINT kHeading = 100030;
inline constexpr ui::UINT kFirstName = 100031;
inline constexpr ui::UINT kMiddleName = 100032;
inline constexpr ui::UINT kLastName = 100033;
inline constexpr ui::UINT kPatientId = 100034;
inline constexpr ui::UINT kInitialsOnly = 100035;
inline constexpr ui::UINT kNext = 100037;
inline constexpr ui::UINT kSave = 100038;
}  // namespace namestep

class CReportConfirmNameView : public CWizardStepView {
 public:
  // The layout rectangles of the view from the running top (under the step
  // indicator): title, subtitle and form, each moving the running top below it.
  enum class Area { Title, Subtitle, Form };
  ui::Rect GetStepRect(Area area);

  // The saved profile into the fields and the check box.
  void LoadProfile();
  // The fields (trimmed; a field showing its hint is empty) and the check
  // box into the saved profile.
  void StoreProfile();

  CTxGuidedDlg* form() const { return form_; }
  CTxEdit* Field(ui::UINT id) const;
  CTxCtrlCheckBox* initialsBox() const;
  CTxStatic& title() { return title_; }
  CTxGradiantButton& nextButton() { return next_; }
  CTxGradiantButton& saveButton() { return save_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void buildFormControls();
  void addCaptions();
  void focusField(ui::UINT id);
  ui::LRESULT onClicked(ui::UINT id);

  CUIRenderer* host_ = nullptr;  // the host the view was made in
  CTxStatic title_, subtitle_;
  CTxStatic note_;
  std::array<CTxStatic, 4> captions_;
  CTxGuidedDlg* form_ = nullptr;  // deletes itself with its window
  CTxGradiantButton next_, save_;
  int top_ = 0;
};

class CReportConfirmNameModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height.
  CReportConfirmNameView* CreateView();
};
