#include "app/screens/editor_ask.h"

#include "app/dialogs/alert_box.h"
#include "shell/app_config.h"

namespace {
constexpr int kTextUnsavedTitle = 1082;
constexpr int kTextUnsavedMessage = 1348;
constexpr int kBoxSaveDiscardCancel = 1;
}  // namespace

UnsavedAnswer AskAboutUnsavedChanges(ui::Window* parent) {
  CTxAlertBox box(GetLocalizedString(kTextUnsavedTitle), GetLocalizedString(kTextUnsavedMessage),
                  kBoxSaveDiscardCancel, parent);
  if (box.DoModal() != ui::IDOK) return UnsavedAnswer::Stay;
  return box.secondChoice ? UnsavedAnswer::Discard : UnsavedAnswer::Save;
}
