#pragma once
// The window messages by which the controls of the library report to their
// parent windows, and the window classes the library registers. The numbers
// are fixed for the whole program: its screens handle them by value.

#include "platform/ui/core/messages.h"

// Sent to a CTxStatic (not to a parent): wParam = text colour, lParam = 1 for
// the selected look, anything else for the normal look.
inline constexpr ui::UINT WM_TX_RESETSELECTION = ui::WM_APP + 2;
// wParam = control id; lParam = the new state of a check box or toggle, the
// current state of a radio button, a drop-down's item index, else 0.
inline constexpr ui::UINT WM_TX_CLICKED = ui::WM_APP + 3;
// A picture tile: wParam = the tile's value, lParam = its new selected state.
// The shell's alert box takes the same number as "closed from outside"
// (kAlertBoxCloseMessage below); SendTxNotification and PostAlertBoxClose keep
// the two apart.
inline constexpr ui::UINT WM_TX_IMAGEBTNCLICKED = ui::WM_APP + 4;
// wParam 0, lParam = the picked date (the receiver frees it).
inline constexpr ui::UINT WM_TX_SELECTMONTHCAL = ui::WM_APP + 5;
// wParam = drop-down id, lParam = selected item index.
inline constexpr ui::UINT WM_TX_COMBOSELCHANGED = ui::WM_APP + 6;
// wParam = the tile's value, lParam 0.
inline constexpr ui::UINT WM_TX_CLICKEDITHOMESCREEN = ui::WM_APP + 8;
// wParam = edit id, lParam 0.
inline constexpr ui::UINT WM_TX_EDITEDCTRL = ui::WM_APP + 9;
// wParam = edit id, lParam = 1 when Shift is down.
inline constexpr ui::UINT WM_TX_TABEDITCTRL = ui::WM_APP + 10;
// To a navigator pane: wParam = a link window or 0, lParam = link identifier.
inline constexpr ui::UINT WM_TX_NOTIFYSELECTION = ui::WM_APP + 11;
// wParam = 1 when the list opened, 0 when it closed; lParam = the drop-down.
inline constexpr ui::UINT WM_TX_COMBODROPPED = ui::WM_APP + 12;
// wParam 1, lParam 0.
inline constexpr ui::UINT WM_TX_TIMEMODIFIED = ui::WM_APP + 13;
// wParam = the time picker's id, lParam = 1 up arrow, 0 down arrow.
inline constexpr ui::UINT WM_TX_TIME = ui::WM_APP + 14;
// wParam = the clicked control, lParam = its label identifier (CTxStatic) or
// control id (CTxButtonStatic).
inline constexpr ui::UINT WM_TX_LABELCLICK = ui::WM_APP + 126;
// wParam = edit id, lParam = the message's own number.
inline constexpr ui::UINT WM_TX_EDITCTRLKILLFOCUS = ui::WM_APP + 127;
inline constexpr ui::UINT WM_TX_EDITCTRLCLICK = ui::WM_APP + 128;
// From a drop-down's list to its drop-down only: wParam = picked index,
// lParam = previously selected index.
inline constexpr ui::UINT WM_TX_LISTITEMCLICK = ui::WM_APP + 256;

// The shell's alert box cancels itself when this is posted to it (the
// number is WM_TX_IMAGEBTNCLICKED's).
inline constexpr ui::UINT kAlertBoxCloseMessage = ui::WM_APP + 4;

// The window classes of the library's own windows.
inline constexpr const char* kTxProgressClass = "Custom Progress";
inline constexpr const char* kTxStaticWndClass = "sstw";
inline constexpr const char* kTxSupportIconClass = "Support Icon";
inline constexpr const char* kTxGuidedDialogClass = "Guided Dialog";
