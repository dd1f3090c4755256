#pragma once
// CTxEdit: the library's text-entry field. A one-line edit dressed with four
// border pictures (left end, right end, top edge, bottom edge) on white, a
// hint text shown while the field is empty and unfocused (in a thin italic
// font), an input filter per Validation mode with a length limit (65 at
// first), a read-only state, an error look (red text) and notifications:
//
// - WM_TX_EDITEDCTRL (id, 0): after a typed character has passed the early
//   checks (accepted by the filter or not), and after every key release but
//   Enter, Tab and Shift; to the message handler when one is set, else to
//   the parent.
// - WM_TX_TABEDITCTRL (id, 1 with Shift down): Tab typed; to the parent.
// - WM_TX_EDITCTRLKILLFOCUS (id, 0x807F): Enter typed, and the focus lost; to
//   the parent.
// - WM_TX_EDITCTRLCLICK (id, 0x8080): a left click, after the caret is
//   placed; to the message handler when one is set, else to the parent.
//
// A date field (kDate) holding a date is typed as a date picker is: a click
// selects the day, month or year under it, digits typed over a part replace
// it and then select the next part, a separator moves on to the next part.
//
// Pasted text (Ctrl+V, Shift+Insert, WM_PASTE) goes through the same filter
// as typed text, one character after the other. Every letter counts as a
// letter, beyond Latin-1 too; the meter's own character limits are checked
// where text goes to the meter.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"

class CTxEdit : public ui::Edit {
 public:
  // The filter modes: which typed characters reach the field.
  enum Validation {
    kLetters = 0,         // letters, 0xA1-0xFF, backspace
    kPrintable = 1,       // 0x20-0x7F, 0xA1-0xFF, letters, backspace
    kDigits = 2,          // 0-9, backspace
    kDecimal = 3,         // 0-9, one decimal separator, two decimals at most
    kPrintableNoComma = 4,
    kLettersDigits = 5,   // mode 0 and the digits
    kDate = 6,            // 0-9, "-", "/", backspace
    kPrintableNoComma2 = 7,
  };

  CTxEdit();

  // Child, visible, tab stop, automatic horizontal scrolling, text right
  // aligned when rightAligned is non-zero. Returns whether it was made.
  int CreateCtrl(const ui::Rect& rect, ui::Window* parent, ui::UINT id, int rightAligned);
  // The four border pictures (full paths). Places them for the field's
  // current width and makes the field as high as the left end; the text
  // area lies inside the pictures. A picture that does not load leaves the
  // layout unchanged from it on. Calling it again gives the same layout.
  void SetImage(const std::string& top, const std::string& bottom, const std::string& left, const std::string& right);
  // The typing font becomes "Arial" of that height and weight.
  void SetEditFont(int height, ui::UINT weight);
  void EnableHintedText(int enable);
  void SetHintedText(const std::string& hint);
  void SetHintAsDefault(int hintAsDefault) { hintAsDefault_ = hintAsDefault; }
  // The window text as it is (the hint rules are not applied).
  void SetText(const std::string& text) { SetWindowText(text); }
  // The window text; empty when it equals the hint text ignoring letter case
  // (unless SetHintAsDefault(TRUE)).
  std::string GetText() const;
  // The filter and the length limit (characters); also reads the user's
  // decimal separator for every field.
  void SetValidation(Validation mode, int maxLength);
  void SetReadOnly(int readOnly);
  // Enabled: editable in the normal colour; else read-only, grey, disabled.
  void SetState(int enabled);
  // The text red while set; repaints at once.
  void SetErrorState(int error);
  // The window that gets WM_TX_EDITEDCTRL and WM_TX_EDITCTRLCLICK instead of
  // the parent (nullptr: the parent again).
  void SetMessageHandler(ui::Window* handler) { handler_ = ui::WeakWindow<ui::Window>(handler); }
  void CleanUp();
  int IsHintedText() const { return hintShown_; }
  int IsHintedTextEnable() const { return hintShown_; }
  // FALSE when the text holds the maximum length and the key is not
  // backspace, Tab, Left, Right or Delete.
  int IsTextInLimit(ui::UINT vk) const;
  // FALSE when the user's decimal separator is ",", else TRUE.
  static int IsDecimal();

  int GetValidation() const { return mode_; }
  int GetErrorState() const { return error_; }
  bool IsReadOnly() const { return readOnly_ != 0; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnEraseBkgnd(ui::Painter& p) override;
  void OnSetFocus(ui::Window* oldFocus) override;
  void OnKillFocus(ui::Window* newFocus) override;
  void OnKeyDown(ui::UINT vk, ui::UINT repeat, ui::UINT flags) override;
  void OnKeyUp(ui::UINT vk, ui::UINT repeat, ui::UINT flags) override;
  void OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;
  ui::UINT OnGetDlgCode() override;
  const ui::Brush* CtlColor(ui::Painter& dc, ui::UINT message) override;

 private:
  // What the filter makes of a character.
  enum class Verdict { kGive, kRefuse, kRefuseSilently };
  Verdict judge(uint32_t ch) const;
  uint32_t separator() const;
  void pasteFiltered();
  // After the focus went (or a key release on a read-only field).
  void leaveField();
  void showHintIfAllowed();
  // Gives the window the hint font or the typing font as the hint state
  // asks, with the text area set again after the change.
  void applyFont(bool force = false);
  void notifyHandler(ui::UINT message, ui::LPARAM lParam);
  // Date fields: a click selects the day, month or year under it; a digit
  // typed over a part (or into a whole one) replaces it, and a separator
  // moves on to the next part. False when the character is left to the
  // filter.
  void selectDatePart();
  bool typeDatePart(ui::UINT ch);

  int hintEnabled_ = 1;
  int hintAsDefault_ = 0;
  ui::Font typingFont_;
  ui::Font hintFont_;
  int appliedFont_ = -1;  // the font the window has: 1 hint, 0 typing, -1 none yet
  ui::Rect textArea_;  // the formatting rectangle; empty until the pictures are placed
  ui::WeakWindow<ui::Window> handler_;
  ui::Rect leftPlace_, rightPlace_, topPlace_, bottomPlace_;
  int hintShown_ = 0;
  int hasFocus_ = 0;
  int readOnly_ = 0;
  std::string hint_;
  std::string topPicture_, bottomPicture_, leftPicture_, rightPicture_;
  ui::COLORREF textColor_ = 0;
  ui::COLORREF normalTextColor_ = 0;
  int mode_ = kLetters;
  int maxLength_ = 65;
  int datePartWidth_ = 0;  // digits of the date part being typed over; 0 none
  int error_ = 0;
  ui::Brush white_{ui::RGB(255, 255, 255)};

  // Whether the decimal separator is "." (else ","): one value for every
  // field, read by SetValidation.
  static bool decimalPoint_;
};
