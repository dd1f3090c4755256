/*
 * Builds a static screen from a title, a text line, an update block with a button, and a support
 * block. OnCreate makes them all, and each place in the upper group is derived from the one above
 * it, so the title comes first and the button last. LayoutRect gives the title and line places
 * both at creation and in OnSize, which keeps the two in step.
 */
#include "app/screens/connected_screen.h"

#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextConnected = 1505;
constexpr int kTextUpdateTitle = 1507;
constexpr int kTextUpdateHeader = 1190;
constexpr int kTextUpdateInformation = 1191;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

// Any kind but 0 takes its top from previous, so pass the title's rectangle for the line. In a
// 1000 x 600 client the title spans x 50 to 800 and y 30 to 64, the line x 50 to 850 and y 64 to
// 114.
ui::Rect CMeterConnectedView::LayoutRect(int kind, const ui::Rect& previous) const {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  // The title as high as a line of its font, descenders included.
  if (kind == 0) return ui::Rect(Trunc(w * 0.05), Trunc(h * 0.05), w - Trunc(w * 0.2), Trunc(h * 0.05) + 34);
  return ui::Rect(Trunc(w * 0.05), previous.bottom, w + Trunc(w * 0.05) - Trunc(w * 0.2), previous.bottom + 50);
}

int CMeterConnectedView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    const int left = Trunc(cs.cx * 0.05);
    // Placed from the bottom edge, independent of the parts above: a height of 600 puts it at y
    // 440 to 550. As it is made first, a later throw does not lose it.
    if (!CreateSupportBlock(support_, *this, ui::Rect(left, cs.cy - 160, left + 600, cs.cy - 50)))
      throw std::runtime_error("support block");
    const ui::Rect title = LayoutRect(0, ui::Rect());
    if (!title_.CreateStaticControl(GetLocalizedString(kTextConnected), title, this, 0, 0, 0, 0))
      throw std::runtime_error("title");
    title_.SetFontColor(34, "Arial", kGreen, 400, false, 0, 0);
    const ui::Rect line = LayoutRect(1, title);
    if (!line_.CreateStaticControl("", line, this, 0, 0, 0, 0)) throw std::runtime_error("line");
    line_.SetFontColor(16, "Arial", kBody, 700, false, 0, 0);
    const ui::Rect block(line.left, line.bottom + 10, line.left + 500, line.bottom + 10 + 110);
    if (!update_.Create(kTxSupportIconClass, "", ui::WS_CHILD | ui::WS_VISIBLE, block, this, 0))
      throw std::runtime_error("update block");
    update_.SetTitle(GetLocalizedString(kTextUpdateTitle), 0);
    update_.SetHeader(GetLocalizedString(kTextUpdateHeader));
    update_.SetInformation(GetLocalizedString(kTextUpdateInformation));
    update_.RefreshDetails(GetAppConfigPath("imagePath") + "UpdateIcon.png", 0);
    const ui::Rect button(block.left + 10, block.bottom + 10, block.left + 130, block.bottom + 40);
    if (!details_.CreateButtonControl("Show Details", button, this, kConnectedDetailsButton, 0, 0))
      throw std::runtime_error("button");
    details_.SetBtnAsGrey(1);
  } catch (const std::exception&) {
    LogMessage("Text and image not loaded properly while creating support icon", 2);
  }
  // A failed part is only logged, and the view stays with the parts made before it.
  return 0;
}

void CMeterConnectedView::OnSize(ui::UINT type, int cx, int cy) {
  CScreenView::OnSize(type, cx, cy);
  if (cx == 0) return;
  // A size message can arrive before the controls exist, hence the handle checks. The line is
  // moved inside the title's check because its place follows from the title's.
  if (title_.GetSafeHwnd()) {
    const ui::Rect title = LayoutRect(0, ui::Rect());
    title_.MoveWindow(title, true);
    if (line_.GetSafeHwnd()) line_.MoveWindow(LayoutRect(1, title), true);
  }
}

CMeterConnectedView* CMeterConnectedModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterConnectedView(), *host, Place(ScreenPlace::Status));
}
