#pragma once
// The two screens that open the report work, each beside the background
// panel with the meter pane and with the user's-guide block at its bottom:
// - the report home ("ReportReadyScreen", report screen 9) under the report
//   menu: create reports (report screen 10) or manage the report set
//   (report screen 12); the wizard's finish buttons and the report tab end
//   here;
// - "ReportReady" (report screen 1) beside an empty strip: start the report
//   wizard (report screen 2) or go to the meter's settings on the meter tab.
//   The report tab opens it until the wizard is done with; going to the
//   meter's settings from it turns the wizard down (MarkReportWizardDone).
// Neither reads or writes report settings.

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

// Control ids.
inline constexpr ui::UINT kReportHomeCreate = 2001;
inline constexpr ui::UINT kReportHomeManage = 2002;
inline constexpr ui::UINT kReportReadyWizard = 256;
inline constexpr ui::UINT kReportReadyMeter = 257;

class CReportMeterConnectedView : public CScreenView {
 public:
  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& createHeading() { return createHeading_; }
  CTxStaticWnd& manageText() { return manageText_; }
  CTxGradiantButton& createButton() { return create_; }
  CTxGradiantButton& manageButton() { return manage_; }
  CTxSupportIcon& supportBlock() { return support_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void buildCreateBlock(int top);
  void buildManageBlock();
  void onClicked(ui::UINT id);

  CTxSupportIcon support_;
  CTxStaticWnd title_, subtitle_, createHeading_, createText_, manageHeading_, manageText_;
  CTxPictureControl createIcon_, manageIcon_;
  CTxGradiantButton create_, manage_;
};

class CReportMeterConnectedModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the status screens' place; null when it could not be made.
  CReportMeterConnectedView* CreateView();
};

class CReportReadyView : public CScreenView {
 public:
  CTxStaticWnd& title() { return title_; }
  CTxGradiantButton& wizardButton() { return wizard_; }
  CTxGradiantButton& meterButton() { return meter_; }
  CTxSupportIcon& supportBlock() { return support_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void onClicked(ui::UINT id);

  CTxSupportIcon support_;
  CTxStaticWnd title_, subtitle_, text_;
  CTxGradiantButton wizard_, meter_;
};

class CReportReadyModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportReadyView* CreateView();
};
