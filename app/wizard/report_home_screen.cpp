/*
 * Builds two screens of the report tab and sends their buttons on to other screens. The report
 * home offers creating and managing reports; the report-ready screen offers the wizard or a way to
 * the meter screens. Both OnCreate methods place controls downwards from the ones already made,
 * and a control that fails leaves out those depending on it without stopping the view. Clicks
 * arrive as WM_TX_CLICKED and go to onClicked, which switches screens through CActionController
 * and then updates menus and tabs through the host, as the view itself is gone by then.
 */
#include "app/wizard/report_home_screen.h"

#include <stdexcept>

#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/screens/support_block.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"

using namespace reportkit;

namespace {

constexpr int kTextHomeTitle = 1351;
constexpr int kTextHomeSubtitle = 1342;
constexpr int kTextCreate = 1062;
constexpr int kTextCreateText = 1321;
constexpr int kTextManageHeading = 1236;
constexpr int kTextManageText = 1237;
constexpr int kTextManageButton = 1214;
constexpr int kTextReadyTitle = 1226;
constexpr int kTextReadySubtitle = 1562;
constexpr int kTextReadyText = 1358;
constexpr int kTextMeterButton = 1174;
// The wizard's own caption (the report home's create button keeps 1062,
// which opens another screen).
constexpr int kTextStartWizard = 2860;
// Shared by both icons of the report home, so they are told apart by their members and not by id.
constexpr ui::UINT kIconId = 65535;

// A button at rect, then widened by 60 pixels to the right, grey.
bool MakeWideButton(CTxGradiantButton& button, const std::string& caption, const ui::Rect& rect, ui::Window& parent,
                    ui::UINT id) {
  if (!button.CreateButtonControl(caption, rect, &parent, id, 0, 0)) return false;
  // The made button is measured instead of reusing rect, so the 60 pixels are added to its real
  // size. A button that kept its 120 pixels ends up 180 wide.
  ui::Rect r = button.GetRectInParent();
  r.right += 60;
  button.SetSize(r);
  button.SetBtnAsGrey(1);
  return true;
}

// An icon that takes its picture's size at (left, top).
bool MakeIcon(CTxPictureControl& icon, const std::string& picture, int left, int top, ui::Window& parent) {
  if (!icon.CreatePictureControl(ui::Rect(left, top, 0, 0), &parent, 0, kIconId)) return false;
  // Path and file name are joined as they are, so the configured path has to bring its own closing
  // separator.
  icon.SetImageFilePath(GetAppConfigPath("imagePath") + picture);
  return true;
}

void Require(bool made, const char* what) {
  // Turns a failed control into an exception, so that the rest of its block is skipped. The
  // handlers in OnCreate log a fixed line of their own and do not use this text.
  if (!made) throw std::runtime_error(what);
}

}  // namespace

// ---- Report home (screen 9) ----

int CReportMeterConnectedView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  // The support block has its own try, so that its failure does not cost the screen its texts and
  // buttons. It is placed from the bottom of the view, the rest from the top.
  try {
    Require(CreateSupportBlock(support_, *this, ui::Rect(21, cs.cy - 159, 521, cs.cy - 40)), "support block");
  } catch (const std::exception&) {
    LogMessage("Problem in Support icon ", 2);
  }
  const int h = GetClientRect().Height();
  // A client height of 600 gives 27.42, cut to 27. The title then covers 30 to 67, the subtitle 68
  // to 108, and the create block starts at 143; the languages with 19 extra pixels start it at
  // 162.
  const int a = Trunc(0.0457 * h);
  int nextTop = 0;
  try {
    const ui::Rect title(21, a + 3, 493, a + 40);
    Require(MakeTextWnd(title_, GetLocalizedString(kTextHomeTitle), title, *this, 34, 400, kGreen), "title");
    const int e1 = AnyLayout({"DE_DE", "IT_IT", "ES_US", "ES_ES", "NL_NL", "FR_FR", "FR_CA", "IN_IN"}) ? 19 : 0;
    const int subTop = title.bottom + 1;
    const ui::Rect subtitle(21, subTop, 514, subTop + 40 + e1);
    Require(MakeTextWnd(subtitle_, GetLocalizedString(kTextHomeSubtitle), subtitle, *this, 20, 700, kBody),
            "subtitle");
    nextTop = subtitle.bottom + 35;
    buildCreateBlock(nextTop);
  } catch (const std::exception&) {
    LogMessage("Problem in support icon", 2);
  }
  try {
    // Tried even when the block above failed part of the way, because all it needs from there is
    // the create button.
    buildManageBlock();
  } catch (const std::exception&) {
    LogMessage("Problem in support icon", 2);
  }
  if (CUIRenderer* host = HostOf(*this)) {
    // The host may have no view services, and then the tab is left unmarked.
    if (HostViewServices* services = host->viewServices()) services->MarkReportTab();
    RefreshMeterStatusBar(host);
  }
  // Failures above leave controls out but do not refuse the window; only the base class can do
  // that.
  return 0;
}

// Throws at the first part that cannot be made, and parts made before it stay on the screen. An
// iconTop of 143 puts the heading at 141, the text at 164 and the button at 213.
void CReportMeterConnectedView::buildCreateBlock(int iconTop) {
  Require(MakeIcon(createIcon_, "Create_Report_Icon.png", 21, iconTop, *this), "create icon");
  const int e2 = AnyLayout({"DE_DE", "IN_IN"}) ? 110 : 0;
  const int e3 = AnyLayout({"DE_DE", "IN_IN"}) ? 20 : 0;
  const ui::Rect heading(105, iconTop - 2, 493 + e2, iconTop + 18);
  Require(MakeTextWnd(createHeading_, GetLocalizedString(kTextCreate), heading, *this, 20, 700, kGreen), "heading");
  const ui::Rect text(105, heading.bottom + 3, 493 + e3, heading.bottom + 38);
  Require(MakeTextWnd(createText_, GetLocalizedString(kTextCreateText), text, *this, 16, 400, kBody), "text");
  Require(MakeWideButton(create_, GetLocalizedString(kTextCreate),
                         ui::Rect(105, text.bottom + 14, 225, text.bottom + 44), *this, kReportHomeCreate),
          "create button");
}

void CReportMeterConnectedView::buildManageBlock() {
  if (!create_.GetSafeHwnd()) throw std::runtime_error("no create button");
  // Depends on buildCreateBlock having run, since the place is measured from the finished button:
  // a top of 213 puts this icon at 277.
  const int iconTop = create_.GetRectInParent().top + 64;
  Require(MakeIcon(manageIcon_, "Manage_Report_Icon.png", 21, iconTop, *this), "manage icon");
  const ui::Rect heading(105, iconTop - 2, 493, iconTop + 18);
  Require(MakeTextWnd(manageHeading_, GetLocalizedString(kTextManageHeading), heading, *this, 20, 700, kGreen),
          "heading");
  // In these languages the text is 20 pixels wider and 16 higher, and the button below moves down
  // with it.
  const bool longer = AnyLayout({"DE_DE", "IT_IT", "ES_US", "NL_NL", "IN_IN"});
  const ui::Rect text(105, heading.bottom + 3, 493 + (longer ? 20 : 0), heading.bottom + 68 + (longer ? 16 : 0));
  Require(MakeTextWnd(manageText_, GetLocalizedString(kTextManageText), text, *this, 16, 400, kBody), "text");
  Require(MakeWideButton(manage_, GetLocalizedString(kTextManageButton),
                         ui::Rect(105, text.bottom + 16, 225, text.bottom + 46), *this, kReportHomeManage),
          "manage button");
}

ui::LRESULT CReportMeterConnectedView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    onClicked(static_cast<ui::UINT>(wParam));
    // The click may have destroyed this view, so nothing but the result may follow.
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

void CReportMeterConnectedView::onClicked(ui::UINT id) {
  CUIRenderer* host = HostOf(*this);
  // Tested before any host state changes, so an unknown id has no effect.
  if (!host || (id != kReportHomeCreate && id != kReportHomeManage)) return;
  // The switch destroys this view: only locals from here on.
  CActionController& controller = CActionController::GetInstance();
  if (id == kReportHomeCreate) {
    // The main window's Print command stays available on the create-reports screen.
    host->createReportsOpened = 1;
    controller.GoToScreen(kGroupReport, kReportCreateReports, false, host);
    SelectMenuItem(*host, kNavCreateReports);
  } else {
    controller.GoToScreen(kGroupReport, kReportSet, false, host);
    SelectMenuItem(*host, kNavReportSet);
  }
}

CReportMeterConnectedView* CReportMeterConnectedModel::CreateView() {
  // Clicks on the view do nothing without a host, so none is made when it is missing.
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportMeterConnectedView(), *host, Place(ScreenPlace::Status));
}

// ---- Report ready (screen 1) ----

int CReportReadyView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    Require(CreateSupportBlock(support_, *this, ui::Rect(20, cs.cy - 159, 520, cs.cy - 40)), "support block");
  } catch (const std::exception&) {
    LogMessage("Problem in Support Icon ", 2);
  }
  const int w = GetClientRect().Width();
  // Each control is placed by the measured height of the one above, so the chain ends at the first
  // that cannot be made and the later ones are left out.
  if (MakeTextWnd(title_, GetLocalizedString(kTextReadyTitle), ui::Rect(20, 31, w, 71), *this, 34, 400, kGreen)) {
    // With heights of 40, 40 and 33 for title, subtitle and text, the tops work out as 69 for the
    // subtitle, 139 for the text and 189 for the buttons.
    const int t2 = 29 + title_.GetHeight();
    if (MakeTextWnd(subtitle_, GetLocalizedString(kTextReadySubtitle), ui::Rect(20, t2, w - 50, t2 + 40), *this, 18,
                    700, kBody)) {
      const int t3 = t2 + 30 + subtitle_.GetHeight();
      if (MakeTextWnd(text_, GetLocalizedString(kTextReadyText), ui::Rect(20, t3, w - 20, t3 + 33), *this, 16, 400,
                      kBody)) {
        const int t4 = t3 + 17 + text_.GetHeight();
        wizard_.CreateButtonControl(GetLocalizedString(kTextStartWizard), ui::Rect(20, t4, 120, t4 + 30), this,
                                    kReportReadyWizard, 0, 0);
        // The wizard button starts at 20, so placing the next one at w1 + 40 leaves a gap of 20.
        // The 100 stands for the planned width when the first button is missing.
        const int w1 = wizard_.GetSafeHwnd() ? wizard_.GetClientRect().Width() : 100;
        meter_.CreateButtonControl(GetLocalizedString(kTextMeterButton), ui::Rect(w1 + 40, t4, w1 + 165, t4 + 30),
                                   this, kReportReadyMeter, 0, 0);
        meter_.SetBtnAsGrey(1);
        if (wizard_.GetSafeHwnd() && meter_.GetSafeHwnd()) {
          // Both buttons as wide as the wider one.
          const ui::Rect r1 = wizard_.GetRectInParent();
          const ui::Rect r2 = meter_.GetRectInParent();
          // A wizard button of 100 beside a meter button of 125 grows to 125, and the other moves
          // to 20 + 125 + 20 = 165. In the opposite case the meter button already stands clear and
          // only widens; equal widths need no move.
          if (r1.Width() < r2.Width()) {
            wizard_.MoveWindow(r1.left, t4, r2.Width(), 30, true);
            meter_.MoveWindow(r1.left + r2.Width() + 20, t4, r2.Width(), 30, true);
          } else if (r2.Width() < r1.Width()) {
            meter_.MoveWindow(r2.left, t4, r1.Width(), 30, true);
          }
        }
      }
    }
  }
  RefreshMeterStatusBar(HostOf(*this));
  return 0;
}

ui::LRESULT CReportReadyView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED) {
    onClicked(static_cast<ui::UINT>(wParam));
    return 1;
  }
  return CScreenView::WindowProc(message, wParam, lParam);
}

void CReportReadyView::onClicked(ui::UINT id) {
  CUIRenderer* host = HostOf(*this);
  if (!host) return;
  // The switch destroys this view: only locals from here on.
  CActionController& controller = CActionController::GetInstance();
  if (id == kReportReadyWizard) {
    // Leaves before MarkReportWizardDone, so opening the wizard does not by itself mark it as
    // done.
    controller.GoToScreen(kGroupReport, kReportConfirmName, false, host);
    return;
  }
  if (id != kReportReadyMeter) return;
  // The user turned the wizard down: later visits of the report tab open
  // the report home and the create-reports page.
  MarkReportWizardDone();
  // An attached meter in this mode is tested first and so wins over a finished setup. Without one,
  // setupDone decides between the profile editor and the first setup screen.
  if (IsMeterAttachedMode34()) {
    controller.GoToScreen(kGroupMeter, kMeterSettings, false, host);
    SelectMenuItem(*host, kNavMeterSettings);
    if (host->navigationView && host->navigationView->pane()) {
      // The old labels go before the meter menu is filled, so that they do not stay beside the new
      // ones. The pane is tested first because the navigation view may not have one.
      host->navigationView->pane()->DeleteAllLabels();
      host->navigationView->FillMeterMenu();
    }
  } else if (host->meterData.setupDone != 0) {
    // The profile editor builds a fresh meter menu strip.
    host->meterMenuShown = 0;
    // Comes after meterMenuShown is cleared, because the profile editor builds its strip as part
    // of the switch.
    controller.GoToScreen(kGroupMeter, kMeterProfile, false, host);
    SelectMenuItem(*host, kNavProfile);
  } else {
    controller.GoToScreen(kGroupMeter, kMeterSetupName, false, host);
  }
  // All three ways above end in the meter group, so one call here marks the tab for each of them;
  // the wizard's way has already returned.
  if (HostViewServices* services = host->viewServices()) services->MarkMeterTab();
}

CReportReadyView* CReportReadyModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CReportReadyView(), *host, Place(ScreenPlace::Status));
}
