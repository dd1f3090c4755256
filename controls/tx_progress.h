#pragma once
// The library's display controls:
// - CTxProgressCtrl: a progress bar window of the class "Custom Progress": a
//   rounded light-grey frame on white and an orange bar that grows with a
//   percentage and stops at 100 %.
// - CTxSequenceIndicator: the step indicator of the guided screens, without a
//   window of its own: a rounded first step, chevron middle steps and a
//   rounded last step, each with its caption, the current one in its own
//   colours and bold. The owner draws it from its paint handler.
// - CTxPictureControl: an owner-drawn static that shows one picture file
//   stretched over its window, or at the picture's own size when it was
//   created without one, and can report clicks.

#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"

// ---------------------------------------------------------------------------
// CTxProgressCtrl. The owner makes the window itself:
//   bar.Create(kTxProgressClass, "", WS_CHILD | WS_VISIBLE, rect, parent, 0);
class CTxProgressCtrl : public ui::Window {
 public:
  // Registers the window class (see RegisterWindowClass).
  CTxProgressCtrl();

  // 1 when "Custom Progress" exists or was registered now, 0 (with a line in
  // the program's log) when it cannot be registered.
  int RegisterWindowClass();

  // Stores the percentage; unless the bar is complete, moves the bar's end
  // to it (at 100 or more the bar completes) and draws the bar at once,
  // over what is shown (a smaller value shows at the next repaint).
  void SetProgress(int percent);
  // rearm true accepts progress again, false blocks it; clears the window to
  // white and draws the frame now. The stored bar stays for repaints.
  void ResetProgress(int rearm);
  int GetPosition() const { return position_; }

  // The bar of length x (in pixels past bar.left) with its bevelled ends, in
  // cairo on the painter, when bar lies within client across. The second
  // value has no effect.
  void FillGradient(double x, double unused, const ui::Rect& client, ui::Painter& dc, const ui::Rect& bar);
  // The rounded light-grey frame along the client area.
  void DrawProgressBorder(ui::Painter& dc);

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  bool OnEraseBkgnd(ui::Painter& p) override;
  void OnPaint(ui::Painter& p) override;

 private:
  int position_ = 0;
  double barLength_ = 0.0;
  int complete_ = 0;
  ui::Rect client_;
  ui::Rect inner_;
  ui::Rect bar_;
};

// ---------------------------------------------------------------------------
// CTxSequenceIndicator
class CTxSequenceIndicator {
 public:
  CTxSequenceIndicator() = default;

  // count steps of height h along length pixels from origin; notch is how far
  // a chevron's point reaches into the next step. Colours: the current
  // step's fill, the others' fill, the current step's text, the others'
  // text, the outline. Returns 1, 0 when it fails (also for no steps). The
  // current step is not changed (step 2 at first).
  int Init(ui::UINT count, ui::UINT h, ui::UINT notch, ui::UINT length, ui::Point origin, ui::COLORREF currentFill,
           ui::COLORREF otherFill, ui::COLORREF currentText, ui::COLORREF otherText, ui::COLORREF outline);
  // The caption of a step (ignored for an index past the last step); returns 1.
  int SetString(ui::UINT index, const std::string& caption);
  // The next or previous step, not past the last or before the first; returns 1.
  int Next();
  int Prev();
  // The current step, as given (a step that does not exist marks none).
  void SetPosition(int step) { current_ = step; }
  // Paints the steps on the owner's paint painter; returns 1, 0 when a
  // failure was caught. The outline pen and last brush stay selected.
  int Draw(ui::Painter& dc);
  // Forgets the steps (Init makes them again); returns 1.
  int FreeResources();

  // The rectangle of a step (empty past the last), for the owner's layout.
  ui::Rect GetStepRect(ui::UINT index) const;
  // A middle step's seven outline points (none for the end steps).
  std::vector<ui::Point> GetStepOutline(ui::UINT index) const;

 private:
  struct Step {
    ui::Rect rect;
    std::string caption;
    int kind = 0;  // 0 first, 1 last, 2 middle
    std::vector<ui::Point> points;
  };
  int setPoints(ui::UINT length);
  int drawTextStr(ui::Painter& dc, ui::UINT index, ui::COLORREF background, ui::COLORREF text, bool bold);

  ui::UINT count_ = 0;
  ui::UINT height_ = 0;
  ui::UINT notch_ = 0;
  ui::UINT stepWidth_ = 0;
  ui::Point origin_;
  std::vector<Step> steps_;
  int current_ = 2;
  ui::COLORREF currentFill_ = 0, otherFill_ = 0, currentText_ = 0, otherText_ = 0, outline_ = 0;
  ui::Font font_;  // the captions' fonts, made by Init
  ui::Font boldFont_;
};

// ---------------------------------------------------------------------------
// CTxPictureControl
class CTxPictureControl : public ui::Static {
 public:
  // A zero bottom or right becomes top + 1 or left + 1 and makes the control
  // take its picture's size. With notifyClicks a click sends WM_TX_CLICKED
  // (id, 0) to the parent given here. False when the window cannot be made.
  bool CreatePictureControl(ui::Rect rect, ui::Window* parent, int notifyClicks, ui::UINT id);
  // Shows the picture file; reads its size (0 x 0 when it cannot be loaded)
  // and, for a control that takes its picture's size (or is 1 pixel high or
  // wide), gives the window that size (1 x 1 for a missing picture).
  void SetImageFilePath(const std::string& path);
  int GetRealWidth() const { return width_; }
  int GetRealHeight() const { return height_; }

  void PreSubclassWindow() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  void OnStnClicked() override;

 private:
  ui::WeakWindow<ui::Window> notify_;
  bool autoSize_ = false;
  int height_ = 0;
  int width_ = 0;
  bool notifyClicks_ = false;
  std::string path_;
};
