#pragma once
// Pop-up editors: a screen lends one of its form panels to a CDlgHolder,
// which shows it modally in a speech-bubble window (a rounded body under a
// pointer whose tip stands at the top centre) at a screen rectangle.
//
// The panel's confirm link travels holder -> owner: the owner validates and
// sets reportEntriesValid before the message returns; the holder closes with
// IDOK only when that value is nonzero, else it stays open so the panel's
// error line can explain. OK (Enter) clicks the link the same way; Cancel
// (Escape) closes with IDCANCEL. Either way the panel goes back, hidden, to
// the window it came from: the screen keeps owning it.

#include "app/host/screen_plugs.h"
#include "controls/tx_guided_dlg.h"
#include "platform/ui/controls/dialog.h"
#include "platform/ui/core/window.h"
#include "platform/ui/gfx/region.h"

// A form panel that paints itself as a white speech bubble: a rounded body
// from 22 pixels down and a pointer, 58 pixels at its base, at the top
// centre; the form's lines and triangles on it, its confirm link on white.
class CTxGuidedDlgOverlay : public CTxGuidedDlg {
 public:
  CTxGuidedDlgOverlay(ui::UINT templateId, ui::Window* parent, ui::DialogTemplate formTemplate);

 protected:
  void DrawDialog(ui::Painter& dc) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }
};

class CDlgHolder : public ui::Dialog {
 public:
  // Pointer height of the bubble, its half base width and the body's corner.
  static constexpr int kPointerHeight = 22;
  static constexpr int kPointerHalfBase = 29;
  static constexpr ui::COLORREF kPointerEdge = ui::RGB(0xA8, 0xA8, 0xA8);
  static constexpr int kCornerRadius = 20;

  // The owner gets the panel's notifications (usually the panel's screen).
  explicit CDlgHolder(ui::Window* owner);

  // Set before DoModal.
  CTxGuidedDlg* child = nullptr;
  ui::Window* owner = nullptr;
  ui::Rect screenRect;
  ui::UINT linkId = 0;

  // The bubble's region for a window of that size: a rounded body from the
  // pointer's height down and the pointer at the top centre.
  static ui::Region BubbleRegion(int width, int height);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaint(ui::Painter& p) override;
  void OnDestroy() override;

 private:
  // The panel hidden and back under the window it came from.
  void giveBack();

  ui::Window* home_ = nullptr;  // the panel's parent before the holder took it
  bool lent_ = false;
};
