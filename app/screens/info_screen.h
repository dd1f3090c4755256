#pragma once
// The meter information screen ("MeterClarivaneInformatics", meter screen
// 19), the no-meter screen: shown at start-up, after a meter left and while
// navigation is held on it. A title and subtitle, a panel telling how to
// connect a meter, a panel with the meter's picture and the support block.
// While it is up the meter tab is the only tab (the tabs are read-only), the
// status bar shows no meter, and a watcher thread shows the busy box (text
// 1547) while an attached meter is being read; OK on the box holds
// navigation on this screen (`informaticsRedirect`).
//
// Threads. There is one watcher at a time. It reads the host's flags under
// `hostSemaphore` and never touches a window: it asks the view (a posted
// message) to run the busy box on the GUI thread and waits for its end
// without holding the semaphore. Its stop flag lives in a state shared with
// the view, so it never reads a deleted view; the view's WM_DESTROY sets it,
// ends a box still up and joins the thread while serving messages.

#include <atomic>
#include <memory>
#include <thread>

#include "app/screens/screen_view.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"

class CTxProgressDlg;

inline constexpr ui::UINT kMsgShowMeterBusy = ui::WM_APP + 0x1031;
inline constexpr ui::UINT kInfoPanelTextId = 123;
inline constexpr ui::UINT kInfoHiddenButtonId = 20006;

class CMeterClarivaneInformaticsView : public CScreenView {
 public:
  CMeterClarivaneInformaticsView();
  ~CMeterClarivaneInformaticsView() override;

  // What the watcher and the view share.
  struct Watch {
    std::atomic<bool> stop {false};
    // The view's answer to a busy-box request: 0 pending, else the box's
    // result (IDOK, IDCANCEL).
    std::atomic<int> answer {0};
  };

  // The item rectangles of the layout (1 title, 2 subtitle, 3 left panel,
  // 4 right panel) in the view's client size; y runs from item to item.
  ui::Rect LayoutItem(int item, int& y) const;

  CTxStatic& title() { return title_; }
  CTxGuidedDlg* leftPanel() const { return left_; }
  CTxGuidedDlg* rightPanel() const { return right_; }
  // The busy box while it is up (GUI thread), else null.
  CTxProgressDlg* busyBox() const { return busyBox_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnDestroy() override;
  void OnDraw(ui::Painter& p) override;

 private:
  void buildControls(int cy);
  void showBusyBox();

  CTxSupportIcon support_;
  CTxStatic title_;
  CTxStatic subtitle_;
  CTxStatic panelText_;
  CTxGuidedDlg* left_ = nullptr;   // deletes itself with its window
  CTxGuidedDlg* right_ = nullptr;  // deletes itself with its window
  CTxGradiantButton hiddenButton_;
  CTxPictureControl meterPicture_;
  CUIRenderer* host_ = nullptr;  // the parent, which outlives the view
  std::shared_ptr<Watch> watch_;
  std::thread watcher_;
  CTxProgressDlg* busyBox_ = nullptr;
};

class CMeterClarivaneInformaticsModel : public CScreenModel {
 public:
  using CScreenModel::CScreenModel;
  CMeterClarivaneInformaticsView* CreateView();
};

// The watcher's loop (on its thread); returns 1 when it ends.
int InformaticsWatcherThreadProc(ui::HWND view, std::shared_ptr<CMeterClarivaneInformaticsView::Watch> watch);
