#pragma once
// The support block that several meter screens show near their bottom: the
// user's guide with its picture, title 2026, information 1110 and link text
// 1689; a click opens the guide.

#include "controls/tx_tiles.h"
#include "platform/ui/ui.h"

// Creates the block as a visible child of parent at rect and fills it (the
// picture last, which lays it out). False when the window could not be
// made.
bool CreateSupportBlock(CTxSupportIcon& block, ui::Window& parent, const ui::Rect& rect);
