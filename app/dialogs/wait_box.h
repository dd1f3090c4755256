#pragma once
// What the waiting boxes (the progress box, the saving box and the update
// progress box) share: their dialog template and the small picture that
// flies over their bar. Each box computes where the picture goes.

#include <string>

#include "controls/tx_progress.h"
#include "platform/ui/ui.h"

// A 316 x 100 dialog-unit pop-up with a system menu.
ui::DialogTemplate WaitBoxTemplate();

// Creates the flying picture at `rect`, above the box's other children.
// False, and nothing created, when the picture cannot be loaded: the box
// works without it.
bool CreateFlyingPicture(CTxPictureControl& picture, ui::Window& box, const ui::Rect& rect,
                         const std::string& path, int id);

// Moves the picture to (left, top) and repaints where it was; `rect`
// follows it. Does nothing when the picture was not created.
void MoveFlyingPicture(CTxPictureControl& picture, ui::Window& box, ui::Rect& rect, int left, int top);
