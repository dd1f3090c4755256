#pragma once
// The windowing layer in one include: windows and messages, painting, fonts,
// images, regions, the message loop, the standard controls, dialogs, the
// frame with its menus and views, the common dialogs and the backends.

#include "platform/ui/backends/backend.h"
#include "platform/ui/backends/gtk_backend.h"
#include "platform/ui/backends/headless_backend.h"
#include "platform/ui/controls/common_dialogs.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/dialog.h"
#include "platform/ui/controls/frame.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/core/messages.h"
#include "platform/ui/core/types.h"
#include "platform/ui/core/window.h"
#include "platform/ui/gfx/font.h"
#include "platform/ui/gfx/image.h"
#include "platform/ui/gfx/painter.h"
#include "platform/ui/gfx/region.h"
#include "platform/ui/gfx/surface.h"
#include "platform/ui/text/utf8.h"
