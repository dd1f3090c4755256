/*
 * Builds and runs a form on which a naming style, a folder and an on/off box together decide how
 * reports are saved automatically. Build lays out the controls and has to succeed first; Fill then
 * puts the stored values in, and the owning screen calls TakeFolder, ShowFileNamePreview and
 * EnableControls as the user acts. The full folder path lives in folder_, apart from its shortened
 * label, and Check and Problem judge that path together with the controls' present state. The
 * control pointers are null until Build finds them, so an unbuilt form reads as auto-save off.
 */
#include "app/wizard/autosave_form.h"

#include "app/host/ui_renderer.h"
#include "app/screens/screen_view.h"
#include "app/wizard/report_screen_kit.h"
#include "platform/ui/controls/common_dialogs.h"
#include "reports/report_generation.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/report_settings.h"
#include "shell/text_convert.h"

using namespace reportkit;

namespace {

// An item's place in this list is the style number: Fill selects by it, and place 0 is the entry
// that Problem reports as no naming style.
constexpr int kTextNamingItems[] = {1253, 1448, 1449, 1450, 1451};
constexpr int kTextAutoSaveBox = 1339;
constexpr int kTextNameHeading = 1103;
constexpr int kTextFolderHeading = 1050;
constexpr int kTextFolderChosenHeading = 1249;
constexpr int kTextBrowse = 1431;
constexpr int kTextNoNaming = 1752;
constexpr int kTextNoFolder = 1753;
constexpr int kTextBrowseTitle = 1786;

constexpr size_t kFolderShownChars = 45;
constexpr size_t kFileNameShownChars = 39;

}  // namespace

// Counts the bytes that begin a character, so a cut falls on a character's first byte and cannot
// split one. With limit 3, "abcdef" stops at the fourth letter and gives "abc...", while "abc"
// comes back whole; the dots come on top of the limit.
std::string CutWithEllipsis(const std::string& text, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (chars == limit) return text.substr(0, i) + "...";
    ++chars;
  }
  return text;
}

bool CAutoSaveForm::Build(ui::Window& view, int top, int w, int h, const AutoSaveFormLook& look) {
  look_ = look;
  // For top 50 and a 1000 x 600 view this is (1, 70) to (981, 250).
  const ui::Rect area(1, top + 20, 1 + Trunc(0.98 * w), top + 20 + Trunc(0.3 * h));
  form_ = reportkit::MakeFormPanel(view, area);
  if (!form_) return false;
  form_->SetSetting(45, 4, eTwoSections);
  form_->AddDropDownCtrl(3, eFirstSection, look.namingId, 0, look.namingExtraWidth, 2.0f, 14);
  naming_ = dynamic_cast<CTxComboCtrl*>(form_->GetControl(look.namingId));
  if (naming_) {
    // The naming styles are long: the drop-downs' usual font holds them.
    naming_->SetCtrlFont(18, ui::FW_NORMAL);
    for (int text : kTextNamingItems) naming_->AddString(GetLocalizedString(text));
  }
  form_->AddCheckBoxCtrl(GetLocalizedString(kTextAutoSaveBox), ui::Rect(23, 19, 703, 49), kFormFill, look.onId);
  autoBox_ = dynamic_cast<CTxCtrlCheckBox*>(form_->GetControl(look.onId));
  if (autoBox_) {
    autoBox_->SetFontColor(17, "Arial", 100, kBody);
    autoBox_->SetBkColor(kFormFill);
  }
  ui::Rect cell;
  form_->GetLocation(cell, 4, 0, 1);
  if (preview_.CreateStaticControl("", ui::Rect(cell.left, cell.top - 18, cell.right + 45, cell.bottom - 10), form_,
                                   0, 0, 0, 0)) {
    preview_.SetFontColor(16, "Arial", look.previewColor, look.previewWeight, false, 0, 0);
    preview_.ShowWindow(ui::SW_HIDE);
  }
  form_->GetLocation(cell, 2, 0, 1);
  form_->AddHeading(GetLocalizedString(kTextNameHeading), "Arial", look.nameHeadingHeight, 700,
                    ui::Rect(cell.left, cell.top - 2, cell.right, cell.top + 16), kAutoSaveNameHeading, 0, 0, 0);
  form_->GetLocation(cell, 2, 1, 1);
  const int left = cell.left + look.folderShift + 47;
  if (folderHeading_.CreateStaticControl(GetLocalizedString(kTextFolderHeading),
                                         ui::Rect(left, cell.top - 2, left + 300, cell.top - 2 + 55), form_,
                                         kAutoSaveFolderHeading, 0, 0, 0))
    folderHeading_.SetFontColor(17, "Arial", kBody, 700, true, 0, 0);
  const int buttonTop = cell.top + 41 + (IsLayoutLanguage("FR_CA") ? 10 : 0);
  // ShowFolder reckons from this kept place and not from where the button stands now, so its 39
  // pixel step down is not added again on a second call.
  buttonRect_ = ui::Rect(left, buttonTop, left + 120, buttonTop + 30);
  browse_.CreateButtonControl(GetLocalizedString(kTextBrowse), buttonRect_, form_, kAutoSaveBrowse, 0, 0);
  // The label starts where the button's window really ends; 120, the width asked for, stands in
  // when there is no button window.
  const int labelLeft = buttonRect_.left + (browse_.GetSafeHwnd() ? browse_.GetClientRect().Width() : 120);
  if (folderLabel_.CreateStaticControl("", ui::Rect(labelLeft, buttonTop + look.labelTop, labelLeft + 320,
                                                    buttonTop + look.labelBottom),
                                       form_, kAutoSaveFolderLabel, 0, 0, 0))
    folderLabel_.SetFontColor(look.labelFontHeight, "Arial", kBody, 100, true, 0, 0);
  folderLabelRect_ =
      ui::Rect(labelLeft, buttonTop + look.keptLabelTop, labelLeft + 320, buttonTop + look.labelBottom);
  form_->AddErrorCtrl("", 2 * buttonRect_.Width(), 4, eFirstSection, kAutoSaveError, 0, 0, 6, 0);
  if (CTxErrorCtrl* error = form_->GetErrorCtrl()) {
    error->SetFontColor(15, "Arial", 700);
    error->ShowWindow(ui::SW_HIDE);
  }
  form_->ShowWindow(ui::SW_SHOW);
  return true;
}

// A saved empty folder clears folder_ here, unlike in TakeFolder, but ShowFolder returns at once
// for it and leaves the label as it was.
void CAutoSaveForm::Fill(const REPORT_AUTO_SAVE& saved) {
  if (naming_) naming_->SetSelection(saved.namingChoice);
  if (autoBox_) autoBox_->SetState(saved.enabled);
  folder_ = saved.folder;
  ShowFolder(folder_);
}

// The check box is left alone, or the user could not switch auto-save on again.
void CAutoSaveForm::EnableControls(int on) {
  const ui::COLORREF color = on ? kBody : kGrey;
  if (form_)
    if (auto* heading = dynamic_cast<CTxStatic*>(form_->GetControl(kAutoSaveNameHeading)))
      heading->SetFontColor(16, "Arial", color, 700, true, 0, 0);
  folderHeading_.SetFontColor(16, "Arial", color, 700, false, 0, 0);
  if (naming_) naming_->SetState(on);
  if (browse_.GetSafeHwnd()) {
    browse_.SetBtnAsGrey(on ? 0 : 1);
    browse_.SetState(on);
  }
}

bool CAutoSaveForm::ShowFileNamePreview(CUIRenderer* host, int style, bool fromSavedCopy) {
  if (!host || !preview_.GetSafeHwnd()) return false;
  if (!fromSavedCopy) host->LoadReportSettings();
  const CReportSettings& settings = fromSavedCopy ? host->reportSettings : host->reportSettingsCopy;
  std::string name;
  // Style 0 and no selection (-1) leave the name empty, and the empty text is still written below
  // so that an older preview disappears.
  if (style > 0) {
    REPORT_NAME_SOURCE source;
    for (int i = 0; i < 4; ++i) source.strings[i] = settings.profile.text(i);
    source.serialNumber = FieldText(host->meterData.serial);
    name = BuildReportPdfName(style, source, ReportNow());
  }
  name = CutWithEllipsis(name, kFileNameShownChars);
  preview_.SetText(name);
  preview_.SetWindowText(name);
  preview_.SetFontColor(16, "Arial", look_.previewColor, look_.previewWeight, false, 0, 0);
  return true;
}

void CAutoSaveForm::ShowPreview(bool show) {
  if (preview_.GetSafeHwnd()) preview_.ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void CAutoSaveForm::ShowFolder(const std::string& path) {
  if (path.empty() || !form_) return;
  folderHeading_.SetText(GetLocalizedString(kTextFolderChosenHeading));
  folderHeading_.SetWindowText(GetLocalizedString(kTextFolderChosenHeading));
  if (folderLabel_.GetSafeHwnd()) {
    // The label takes the button's first place and the button goes 39 pixels lower: built at y =
    // 100, it then stands from 139 to 169.
    folderLabel_.MoveWindow(ui::Rect(buttonRect_.left, folderLabelRect_.top, buttonRect_.left + 320,
                                     folderLabelRect_.bottom),
                            true);
    folderLabel_.SetFontColor(16, "Arial", kBody, 100, false, 0, 0);
    const std::string shown = CutWithEllipsis(path, kFolderShownChars);
    folderLabel_.SetText(shown);
    folderLabel_.SetWindowText(shown);
    folderLabel_.ShowWindow(ui::SW_SHOW);
  }
  if (browse_.GetSafeHwnd()) browse_.MoveWindow(buttonRect_.left, buttonRect_.top + 39, buttonRect_.Width(), 30, true);
  form_->Invalidate(true);
}

// The naming style is tested before the folder, so when both are missing the style alone is
// reported.
int CAutoSaveForm::Problem() const {
  if (!AutoSaveChecked()) return 0;
  if (NamingChoice() == 0) return kTextNoNaming;
  if (folder_.empty()) return kTextNoFolder;
  return 0;
}

void CAutoSaveForm::HideError() {
  if (CTxErrorCtrl* error = form_ ? form_->GetErrorCtrl() : nullptr) error->ShowWindow(ui::SW_HIDE);
}

int CAutoSaveForm::Check() {
  // Hidden first, so that a message from an earlier check goes once its cause is gone. The log
  // gets the text even when the form has no error line.
  HideError();
  const int problem = Problem();
  if (problem == 0) return 1;
  const std::string text = GetLocalizedString(problem);
  if (CTxErrorCtrl* error = form_ ? form_->GetErrorCtrl() : nullptr) {
    error->SetText(text);
    error->ShowWindow(ui::SW_SHOW);
  }
  LogMessage(text, 2);
  return 0;
}

std::optional<std::string> CAutoSaveForm::BrowseFolder(ui::Window& owner) {
  ui::FolderDialogOptions options;
  options.title = GetLocalizedString(kTextBrowseTitle);
  options.owner = &owner;
  return ui::ChooseFolder(options);
}

void CAutoSaveForm::TakeFolder(const std::string& folder) {
  if (!folder.empty()) folder_ = folder;
  // Runs after an empty choice too, and then shows the kept folder again.
  ShowFolder(folder_);
}
