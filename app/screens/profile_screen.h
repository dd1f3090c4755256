#pragma once
// The profile editor ("MeterProfile", meter screen 6, menu item 1528): the
// patient's first name, middle initial, last name and patient ID that the
// meter stores. The View edits the screen host's copy of the record; the
// profile reaches the meter through the status bar's Save or the leave
// protocol. After every save the host's report settings take the profile
// the meter holds, so reports carry the new names.

#include <memory>

#include "app/host/screen_plugs.h"
#include "app/screens/screen_view.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"

// The control ids of the four edits and the two headings.
inline constexpr ui::UINT kProfileHeadingName = 100030;
inline constexpr ui::UINT kProfileFirstName = 100031;
inline constexpr ui::UINT kProfileMiddleInitial = 100032;
inline constexpr ui::UINT kProfileLastName = 100033;
inline constexpr ui::UINT kProfilePatientId = 100034;
inline constexpr ui::UINT kProfileHeadingId = 100035;

class CMeterProfileView : public CScreenView, public CEditorLeave {
 public:
  CMeterProfileView() = default;

  // The record's four texts into the edits (an empty one shows its hint);
  // clears the dirty flag.
  void LoadProfile();
  // The edits' texts, blanks cut from both ends, into the record (a hint is
  // an empty text; never more than a field holds), then into the report
  // settings.
  void StoreProfile();
  // Sends the profile (codes 10 and 12); after a failed save the follow-up
  // request (9 and 11) brings the record back in line with the meter. The
  // report settings then take the meter's profile. 1 when every change was
  // written.
  int SaveToMeter();
  int CanLeave(int saveNoAsk, int discard) override;

  int profileDirty() const { return profileDirty_; }
  CTxGuidedDlg* panel() const { return panel_; }
  CTxEdit* Edit(ui::UINT id) const;
  CTxStaticWnd& title() { return title_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;

 private:
  void buildPanel(const ui::Rect& area);
  void buildNotesAndLabels();
  void moveTab(ui::UINT from, bool back);

  CTxStaticWnd title_;
  CTxGuidedDlg* panel_ = nullptr;  // deletes itself with its window
  CTxStatic notes_[2];
  CTxStatic labels_[3];
  int profileDirty_ = 0;
  int layoutY_ = 0;
};

class CMeterProfileModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at left 20 % of the host, 78 % wide, full height; null when it
  // could not be made.
  CMeterProfileView* CreateView();
};
