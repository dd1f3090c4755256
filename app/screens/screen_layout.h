#pragma once
// Where the windows of a meter screen go in the screen host. Every rectangle
// is (left, top, right, bottom) in the host's client pixels, computed from
// the host's client width W and height H; each product is truncated toward
// zero on its own before it is added. A window keeps the rectangle it was
// created with (the host's WM_SIZE moves only a few of them).

#include <initializer_list>

#include "platform/ui/ui.h"

class CUIRenderer;

// The placement kinds of the screens' windows.
enum class ScreenPlace {
  Form,             // (0.2 W, 0, left + 0.78 W, H): the editors and set-up pages
  WideForm,         // (0.18 W, 0, W, H): the no-meter screen, from the strip to the edge
  Status,           // (0.18 W, 0, left + 0.5 W, H): the status screens' centre
  BackgroundPanel,  // (W - 0.3 W, 0, W, H): the right-hand panel
  NavigationStrip,  // (0, 0.04 H, 0.18 W, H + 0.04 H): the left strip
};

ui::Rect ScreenRect(ScreenPlace place, int w, int h);

// The editors that sit under the header strip.
enum class HeaderedEditor { Notes, Reminders, DoseIncrements };

// The header strip above an editor: (0.18 W, 0, W + 0.18 W, 0.25 H), for the
// dose increments 0.28 H high; languagePixels grow its bottom.
ui::Rect HeaderStripRect(HeaderedEditor editor, int w, int h, int languagePixels);
// The pixels the header strip grows by in the layout language: 20 for the
// dose increments in DE_DE and IN_IN; 30 for the notes and reminders in
// NL_NL while the host shows that editor (meter screen 7 or 8).
int HeaderLanguagePixels(HeaderedEditor editor, const CUIRenderer& host);
// The editor under the header strip: notes (0.18 W, 0.3 H - 45), reminders
// (0.18 W, 0.25 H), dose increments (0.2 W, 0.25 H); 0.8 W wide (reminders
// 0.81 W) and 0.7 H high.
ui::Rect EditorUnderHeaderRect(HeaderedEditor editor, int w, int h);

// The meter pane inside a background panel of w x h: left w - 0.9 w, top
// 0.051 h, right 0.85 w + left, bottom top + 0.82 (h - top).
ui::Rect MeterPaneRect(int w, int h);

// Whether the layout language is one of codes (IsLayoutLanguage each).
bool AnyLayoutLanguage(std::initializer_list<const char*> codes);
