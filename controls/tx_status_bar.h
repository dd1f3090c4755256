#pragma once
// CTxStatusBar: the strip along the bottom of the main window. It fills its
// parent's client area and is split into a pale grey pane on the left (72 %
// of the width) carrying buttons 2 and 3, and a blue pane carrying a small
// meter picture, a state picture with a one-line state text in white, and
// button 1, which stays hidden. Clicks of its buttons reach its parent as
// WM_TX_CLICKED with the button's id.

#include <string>

#include "controls/tx_container.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"

class CTxStatusBar : public ui::Dialog, public CCustomContainer {
 public:
  // Any other value is ignored by every operation.
  enum STATUSBUTTONS : int { BUTTON1 = 1, BUTTON2 = 2, BUTTON3 = 3 };

  // The owner's panel template (tx::PanelTemplate), the bar's height, the
  // small meter picture's path and the parent.
  CTxStatusBar(ui::DialogTemplate panelTemplate, int height, std::string meterPicture, ui::Window* parent);
  ~CTxStatusBar() override;

  // CCustomContainer
  int CreateContainer(ui::Window& parent) override;
  void SetSize(int, int) override {}
  ui::Size GetSize() override { return ui::Size(0, 0); }
  void Initailize() override {}

  // Fits the bar to its parent's client area and lays out the blue pane.
  void ChangeDlgSize();
  // Stores the height, fits the bar to its parent again and repaints now.
  void SetStatusCtrlHeight(int height);
  // The two panes for the grey pane's percentage of the parent's width;
  // nothing moves or repaints.
  void SetFirstPaneWidth(int percent);
  // Places the meter picture, the state picture and button 1 in the blue pane.
  void RefreshDetails();
  // The meter picture for the file; a file that cannot be loaded changes
  // nothing. A second call reuses the picture's window.
  void SetMeterImage(const std::string& path);
  void ShowMeterImage(bool show);
  // Makes (or, a second time, moves) that button; width and height are not
  // used for button 1.
  void AttachButton(STATUSBUTTONS which, const std::string& caption, int width, int height, ui::UINT id);
  void SetButtonCaption(STATUSBUTTONS which, const std::string& caption, ui::UINT id);
  // Buttons 2 and 3 take the larger width; button 3 moves 20 pixels right of 2.
  void SetSameSize();
  // Shows or hides button 2 or 3; button 1 is always hidden.
  void EnableButton(STATUSBUTTONS which, bool show);
  void SetBtnPosition(STATUSBUTTONS which, int x);
  CTxGradiantButton* GetControl(STATUSBUTTONS which);
  // Button 1's rectangle (80 pixels wide); moves button 1 there when it exists.
  void GetLocation(ui::Rect& r);
  // The state picture and the state text beside it; a picture that cannot
  // be loaded leaves both unset.
  void SetStateImageAndText(const std::string& path, const std::string& text);
  void SetStateImage(const std::string& path);
  // The state text, drawn at the next paint.
  void SetText(const std::string& text);

  ui::Rect GetFirstPane() const { return pane1_; }
  ui::Rect GetSecondPane() const { return pane2_; }
  std::string GetStateText() const { return stateText_; }
  CTxPictureControl& MeterPicture() { return meterPicture_; }
  CTxPictureControl& StatePicture() { return statePicture_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override {}
  void OnPaint(ui::Painter& p) override;
  // Draws the text beside the state picture and keeps its width.
  void SetStateText(ui::Painter& dc, const std::string& text);
  // The text's width in the bar's font.
  int GeTextLength(const std::string& text) const;

 private:
  // Creates the button, or moves the one whose window exists.
  void attach(CTxGradiantButton& button, const std::string& caption, const ui::Rect& r, ui::UINT id);

  ui::Rect pane1_;
  ui::Rect pane2_;
  ui::Rect button2Rect_;
  ui::Font font_;
  int barHeight_;
  int fontHeight_ = 16;
  int stateTextWidth_ = 0;
  std::string meterPicturePath_;
  std::string stateText_;
  int meterX_ = 0;
  int buttonsTop_ = 0;
  CTxPictureControl statePicture_;
  CTxGradiantButton button1_;
  CTxPictureControl meterPicture_;
  CTxGradiantButton button2_;
  CTxGradiantButton button3_;
};
