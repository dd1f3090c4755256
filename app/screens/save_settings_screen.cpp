/*
 * Builds a page of fixed texts and a grey button, and keeps it laid out as the window changes
 * size. LayoutRect places the title, message and button both at creation and in OnSize. The
 * message and the button take their place from the bottom of the control before them, so the three
 * must be worked out in that order. CreateView makes the window as a child of the host and returns
 * null without one.
 */
#include "app/screens/save_settings_screen.h"

#include <algorithm>
#include <stdexcept>

#include "app/host/ui_renderer.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"

namespace {

constexpr int kTextTitle = 1354;
constexpr int kTextMessage = 1340;
constexpr int kTextButton = 1274;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

ui::Rect CMeterSaveSettingsView::LayoutRect(int kind, const ui::Rect& previous) const {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  // The margins are shares of the client width, truncated one by one: at a width of 810, left is
  // 40 (from 40.5) and the title ends at 810 - 162 = 648.
  const int left = Trunc(w * 0.05);
  switch (kind) {
    // The title is as high as its 34-pixel font needs.
    case 0: return ui::Rect(left, Trunc(h * 0.06), w - Trunc(w * 0.2), Trunc(h * 0.06) + 40);
    case 1: return ui::Rect(left, previous.bottom + 60, w - Trunc(w * 0.2), previous.bottom + 120);
    default: {
      // At a fifth of the height, but never over the message (previous).
      const int top = std::max(Trunc(h * 0.2), previous.bottom + 10);
      return ui::Rect(left, top, left + 120, top + 30);
    }
  }
}

int CMeterSaveSettingsView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  // The first control that fails ends the building of the rest. The failure is only logged and
  // OnCreate still returns 0, so the page opens with what was made before it.
  try {
    const std::string titleText = GetLocalizedString(kTextTitle);
    const std::string messageText = GetLocalizedString(kTextMessage);
    const std::string buttonText = GetLocalizedString(kTextButton);
    if (!title_.CreateWnd(titleText, LayoutRect(0, {}), this, 0, false, 1, 1)) throw std::runtime_error("title");
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
    // Below the title as it stands (its client rectangle: top 0).
    if (!message_.CreateWnd(messageText, LayoutRect(1, title_.GetClientRect()), this, 0, false, 1, 1))
      throw std::runtime_error("message");
    message_.SetFontColor(16, "Arial", 100, kBody, kWhite);
    if (!button_.CreateButtonControl(buttonText, LayoutRect(2, message_.GetRectInParent()), this,
                                     kSaveSettingsButton, 0, 0))
      throw std::runtime_error("button");
    button_.SetBtnAsGrey(1);
    if (!CreateSupportBlock(support_, *this,
                            ui::Rect(Trunc(cs.cx * 0.05), cs.cy - 160, Trunc(cs.cx * 0.05) + 410, cs.cy - 50)))
      throw std::runtime_error("support block");
  } catch (const std::exception&) {
    LogMessage("Support Icon not created properly", 2);
  }
  return 0;
}

void CMeterSaveSettingsView::OnSize(ui::UINT type, int cx, int cy) {
  CScreenView::OnSize(type, cx, cy);
  // A width of 0 leaves no room to lay out, so the controls keep their last places.
  if (cx == 0) return;
  // Stays empty when there is no title window; the button then goes to a fifth of the height, or
  // to 10 if that is more.
  ui::Rect message;
  if (title_.GetSafeHwnd()) {
    const ui::Rect title = LayoutRect(0, {});
    title_.MoveWindow(title, true);
    message = LayoutRect(1, title);
    if (message_.GetSafeHwnd()) message_.MoveWindow(message, true);
  }
  if (button_.GetSafeHwnd()) button_.MoveWindow(LayoutRect(2, message), true);
}

CMeterSaveSettingsView* CMeterSaveSettingsModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterSaveSettingsView(), *host, Place(ScreenPlace::Status));
}
