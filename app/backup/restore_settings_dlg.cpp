/*
 * Builds a white modal dialog in code, fills its list once from the backup and the host's record,
 * and ends with OK or Cancel. OnInitDialog places the labels, the list and the buttons by the
 * measured client area, then hands over to fillSettingsList. Button clicks come back to WindowProc
 * as WM_TX_CLICKED messages, which end the dialog; it sends nothing to the meter itself. The
 * backup, the paths and the host record are references and must outlive it.
 */
#include "app/backup/restore_settings_dlg.h"

#include "app/backup/restore_settings_list.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextCaption = 1242;
constexpr int kTextHeading = 1243;
constexpr int kTextSubHeading = 1244;
constexpr int kTextNote = 1289;
constexpr int kTextCancel = 1042;
constexpr int kTextRestore = 1240;

constexpr ui::UINT kHeadingId = 259;
constexpr ui::UINT kSubHeadingId = 260;
constexpr ui::UINT kNoteId = 261;

constexpr int kMargin = 30;
constexpr int kButtonWidth = 150;

// Languages whose longer heading takes a second line: everything below it
// moves down.
int headingDrop() {
  // With a drop of 25 the heading's rectangle ends at 105 instead of 80 and the list starts at 220
  // instead of 195. The list's bottom edge stays put, so the list gives up that height.
  for (const char* code : {"ES_ES", "ES_US", "DE_DE", "IT_IT"})
    if (IsLayoutLanguage(code)) return 25;
  return 0;
}

}  // namespace

CRestoreMeterSettingsDlg::CRestoreMeterSettingsDlg(const DeviceObject& backup, const BACKUP_PATHS& paths,
                                                   DeviceObject& hostRecord, ui::Window* parent)
    : ui::Dialog(Template(), parent), backup_(backup), paths_(paths), host_(hostRecord) {}

ui::DialogTemplate CRestoreMeterSettingsDlg::Template() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 458, 326);
  t.dialogUnits = true;
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_CENTER;
  t.font = ui::Font::DefaultGui();
  return t;
}

bool CRestoreMeterSettingsDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  const ui::Rect client = GetClientRect();
  const int W = client.Width();
  const int H = client.Height();
  const int D = headingDrop();

  SetWindowText(GetLocalizedString(kTextCaption));

  struct Label {
    CTxStatic& label;
    ui::UINT id;
    int textId;
    ui::Rect rect;
    int height;
    int weight;
  };
  // The entries hold references to the dialog's own members, so the loop below creates those
  // controls and not copies of them.
  const Label labels[] = {
      {heading_, kHeadingId, kTextHeading, ui::Rect(kMargin, 40, W - kMargin, 80 + D), 34, ui::FW_BOLD},
      {subHeading_, kSubHeadingId, kTextSubHeading, ui::Rect(kMargin, 90 + D, W - kMargin, 160 + D), 18, ui::FW_THIN},
      {note_, kNoteId, kTextNote, ui::Rect(kMargin, 165 + D, W - kMargin, 185 + D), 16, ui::FW_THIN},
  };
  for (const Label& l : labels) {
    const std::string text = GetLocalizedString(l.textId);
    l.label.CreateStaticControl(text, l.rect, this, l.id, 0, 0, 0);
    l.label.SetFontColor(l.height, "Arial", l.label.GetColor(), l.weight, false, 0, 0);
    l.label.SetText(text);
  }

  const ui::Rect listRect(kMargin, 195 + D, W - kMargin, H - 80);
  if (!list_.Create(listRect, this, static_cast<int>(0.45 * W), static_cast<int>(0.5 * W)))
    LogMessage("List settings are not properly created", 2);

  // With W = 700 the right margin is at 670 and left becomes 670 - 321 = 349. Cancel then spans
  // 349 to 499 and Restore 519 to 669, a gap of 20 pixels between them.
  const int left = (W - kMargin) - static_cast<int>(0.48 * (W - kMargin));
  const struct {
    CTxGradiantButton& button;
    ui::UINT id;
    int textId;
    int left;
  } buttons[] = {{cancel_, kRestoreCancelButtonId, kTextCancel, left},
                 {restore_, kRestoreOkButtonId, kTextRestore, left + 170}};
  for (const auto& b : buttons) {
    const std::string caption = GetLocalizedString(b.textId);
    const ui::Rect r(b.left, H - 50, b.left + kButtonWidth, H - 20);
    b.button.CreateButtonControl(caption, r, this, b.id, 0, 0);
    b.button.SetWindowText(caption);
  }
  cancel_.SetBtnAsGrey(1);

  // Comes after the list's creation, because the rows are only built for a list that has a window.
  fillSettingsList();
  return true;
}

void CRestoreMeterSettingsDlg::fillSettingsList() {
  // A list that could not be created ends the call before the rows are built, so the host's record
  // is left untouched as well.
  if (!list_.GetSafeHwnd()) return;
  list_.SetRows(BuildRestoreSettingsRows(backup_, paths_, host_));
}

bool CRestoreMeterSettingsDlg::OnEraseBkgnd(ui::Painter& p) {
  p.FillSolidRect(GetClientRect(), white_.color);
  return true;
}

// The custom buttons report a click with their control id in wParam; an id other than these two
// falls through to the base class.
ui::LRESULT CRestoreMeterSettingsDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_CLICKED:
      if (wParam == kRestoreCancelButtonId) {
        EndDialog(ui::IDCANCEL);
        return 1;
      }
      if (wParam == kRestoreOkButtonId) {
        EndDialog(ui::IDOK);
        return 1;
      }
      break;
    case ui::WM_CTLCOLORSTATIC:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORLISTBOX: {
      // Every control on the white background.
      auto* dc = reinterpret_cast<ui::Painter*>(wParam);
      if (dc) dc->SetBkColor(white_.color);
      // The brush is handed out by address, so it has to be a member that lives on after this
      // call.
      return reinterpret_cast<ui::LRESULT>(&white_);
    }
    default: break;
  }
  return ui::Dialog::WindowProc(message, wParam, lParam);
}
