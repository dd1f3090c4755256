#pragma once
// The dose-increment editor ("MeterExtraDoseIncreaments", meter screen 10,
// menu item 1538) under its header strip: the step in which the meter's
// insulin calculator suggests doses, 1 unit or 0.5 unit. While the meter's
// insulin calculator is set up the choice is locked: an access-code panel
// stands in place of the two choices until the code is typed (exactly, letter
// case counting; as often as the user likes). The right code unlocks the
// choice for the rest of the screen's life.
//
// The View edits the screen host's record; the status bar's Save and the
// leave protocol write it (change code 50; after a failed save the re-read
// 49). Once the factory has built the screen, the status bar's Save and
// Cancel show only while the choice can be edited.

#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/header_view.h"
#include "app/screens/screen_view.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "shell/device_object.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kDoseOneUnitRadio = 1004;
inline constexpr ui::UINT kDoseHalfUnitRadio = 10010;
inline constexpr ui::UINT kDoseCodeEdit = 10011;
inline constexpr ui::UINT kDoseUnlockButton = 10012;
inline constexpr ui::UINT kDoseCodeError = 10013;

// The change codes of a save and of the re-read after a failed one.
inline constexpr int kDoseSaveCode = 50;
inline constexpr int kDoseRereadCode = 49;

// The configuration key of the access code and the code used when the
// configuration has none.
inline constexpr const char* kDoseAccessCodeKey = "doseIncrementAccessCode";
inline constexpr const char* kDoseAccessCodeDefault = "RWT4M";
// The access code the program takes: the configured one, else the default.
std::string DoseIncrementAccessCode();

class CDoseIncreamentsView : public CScreenView, public CEditorLeave, public CEditorRecordSaver {
 public:
  CDoseIncreamentsView();
  ~CDoseIncreamentsView() override;


  // The record's choice into the radios; a first load of a locked choice
  // also disables them. Clears the changed flag.
  void LoadIncrement(int reverting);
  // Shows the choice, or the access-code panel while it is locked.
  void ArrangeForLock();
  // Sends the choice (code 50); after a failed save the re-read (49). 1 when
  // the change was written.
  int SaveToMeter();
  int CanLeave(int saveNoAsk, int discard) override;

  // From the factory once the screen stands: from now on the status bar's
  // Save and Cancel follow the lock.
  void SetStatusButtonsByLock(int on);

  int incrementDirty() const { return incrementDirty_; }
  int lockRequired() const { return lockRequired_; }
  int unlocked() const { return unlocked_; }
  CTxRadioCtrl& oneUnit() { return oneUnit_; }
  CTxRadioCtrl& halfUnit() { return halfUnit_; }
  CTxStaticWnd& lockHeading() { return lockHeading_; }
  CTxStaticWnd& incrementLabel() { return label_; }
  CTxGuidedDlg* codePanel() const { return panel_; }
  CTxEdit& codeEdit() { return codeEdit_; }
  CTxGradiantButton& unlockButton() { return unlock_; }
  CTxErrorCtrl& codeError() { return error_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& p) override;

 private:
  int OnTxClicked(ui::UINT id);
  void BuildCodePanel(int viewHeight, int extraX);
  void ApplyStatusButtons();

  CTxStaticWnd lockHeading_;
  CTxStaticWnd label_;
  CTxRadioCtrl oneUnit_;
  CTxRadioCtrl halfUnit_;
  CTxGuidedDlg* panel_ = nullptr;
  CTxStaticWnd boldLine_;
  CTxStaticWnd explanation_;
  CTxEdit codeEdit_;
  CTxGradiantButton unlock_;
  CTxErrorCtrl error_;
  int incrementDirty_ = 0;
  int lockRequired_ = 0;
  int unlocked_ = 0;
  int statusButtonsByLock_ = 0;
  int buttonsShown_ = -1;  // what the status bar was last told
  int hostBottom_ = 0;     // the view's bottom and right edges in the host
  int hostRight_ = 0;
};

class CMeterDoseIncreamentsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The editor at its place under the header; null when it could not be made.
  CDoseIncreamentsView* CreateView();
  // The header strip: title 1086, help text 1290 and the line 1554, no toggle.
  CHeaderView* CreateHeaderView();
};
