#pragma once
// The question a settings editor asks before unsaved changes are left: the
// alert box "Unsaved changes" with Save, Discard and Cancel.

#include "platform/ui/ui.h"

enum class UnsavedAnswer { Stay, Discard, Save };

// Shows the alert box (title 1082, message 1348, style 1) over parent.
UnsavedAnswer AskAboutUnsavedChanges(ui::Window* parent);
