#pragma once
// What the report tab's screens share: their colours, the truncation every
// layout rule uses, the layout-language tests, the host a View sits in and
// the label and text window makers with the screens' font calls.

#include <array>
#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "controls/tx_guided_dlg.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

class CReportProfile;
class CReportSettings;
class CTxEdit;
class CTxGuidedDlg;
class CTxImageButton;
class CUIRenderer;

namespace reportkit {

inline constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);  // titles and headings
inline constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);    // body text
inline constexpr ui::COLORREF kGrey = ui::RGB(125, 125, 125); // switched-off headings, unit labels
inline constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
inline constexpr ui::COLORREF kFormFill = ui::RGB(252, 252, 252);
inline constexpr ui::COLORREF kLink = ui::RGB(56, 152, 202);         // edit and "done" links
inline constexpr ui::COLORREF kPopupTitle = ui::RGB(67, 67, 67);    // tile pop-ups' titles
// Glucose target fields: "180" and "10.0" fit the text area of a field this
// wide in this font.
inline constexpr int kTargetFieldFont = 22;
inline constexpr int kTargetFieldWidth = 50;

// Toward zero; a value beyond int's range gives its nearest end, and NaN 0.
inline int Trunc(double v) {
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// Whether the layout language is one of the codes.
bool AnyLayout(std::initializer_list<const char*> codes);

// The screen host a View is a child of; null when it is not in one.
CUIRenderer* HostOf(const ui::Window& view);

// A label (CTxStatic) without click notification at rect with the screens'
// font call (height, "Arial", colour, weight, fitted to its word-wrapped
// text when fit). False when its window could not be made.
bool MakeLabel(CTxStatic& label, const std::string& text, const ui::Rect& rect, ui::Window& parent, int height,
               ui::COLORREF color, int weight, bool fit = true);

// A form panel (CTxGuidedDlg) over area of parent, shown or (visible false)
// hidden until the caller has filled it; it deletes itself with its window.
// Null when its window could not be made.
CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& area, bool visible = true);

// A text window (CTxStaticWnd, word-wrapped, transparent, id 0) on a white
// view with its font call. False when its window could not be made.
bool MakeTextWnd(CTxStaticWnd& text, const std::string& caption, const ui::Rect& rect, ui::Window& parent,
                 int height, int weight, ui::COLORREF color);

// The navigation strip's item `code` becomes the current one: the host's
// current menu code and the pane's selection (when the strip has a pane).
void SelectMenuItem(CUIRenderer& host, int code);

// The status bar view re-shows its current state: the sync problem (3),
// the update offer (4) or, for any other state, the meter connected.
// Nothing without a host or a status bar.
void RefreshMeterStatusBar(CUIRenderer* host);

// The profile's four texts (first, middle and last name, patient ID) into
// their fields (a null field is skipped): each field cleaned, given its text
// and, when that is empty, showing its hint; a typed text equal to the hint
// counts as typed.
void LoadProfileFields(const CReportProfile& profile, const std::array<CTxEdit*, 4>& fields);
// The fields back into the profile's four texts: a field showing its hint
// gives an empty text, the others their text without blanks at both ends;
// a null field leaves its text alone.
void StoreProfileFields(CReportProfile& profile, const std::array<CTxEdit*, 4>& fields);

// The change applied to both copies of the host's report settings, the
// saved one and the working one; nothing without a host.
void ForBothCopies(CUIRenderer* host, const std::function<void(CReportSettings&)>& change);
// The host's saved copy written to the report-settings file (a preference
// screen's way of keeping its choice); nothing without a host.
void SaveSavedCopy(CUIRenderer* host);

// The id after id in a Tab ring, or before it when back; 0 when id is not
// in the ring.
ui::UINT NextInRing(std::span<const ui::UINT> ring, ui::UINT id, bool back);


}  // namespace reportkit
