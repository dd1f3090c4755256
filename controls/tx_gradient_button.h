#pragma once
// CTxGradiantButton: the program's ordinary push button (six outline rings,
// a vertical gradient face that follows the pressed, hover, enabled and
// disabled states, an optional grey scheme, a white bold caption) with an
// optional arrow mode whose left and right quarters are "previous" and
// "next" zones. CTxButtonStatic: a button that looks like a text link and
// reports clicks with WM_TX_LABELCLICK.

#include <string>

#include "controls/tx_buttons.h"

class CTxGradiantButton : public CTxButtonBase {
 public:
  // Which arrow zone the last press was in (arrow mode); the owner reads
  // them when the button reports a click.
  int m_bLeftArrow = 0;
  int m_bRightArrow = 0;

  // A caption wider than the rectangle grows the button to the caption
  // width (at least 80), keeping its right edge when rightAnchored, else its
  // left edge. Returns nonzero on success.
  int CreateButtonControl(const std::string& caption, ui::Rect rect, ui::Window* parent, ui::UINT id,
                          int rightAnchored, int arrowMode);
  // Arial 15 bold, set on the window.
  void CreateFontW();
  void SetBtnFont(int height, const std::string& face, int weight);
  // With resize the width follows the caption (no minimum); in arrow mode
  // only the stored width changes.
  void SetCaption(const std::string& caption, int resize);
  void SetWidth(int width);
  // Moves the window; the stored rectangle and size stay.
  void SetSize(const ui::Rect& r) { MoveWindow(r, true); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // The caption's width in the caption font, plus 20.
  int GetCaptionWidth() const;
  void SetState(int enabled);
  int GetBtnState() const { return enabled_; }
  // The grey colour scheme (shown at the next paint).
  void SetBtnAsGrey(int grey) { grey_ = grey; }
  // Switches arrow mode after creation (the panels' small buttons).
  void SetArrowMode(int arrowMode) { arrowMode_ = arrowMode; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  void OnMouseMove(ui::UINT flags, ui::Point p) override;
  void OnMouseHover(ui::UINT flags, ui::Point p) override;
  void OnMouseLeave() override;

 private:
  enum class Zone { None, Left, Right };
  Zone zoneAt(int x) const;
  void drawRings(ui::Painter& p, const ui::Rect& item) const;
  void drawArrowFace(ui::Painter& p, int w, int h, ui::Argb top, ui::Argb bottom, ui::Argb restTop,
                     ui::Argb restBottom);
  void drawArrows(ui::Painter& p, int w, int h) const;

  int quarter_ = 0;
  int arrowMode_ = 0;
  ui::Rect rect_;
  int hover_ = 0;
  int tracking_ = 0;
  int enabled_ = 1;
  int grey_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string caption_;
  int rightAnchored_ = 0;
  // The zone of the last press (or, between presses, under the pointer):
  // recorded from the input, never from the pointer at paint time.
  Zone zone_ = Zone::None;
};

class CTxButtonStatic : public CTxButtonBase {
 public:
  bool CreateButtonControl(ui::Rect rect, const std::string& text, ui::Window* parent, ui::UINT id);
  void SetText(const std::string& text);
  std::string GetText() const { return text_; }
  // Font and colour; the link then takes the font's character height.
  void SetFontColor(int height, const std::string& face, ui::COLORREF color, int weight, bool unused = false);
  void SetBkColor(ui::COLORREF color) { background_ = color; }
  void SetTextColor(ui::COLORREF color) { textColor_ = color; }
  void SetDoneButton(int done) { done_ = done; }
  int GetDoneButtonStatus() const { return done_; }

  // WM_TX_LABELCLICK (this link, its control id) to the parent.
  void OnBnClicked() override;
  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;

 private:
  ui::Rect rect_;
  std::string text_;
  ui::COLORREF background_ = 0xD3D3D3;
  ui::COLORREF textColor_ = 0x008C5F;
  int done_ = 0;
};
