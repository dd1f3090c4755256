#pragma once
// What the report tab's screens share: their colours, the truncation every
// layout rule uses, the layout-language tests, the host a View sits in and
// the label and text window makers with the screens' font calls.

#include <initializer_list>
#include <string>

#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

class CUIRenderer;

namespace reportkit {

inline constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);  // titles and headings
inline constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);    // body text
inline constexpr ui::COLORREF kGrey = ui::RGB(125, 125, 125); // switched-off headings, unit labels
inline constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
inline constexpr ui::COLORREF kFormFill = ui::RGB(252, 252, 252);

inline int Trunc(double v) { return static_cast<int>(v); }

// Whether the layout language is one of the codes.
bool AnyLayout(std::initializer_list<const char*> codes);

// The screen host a View is a child of; null when it is not in one.
CUIRenderer* HostOf(const ui::Window& view);

// A label (CTxStatic) without click notification at rect with the screens'
// font call (height, "Arial", colour, weight, fitted to its word-wrapped
// text when fit). False when its window could not be made.
bool MakeLabel(CTxStatic& label, const std::string& text, const ui::Rect& rect, ui::Window& parent, int height,
               ui::COLORREF color, int weight, bool fit = true);

// A form panel (CTxGuidedDlg) over area of parent; it deletes itself with
// its window. Null when its window could not be made.
CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& area);

// A text window (CTxStaticWnd, word-wrapped, transparent, id 0) on a white
// view with its font call. False when its window could not be made.
bool MakeTextWnd(CTxStaticWnd& text, const std::string& caption, const ui::Rect& rect, ui::Window& parent,
                 int height, int weight, ui::COLORREF color);

// The status bar view re-shows its current state: the sync problem (3),
// the update offer (4) or, for any other state, the meter connected.
// Nothing without a host or a status bar.
void RefreshMeterStatusBar(CUIRenderer* host);

}  // namespace reportkit
