#pragma once
// The picture buttons of the library: owner-drawn push buttons whose look
// comes from PNG files (full paths chosen by the caller). Each click sends
// WM_TX_CLICKED (control id, 0) to the parent, once.
//
// - CTxImageButton: one picture per state (normal, pressed, disabled) with a
//   centred white caption; the window takes its normal picture's size.
// - CTxButtonControl: three pictures per state (left end, middle tile
//   repeated, right end) inside a rounded region, with a white caption.
// - CTxTabButtonControl: the same three pieces without a region, a 16-point
//   bold caption, and an active flag instead of pressed and disabled looks.
// - CTxUpDownButton: one picture (normal or disabled) stretched over the
//   button, in a rounded region, on white.

#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"

// Left end, middle tile, right end; a set of another size is not drawn.
using TxPictureSet = std::vector<std::string>;

// The behaviour the picture buttons share: owner-drawn, and a click reported
// as WM_TX_CLICKED (id, 0).
class CTxButtonBase : public ui::Button {
 public:
  void PreSubclassWindow() override;
  void OnBnClicked() override;

 protected:
  // Creates the visible child window at the rectangle; with autoSize moves
  // it to the caption's width (at least minWidth) and the height, and
  // returns that width (else 0).
  int createSized(const std::string& caption, const ui::Rect& rect, ui::Window* parent, ui::UINT id, bool autoSize,
                  int minWidth, int height);
};

// What the two three-piece buttons share: their caption, their size and the
// pressed, hover and disabled picture sets.
class CTxThreePieceButton : public CTxButtonBase {
 public:
  void SetPressedStateImage(const std::string& left, const std::string& middle, const std::string& right) {
    pressed_ = {left, middle, right};
  }
  void SetHoverStateImage(const std::string& left, const std::string& middle, const std::string& right) {
    hover_ = {left, middle, right};
  }
  void SetDisabledStateImage(const std::string& left, const std::string& middle, const std::string& right) {
    disabled_ = {left, middle, right};
  }
  void SetCaption(const std::string& caption);
  void SetSize(const ui::Rect& r) { MoveWindow(r, true); }
  int GetWidth() const { return width_; }

 protected:
  bool autoSize_ = false;
  int width_ = 0;
  std::string caption_;
  TxPictureSet pressed_, hover_, disabled_;
};

class CTxButtonControl : public CTxThreePieceButton {
 public:
  // A zero bottom or right becomes top + 1 or left + 1 and sizes the button
  // to its caption (at least 100 wide, 33 high).
  bool CreateButtonControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id);
  // 1 x 1 at (x, y), then sized to the caption (at least 100 wide, 33 high).
  bool CreateButtonControl(const std::string& caption, int x, int y, ui::Window* parent, ui::UINT id);
  // The left end's height becomes the button's height (0 when it cannot be loaded).
  void SetActiveStateImage(const std::string& left, const std::string& middle, const std::string& right);
  void SetState(int enabled) { EnableWindow(enabled != 0); }
  int GetHeight() const { return height_; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  int height_ = 0;
  TxPictureSet active_;
};

class CTxImageButton : public CTxButtonBase {
 public:
  // A zero bottom or right becomes top + 1 or left + 1 and, with a caption,
  // sizes the button to it (at least 100 wide, 33 high).
  bool CreateButtonControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id);
  // 1 x 1 at (x, y) (with a caption: its width, 1 high); the normal picture
  // gives the real size.
  bool CreateButtonControl(const std::string& caption, int x, int y, ui::Window* parent, ui::UINT id);
  // The button takes the picture's size at its place; a picture that cannot
  // be loaded changes nothing.
  void SetActiveStateImage(const std::string& path);
  void SetPressedStateImage(const std::string& path) { pressed_ = path; }
  void SetHoverStateImage(const std::string& path) { hover_ = path; }
  void SetDisabledStateImage(const std::string& path);
  void SetCaption(const std::string& caption);
  void SetState(int enabled) { EnableWindow(enabled != 0); }
  void SetSize(const ui::Rect& r) { MoveWindow(r, true); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  bool autoSize_ = false;
  int width_ = 0;
  int height_ = 0;
  std::string caption_;
  std::string normal_, pressed_, hover_, disabled_;
};

class CTxTabButtonControl : public CTxThreePieceButton {
 public:
  // As CTxButtonControl's, but sized at least 121 x 39; both make the
  // caption font (Arial 16 points bold).
  bool CreateButtonControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id);
  bool CreateButtonControl(const std::string& caption, int x, int y, ui::Window* parent, ui::UINT id);
  void SetActiveStateImage(const std::string& left, const std::string& middle, const std::string& right);
  // Whether the tab is the current one (its active pictures); no repaint.
  void SetState(int active) { active_ = active; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  void makeFont();

  int active_ = 1;
  TxPictureSet activeSet_;
};

class CTxUpDownButton : public CTxButtonBase {
 public:
  // Reads the normal picture's size (0 x 0 when it cannot be loaded).
  CTxUpDownButton(const std::string& normal, const std::string& disabled);
  // The window is the picture less 3 pixels each way at the rectangle's
  // corner; the caption is not used. Returns 1.
  int CreateControl(const std::string& caption, ui::Rect rect, ui::Window& parent, ui::UINT id);
  // New pictures; the button's size stays.
  void SetImage(const std::string& normal, const std::string& disabled);
  void SetState(int enabled);
  int GetState() const { return enabled_; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  std::string normal_, disabled_;
  ui::Size picture_;
  int enabled_ = 1;
};
