/*
 * Builds and runs a modal message box whose buttons depend on a style number. OnInitDialog creates
 * the labels and all three buttons, makes the box taller if the message needs it, and last lets
 * applyStyle hide, rename or widen the buttons. Clicks arrive through WindowProc or OnCommand, and
 * both pass the button id to answer, which sets secondChoice and ends the dialog. ShowAlertBox and
 * TellNotOpened wrap this for callers who need just a yes or no, or no answer at all.
 */
#include "app/dialogs/alert_box.h"

#include "app/dialogs/rounded_panel.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/checked_format.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextSave = 1245;
constexpr int kTextCancel = 1042;
constexpr int kTextDiscard = 1084;
constexpr int kTextOk = 1202;
constexpr int kTextYes = 1234;
constexpr int kTextYesQuestion = 1575;
constexpr int kTextNo = 1567;

// Indexes of the three buttons by their creation id.
constexpr size_t kFirst = 0;   // 1002
constexpr size_t kSecond = 1;  // 1003
constexpr size_t kThird = 2;   // 1004

ui::DialogTemplate alertTemplate() {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 378, 110);
  t.dialogUnits = true;
  t.style = ui::WS_POPUP | ui::WS_SYSMENU | ui::DS_CENTER;
  return t;
}

std::string text(int id) { return GetLocalizedString(id); }

// The caption drawn, also as the window text that names the button.
void setCaption(CTxGradiantButton& button, int textId) {
  button.SetCaption(text(textId), 0);
  button.SetWindowText(text(textId));
}

}  // namespace

// Only stores the values; the controls need the dialog's window and are made in OnInitDialog.
CTxAlertBox::CTxAlertBox(std::string title, std::string message, int style, ui::Window* parent, int rowOffset,
                         int useRowOffset)
    : ui::Dialog(alertTemplate(), parent),
      title_(std::move(title)),
      message_(std::move(message)),
      style_(style),
      rowOffset_(rowOffset),
      useRowOffset_(useRowOffset) {}

bool CTxAlertBox::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Taken before the box may grow, so the sums below add the growth themselves.
  const ui::Rect client = GetClientRect();
  // Rounded corners (the panel's own paint draws the edge inside them).
  SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, client.right, client.bottom), 16, 16));
  ui::SetClassLong(GetSafeHwnd(), ui::GCL_STYLE, ui::GetClassLong(GetSafeHwnd(), ui::GCL_STYLE) | ui::CS_DROPSHADOW);

  // These two rectangles are in dialog units until MapDialogRect turns them into pixels; the
  // button positions further down are pixels from the start.
  ui::Rect titleRect(20, 17, 20 + 256, 17 + 25);
  ui::Rect messageRect(20, 49, 20 + 340, 49 + 36);
  MapDialogRect(&titleRect);
  MapDialogRect(&messageRect);
  titleLabel_.CreateStaticControl(title_, titleRect, this, kAlertTitleId, 0, 0, 0);
  messageLabel_.CreateStaticControl(message_, messageRect, this, kAlertMessageId, 0, 0, 0);
  titleLabel_.SetFontColor(18, "Arial", ui::RGB(0, 0, 0), 700, false, 0, 0);
  messageLabel_.SetFontColor(20, "Arial", ui::RGB(0, 0, 0), 400, false, 0, 0);
  titleLabel_.SetText(title_);
  messageLabel_.SetText(message_);

  const int R = client.right;
  // The row starts 50 pixels above the bottom edge; with buttons 30 high, 20 pixels stay free
  // below them.
  int y = client.bottom - 50;
  if (useRowOffset_) y += rowOffset_;
  // The buttons keep a gap below the message's last line: a box whose
  // message needs more lines grows downwards.
  {
    ui::ImagePainter measure;
    // Must be the font given to the message label above, or the measured height does not fit the
    // text drawn.
    measure.SelectFont(ui::Font("Arial", 20, 400));
    // Only the width limits the text: the rectangle starts with no height, and DT_CALCRECT
    // measures without drawing.
    const ui::Rect text =
        measure.DrawTextEx(message_, ui::Rect(messageRect.left, messageRect.top, messageRect.right, messageRect.top),
                           ui::DT_CALCRECT | ui::DT_WORDBREAK).rect;
    constexpr int kGap = 14;
    // With the text ending at 170 and the row at 160, grow is 170 + 14 - 160 = 24; the row moves
    // to 184 and keeps its gap of 14.
    const int grow = text.bottom + kGap - y;
    if (grow > 0) {
      const ui::Rect w = GetWindowRect();
      // SWP_NOMOVE holds the top left corner, so the added height appears at the bottom.
      SetWindowPos(nullptr, 0, 0, w.Width(), w.Height() + grow, ui::SWP_NOMOVE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
      messageLabel_.MoveWindow(ui::Rect(messageRect.left, messageRect.top, messageRect.right, text.bottom), true);
      // The region set earlier still has the old height and would cut off the added part, buttons
      // included.
      SetWindowRgn(ui::Region::FromRoundRect(ui::Rect(0, 0, client.right, client.bottom + grow), 16, 16));
      y += grow;
    }
  }
  struct Placement {
    size_t index;
    ui::UINT id;
    int textId;
    int right;
  };
  // The right edges are 140 apart and the buttons 120 wide, which leaves gaps of 20. With R = 600
  // they span 460 to 580, 320 to 440 and 180 to 300.
  const Placement placements[] = {{kFirst, kAlertFirstButton, kTextSave, R - 20},
                                  {kThird, kAlertThirdButton, kTextCancel, R - 160},
                                  {kSecond, kAlertSecondButton, kTextDiscard, R - 300}};
  for (const Placement& p : placements) {
    const ui::Rect r(p.right - 120, y, p.right, y + 30);
    buttons_[p.index].CreateButtonControl(text(p.textId), r, this, p.id, 0, 0);
    buttons_[p.index].SetSize(r);
    buttonRects_[p.index] = r;
  }

  if (style_ == 5) {
    // The cross shares id 1003 with the second button, which style 5 hides, so a click on it gives
    // that button's answer.
    closeButton_.CreateButtonControl("", ui::Rect(R - 41, 5, R - 5, 41), this, kAlertSecondButton);
    const std::string picture = GetAppConfigPath("imagePath") + "CloseX_Button.png";
    // Without the picture the box still opens and can be answered; the failure is only logged.
    if (ui::LoadImageCached(picture))
      closeButton_.SetActiveStateImage(picture);
    else
      LogMessage("Alert box: the close button picture \"" + picture + "\" cannot be loaded", 2);
  }
  titleLabel_.SetText(title_);
  messageLabel_.SetText(message_);
  // Has to follow the creation of the buttons, since it changes them and their stored rectangles.
  applyStyle();
  return true;
}

void CTxAlertBox::applyStyle() {
  CTxGradiantButton& first = buttons_[kFirst];
  CTxGradiantButton& second = buttons_[kSecond];
  CTxGradiantButton& third = buttons_[kThird];
  // Moves the left edge only, so a button grows from 120 to 130 pixels and the gap beside it
  // shrinks by 10. The stored rectangle is changed too, which keeps ButtonRect true.
  auto widenLeft = [](CTxGradiantButton& b, ui::Rect& r) {
    r.left -= 10;
    b.SetSize(r);
  };
  switch (style_) {
    case 3:
      second.ShowWindow(ui::SW_HIDE);
      third.ShowWindow(ui::SW_HIDE);
      setCaption(first, kTextOk);
      break;
    case 2:
      second.ShowWindow(ui::SW_HIDE);
      setCaption(third, kTextCancel);
      third.SetBtnAsGrey(1);
      third.SetDlgCtrlID(kAlertThirdButton);
      setCaption(first, kTextYes);
      break;
    case 4:
      second.ShowWindow(ui::SW_HIDE);
      setCaption(third, kTextNo);
      third.SetBtnAsGrey(1);
      // With this id "No" is answered as the second button: secondChoice becomes 1 and, for style
      // 4, the result is IDCANCEL. The real second button has the same id but is hidden.
      third.SetDlgCtrlID(kAlertSecondButton);
      setCaption(first, kTextYesQuestion);
      break;
    case 5:
      second.ShowWindow(ui::SW_HIDE);
      closeButton_.ShowWindow(ui::SW_SHOW);
      setCaption(third, kTextCancel);
      setCaption(first, kTextOk);
      widenLeft(first, buttonRects_[kFirst]);
      break;
    default:
      setCaption(second, kTextDiscard);
      setCaption(third, kTextCancel);
      setCaption(first, kTextSave);
      widenLeft(first, buttonRects_[kFirst]);
      if (IsLayoutLanguage("FR_CA")) widenLeft(second, buttonRects_[kSecond]);
      break;
  }
  if (style_ == 2 || style_ == 3 || style_ == 4) first.SetDlgCtrlID(kAlertFirstButton);
}

// The third button leaves secondChoice alone, so the caller tells it from "No" in style 4 by that
// field, as both end with IDCANCEL.
bool CTxAlertBox::answer(ui::UINT id) {
  switch (id) {
    case kAlertFirstButton:
      secondChoice = 0;
      EndDialog(ui::IDOK);
      return true;
    case kAlertSecondButton:
      secondChoice = 1;
      EndDialog(style_ == 4 ? ui::IDCANCEL : ui::IDOK);
      return true;
    case kAlertThirdButton:
      EndDialog(ui::IDCANCEL);
      return true;
    default:
      return false;
  }
}

ui::LRESULT CTxAlertBox::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message == WM_TX_CLICKED && answer(static_cast<ui::UINT>(wParam))) return 1;
  if (message == kAlertBoxCloseMessage) {
    // Tells the caller that the program ended the box, as the result alone is the same as for a
    // cancel.
    closed = 1;
    EndDialog(ui::IDCANCEL);
    return 1;
  }
  return ui::Dialog::WindowProc(message, wParam, lParam);
}

bool CTxAlertBox::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
  // The low 16 bits hold the control id. IDOK and IDCANCEL, sent for Enter and Esc, are not among
  // the button ids and go on to the base class.
  if (answer(static_cast<ui::UINT>(wParam & 0xFFFF))) return true;
  return ui::Dialog::OnCommand(wParam, lParam);
}

void CTxAlertBox::OnPaint(ui::Painter& p) { PaintRoundedPanel(p, GetClientRect().GetSize()); }

bool ShowAlertBox(int titleTextId, const std::string& message, int style, ui::Window* parent) {
  CTxAlertBox box(GetLocalizedString(titleTextId), message, style, parent);
  // secondChoice is lost with the box: in the default style "Save" and "Discard" both give true. A
  // caller who must tell them apart has to run CTxAlertBox itself.
  return box.DoModal() == ui::IDOK;
}

void TellNotOpened(int messageTextId, const std::string& target, ui::Window* parent) {
  constexpr int kTextErrorTitle = 1523;
  constexpr int kAlertOneButton = 3;
  // An id other than kTextPageNotOpened gets the document wording.
  const char* english = messageTextId == kTextPageNotOpened
                            ? "The web page could not be opened on this computer. Its address is %s."
                            : "The document could not be opened on this computer. You find it at %s.";
  ShowAlertBox(kTextErrorTitle, FormatLanguageText(messageTextId, english, {target}), kAlertOneButton, parent);
}
