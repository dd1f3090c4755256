/*
 * Builds and runs a modal box that shows up to two update sections and records whether the
 * firmware is to be updated too. OnInitDialog first splits the description into sections, because
 * the two offered flags decide the height of the notes, which boxes are hidden and what the
 * firmware choice starts as. It then lays the controls out from top to bottom, with addSection
 * handing back the y where the next section starts. Later clicks arrive in WindowProc, which
 * changes the choice or ends the dialog, while OnPaint draws lines, band and frames from positions
 * stored during the layout.
 */
#include "app/update/update_offer_dlg.h"

#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/text_convert.h"
#include "app/update/update_files.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

namespace {

constexpr int kTextTitle = 1681;
constexpr int kTextHeading = 1190;
constexpr int kTextIntroduction = 1131;
constexpr int kTextFirmware = 1840;
constexpr int kTextLater = 1199;
constexpr int kTextUpdate = 1139;
constexpr int kTextDetails = 1787;
constexpr ui::COLORREF kBandColour = 0xE8E7E6;
constexpr ui::COLORREF kBoxTextColour = 0x363636;

ui::DialogTemplate offerTemplate(ui::Window* owner) {
  ui::DialogTemplate t;
  t.rect = ui::Rect(0, 0, 448, 419);
  t.dialogUnits = true;
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_CENTER;
  (void)owner;
  return t;
}

// The field may fill all 20 units without a terminator, so the view is bounded by the array size.
// "3.4" followed by a zero gives those three characters; a field with no zero gives its first 19.
std::string versionText(const char16_t (&field)[20]) {
  std::u16string_view text(field, 20);
  const size_t end = text.find(u'\0');
  return WideToUtf8(text.substr(0, end == std::u16string_view::npos ? 19 : end));
}

}  // namespace

// Only the pointers are kept: info is read in OnInitDialog and firmwareChoice is written on
// clicks, so both must stay valid until DoModal has returned.
CUpdatesAvailable::CUpdatesAvailable(const UPDATE_INFO* info, int* firmwareChoice, ui::Window* owner,
                                     std::function<bool()> isOnline)
    : ui::Dialog(offerTemplate(owner), owner), info_(info), firmwareChoice_(firmwareChoice),
      isOnline_(std::move(isOnline)) {}

bool CUpdatesAvailable::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // The service's sections, as text.
  if (info_ && info_->description) {
    auto sections = ui::HtmlSectionsAsText(WideToUtf8(info_->description), {"application", "firmware"});
    // A section absent from the map leaves its flag false, and its controls are then not created
    // at all.
    if (auto it = sections.find("application"); it != sections.end()) {
      applicationOffered_ = true;
      applicationText_ = it->second;
    }
    if (auto it = sections.find("firmware"); it != sections.end()) {
      firmwareOffered_ = true;
      firmwareText_ = it->second;
    }
  }

  SetWindowText(GetLocalizedString(kTextTitle));
  const ui::Rect client = GetClientRect();
  const int R = client.right;
  const int B = client.bottom;
  // Languages other than EN_US get 30 more pixels for the heading and 19 more for the
  // introduction. The introduction thus ends at 133 in EN_US and at 182 elsewhere, and the band
  // and sections below move down with it.
  const int a = GetLayoutLanguage() != "EN_US" ? 30 : 0;
  const int b = GetLayoutLanguage() != "EN_US" ? 19 : 0;
  const std::string version = info_ ? versionText(info_->version) : std::string();
  const std::string firmwareVersion = info_ ? versionText(info_->firmwareVersion) : std::string();

  return tx::Guarded("Actions are not performed by clicking on button", 2, [&] {
    heading_.CreateStaticControl(GetLocalizedString(kTextHeading), ui::Rect(30, 30, R - 30, 53 + a), this, 0, 0, 0, 0);
    heading_.SetFontColor(20, "Arial", ui::RGB(0, 0, 0), 700, false, 0, 0);
    introduction_.CreateStaticControl(GetLocalizedString(kTextIntroduction), ui::Rect(30, 63 + a, R - 30, 133 + a + b),
                                      this, 0, 0, 0, 0);
    introduction_.SetFontColor(18, "Arial", ui::RGB(0, 0, 0), 100, false, 0, 0);
    const int s = 133 + a + b;
    band_ = ui::Rect(20, s + 2, R - 20, s + 32);
    separatorRight_ = R - 30;
    int y = s + 32;
    // Two sections share the notes height that one would get alone. In EN_US the first starts at y
    // 165 with notes from 200 to 350, and the second at 380 with notes from 415 to 565; a lone
    // section has notes from 200 to 500.
    const int h = applicationOffered_ && firmwareOffered_ ? 150 : 300;
    if (applicationOffered_) {
      y = addSection(y, h, applicationBox_, kOfferApplicationBox, GetLocalizedString(kTextTitle) + " " + version,
                     applicationSize_, applicationNotes_, kOfferApplicationNotes, applicationText_,
                     &applicationSeparatorY_);
      applicationBox_.SetState(1);
      applicationBox_.EnableWnd(0);
      applicationChosen_ = true;
      // With one section there is nothing to choose, so the box is hidden together with its
      // caption; the size and the notes stay visible.
      if (!firmwareOffered_) applicationBox_.ShowWindow(ui::SW_HIDE);
    }
    if (firmwareOffered_) {
      addSection(y, h, firmwareBox_, kOfferFirmwareBox,
                 GetLocalizedString(kTextFirmware) + " " + (firmwareVersion.empty() ? version : firmwareVersion),
                 firmwareSize_, firmwareNotes_, kOfferFirmwareNotes, firmwareText_, &firmwareSeparatorY_);
      // The box starts unchecked while *firmwareChoice is left as the caller set it. The caller
      // must pass 0 here, or the box and the choice disagree from the first click on.
      firmwareBox_.SetState(0);
      firmwareChosen_ = false;
      if (!applicationOffered_) {
        firmwareBox_.SetState(1);
        firmwareChosen_ = true;
        if (firmwareChoice_) *firmwareChoice_ = 1;
        firmwareBox_.ShowWindow(ui::SW_HIDE);
      }
    }
    const int w = R - 30;
    // The pair of buttons starts at 52% of w. For a client width of 700, w is 670 and x is 348, so
    // the buttons span 348 to 498 and 518 to 668.
    const int x = static_cast<int>(w - 0.48 * w);
    laterButton_.CreateButtonControl(GetLocalizedString(kTextLater), ui::Rect(x, B - 50, x + 150, B - 20), this,
                                     kOfferLaterButton, 0, 0);
    laterButton_.SetBtnAsGrey(1);
    updateButton_.CreateButtonControl(GetLocalizedString(kTextUpdate), ui::Rect(x + 170, B - 50, x + 320, B - 20),
                                      this, kOfferUpdateButton, 0, 0);
  });
}

// Positions are all counted from y: the separator falls 10 below the notes and the next section
// starts 20 below the separator. The separator is only stored here, since OnPaint draws it.
int CUpdatesAvailable::addSection(int y, int notesHeight, CTxCtrlCheckBox& box, ui::UINT boxId,
                                  const std::string& caption, CTxStatic& size, ui::TextView& notes, ui::UINT notesId,
                                  const std::string& text, int* separatorY) {
  const int R = GetClientRect().right;
  // The caption ("Meter software FW 3.4") may take the row up to the size.
  box.CreateCheckBoxControl(caption, ui::Rect(30, y, R - 120, y + 15), this, boxId);
  box.SetBkColor(0xFFFFFF);
  box.SetFontColor(16, "Arial", 400, kBoxTextColour);
  // A size field without a terminator is taken whole, all 20 units, because substr accepts npos as
  // its length. Without info the text to format is empty.
  const std::u16string_view sizeField = info_ ? std::u16string_view(info_->sizeText, 20) : std::u16string_view();
  size.CreateStaticControl(FormatUpdateSize(sizeField.substr(0, sizeField.find(u'\0'))),
                           ui::Rect(R - 110, y, R - 30, y + 15), this, 0, 0, 0, 0);
  size.SetFontColor(16, "Arial", ui::RGB(0, 0, 0), 700, false, 0, 0);
  notes.Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, ui::Rect(30, y + 35, R - 30, y + 35 + notesHeight), this,
               notesId);
  notes.SetFont(ui::Font("Arial", 15));
  notes.SetWindowText(text);
  *separatorY = y + 45 + notesHeight;
  return y + 65 + notesHeight;
}

// Click messages carry the control's id in wParam. The result is 1 for a click, even one with an
// id not listed, and 0 when the online check failed or Guarded returned false.
ui::LRESULT CUpdatesAvailable::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (message != WM_TX_CLICKED) return ui::Dialog::WindowProc(message, wParam, lParam);
  ui::LRESULT result = 1;
  const bool handled = tx::Guarded("Actions are not performed by clicking on button", 2, [&] {
    switch (wParam) {
      case kOfferApplicationBox:
        // The state is set before it is read back, so a click cannot leave the application update
        // unchosen.
        applicationBox_.SetState(1);
        LogMessage("Update Meter Action triggerred", 2);
        applicationChosen_ = applicationBox_.GetState() != 0;
        break;
      case kOfferFirmwareBox:
        // Flips between 0 and 1 and relies on the value being one of them; a 2 would become -1.
        if (firmwareChoice_) *firmwareChoice_ = 1 - *firmwareChoice_;
        firmwareChosen_ = firmwareBox_.GetState() != 0;
        LogMessage("Update software Action triggerred", 2);
        break;
      case kOfferLaterButton:
        EndDialog(ui::IDCANCEL);
        break;
      case kOfferUpdateButton:
        // An empty isOnline function counts as online.
        if (isOnline_ && !isOnline_()) {
          EndDialog(ui::IDCANCEL);
          result = 0;
        } else {
          EndDialog(ui::IDOK);
        }
        break;
      default:
        break;
    }
  });
  return handled ? result : 0;
}

bool CUpdatesAvailable::OnEraseBkgnd(ui::Painter& p) {
  p.FillSolidRect(GetClientRect(), 0xFFFFFF);
  return true;
}

void CUpdatesAvailable::OnPaint(ui::Painter& p) {
  const ui::Pen pen(ui::PS_SOLID, 1, ui::RGB(0, 0, 0));
  // A separator still at -1 belongs to a section that was not created.
  for (int y : {applicationSeparatorY_, firmwareSeparatorY_})
    if (y >= 0) p.Line(ui::Point(20, y), ui::Point(separatorRight_, y), pen);
  // A light frame round each notes view.
  for (ui::TextView* notes : {&applicationNotes_, &firmwareNotes_}) {
    if (!notes->GetSafeHwnd() || !notes->IsWindowVisible()) continue;
    ui::Rect r = notes->GetRectInParent();
    // Grown by one pixel so that the frame lies just outside the view, on the dialog's own
    // surface.
    r.Inflate(1, 1);
    p.FrameRect(r, 0xC8C8C8);
  }
  // The band is empty until OnInitDialog has laid it out.
  if (band_.IsEmpty()) return;
  p.FillSolidRect(band_, kBandColour);
  p.SetBkMode(ui::TRANSPARENT);
  p.SelectFont(ui::Font("Arial", 15, ui::FW_BOLD));
  p.SetTextColor(ui::RGB(54, 54, 54));
  const ui::Rect text(band_.left + 10, band_.top, band_.right - 10, band_.bottom);
  p.DrawText(GetLocalizedString(kTextUpdate), text, ui::DT_LEFT | ui::DT_SINGLELINE | ui::DT_VCENTER);
  p.DrawText(GetLocalizedString(kTextDetails), text, ui::DT_RIGHT | ui::DT_SINGLELINE | ui::DT_VCENTER);
}
