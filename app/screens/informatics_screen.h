#pragma once
// The no-meter screen ("MeterClarivaneInformatics", meter screen 19): what
// the host shows while it has no meter data (at start-up, after a detach,
// and while a navigation is held on it). A title and a subtitle, a panel
// with a heading and a text (and a button that is never shown), a panel with
// the meter's picture, and the user's-guide block. While it stands the meter
// tab is the only tab: the tab control is read-only.
//
// The watcher. One process-wide thread watches the host's meter flags every
// 200 ms while a no-meter screen stands; when a meter is being read (host
// `meterBusy` 1 while `connectWatch` is 1) it shows the busy box
// (CTxProgressDlg, text 1547, repeating mode) once per busy period. The box
// runs on the GUI thread through ui::InvokeSync; OK on it (its button) sets
// the host's `informaticsRedirect`. The watcher reads the host only while it
// holds `hostSemaphore` (whose taking for good by the host's WM_DESTROY ends
// it) and lets go of it while the box is up, since the GUI thread may tear
// the host down from inside the box's loop.
//
// Stopping. The screen and the watcher share a stop flag; the screen's
// WM_DESTROY sets it and joins the watcher while serving the GUI thread.
// When the screen goes from inside the box's own loop (a timer tick that
// builds the next screen while the box is up), the watcher cannot end before
// that loop does: the screen then closes the box instead and the watcher
// ends right after; a no-meter screen made meanwhile takes the running
// watcher over with its own stop flag rather than starting a second one.

#include <atomic>
#include <memory>

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

class CTxProgressDlg;

// A label of the screen that shows the screen's background picture behind
// its text (the view clips its children, so a label paints what lies under
// it itself).
class CBackdropStatic : public CTxStatic {
 protected:
  bool OnEraseBkgnd(ui::Painter& p) override;
};

// The user's-guide block of the screen, on the screen's background picture.
class CBackdropSupportIcon : public CTxSupportIcon {
 protected:
  void PaintBackground(ui::Painter& p) override;
};

inline constexpr ui::UINT kInformaticsPanelTextId = 123;
inline constexpr ui::UINT kInformaticsHiddenButtonId = 20006;

class CMeterClarivaneInformaticsView : public CScreenView {
 public:
  CMeterClarivaneInformaticsView();
  ~CMeterClarivaneInformaticsView() override;

  // The rectangle of layout item 1 (title), 2 (subtitle), 3 (left panel) or
  // 4 (right panel) in the view's client size, from ContentLeft on; items
  // are asked in order, as each moves the running position on.
  ui::Rect LayoutItem(int item);
  // The view reaches left to the navigation strip, so that its picture
  // leaves no white gap beside the strip; its content starts this many
  // pixels in, where the other screens' content starts (0.2 W of the host).
  int ContentLeft() const;

  CTxStatic& title() { return title_; }
  CTxStatic& subtitle() { return subtitle_; }
  CTxStatic& panelText() { return panelText_; }
  CTxSupportIcon& supportBlock() { return support_; }
  CTxGradiantButton& hiddenButton() { return hidden_; }
  CTxPictureControl& meterPicture() { return picture_; }
  CTxGuidedDlg* leftPanel() const { return leftPanel_; }
  CTxGuidedDlg* rightPanel() const { return rightPanel_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;
  void OnDraw(ui::Painter& p) override;

 private:
  void buildControls(int cy);

  CBackdropSupportIcon support_;
  CBackdropStatic title_;
  CBackdropStatic subtitle_;
  CTxStatic panelText_;
  CTxGuidedDlg* leftPanel_ = nullptr;
  CTxGuidedDlg* rightPanel_ = nullptr;
  CTxGradiantButton hidden_;
  CTxPictureControl picture_;
  int layoutY_ = 0;
  // Shared with the watcher, which never reads the view itself.
  std::shared_ptr<std::atomic<int>> watcherStop_;
};

class CMeterClarivaneInformaticsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterClarivaneInformaticsView* CreateView();
};

// The watcher's body (its thread runs it); 1 when it ends.
int InformaticsWatcherThreadProc();
// Whether the watcher thread runs now (it ended or was never started: false).
bool IsInformaticsWatcherRunning();
// The busy box while the watcher shows it (GUI thread), else null.
CTxProgressDlg* InformaticsBusyDialog();
// Whether the watcher's busy box is up or was answered with OK in this busy
// period (the host's meterBusy back at 0 clears it).
int InformaticsProgressShown();
