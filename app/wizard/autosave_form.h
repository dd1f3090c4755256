#pragma once
// The auto-save form that the wizard's auto-save step and the auto-save
// preference share: the naming-style drop-down with its file-name preview,
// the auto-save check box, the folder heading, the browse button with the
// chosen folder beside it and the error line; the choice's check (a naming
// style and a folder while auto-save is on) and the folder browser of the
// platform layer.

#include <optional>
#include <string>

#include "controls/tx_dropdown.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_guided_dlg.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"

class CUIRenderer;
struct REPORT_AUTO_SAVE;

// Control ids on the form (both screens; the drop-down's and the check
// box's differ, see AutoSaveFormLook).
inline constexpr ui::UINT kAutoSaveBrowse = 2006;
inline constexpr ui::UINT kAutoSaveFolderLabel = 2007;
inline constexpr ui::UINT kAutoSaveFolderHeading = 2008;
inline constexpr ui::UINT kAutoSaveNameHeading = 2009;
inline constexpr ui::UINT kAutoSaveError = 2010;

// What differs between the two screens' forms.
struct AutoSaveFormLook {
  ui::UINT namingId;       // the naming drop-down
  ui::UINT onId;           // the auto-save check box
  int namingExtraWidth;    // the drop-down's extra width
  int folderShift;         // the folder heading and browse button further right
  int nameHeadingHeight;   // the file-name heading's font height
  ui::COLORREF previewColor;
  int previewWeight;
  int labelFontHeight;     // the folder label before a folder is shown
  int labelTop, labelBottom;  // the folder label from the browse button's top
  int keptLabelTop;           // the kept label place's top from the button's top
};

class CAutoSaveForm {
 public:
  // Builds the form on the view at (1, top + 20), 0.98 W wide and 0.3 H
  // high (W x H the view's client size) with its controls, the preview and
  // the error line hidden, and shows it. False when the form could not be
  // made (nothing else is then).
  bool Build(ui::Window& view, int top, int w, int h, const AutoSaveFormLook& look);

  // The stored naming style, auto-save flag and folder into the controls
  // (the folder shown; the preview is the caller's).
  void Fill(const REPORT_AUTO_SAVE& saved);
  // The preview's text: the file name the naming style gives for the host's
  // report settings and meter, cut at 39 characters; empty for no style.
  // The preference reads the settings again first and names from the
  // working copy; the wizard (fromSavedCopy) names from the saved copy as
  // its earlier steps left it, without reading the file again: reading it
  // would put the meter's names back over the names typed in the wizard and,
  // with the file gone, reset every choice not yet written. Returns false
  // when the name could not be made.
  bool ShowFileNamePreview(CUIRenderer* host, int style, bool fromSavedCopy = false);
  void ShowPreview(bool show);
  // The chosen folder beside the browse button (cut at 45 characters), the
  // heading turned to "Folder" and the button moved below it; repeated
  // calls give the same places. Nothing for an empty path.
  void ShowFolder(const std::string& path);
  // The headings grey or dark, the drop-down and the browse button enabled
  // or not (the button also grey when off).
  void EnableControls(int on);

  // The text id of what keeps the choice from being complete: 1752 no
  // naming style, 1753 no folder while auto-save is on; 0 when complete or
  // off. No selection (-1) counts as a style.
  int Problem() const;
  // The error line hidden, then the problem (when any) shown there and
  // logged. Returns 1 when there is none.
  int Check();
  void HideError();

  // The platform's folder browser (owner the view, text 1786 as title);
  // nothing when cancelled.
  static std::optional<std::string> BrowseFolder(ui::Window& owner);
  // A chosen folder becomes the folder (an empty one keeps the old) and is shown.
  void TakeFolder(const std::string& folder);

  int NamingChoice() const { return naming_ ? naming_->GetSelection() : -1; }
  int AutoSaveChecked() const { return autoBox_ ? autoBox_->GetState() : 0; }
  const std::string& folder() const { return folder_; }
  CTxGuidedDlg* form() const { return form_; }
  CTxComboCtrl* naming() const { return naming_; }
  CTxCtrlCheckBox* autoSaveBox() const { return autoBox_; }
  CTxStatic& preview() { return preview_; }
  CTxStatic& folderLabel() { return folderLabel_; }
  CTxGradiantButton& browseButton() { return browse_; }

 private:
  ui::Rect buttonRect_;
  ui::Rect folderLabelRect_;
  CTxStatic folderLabel_, folderHeading_, preview_;
  CTxGradiantButton browse_;
  CTxGuidedDlg* form_ = nullptr;     // deletes itself with its window
  CTxComboCtrl* naming_ = nullptr;   // owned by the form
  CTxCtrlCheckBox* autoBox_ = nullptr;
  AutoSaveFormLook look_ {};
  std::string folder_;
};

// A text cut to its first `limit` characters followed by "..." when it is
// longer (characters, not bytes, of UTF-8 text).
std::string CutWithEllipsis(const std::string& text, size_t limit);
