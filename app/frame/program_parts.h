#pragma once
// The program's parts outside the frame, connected to the frame's hooks:
// backups and the text export through the screen host's services, the
// report viewer and printing, and the online update flow at attach and from
// the menu.
#include "app/frame/frame_hooks.h"

void FillProgramHooks(FrameHooks& hooks);
