#pragma once
// The two screens of an update: the update offer ("MeterUpdate", meter
// screen 18), shown after an attach when newer software or firmware is
// offered, whose button starts the main frame's update flow; and the
// firmware updated screen ("MeterUpdatedFirmware", 20), shown after a
// firmware update and after a restore, whose button opens the learn-more
// page (hidden after a restore). Both empty the shared "SoftwareUpdate"
// folder when they open (never while a firmware image is being sent) and
// show the support block.

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

inline constexpr ui::UINT kUpdateScreenButton = 74274;

class CMeterUpdateView : public CScreenView {
 public:
  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& firstText() { return first_; }
  CTxStaticWnd& secondText() { return second_; }
  CTxGradiantButton& button() { return button_; }
  CTxSupportIcon& supportBlock() { return support_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  CTxSupportIcon support_;
  CTxStaticWnd title_;
  CTxStaticWnd subtitle_;
  CTxPictureControl picture_;
  CTxStaticWnd first_;
  CTxStaticWnd second_;
  CTxStaticWnd third_;
  CTxGradiantButton button_;
};

class CMeterUpdateModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterUpdateView* CreateView();
};

class CMeterUpdatedFirmwareView : public CScreenView {
 public:
  CTxStaticWnd& title() { return title_; }
  CTxGradiantButton& button() { return button_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  CTxSupportIcon support_;
  CTxStaticWnd title_;
  CTxStaticWnd subtitle_;
  CTxGradiantButton button_;
  int runningBottom_ = 0;
};

class CMeterUpdatedFirmwareModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterUpdatedFirmwareView* CreateView();
};

// Empties the shared data folder's "SoftwareUpdate" folder, unless the
// host is sending a firmware image from it. False when it was left alone.
bool EmptySoftwareUpdateFolder(const CUIRenderer& host);
