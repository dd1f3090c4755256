/*
 * Builds two screens for the host, the update offer and the notice that the firmware was updated,
 * and handles the click on each screen's grey button. Creation runs in a fixed order: empty the
 * update folder, add the support block, set the status bar, then lay out the texts from top to
 * bottom, each rectangle derived from the one above. A failure during the layout is logged and the
 * window still opens with what was built until then. The views find the host through their parent
 * window and skip whatever depends on it when there is none.
 */
#include "app/screens/update_screens.h"

#include <stdexcept>

#include "app/dialogs/status_bar_view.h"
#include "app/host/ui_renderer.h"
#include "app/screens/support_block.h"
#include "app/update/update_files.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/web_pages.h"
#include "controls/tx_messages.h"
#include "platform/process.h"

namespace {

constexpr int kTextUpdateTitle = 1351;
constexpr int kTextSubtitle = 1341;
constexpr int kTextSoftwareOffered = 1319;
constexpr int kTextSoftwareDetails = 1190;
constexpr int kTextFirmwareOffered = 1851;
constexpr int kTextFirmwareDetails = 1852;
constexpr int kTextUpdateAdvice = 1191;
constexpr int kTextUpdateButton = 1274;
constexpr int kTextFirmwareUpdated = 1839;
constexpr int kTextLearnMore = 1612;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr const char* kProductWebSiteKey = "productWebSite";

int Trunc(double v) { return static_cast<int>(v); }

// Languages that get more room in the update offer: the detail line is 30 pixels high instead of
// 20, and the button moves down by 16 more.
bool LongLanguage() { return AnyLayoutLanguage({"DE_DE", "NL_NL", "FR_FR", "FR_CA", "IT_IT", "ES_ES", "ES_US"}); }

// Null when the parent is missing or is not the screen host, so callers check the result before
// using it.
CUIRenderer* HostOf(ui::Window& view) { return dynamic_cast<CUIRenderer*>(view.GetParent()); }

CStatusBarView* StatusBarOf(CUIRenderer* host) {
  HostViewServices* services = host ? host->viewServices() : nullptr;
  return services ? services->GetStatusBarView() : nullptr;
}

// The support block near the bottom of both screens; a failure is logged
// and the rest of the screen still built.
void SupportBlock(CTxSupportIcon& block, ui::Window& view, int cy) {
  try {
    // The block hangs from the bottom edge: with cy 600 it spans 441 to 560. A false return is
    // turned into an exception so that both kinds of failure end in the same log line.
    if (!CreateSupportBlock(block, view, ui::Rect(21, cy - 159, 521, cy - 40))) throw std::runtime_error("support");
  } catch (const std::exception&) {
    LogMessage("Problem in Support icon ", 2);
  }
}

void GreyButton(CTxGradiantButton& button, const std::string& caption, ui::Rect r, ui::Window* parent) {
  // Callers pass a 120 pixel wide rectangle; the button becomes 180 wide, for example 105 to 285
  // instead of 105 to 225. A failed creation throws, so call this inside the try block of
  // OnCreate.
  r.right += 60;
  if (!button.CreateButtonControl(caption, r, parent, kUpdateScreenButton, 0, 0)) throw std::runtime_error("button");
  button.SetBtnAsGrey(1);
}

}  // namespace

bool EmptySoftwareUpdateFolder(const CUIRenderer& host) {
  // The image being sent lies in this folder, so the check has to come before the deletion.
  if (host.firmwareSending.load() != 0) {
    LogMessage("SoftwareUpdate folder kept: a firmware image is being sent", 2);
    return false;
  }
  // The outcome of the deletion is not looked at: true means that it was attempted, not that the
  // folder is gone.
  DeleteFolderTree(GetSharedDataFilePath(kSoftwareUpdateFolder));
  return true;
}

// ---- The update offer ----

int CMeterUpdateView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  CUIRenderer* host = HostOf(*this);
  if (host) EmptySoftwareUpdateFolder(*host);
  SupportBlock(support_, *this, cs.cy);
  if (CStatusBarView* bar = StatusBarOf(host)) bar->ShowUpdateAvailable();
  try {
    // A nonzero firmwareBuild selects the firmware wording for both offer texts; zero, or no host,
    // selects the software wording.
    const bool firmware = host && host->meterData.firmwareBuild != 0;
    const bool longTexts = LongLanguage();
    // The title starts about 4.6 percent down: a client height of 600 gives 27, so its rectangle
    // runs from 30 to 67.
    const int y0 = Trunc(GetClientRect().Height() * 0.0457);
    ui::Rect r(21, y0 + 3, 493, y0 + 40);
    ScreenText(title_, GetLocalizedString(kTextUpdateTitle), r, this, 34, 400, kGreen);
    r = ui::Rect(21, r.bottom + 1, 514, r.bottom + 41);
    ScreenText(subtitle_, GetLocalizedString(kTextSubtitle), r, this, 20, 700, kBody);
    if (!picture_.CreatePictureControl(ui::Rect(21, r.bottom + 35, 0, 0), this, 0, 0xFFFF))
      throw std::runtime_error("picture");
    picture_.SetImageFilePath(GetAppConfigPath("imagePath") + "Update.png");
    // The picture was requested with no width or height of its own, so its position is read back
    // from the control; the first text then starts 2 pixels above its top.
    r = picture_.GetRectInParent();
    r = ui::Rect(105, r.top - 2, 493, r.top + 18);
    ScreenText(first_, GetLocalizedString(firmware ? kTextFirmwareOffered : kTextSoftwareOffered), r, this, 20, 700, kGreen);
    r = ui::Rect(105, r.bottom + 2, 493, r.bottom + 2 + (longTexts ? 30 : 20));
    ScreenText(second_, GetLocalizedString(firmware ? kTextFirmwareDetails : kTextSoftwareDetails), r, this, 15, 700,
         kBody);
    // Two lines of its 16-pixel font, descenders included.
    r = ui::Rect(105, r.bottom, 493, r.bottom + 32 + (IsLayoutLanguage("IT_IT") ? 2 : 0));
    ScreenText(third_, GetLocalizedString(kTextUpdateAdvice), r, this, 16, 400, kBody);
    const int top = r.bottom + 4 + (longTexts ? 16 : 0);
    GreyButton(button_, GetLocalizedString(kTextUpdateButton), ui::Rect(105, top, 225, top + 30), this);
  } catch (const std::exception&) {
    LogMessage("Image and text loading problem", 2);
  }
  return 0;
}

ui::LRESULT CMeterUpdateView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    if (static_cast<ui::UINT>(wParam) == kUpdateScreenButton) {
      CUIRenderer* host = HostOf(*this);
      if (HostViewServices* services = host ? host->viewServices() : nullptr) services->StartUpdateFlow();
    }
    // Clicks with another id are consumed here too, without any action.
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

CMeterUpdateView* CMeterUpdateModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterUpdateView(), *host, Place(ScreenPlace::Status));
}

// ---- The firmware updated screen ----

int CMeterUpdatedFirmwareView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  CUIRenderer* host = HostOf(*this);
  if (host) EmptySoftwareUpdateFolder(*host);
  SupportBlock(support_, *this, cs.cy);
  if (CStatusBarView* bar = StatusBarOf(host)) bar->ShowMeterConnected();
  try {
    const int y0 = Trunc(GetClientRect().Height() * 0.0457);
    // German gets 33 more pixels for the title. At a client height of 600 the rectangle ends at
    // 64, or at 97 in German, and everything below moves along because it is placed from
    // runningBottom_.
    ui::Rect r(21, y0 + 3, 493, y0 + 37 + (IsLayoutLanguage("DE_DE") ? 33 : 0));
    ScreenText(title_, GetLocalizedString(kTextFirmwareUpdated), r, this, 34, 400, kGreen);
    runningBottom_ = r.bottom - 9;
    r = ui::Rect(21, runningBottom_ + 13, 514, runningBottom_ + 53);
    ScreenText(subtitle_, GetLocalizedString(kTextSubtitle), r, this, 20, 700, kBody);
    // Continuing the example of 600 pixels: runningBottom_ was 55 after the title, becomes 103
    // here, and the button's top lands at 143.
    runningBottom_ += 48;
    GreyButton(button_, GetLocalizedString(kTextLearnMore),
               ui::Rect(21, runningBottom_ + 40, 141, runningBottom_ + 70), this);
    // After a restore there is nothing new to learn about.
    button_.ShowWindow(host && host->restoreCompleted != 0 ? ui::SW_HIDE : ui::SW_SHOW);
  } catch (const std::exception&) {
    LogMessage("Image and text loading problem", 2);
  }
  // Runs after the layout, since the button's visibility depends on restoreCompleted, which is
  // cleared here so that the next showing starts fresh. It stands outside the try block, so a
  // failed text does not leave the flag set.
  if (host) {
    host->currentMenuCode = 0;
    host->restoreCompleted = 0;
    if (HostViewServices* services = host->viewServices()) services->MarkMeterTab();
  }
  return 0;
}

ui::LRESULT CMeterUpdatedFirmwareView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    if (static_cast<ui::UINT>(wParam) == kUpdateScreenButton) {
      CUIRenderer* host = HostOf(*this);
      // The record is handed over even when no meter is present; this flag tells the page address
      // builder which case it is.
      const bool meter = host && host->meterPresent.load() != 0;
      const DeviceObject* record = host ? &host->meterData : nullptr;
      if (record) {
        const std::string url =
            BuildWebPageUrl(WebPage::LearnMore, GetAppConfigValue(kProductWebSiteKey), *record, meter);
        std::string error;
        if (!platform::openUrl(url, &error)) LogMessage("Learn more page not opened: " + error, 2);
      }
    }
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

CMeterUpdatedFirmwareView* CMeterUpdatedFirmwareModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterUpdatedFirmwareView(), *host, Place(ScreenPlace::Status));
}
