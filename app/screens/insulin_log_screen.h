#pragma once
// The insulin logbook editor ("MeterLogBookInsulin", meter screen 12, menu
// item 1531): a switch turns the meter's insulin logging on or off, and a
// check box chooses whether long-acting insulin is logged as well. The first
// check box (rapid-acting insulin) is always logged: it stays checked, but a
// click on it still counts as a change. The View edits the screen host's
// copy of the record; the status bar's Save and the leave protocol write it.

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"

inline constexpr ui::UINT kInsulinSwitchId = 13;
inline constexpr ui::UINT kInsulinRapidBoxId = 14;
inline constexpr ui::UINT kInsulinLongBoxId = 15;

class CMeterSetUpLogBookInsulinView : public CScreenView, public CEditorLeave {
 public:
  CMeterSetUpLogBookInsulinView() = default;

  // The record's two options into the controls; clears the changed flag.
  void LoadOptions();
  // The controls into the record.
  void StoreOptions();
  // Sends the options (code 65); after a failed save the re-read (64). 1
  // when every change was written.
  int SaveOptions();
  int CanLeave(int saveNoAsk, int discard) override;

  int changed() const { return changed_; }
  CTxInsulinButtonControl& logSwitch() { return switch_; }
  CTxCtrlCheckBox& rapidBox() { return rapid_; }
  CTxCtrlCheckBox& longBox() { return long_; }
  CTxStaticWnd& typesLine() { return line2_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  void enableTypes(int on);

  CTxStaticWnd title_;
  CTxInsulinButtonControl switch_;
  CTxStaticWnd line1_;
  CTxStaticWnd line2_;
  CTxCtrlCheckBox rapid_;
  CTxCtrlCheckBox long_;
  int changed_ = 0;
  int layoutY_ = 0;
};

class CMeterSetUpLogBookInsulinModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the form's place; null when it could not be made.
  CMeterSetUpLogBookInsulinView* CreateView();
};
