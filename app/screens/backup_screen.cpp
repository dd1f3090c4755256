/*
 * Lays out a title, an introduction and two panels, and runs the save or restore flow when a
 * panel's button is clicked. OnCreate places the parts through LayoutArea, which remembers the
 * edges that later parts are placed against, so its calls have an order. A click comes in through
 * WindowProc, goes back into the queue as a private message and only then reaches
 * SaveBackupClicked or RestoreBackupClicked. Both work on the host's data through a services
 * object that lives for that one call. A successful restore may replace this view with another
 * screen.
 */
#include "app/screens/backup_screen.h"

#include <algorithm>
#include <stdexcept>

#include "app/backup/backup_flows.h"
#include "app/backup/screen_host_services.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "controls/tx_messages.h"
#include "shell/app_config.h"
#include "shell/app_log.h"

namespace {

constexpr int kTextTitle = 1030;
constexpr int kTextIntro = 1344;
constexpr int kTextSaveHeading = 1246;
constexpr int kTextSaveText = 1247;
constexpr int kTextSaveButton = 1248;
constexpr int kTextRestoreHeading = 1241;
constexpr int kTextRestoreText = 1207;
constexpr int kTextRestoreNote = 1541;
constexpr int kTextRestoreButton = 1242;
constexpr ui::UINT kPanelTextId = 123;
constexpr ui::UINT kPanelNoteId = 124;
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kBlack = ui::RGB(0, 0, 0);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
// Posted to itself by the buttons, so that the click has returned before a
// flow runs its dialogs (and a restore changes the screen).
constexpr ui::UINT kMsgSaveBackup = ui::WM_APP + 0x160;
constexpr ui::UINT kMsgRestoreBackup = ui::WM_APP + 0x161;

int Trunc(double v) { return static_cast<int>(v); }

// The height of a text word-wrapped at width in the font.
int WrappedTextHeight(const std::string& text, const ui::Font& font, int width) {
  ui::ImagePainter measure;
  measure.SelectFont(font);
  // DT_CALCRECT only measures: it returns the rectangle the wrapped text needs and draws nothing.
  // DT_NOPREFIX makes an ampersand count as a character instead of an underline mark.
  return measure.DrawTextEx(text, ui::Rect(0, 0, width, 10000), ui::DT_WORDBREAK | ui::DT_NOPREFIX | ui::DT_CALCRECT)
      .rect.Height();
}

// The layout languages with the longer texts.
bool LongLanguage() { return AnyLayoutLanguage({"FR_FR", "DE_DE", "FR_CA", "ES_ES", "ES_US", "NL_NL", "IN_IN"}); }

}  // namespace

CMeterBackupView::CMeterBackupView() = default;
CMeterBackupView::~CMeterBackupView() = default;

// Kind 2 sets introBottom_, which kinds 3 and 4 read, and kind 3 sets savePanelRight_, which kind
// 4 reads, so ask for them in rising order. For a 1000 x 600 client with short texts, the
// introduction runs from y 70 to 129, both panels from y 172 to 406, the save panel from x 1 to
// 451 and the restore panel from x 471 to 921. An unknown kind gives an empty rectangle.
ui::Rect CMeterBackupView::LayoutArea(int kind) {
  const ui::Rect c = GetClientRect();
  const int w = c.Width();
  const int h = c.Height();
  const int top = Trunc(h * 0.06);
  const bool longTexts = LongLanguage();
  switch (kind) {
    case 1: return ui::Rect(0, top - 6, w - Trunc(w * 0.2), top + 40);
    case 2: {
      const int start = top + 21 + 13;
      // Languages with longer texts get 32 more pixels here. The panels move down by the same
      // amount, as they hang from introBottom_.
      const ui::Rect r(1, start, w - Trunc(w * 0.253), start + 59 + (longTexts ? 32 : 0));
      introBottom_ = r.bottom;
      return r;
    }
    case 3: {
      const int panelTop = introBottom_ + 43;
      const ui::Rect r(1, panelTop, 1 + Trunc(w * 0.45), panelTop + Trunc(h * 0.39) + (longTexts ? 50 : 0));
      savePanelRight_ = r.right;
      return r;
    }
    case 4: {
      const int panelTop = introBottom_ + 43;
      return ui::Rect(savePanelRight_ + 20, panelTop, savePanelRight_ + Trunc(w * 0.45) + 20,
                      panelTop + Trunc(h * 0.39) + (longTexts ? 50 : 0));
    }
    default: return ui::Rect();
  }
}

int CMeterBackupView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  try {
    ScreenText(title_, GetLocalizedString(kTextTitle), LayoutArea(1), this, 0, 34, 400, kGreen);
    ScreenText(intro_, GetLocalizedString(kTextIntro), LayoutArea(2), this, 0, 16, 400, kBody);
  } catch (const std::exception&) {
    LogMessage("Problem in creating the backup screen's texts", 2);
  }
  // A separate try, so that trouble with the title or introduction does not keep the panels from
  // being built. Either failure is logged and the view is still created.
  try {
    BuildPanels();
  } catch (const std::exception&) {
    LogMessage("Exception thrown in backup file while creating guided dialog", 2);
  }
  return 0;
}

// Builds the save panel completely before the restore panel, so a throw in the second half leaves
// the first one finished and shown. In each panel, locations 1, 2 and 3 anchor the heading, the
// text and the button.
void CMeterBackupView::BuildPanels() {
  const bool longTexts = LongLanguage();
  const bool longOrItalian = longTexts || IsLayoutLanguage("IT_IT");
  ui::Rect r1, r2, r3;

  savePanel_ = MakeOneSectionPanel(*this, LayoutArea(3));
  savePanel_->GetLocation(r1, 1, 0, 1);
  savePanel_->GetLocation(r2, 2, 0, 1);
  savePanel_->GetLocation(r3, 3, 0, 1);
  // Heading and text are measured up from the bottom of their locations, so longer texts start
  // higher; the button is measured down from the top of its own and starts lower.
  int top = r1.bottom - 49 - (longTexts ? 15 : 0);
  ScreenText(saveHeading_, GetLocalizedString(kTextSaveHeading), ui::Rect(r1.left + 8, top, r1.left + 308, top + 30),
       savePanel_, 0, 18, 700, kBlack);
  top = r2.bottom - 96 - (longTexts ? 30 : 0);
  ScreenText(saveText_, GetLocalizedString(kTextSaveText), ui::Rect(r2.left + 8, top, r2.left + 308, top + 30), savePanel_,
       kPanelTextId, 15, 400, kBody);
  top = r3.top + 21 + (longTexts ? 20 : 0);
  if (!save_.CreateButtonControl(GetLocalizedString(kTextSaveButton), ui::Rect(r3.left + 8, top, r3.left + 28, top + 30),
                                 savePanel_, kBackupSaveButton, 0, 0))
    throw std::runtime_error("save button");
  save_.SetBtnAsGrey(1);
  save_.SetState(1);
  savePanel_->ShowWindow(ui::SW_SHOW);

  // The restore panel as the save panel: its heading, its text and its
  // button in the same places, the note under the text; the button moves
  // down only when the texts need the room.
  restorePanel_ = MakeOneSectionPanel(*this, LayoutArea(4));
  restorePanel_->GetLocation(r1, 1, 0, 1);
  restorePanel_->GetLocation(r2, 2, 0, 1);
  restorePanel_->GetLocation(r3, 3, 0, 1);
  top = r1.bottom - 49 - (longTexts ? 15 : 0);
  ScreenText(restoreHeading_, GetLocalizedString(kTextRestoreHeading),
       ui::Rect(r1.left + 8, top, r1.left + 320, top + 30 + (longOrItalian ? 10 : 0)), restorePanel_, 0, 18, 700,
       kBlack);
  // Has to match the size and weight given to ScreenText below, and the width of 300 has to match
  // the rectangles (308 - 8), or the measured heights would not fit the drawn texts.
  const ui::Font body("Arial", 15, 400);
  top = r2.bottom - 96 - (longTexts ? 30 : 0);
  const std::string text = GetLocalizedString(kTextRestoreText), note = GetLocalizedString(kTextRestoreNote);
  const int textBottom = top + WrappedTextHeight(text, body, 300);
  ScreenText(restoreText_, text, ui::Rect(r2.left + 8, top, r2.left + 308, textBottom), restorePanel_, kPanelTextId,
             15, 400, kBody);
  top = textBottom + 10;
  const int noteBottom = top + WrappedTextHeight(note, body, 300);
  ScreenText(restoreNote_, note, ui::Rect(r2.left + 8, top, r2.left + 308, noteBottom), restorePanel_, kPanelNoteId,
             15, 400, kBody);
  // The usual place, or 12 pixels below the note if that is lower. With short texts and r3.top at
  // 200, the usual place is 221; a note ending at 230 pushes the button to 242.
  top = std::max(r3.top + 21 + (longTexts ? 20 : 0), noteBottom + 12);
  if (!restore_.CreateButtonControl(GetLocalizedString(kTextRestoreButton),
                                    ui::Rect(r3.left + 8, top, r3.left + 128, top + 30), restorePanel_,
                                    kBackupRestoreButton, 0, 0))
    throw std::runtime_error("restore button");
  restore_.SetBtnAsGrey(1);
  restore_.SetState(1);
  // Done after both buttons exist, as it compares their actual widths; the restore button ends up
  // at least as wide as the save button.
  restore_.SetWidth(std::max(save_.GetWidth(), restore_.GetWidth()));
  restorePanel_->ShowWindow(ui::SW_SHOW);
}

void CMeterBackupView::OnDraw(ui::Painter& p) { p.FillSolidRect(GetClientRect(), kWhite); }

void CMeterBackupView::SaveBackupClicked() {
  CUIRenderer* host = Host();
  if (!host) return;
  std::unique_ptr<MainWindowHostServices> services = MakeScreenHostServices(*host);
  // Only a result of 1 counts as saved; any other value is logged as unsuccessful.
  if (SaveHostBackup(*services) == 1) {
    LogMessage("Successfully saved backup.", 1);
    if (savePanel_ && savePanel_->GetSafeHwnd()) savePanel_->Invalidate();
  } else {
    LogMessage("Saving backup unsuccessful.", 2);
  }
}

void CMeterBackupView::RestoreBackupClicked() {
  CUIRenderer* host = Host();
  if (!host) return;
  std::unique_ptr<MainWindowHostServices> services = MakeScreenHostServices(*host);
  // A failed restore ends here, before the report settings, restoreCompleted or the current screen
  // are touched.
  if (!RestoreHostBackup(*services)) {
    LogMessage("Restoring backup unsuccessful.", 2);
    return;
  }
  // The meter now holds the backup's profile: the reports take it, as they
  // do after a profile save.
  host->LoadReportSettings();
  host->CopyProfileToReportSettings();
  // The firmware-updated screen shows the restore's outcome. Building it
  // destroys this view: nothing of it is used after the screen change.
  host->restoreCompleted = 1;
  // Skipped when the host is already on the firmware-updated screen. Otherwise the host's group
  // and screen are set before the action runs.
  if (host->currentGroup != kGroupMeter || host->currentScreen != kMeterUpdatedFirmware) {
    host->currentGroup = kGroupMeter;
    host->currentScreen = kMeterUpdatedFirmware;
    // With no meter present and the redirect flag at 1, the informatics action runs instead,
    // although currentScreen still names the firmware-updated screen.
    if (host->meterPresent.load() == 0 && host->informaticsRedirect.load() == 1) {
      CActionController::GetInstance().RunAction(kGroupMeter, kMeterInformatics, host);
      host->quickPrintArmed = 1;
    } else {
      CActionController::GetInstance().RunAction(kGroupMeter, kMeterUpdatedFirmware, host);
    }
  }
  // Goes through the local host pointer, as the view's own members may be gone by now.
  if (HostViewServices* view = host->viewServices()) view->FocusTabBar();
}

ui::LRESULT CMeterBackupView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED:
      // The control id in wParam tells the buttons apart. A click with another id is also answered
      // with 1 and does nothing.
      if (wParam == kBackupSaveButton) PostMessage(kMsgSaveBackup, 0, 0);
      if (wParam == kBackupRestoreButton) PostMessage(kMsgRestoreBackup, 0, 0);
      return 1;
    case kMsgSaveBackup: SaveBackupClicked(); return 1;
    case kMsgRestoreBackup: RestoreBackupClicked(); return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

CMeterBackupView* CMeterBackupModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterBackupView(), *host, Place(ScreenPlace::Form));
}
