#pragma once
// Four report preferences reached from the report menu, each a Model and a
// View at the form place of the host, kept beside the report menu strip the
// previous report screen left:
// - the time frame (report screen 13, menu item 1005): 7, 14, 21 or 28
//   days ending today; the choice and its date range go into both report
//   settings copies when the host asks before a menu move and when the
//   screen goes;
// - auto-save (15, item 1007): whether each built set is also saved as a
//   PDF, the naming style and the folder; while auto-save is on and the
//   choice is incomplete the navigation is locked and the reason shown;
// - print colour (16, item 1008): colour or black-and-white tiles;
// - quick print (17, item 1009): one check box.
// Every one of them writes the report-settings file each time it goes away.

#include <string>

#include "controls/tx_dropdown.h"

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "app/wizard/autosave_form.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kTimeframeHeading = 2011;
inline constexpr ui::UINT kTimeframeChoice = 2008;
inline constexpr ui::UINT kAutoSaveNaming = 2004;
inline constexpr ui::UINT kAutoSaveOn = 2005;
inline constexpr ui::UINT kPrintBlackWhiteTile = 2003;
inline constexpr ui::UINT kPrintColourTile = 2004;
inline constexpr ui::UINT kPrintBlackWhiteCaption = 4673;
inline constexpr ui::UINT kPrintColourCaption = 4674;
inline constexpr ui::UINT kQuickPrintBox = 4;

// ---- Time frame ----

class CReportPreferencesTimeframeView : public CScreenView, public CReportPreferenceCheck {
 public:
  // The drop-down's choice (0 to 3) and the date range it gives, ending
  // today (the report clock), into both report settings copies. Always 1.
  int ApplyTimeframe();
  int Validate() override { return ApplyTimeframe(); }
  CTxGuidedDlg* form() const { return form_; }
  CTxComboCtrl* choice() const { return choice_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  CTxStatic title_, subtitle_;
  CTxGuidedDlg* form_ = nullptr;  // deletes itself with its window
  CTxComboCtrl* choice_ = nullptr;  // owned by the form
  CUIRenderer* host_ = nullptr;    // the host the view was made in
};

class CReportPreferencesTimeframeModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesTimeframeView* CreateView();
};

// ---- Auto-save ----

class CReportPreferencesAutoSaveView : public CScreenView, public CReportPreferenceCheck {
 public:
  // 1 when auto-save is off (the navigation is unlocked then) or its choice
  // is complete; else 0 with the reason in the error line and the log.
  int Validate() override;
  // The browse button's work once a folder was chosen (empty: none).
  void TakeFolder(const std::string& folder);

  CTxGuidedDlg* form() const { return autoSave_.form(); }
  const std::string& folder() const { return autoSave_.folder(); }
  CTxStatic& preview() { return autoSave_.preview(); }
  CTxStatic& folderLabel() { return autoSave_.folderLabel(); }
  CTxGradiantButton& browseButton() { return autoSave_.browseButton(); }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void loadControls();
  void onNamingChanged(int style);
  void lockNavigation(int lock);

  CTxStaticWnd title_, subtitle_;
  CAutoSaveForm autoSave_;
  CUIRenderer* host_ = nullptr;
};

class CReportPreferencesAutoSaveModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesAutoSaveView* CreateView();
};

// ---- Print colour ----

class CReportPreferencesPrintColorView : public CScreenView {
 public:
  CTxPersonalizationImage& colourTile() { return colour_; }
  CTxPersonalizationImage& blackWhiteTile() { return blackWhite_; }
  CTxGuidedDlg* form() const { return form_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  CTxStatic title_, subtitle_;
  CTxPersonalizationImage colour_, blackWhite_;
  CTxStatic blackWhiteCaption_, colourCaption_;
  CTxGuidedDlg* form_ = nullptr;
  CUIRenderer* host_ = nullptr;
};

class CReportPreferencesPrintColorModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesPrintColorView* CreateView();
};

// ---- Quick print ----

class CReportPreferencesQuickPrintView : public CScreenView {
 public:
  CTxCtrlCheckBox& checkBox() { return box_; }
  CTxGuidedDlg* form() const { return form_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  CTxStatic title_, subtitle_;
  CTxCtrlCheckBox box_;
  CTxGuidedDlg* form_ = nullptr;
  CUIRenderer* host_ = nullptr;
};

class CReportPreferencesQuickPrintModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CReportPreferencesQuickPrintView* CreateView();
};
