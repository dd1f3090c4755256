#pragma once
// CTxTabCtrl: the tab bar along the top of the main window. A panel as wide
// as its parent and 55 pixels high, painted with a background picture
// repeated from the left (the last copy squeezed into the room left) and an
// end picture 10 pixels from the right edge, carrying two picture tabs
// (CTxTabButtonControl). Exactly one tab is active; a click on a tab makes it
// active and is passed on to the bar's parent as WM_TX_CLICKED (tab id, 0),
// unless the bar is read-only, in which case the click is ignored.

#include <functional>
#include <string>

#include "controls/tx_buttons.h"
#include "platform/ui/controls/dialog.h"

class CTxTabCtrl : public ui::Dialog {
 public:
  enum TABBUTTONS { TAB1 = 1, TAB2 = 2 };
  // The tabs' control ids: what SetStateImages takes and what the parent
  // gets as wParam of WM_TX_CLICKED.
  static constexpr ui::UINT kTab1Id = 0x10000;
  static constexpr ui::UINT kTab2Id = 0x1001;

  // The template id names the caller's panel (there are no resource
  // templates; the bar builds its own). The picture paths are full paths.
  CTxTabCtrl(ui::UINT templateId, std::string backgroundPicture, std::string endPicture, ui::Window* parent);

  // Makes the bar as a modeless panel of the parent (the constructor's when
  // null); it still has to be shown. OnInitDialog sizes it and makes the tabs.
  bool Create(ui::UINT templateId, ui::Window* parent = nullptr);

  // Moves the bar to (0, 0) with the parent's client width and the bar height.
  void ChangeDlgSize();
  // New bar height; resizes and repaints at once.
  void SetTabCtrlHeight(int height);
  // The tab's active and inactive picture sets (left, middle, right each);
  // no repaint. Other values of which do nothing.
  void SetButtonImages(TABBUTTONS which, const std::string& activeLeft, const std::string& activeMiddle,
                       const std::string& activeRight, const std::string& inactiveLeft,
                       const std::string& inactiveMiddle, const std::string& inactiveRight);
  void SetButtonCaption(TABBUTTONS which, const std::string& caption);
  // kTab1Id or kTab2Id becomes the active tab; any other id changes nothing.
  // Both tabs repaint.
  void SetStateImages(ui::UINT tabId);
  // TAB1 makes tab 1 active, any other value tab 2. No repaint.
  void SetActiveTab(int which);
  void SetReadOnly(int readOnly) { readOnly_ = readOnly; }
  int GetReadOnly() const { return readOnly_; }
  // Called with the tab's id when a click is ignored because the bar is
  // read-only (the owner may say why).
  std::function<void(ui::UINT tabId)> onReadOnlyClick;
  // Tab 1 at (x, y), tab 2 right after it, both with tab 1's size.
  void SetBtnPosition(int x, int y);
  // Tab 1's left, top and height in the bar's client coordinates.
  void GetBtnPosition(int& x, int& y, int& height) const;

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override {}  // Escape does not end the bar
  void OnPaint(ui::Painter& p) override;

 private:
  CTxTabButtonControl* tab(int which);
  void setActive(bool firstActive);

  int readOnly_ = 0;
  ui::Font tabFont_;
  std::string endPicture_;
  std::string backgroundPicture_;
  CTxTabButtonControl tab1_;
  CTxTabButtonControl tab2_;
  int height_ = 55;
  ui::Window* parent_ = nullptr;
};
