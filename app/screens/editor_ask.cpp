/*
 * Holds the helpers the settings editors share: the unsaved-changes question, reopening a screen,
 * writing the record and cleaning row texts. They keep no state here apart from the optional
 * saver_ that WriteRecordToMeter prefers over SaveRecordToMeter.
 */
#include "app/screens/editor_ask.h"

#include "app/dialogs/alert_box.h"
#include "app/host/navigation.h"
#include "app/host/ui_renderer.h"
#include "shell/app_config.h"

namespace {
constexpr int kTextUnsavedTitle = 1082;
constexpr int kTextUnsavedMessage = 1348;
constexpr int kBoxSaveDiscardCancel = 1;
}  // namespace

UnsavedAnswer AskAboutUnsavedChanges(ui::Window* parent) {
  CTxAlertBox box(GetLocalizedString(kTextUnsavedTitle), GetLocalizedString(kTextUnsavedMessage),
                  kBoxSaveDiscardCancel, parent);
  // Any result but IDOK means Stay, so closing the box discards nothing; secondChoice then tells
  // Discard from Save.
  if (box.DoModal() != ui::IDOK) return UnsavedAnswer::Stay;
  return box.secondChoice ? UnsavedAnswer::Discard : UnsavedAnswer::Save;
}

void ReopenEditorScreen(CUIRenderer* host, int screen) {
  if (!host) return;
  if (host->meterPresent.load() == 0 && host->informaticsRedirect.load() == 1) {
    screen = kMeterInformatics;
    host->quickPrintArmed = 1;
  }
  CActionController::GetInstance().RunAction(kGroupMeter, screen, host);
  if (HostViewServices* services = host->viewServices()) services->FocusTabBar();
}

int CEditorRecordSaver::WriteRecordToMeter(DeviceObject* record, CUIRenderer* host) const {
  return saver_ ? saver_(record, host) : SaveRecordToMeter(record, host);
}

std::string TrimmedRowText(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  // For two blanks, "7" and a tab, first and last are both 2, so the length is 1.
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Bytes outside a to z pass unchanged, including those of multi-byte UTF-8 letters.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
