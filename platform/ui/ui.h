#pragma once
// The windowing layer in one include: windows and messages, painting, fonts,
// images, regions, the message loop, the standard controls, dialogs, the
// frame with its menus and views, the common dialogs and the backends.

#include "platform/ui/backend.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/frame.h"
#include "platform/ui/gtk_backend.h"
#include "platform/ui/headless_backend.h"
#include "platform/ui/image.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/painter.h"
#include "platform/ui/region.h"
#include "platform/ui/types.h"
#include "platform/ui/window.h"
