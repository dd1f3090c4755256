#pragma once
// The guided set-up of a meter whose set-up was never completed: the set-up
// home screen ("MeterSetupHome", meter screen 1) and its three pages, the
// name page (2), the date and time page (3) and the ready page (4).
//
// The pages edit only the host's copy of the record: each loads its values
// when its window is made and stores them when the user moves on, so the
// record gathers the whole set-up while the user goes back and forth. The
// host's `setupDirty` remembers that a page stored an edit not yet written.
// The ready page's Save (or the leave question's save on any page) writes
// the names and id (when set), the clock, the time format, the language and
// the set-up-done flag to the meter, then the report settings take the new
// names. The leave question (`ConfirmLeave`) saves, discards or stays; the
// host asks it when the user leaves a page by the tab bar or the menu.

#include <array>
#include <functional>
#include <string>

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

// Control ids of the pages.
inline constexpr ui::UINT kSetupBackButton = 2001;
inline constexpr ui::UINT kSetupNextButton = 2002;
inline constexpr ui::UINT kSetupFinishButton = 2003;
inline constexpr ui::UINT kSetupRadio12Hour = 2004;
inline constexpr ui::UINT kSetupRadio24Hour = 2005;
inline constexpr ui::UINT kSetupLanguageList = 2006;
inline constexpr ui::UINT kSetupFirstName = 100031;
inline constexpr ui::UINT kSetupInitial = 100032;
inline constexpr ui::UINT kSetupLastName = 100033;
inline constexpr ui::UINT kSetupPatientId = 100034;
inline constexpr ui::UINT kSetupClockTimer = 4097;

// The leave question's answers.
inline constexpr int kLeaveStay = 0;
inline constexpr int kLeaveSaved = 1;
inline constexpr int kLeaveDiscarded = 2;

// The set-up home screen's centre panel: heading 1328, text 1033, the start
// button 1271 and the user's-guide block.
class CCenterScreenView : public CScreenView {
 public:
  CTxStaticWnd& heading() { return heading_; }
  CTxStaticWnd& explanation() { return explanation_; }
  CTxGradiantButton& startButton() { return start_; }
  CTxSupportIcon& supportBlock() { return support_; }
  // The start button: the name page (or the no-meter screen while it holds
  // navigation); nothing when the name page is already shown.
  void StartSetup();

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  CTxSupportIcon support_;
  CTxStaticWnd heading_;
  CTxStaticWnd explanation_;
  CTxGradiantButton start_;
};

// What the three pages share: the step indicator, the title and subtitle,
// the buttons, the leave question and the refresh from the meter.
class CGuidedSetupPage : public CScreenView, public CGuidedSetupLeave {
 public:
  // Asks whether to save the set-up: 0 stay, 1 saved (or tried), 2
  // discarded. With goOn the page then goes to the answer's screen.
  int ConfirmLeave(int goOn) override;
  // Brings the host's record back to the meter link's last read; 1 when
  // the copy arrived.
  int RefreshFromMeter();

  CTxSequenceIndicator& steps() { return steps_; }
  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& subtitle() { return subtitle_; }
  CTxGradiantButton& button(ui::UINT id);
  CUIRenderer* host() const;

 protected:
  explicit CGuidedSetupPage(int step) : step_(step) {}
  void OnDraw(ui::Painter& p) override;
  // The step indicator across the top; returns its bottom.
  int CreateSteps();
  // Button id at rect (grey for Back and Finish; Finish grows to the left).
  void CreatePageButton(ui::UINT id, int textId, const ui::Rect& rect);
  // Writes the host's record with the set-up's change list behind the
  // saving dialog; on success the report settings take the names (and the
  // file is rewritten with writeFile), else the record is refreshed.
  int WriteSetup(bool writeFile);

  // The page's own part of the leave question.
  virtual void StorePage() {}
  virtual void DiscardPage() = 0;
  // Where a save leads, and whether it rewrites the report-settings file.
  virtual int SavedGroup() const { return kGroupMeter; }
  virtual int SavedScreen() const { return kMeterReady; }
  virtual bool SaveWritesSettingsFile() const { return true; }
  virtual void AfterLeaveAnswer(int) {}

  int step_;
  CTxSequenceIndicator steps_;
  CTxStaticWnd title_;
  CTxStaticWnd subtitle_;
  std::array<CTxGradiantButton, 3> buttons_;
};

// Step 1: the patient's first name, initial, last name and id.
class CMeterGuidedSetupEnterNameView : public CGuidedSetupPage {
 public:
  CMeterGuidedSetupEnterNameView() : CGuidedSetupPage(0) {}

  void LoadNames();
  void StoreNames();
  // The name page's refresh: the record's names are cleared, then the
  // meter's copy comes in with the meter's names (the id stays as the copy
  // brings it). 0, and the record's names as they were, when no copy came.
  int RefreshNamesFromMeter();

  CTxGuidedDlg* form() const { return form_; }
  CTxEdit* Edit(ui::UINT id) const;
  int pageDirty = 0;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void StorePage() override { StoreNames(); }
  void DiscardPage() override { LoadNames(); }
  void AfterLeaveAnswer(int answer) override;

 private:
  void TabFrom(ui::UINT id, bool back);
  CTxGuidedDlg* form_ = nullptr;
  CTxStaticWnd headingNote_;
  std::array<CTxStaticWnd, 4> captions_;
};

// Step 2: the computer's clock, the meter's time format and language.
class CMeterGuidedSetupTimeView : public CGuidedSetupPage {
 public:
  CMeterGuidedSetupTimeView() : CGuidedSetupPage(1) {}
  ~CMeterGuidedSetupTimeView() override;

  void LoadTimeSettings();
  // StoreDateTimeAt the computer's clock now (the clock SetClock gave, else
  // the system's).
  void StoreDateTime();
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }
  // StoreDateTime with the computer's clock at now. When now has no local
  // time the record's clock is left as it is and the user is told; the time
  // format and the language are stored all the same. False then.
  bool StoreDateTimeAt(int64_t now);
  // "%I:%M am" / "%I:%M pm" or "%H:%M" of the computer's local time now.
  static std::string FormatCurrentTime(int use12Hour);

  CTxGuidedDlg* clockPanel() const { return clock_; }
  CTxGuidedDlg* languagePanel() const { return language_; }
  CTxStaticWnd& timeLabel() { return time_; }
  CTxStaticWnd& dateLabel() { return date_; }
  int use12Hour = 1;
  int pageDirty = 0;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnTimer(ui::UINT_PTR id) override;
  void StorePage() override { StoreDateTime(); }
  void DiscardPage() override;

 private:
  void Choose12Hour(int twelve);
  CTxGuidedDlg* clock_ = nullptr;
  CTxGuidedDlg* language_ = nullptr;
  CTxStaticWnd time_;
  CTxStaticWnd date_;
  std::function<int64_t()> now_;
};

// Step 3: the set-up is ready; Back, Save (then the report tab) and Finish.
class CMeterGuidedSetupReadyToSaveView : public CGuidedSetupPage {
 public:
  CMeterGuidedSetupReadyToSaveView() : CGuidedSetupPage(2) {}
  // Writes the set-up; 1 when the meter took every change.
  int SaveSetup();

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void DiscardPage() override;
  int SavedGroup() const override { return kGroupReport; }
  int SavedScreen() const override { return kReportReadyScreen; }
  bool SaveWritesSettingsFile() const override { return false; }
};

// The Models of the four screens.
class CMeterGuidedSetupScreenModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CCenterScreenView* CreateView();
};
class CMeterGuidedSetupEnterNameModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterGuidedSetupEnterNameView* CreateView();
};
class CMeterGuidedSetupTimeModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterGuidedSetupTimeView* CreateView();
};
class CMeterGuidedSetupReadyToSaveModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterGuidedSetupReadyToSaveView* CreateView();
};
