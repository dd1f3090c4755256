#include "app/dialogs/splash.h"

#include "app/dialogs/alert_box.h"
#include "controls/tx_messages.h"

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "platform/process.h"

namespace {

constexpr int kTextOk = 1202;
constexpr int kTextLicence = 2029;
constexpr int kTextPrivacy = 2030;
constexpr int kTextNotice = 1624;
constexpr int kTextProduct = 1794;
constexpr int kTextVersion = 1322;
// The left edge of the version line and of the links under it.
constexpr int kVersionLeft = 53;

ui::DialogTemplate splashTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 414, 259);
  t.dialogUnits = true;
  t.style = ui::WS_POPUP | ui::WS_SYSMENU | ui::DS_CENTER;
  return t;
}

// "Arial" at its natural width: squeezing the glyphs to a fixed average
// width spaces the letters unevenly and pushes the version past its box.
ui::Font makeFont(int height, int weight, bool underline = false) {
  ui::Font f("Arial", height, weight);
  f.underline = underline;
  return f;
}

}  // namespace

CTxSplash::CTxSplash(int splashMode)
    : ui::Dialog(splashTemplate(), nullptr),
      splashMode_(splashMode),
      headingFont_(makeFont(20, ui::FW_BOLD)),
      textFont_(makeFont(20, ui::FW_NORMAL)),
      linkFont_(makeFont(14, ui::FW_NORMAL, true)) {}

bool CTxSplash::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::Rect okRect(0, 0, 51, 12), row(0, 209, 0, 209 + 35);
  MapDialogRect(&okRect);
  MapDialogRect(&row);
  // One row under the version line: the two links from its left edge, each
  // as wide as its text, and OK at the row's right end, level with the
  // notice's right edge; the button as high as the alert boxes' ones.
  int x = kVersionLeft;
  auto linkRect = [&](const std::string& text) {
    const int w = ui::GetTextExtent(linkFont_, text).cx + 6;
    const ui::Rect r(x, row.top, x + w, row.bottom);
    x = r.right + 24;
    return r;
  };
  const ui::Rect licenceRect = linkRect(GetLocalizedString(kTextLicence));
  const ui::Rect privacyRect = linkRect(GetLocalizedString(kTextPrivacy));
  // Level with the links' line (a link shows at the top of its place).
  const int middle = row.top + ui::GetTextExtent(linkFont_, "Ag").cy / 2;
  okRect = ui::Rect(NoticeRect().right - okRect.Width(), middle - 13, NoticeRect().right, middle + 13);
  ok_.CreateButtonControl(GetLocalizedString(kTextOk), okRect, this, kSplashOkButton, 0, 0);
  ok_.CreateFontW();
  ok_.SetSize(okRect);
  ok_.ShowWindow(ui::SW_HIDE);
  licence_.Create(GetLocalizedString(kTextLicence), ui::WS_CHILD | ui::SS_NOTIFY, licenceRect, this,
                  kSplashLicenceLink);
  privacy_.Create(GetLocalizedString(kTextPrivacy), ui::WS_CHILD | ui::SS_NOTIFY, privacyRect, this,
                  kSplashPrivacyLink);
  if (!splashMode_) {
    licence_.SetFont(linkFont_);
    privacy_.SetFont(linkFont_);
    for (ui::Window* w : {static_cast<ui::Window*>(&ok_), static_cast<ui::Window*>(&licence_),
                          static_cast<ui::Window*>(&privacy_)})
      w->ShowWindow(ui::SW_SHOW);
  }

  if (const ui::Image picture = ui::LoadImageCached(picturePath)) {
    MoveWindow(0, 0, picture.Width(), picture.Height(), true);
    CenterWindow();
  } else {
    LogMessage("Splash: the picture \"" + picturePath + "\" cannot be loaded", 2);
  }
  if (splashMode_) SetTimer(kSplashTimerId, 3000);
  return true;
}

ui::Rect CTxSplash::NoticeRect() const {
  const bool longTexts = IsLayoutLanguage("DE_DE") || IsLayoutLanguage("IT_IT") || IsLayoutLanguage("NL_NL") ||
                         IsLayoutLanguage("FR_CA") || IsLayoutLanguage("FR_FR");
  return ui::Rect(longTexts ? 240 : 255, 265, 580, 329);
}

void CTxSplash::OnPaint(ui::Painter& p) {
  const ui::Image picture = ui::LoadImageCached(picturePath);
  if (picture)
    p.DrawImage(picture, 0, 0);
  else
    p.FillSolidRect(GetClientRect(), ui::RGB(0xFF, 0xFF, 0xFF));
  p.SetBkMode(ui::TRANSPARENT);
  p.SelectFont(headingFont_);
  p.SetTextColor(0x832929);
  // One line that may run past its box: wrapped, the version number would
  // fall below the box and be cut off.
  p.DrawText(versionLine, ui::Rect(kVersionLeft, 235, 328, 257), ui::DT_SINGLELINE | ui::DT_NOCLIP);
  if (!splashMode_) {
    p.SelectFont(textFont_);
    p.SetTextColor(0x201F23);
    p.DrawText(notice, NoticeRect(), ui::DT_WORDBREAK);
  }
}

void CTxSplash::OnTimer(ui::UINT_PTR id) {
  KillTimer(kSplashTimerId);
  SendMessage(ui::WM_CLOSE);
  ui::Dialog::OnTimer(id);
}

bool CTxSplash::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (wParam & 0xFFFF) {
    case kSplashOkButton:
      EndDialog(ui::IDOK);
      return true;
    case kSplashLicenceLink: {
      const std::string path = GetModuleFolder() + "Eula.pdf";
      std::string error;
      if (!platform::openWithDesktop(path, &error)) {
        LogMessage("The licence agreement could not be opened: " + error, 2);
        TellNotOpened(kTextDocumentNotOpened, path, this);
      }
      return true;
    }
    case kSplashPrivacyLink: {
      const std::string url = std::string(kProductWebSite) + "PrivacyPolicy";
      std::string error;
      if (!platform::openUrl(url, &error)) {
        LogMessage("Web page not opened: " + error, 2);
        TellNotOpened(kTextPageNotOpened, url, this);
      }
      return true;
    }
    default:
      return ui::Dialog::OnCommand(wParam, lParam);
  }
}

ui::LRESULT CTxSplash::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED && wParam == kSplashOkButton) {
    EndDialog(ui::IDOK);
    return 0;
  }
  if (message == ui::WM_CTLCOLORSTATIC) {
    ui::Window* control = ui::Window::FromHandle(reinterpret_cast<ui::HWND>(lParam));
    if (control == &licence_ || control == &privacy_) {
      auto* dc = reinterpret_cast<ui::Painter*>(wParam);
      dc->SetTextColor(0xFF0000);
      dc->SetBkColor(0x00DEFF);
      dc->SetBkMode(ui::TRANSPARENT);
      return reinterpret_cast<ui::LRESULT>(&hollow_);
    }
  }
  return ui::Dialog::WindowProc(message, wParam, lParam);
}

void ShowSplash(int splashMode) {
  CTxSplash splash(splashMode);
  splash.picturePath = GetAppConfigPath("imagePath") + "splash.png";
  splash.notice = GetLocalizedString(kTextNotice);
  splash.versionLine = GetLocalizedString(kTextProduct) + " " + GetLocalizedString(kTextVersion) + " " +
                       ProgramVersionText(splashMode == 1);
  splash.DoModal();
}
