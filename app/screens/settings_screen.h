#pragma once
// The meter settings editor ("MeterSettings", meter screen 14): the meter's
// clock beside the computer's (both ticking every second), the button that
// sets the meter's clock to the computer's time at once, and the meter's
// time format (12/24-hour), display language and notification and button
// sounds, saved with the status bar's Save or when the screen is left.
// While the meter's clock is out of step an amber band marks the meter time
// and a grey band holds the hint and the button, and the rows below move
// down. A legacy meter (type 3 or 4) shows the clocks and the button only.
//
// The editor works on the host's copy of the meter record. The language
// list keeps its own position-to-code map: position i always stands for the
// meter's i-th language code, a code without a configured name is shown
// with a fallback name, and no more codes are read than the record holds.

#include <vector>

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"

// Control ids of the editor.
inline constexpr ui::UINT kSettingsTwelveHour = 2004;
inline constexpr ui::UINT kSettingsTwentyFourHour = 2005;
inline constexpr ui::UINT kSettingsNoteSoundOn = 2006;
inline constexpr ui::UINT kSettingsNoteSoundOff = 2007;
inline constexpr ui::UINT kSettingsButtonSoundOn = 2008;
inline constexpr ui::UINT kSettingsButtonSoundOff = 2009;
inline constexpr ui::UINT kSettingsSetClock = 2010;
inline constexpr ui::UINT kSettingsLanguage = 2011;
inline constexpr ui::UINT kSettingsClockTimer = 4097;

class CMeterSettingsView : public CScreenView, public CEditorLeave {
 public:
  CMeterSettingsView();
  ~CMeterSettingsView() override;

  // ---- CEditorLeave
  int CanLeave(int saveNoAsk, int discard) override;
  // The status bar's Save: stores and saves unsaved changes; 1 when nothing
  // failed.
  int SaveFromStatusBar() override;

  void StoreClockAndLanguage();
  void LoadClockAndLanguage();
  void StoreSounds();
  void LoadSounds();
  // Writes the settings' changes; after a failure asks the meter for its
  // values again. Nonzero when every change was written.
  int SaveToMeter();
  int ReloadFromMeter();
  // Places and shows the controls for the clock state and the meter kind.
  void ArrangeForClockState();
  // One second of the clocks (what timer 4097 does).
  void Tick();

  int clockFormatEdit() const { return clockFormatEdit_; }
  int clockOutOfStep() const { return clockOutOfStep_; }
  int limitedMode() const { return limitedMode_; }
  int settingsDirty() const { return settingsDirty_; }
  // The meter language code of each drop-down position.
  const std::vector<int>& languagePositions() const { return languagePositions_; }

  CTxGuidedDlg* clockPanel() { return clockPanel_; }
  CTxGuidedDlg* languagePanel() { return languagePanel_; }
  CTxGuidedDlg* soundPanel() { return soundPanel_; }
  CTxStatic& meterTime() { return meterTime_; }
  CTxStatic& meterDate() { return meterDate_; }
  CTxStatic& pcTime() { return pcTime_; }
  CTxStatic& meterClockHighlight() { return highlight_; }
  CTxStatic& outOfStepBand() { return band_; }
  CTxStaticWnd& inStepHint() { return inStepHint_; }
  CTxStaticWnd& outOfStepHint() { return outOfStepHint_; }
  CTxGradiantButton& setClockButton() { return setClock_; }
  CTxComboCtrl* languageList() const;
  CTxRadioCtrl* Radio(ui::UINT id) const;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 private:
  void OnTxClicked(ui::UINT id);
  void SelectPair(ui::UINT selected, ui::UINT partner);
  void SetClock();
  // The amber mark behind the meter time, sized to its text.
  void FitHighlight();
  void BuildClockPanel(const std::string& timeFormatText);
  void Revert();

  CTxStaticWnd title_;
  CTxGuidedDlg* clockPanel_ = nullptr;
  CTxGuidedDlg* languagePanel_ = nullptr;
  CTxGuidedDlg* soundPanel_ = nullptr;
  CTxStatic highlight_;
  CTxStatic meterTime_;
  CTxStatic meterDate_;
  CTxStatic pcTime_;
  CTxStatic pcDate_;
  CTxStatic band_;
  CTxStaticWnd inStepHint_;
  CTxStaticWnd outOfStepHint_;
  CTxGradiantButton setClock_;

  int clockFormatEdit_ = 1;
  int64_t meterClockTime_ = 0;
  bool meterClockValid_ = false;
  int clockOutOfStep_ = 0;
  int limitedMode_ = 0;
  int settingsDirty_ = 0;
  int reloadingChoices_ = 0;
  bool timerStarted_ = false;
  std::vector<int> languagePositions_;
};

class CMeterSettingsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterSettingsView* CreateView();
};
