#pragma once
// CTxAlertBox: the program's only message box. A borderless modal dialog with
// rounded corners, a bold title line, a message and up to three buttons at
// its bottom right. The style chooses the buttons; the caller reads DoModal's
// result (IDOK or IDCANCEL) and secondChoice:
//
//   style       buttons, right to left                  answers
//   0, 1, other 1002 "Save", 1004 "Cancel", 1003        1002 IDOK; 1003 IDOK and
//               "Discard"                                secondChoice 1; 1004 IDCANCEL
//   2           1002 "Yes", 1004 "Cancel" (grey)        1002 IDOK; 1004 IDCANCEL
//   3           1002 "OK"                               IDOK
//   4           1002 "Yes", 1003 "No" (grey, middle)    1002 IDOK; 1003 IDCANCEL and
//                                                        secondChoice 1
//   5           1002 "OK", 1004 "Cancel", a close       1002 IDOK; 1004 IDCANCEL;
//               cross at the top right (id 1003)        cross IDOK and secondChoice 1
//
// Enter and Esc end it with IDOK and IDCANCEL and leave the flags as they are.
// kAlertBoxCloseMessage posted to it (tx::PostAlertBoxClose) ends it with
// IDCANCEL and sets closed: the main frame closes a meter alert that way.

#include <array>
#include <string>

#include "controls/tx_buttons.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_library.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"

inline constexpr ui::UINT kAlertTitleId = 1000;
inline constexpr ui::UINT kAlertMessageId = 1001;
inline constexpr ui::UINT kAlertFirstButton = 1002;
inline constexpr ui::UINT kAlertSecondButton = 1003;
inline constexpr ui::UINT kAlertThirdButton = 1004;

class CTxAlertBox : public ui::Dialog, public tx::AlertCloseReceiver {
 public:
  // The title and message texts as shown; parent may be null. With
  // useRowOffset the button row moves down by rowOffset pixels.
  CTxAlertBox(std::string title, std::string message, int style, ui::Window* parent, int rowOffset = 0,
              int useRowOffset = 0);

  int secondChoice = 0;
  int closed = 0;

  // Where the buttons 1002, 1003 and 1004 were placed (client coordinates).
  const ui::Rect& ButtonRect(int index) const { return buttonRects_[static_cast<size_t>(index)]; }
  CTxGradiantButton& Button(int index) { return buttons_[static_cast<size_t>(index)]; }
  CTxImageButton& CloseButton() { return closeButton_; }
  CTxStatic& TitleLabel() { return titleLabel_; }
  CTxStatic& MessageLabel() { return messageLabel_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  void applyStyle();
  // Ends the dialog for a button id; false for other ids.
  bool answer(ui::UINT id);

  CTxStatic titleLabel_;
  CTxStatic messageLabel_;
  std::string title_;
  std::string message_;
  int style_;
  std::array<ui::Rect, 3> buttonRects_ {};
  int rowOffset_;
  int useRowOffset_;
  std::array<CTxGradiantButton, 3> buttons_;
  CTxImageButton closeButton_;
};

// Runs an alert box with a title text id and a message (no parent): the
// HostServices::ShowAlert of the main window. True when it ended with IDOK.
bool ShowAlertBox(int titleTextId, const std::string& message, int style, ui::Window* parent = nullptr);

// Tells the user that a document or a web page could not be opened and
// where it is: messageTextId is a language text with one "%s", the target.
inline constexpr int kTextPageNotOpened = 2769;
inline constexpr int kTextDocumentNotOpened = 2770;
void TellNotOpened(int messageTextId, const std::string& target, ui::Window* parent);
