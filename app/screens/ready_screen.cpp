/*
 * Builds a title, a message and the support block once, at creation, and then brings the status
 * bar into line. The constructor's flag picks the title and the attached meter's mode picks the
 * message. Both model methods create the view through MakeReadyView and differ only in that flag.
 * The first failure ends the whole build, the status bar's update included, but the view stays
 * open.
 */
#include "app/screens/ready_screen.h"

#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/screens/support_block.h"
#include "shell/app_config.h"
#include "shell/app_log.h"

namespace {

constexpr int kTextReady = 1352;
constexpr int kTextUpdated = 1839;
constexpr int kTextMessage = 1341;
constexpr int kTextLegacyMessage = 2002;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

int CMeteReadyView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    const std::string titleText = GetLocalizedString(updatedScreen_ == 1 ? kTextUpdated : kTextReady);
    const std::string messageText = GetLocalizedString(IsMeterAttachedMode34() ? kTextLegacyMessage : kTextMessage);
    const ui::Rect c = GetClientRect();
    const int w = c.Width();
    const int h = c.Height();
    const int right = w - Trunc(w * 0.2) + 83;
    // For a height of 610 the title spans 30 to 76, or to 116 outside EN_US. The message starts 8
    // pixels above the title's bottom, at 68 or 108, so it moves down with the taller title.
    ui::Rect title(21, Trunc(h * 0.06) - 6, right, Trunc(h * 0.06) + 40);
    if (!IsLayoutLanguage("EN_US")) title.bottom += 40;
    if (!title_.CreateWnd(titleText, title, this, 0, false, 1, 1)) throw std::runtime_error("title");
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
    ui::Rect message(21, title.bottom - 8, right, 0);
    message.bottom = message.top + (IsLayoutLanguage("DE_DE") || IsLayoutLanguage("IN_IN") ? 73 : 40);
    if (!message_.CreateWnd(messageText, message, this, 0, false, 1, 1)) throw std::runtime_error("message");
    message_.SetFontColor(20, "Arial", 700, kBody, kWhite);
    if (!CreateSupportBlock(support_, *this, ui::Rect(20, cs.cy - 160, 520, cs.cy - 50)))
      throw std::runtime_error("support block");
    // The status bar tells the meter connected, or keeps an offered update.
    auto* host = dynamic_cast<CUIRenderer*>(GetParent());
    // Host, services and bar may each be missing; the bar is then left alone.
    HostViewServices* services = host ? host->viewServices() : nullptr;
    if (CStatusBarView* bar = services ? services->GetStatusBarView() : nullptr) {
      if (bar->state() == 4)
        bar->ShowUpdateAvailable();
      else
        bar->ShowMeterConnected();
    }
  } catch (const std::exception&) {
    LogMessage("Image and text loading problem", 2);
  }
  return 0;
}

namespace {

CMeteReadyView* MakeReadyView(CScreenModel& model, int updated) {
  if (!model.host) return nullptr;
  return CreateScreenWindow(new CMeteReadyView(updated), *model.host, model.Place(ScreenPlace::Status));
}

}  // namespace

CMeteReadyView* CMeteReadyModel::CreateView() { return MakeReadyView(*this, 0); }

CMeteReadyView* CMeteReadyModel::CreateUpdatedView() { return MakeReadyView(*this, 1); }
