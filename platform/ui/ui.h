#pragma once
// The windowing layer in one include: windows and messages, painting, fonts,
// images, regions, the message loop and the backends.

#include "platform/ui/backend.h"
#include "platform/ui/font.h"
#include "platform/ui/headless_backend.h"
#include "platform/ui/image.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/painter.h"
#include "platform/ui/region.h"
#include "platform/ui/types.h"
#include "platform/ui/window.h"
