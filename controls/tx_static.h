#pragma once
// The library's text controls: CTxStatic (a label that paints its own text,
// fits itself to it, reports clicks and has a selected look), CTxStaticWnd (a
// plain painted text window of the class "sstw") and CTxErrorCtrl (the
// word-wrapped error or hint line of a form).

#include <optional>
#include <string>

#include "platform/ui/controls/controls.h"

// ---------------------------------------------------------------------------
// CTxStatic: a static control that draws its text in its own font ("Arial"
// 15, thin) and colour (0xCA9838 at first). A click on a label made with
// click notification sends WM_TX_LABELCLICK (this label, its label
// identifier) to the parent unless the label is read-only. WM_TX_RESETSELECTION
// (colour, 1 = selected) switches it between the normal look and the
// selected look (bold, 20 pixels wider).
class CTxStatic : public ui::Static {
 public:
  CTxStatic();

  // At (x, y), with click notification, sized to the text: width =
  // (average character width + internal leading of the System font) x the
  // number of characters, at least 50; height 22. The text is also kept as
  // the stored text (without switching to it).
  bool CreateStaticControl(const std::string& text, int x, int y, ui::Window* parent, ui::UINT id);
  // In the rectangle, with click notification; ellipsis cuts text that does
  // not fit. A zero bottom or right becomes top + 1 or left + 1 and marks the
  // label for fitting to its text (a later SetFontColor fits it).
  bool CreateStaticControl(const std::string& text, ui::Rect rect, ui::Window* parent, ui::UINT id, ui::UINT ellipsis);
  // As the first creator with the caller's window style; the text is not stored.
  bool CreateStaticControl(const std::string& text, int x, int y, ui::DWORD style, ui::Window* parent, ui::UINT id);
  // In the rectangle without click notification (never reports clicks):
  // rightAligned 1 right-aligns word-wrapped text, oneLine draws one line
  // centred vertically, ellipsis cuts text that does not fit.
  bool CreateStaticControl(const std::string& text, ui::Rect rect, ui::Window* parent, ui::UINT id, int rightAligned,
                           int oneLine, int ellipsis);

  // Stores the text and draws it from now on; does not repaint (the text
  // shows at the next paint).
  void SetText(const std::string& text);
  // The stored text once SetText was called, else the window text.
  std::string GetText() const;
  // The text colour; repaints.
  void SetColor(ui::COLORREF color);
  // Fills the label with the colour from now on (the text then keeps 10
  // pixels from each edge); no repaint.
  void SetBkColor(ui::COLORREF color);
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  void SetLabelIdentifier(int id) { labelId_ = id; }
  // New font and colour, then fits the window: with oneLineEllipsis to one
  // line (shortened with an ellipsis when wider than the label), with centred
  // to the centred word-wrapped text's height, with fit to the word-wrapped
  // text (never wider than the label: a longer word is cut with an ellipsis).
  // Weight 700 counts as the selected look.
  void SetFontColor(int height, const std::string& face, ui::COLORREF color, int weight, bool fit,
                    int oneLineEllipsis, int centred);
  // The extent of the window text in the label's font.
  ui::Size GetTextSize() const;
  // The client size (also remembered).
  ui::Size GetSize();
  void GetFontInfo(ui::Font& out) const { out = font_; }

  bool IsReadOnly() const { return readOnly_; }
  bool IsSelected() const { return selected_; }
  ui::COLORREF GetColor() const { return textColor_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
  void OnStnClicked() override;

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter& p) override;

 private:
  bool createIn(const std::string& text, ui::Rect rect, ui::Window* parent, ui::UINT id, ui::DWORD style);
  void sizeToCharacters(const std::string& text, int x, int y);
  void resetSelection(ui::COLORREF color, bool select);

  ui::Font font_;
  bool readOnly_ = false;
  bool fit_ = false;
  int rightAligned_ = 0;
  int centred_ = 0;
  int hasBackground_ = 0;
  ui::COLORREF background_ = 0;
  int hasStoredText_ = 0;
  std::string storedText_;
  ui::COLORREF textColor_ = 0xCA9838;
  int oneLine_ = 0;
  int ellipsis_ = 0;
  int oneLineEllipsis_ = 0;
  int labelId_ = 0;
  bool selected_ = false;
  ui::Size size_;
  ui::UINT clickedId_ = 0;
};

// ---------------------------------------------------------------------------
// CTxStaticWnd: a text window of the class "sstw" (white background unless
// transparent) that draws its text without prefix processing, word-wrapped
// or on one line, optionally from half its height less 8 pixels.
class CTxStaticWnd : public ui::Window {
 public:
  // Registers "sstw" when it is not yet registered and creates a visible
  // child window of it. False, with a line in the program's log, when the
  // class cannot be registered or the window cannot be made.
  bool CreateWnd(const std::string& text, ui::Rect rect, ui::Window* parent, ui::UINT id, bool verticalCentre,
                 int wrap, int transparent);
  void SetText(const std::string& text);
  std::string GetText() const { return text_; }
  // Font, text colour (also the colour EnableWnd(TRUE) restores) and the
  // background colour (kept; the text is always drawn transparently).
  void SetFontColor(int height, const std::string& face, int weight, ui::COLORREF text, ui::COLORREF background);
  // The text in its own colour, or grey 0x9A9A9A; the window stays enabled.
  void EnableWnd(bool enable);
  int GetHeight() const { return GetClientRect().Height(); }

 protected:
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter& p) override;

 private:
  std::string text_;
  std::optional<ui::Font> font_;
  ui::COLORREF textColor_ = 0;
  ui::COLORREF background_ = 0xFFFFFF;
  ui::COLORREF normalColor_ = 0;
  bool verticalCentre_ = false;
  int wrap_ = 1;
  int transparent_ = 0;
};

// ---------------------------------------------------------------------------
// CTxErrorCtrl: an owner-drawn button that shows one word-wrapped message in
// its colour over whatever lies under it; clicks do nothing.
class CTxErrorCtrl : public ui::Button {
 public:
  // small makes it 15 pixels high, else large 40, else the rectangle's height.
  bool CreateErrorControl(const std::string& text, ui::Rect rect, ui::Window* parent, ui::UINT id, ui::COLORREF color,
                          bool small, bool large);
  // The new message; the control keeps its width and takes the height of the
  // wrapped message.
  void SetText(const std::string& text);
  std::string GetText() const { return text_; }
  void SetFontColor(int height, const std::string& face, int weight);
  void SetBkColor(ui::COLORREF) {}
  void SetImage(const std::string&) {}

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  void OnBnClicked() override {}
  void PreSubclassWindow() override;

 protected:
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  ui::COLORREF color_ = 0;
  std::string text_;
};
