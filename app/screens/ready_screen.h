#pragma once
// The meter ready screen ("MeterReady", meter screen 5), the meter tab's
// resting screen once the set-up is complete, and with another title the
// meter updated screen ("MeterUpdated", 21) that follows a clock set. A
// title, a message (2002 for a legacy meter, else 1341) and the support
// block; the status bar shows the meter connected (or keeps its update
// available state).

#include "app/screens/screen_view.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

class CMeteReadyView : public CScreenView {
 public:
  explicit CMeteReadyView(int updatedScreen) : updatedScreen_(updatedScreen) {}

  int updatedScreen() const { return updatedScreen_; }
  CTxStaticWnd& title() { return title_; }
  CTxStaticWnd& message() { return message_; }
  CTxSupportIcon& supportBlock() { return support_; }

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;

 private:
  int updatedScreen_;
  CTxSupportIcon support_;
  CTxStaticWnd title_;
  CTxStaticWnd message_;
};

class CMeteReadyModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  // The view at the status screen's place; null when it could not be made.
  CMeteReadyView* CreateView();
  CMeteReadyView* CreateUpdatedView();
};
