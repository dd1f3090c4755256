#pragma once
// The weekly pattern editor ("MeterExtraWeeklyPattern", meter screen 11,
// menu item 1537): the meter's weekly pattern switched on or off, and the
// target range (low and high) it looks at, shown and typed in the meter's
// unit. The targets are checked against fixed limits (70 to 180 mg/dL, 3.9
// to 10.0 mmol/L) and high must not be below low; invalid targets keep the
// user on the screen until they are mended or discarded.
//
// In mmol/L the values shown at the first load are remembered with the
// stored mg/dL values: a value typed back to what was shown writes the
// stored mg/dL value unchanged (5.6 shown for 100 mg/dL stays 100, where
// 5.6 typed anew would give 101). Numbers are written and read with the
// user's decimal separator, which is the one the edits accept.
//
// A save stores the switch, the targets (only while on) and the local time
// of the store, sends change code 34 (after a failed save the re-read 33),
// and copies the range into the host's report preferences.

#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/editor_ask.h"
#include "app/screens/screen_view.h"
#include "controls/tx_edit.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "shell/device_object.h"

class CUIRenderer;

// Control ids.
inline constexpr ui::UINT kPatternSwitchId = 1002;
inline constexpr ui::UINT kPatternLowEdit = 1003;
inline constexpr ui::UINT kPatternHighEdit = 1004;
inline constexpr ui::UINT kPatternError = 1005;

// The change codes of a save and of the re-read after a failed one.
inline constexpr int kPatternSaveCode = 34;
inline constexpr int kPatternRereadCode = 33;

// A number as the user wrote it: the user's decimal separator (or ".")
// marks the decimals; reading stops at the first character that belongs to
// no number, and a text without a number gives 0.
double ReadTypedNumber(const std::string& text, const std::string& separator);
// A text cut after the first character behind its last decimal separator
// (or "."), unless that separator is its first character: "4.25" gives
// "4.2".
std::string CutToOneDecimal(const std::string& text, const std::string& separator);
// The value formatted with the printf format (glucose format), written with
// the user's decimal separator.
std::string FormatShownNumber(const char* format, double value, const std::string& separator);

class CMeterSetUpExtrasWPView : public CScreenView, public CEditorLeave, public CEditorRecordSaver {
 public:
  CMeterSetUpExtrasWPView();
  ~CMeterSetUpExtrasWPView() override;


  // The record into the controls (with applySwitch also the switch and what
  // it governs); clears the changed flag.
  void LoadPattern(int applySwitch);
  // 1 when the targets may be stored (always with the pattern off); else
  // the error line shows why and the bad edit has the focus.
  int ValidateTargets();
  // The controls into the record, with the time stamp; 0 (nothing stored)
  // while the pattern is on and the targets are invalid.
  int StorePattern();
  // Sends code 34 (after a failure the re-read 33) and copies the range into
  // the report preferences. 1 when the meter took it.
  int SaveToMeter();

  // CEditorLeave
  int CanLeave(int saveNoAsk, int discard) override;
  int IsEntrySettled() override { return ValidateTargets(); }

  // Where each part goes for the view's client size (kinds 5, 6, 8 to 13);
  // moves the layout cursor.
  ui::Rect LayoutArea(int kind);

  int dirty() const { return dirty_; }
  int patternOn() const { return patternOn_; }
  CTxInsulinButtonControl& patternSwitch() { return switch_; }
  CTxEdit& lowEdit() { return low_; }
  CTxEdit& highEdit() { return high_; }
  CTxErrorCtrl& errorLine() { return error_; }
  CTxStaticWnd& unitLabel() { return unit_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDraw(ui::Painter& p) override;

 private:
  void OnSwitchClicked(ui::UINT id, int state);
  void OnTabInTarget(ui::UINT id);
  void ShowError(const std::string& message, CTxEdit* focus);
  void RepaintErrorArea();
  void FocusWhole(CTxEdit& edit);
  double EditNumber(const CTxEdit& edit) const;
  std::string Shown(double value) const;

  CTxStaticWnd title_;
  CTxInsulinButtonControl switch_;
  CTxStaticWnd text1_;
  CTxStaticWnd text2_;
  CTxStaticWnd text3_;
  CTxStaticWnd heading_;
  CTxEdit low_;
  CTxEdit high_;
  CTxStaticWnd dash_;
  CTxStaticWnd unit_;
  CTxErrorCtrl error_;
  int patternOn_ = 0;
  int dirty_ = 0;
  int skipFirstClick_ = 1;
  int mmol_ = 0;
  bool remembered_ = false;
  int storedLow_ = 0;
  int storedHigh_ = 0;
  double shownLow_ = 0;
  double shownHigh_ = 0;
  int cursor_ = 0;
  int separatorY_ = 0;
};

class CMeterSetUpExtrasWPModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the form's place; null when it could not be made.
  CMeterSetUpExtrasWPView* CreateView();
};
