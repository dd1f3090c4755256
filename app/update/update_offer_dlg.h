#pragma once
// CUpdatesAvailable: the modal dialog that offers the updates the update
// service described: the program itself ("application") and the meter's
// firmware ("firmware"). The service's description is HTML; its two
// <div> sections ("application", "firmware") are shown as plain text in
// read-only text views (nothing of the HTML is run, fetched or written to
// disk), one section per offered update with its check box (the offered
// version in its caption), the package size and a separator line.
//
// The application update is always taken when offered (its box is checked
// and disabled); the firmware box toggles the caller's firmware choice.
// The update button asks the caller's online check (which shows its own
// alert when offline): DoModal gives IDOK when online, IDCANCEL for the
// later button, offline or a close.

#include <functional>
#include <string>

#include "controls/tx_gradient_button.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "platform/ui/ui.h"
#include "update/patchwell.h"

inline constexpr ui::UINT kOfferApplicationBox = 0x3211;
inline constexpr ui::UINT kOfferFirmwareBox = 0x3212;
inline constexpr ui::UINT kOfferLaterButton = 0x3213;
inline constexpr ui::UINT kOfferUpdateButton = 0x3215;
inline constexpr ui::UINT kOfferApplicationNotes = 0x3216;
inline constexpr ui::UINT kOfferFirmwareNotes = 0x3217;

class CUpdatesAvailable : public ui::Dialog {
 public:
  // info is read only; *firmwareChoice becomes 1 when the firmware is to be
  // updated; isOnline is asked when the update button is pressed.
  CUpdatesAvailable(const UPDATE_INFO* info, int* firmwareChoice, ui::Window* owner, std::function<bool()> isOnline);

  bool FirmwareOffered() const { return firmwareOffered_; }
  bool ApplicationOffered() const { return applicationOffered_; }
  bool FirmwareChosen() const { return firmwareChosen_; }
  CTxCtrlCheckBox& ApplicationBox() { return applicationBox_; }
  CTxCtrlCheckBox& FirmwareBox() { return firmwareBox_; }
  ui::TextView& ApplicationNotes() { return applicationNotes_; }
  ui::TextView& FirmwareNotes() { return firmwareNotes_; }
  CTxStatic& ApplicationSize() { return applicationSize_; }
  CTxStatic& FirmwareSize() { return firmwareSize_; }
  CTxGradiantButton& LaterButton() { return laterButton_; }
  CTxGradiantButton& UpdateButton() { return updateButton_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnPaint(ui::Painter& p) override;
  bool OnEraseBkgnd(ui::Painter& p) override;

 private:
  // One offered update: its box, size and notes at y; the next section's top.
  int addSection(int y, int notesHeight, CTxCtrlCheckBox& box, ui::UINT boxId, const std::string& caption,
                 CTxStatic& size, ui::TextView& notes, ui::UINT notesId, const std::string& text, int* separatorY);

  const UPDATE_INFO* info_;
  int* firmwareChoice_;
  std::function<bool()> isOnline_;
  bool firmwareOffered_ = false;
  bool applicationOffered_ = false;
  bool firmwareChosen_ = false;
  bool applicationChosen_ = false;
  std::string applicationText_;
  std::string firmwareText_;
  ui::Rect band_;
  int applicationSeparatorY_ = -1;
  int firmwareSeparatorY_ = -1;
  int separatorRight_ = 0;
  CTxStatic heading_;
  CTxStatic introduction_;
  CTxStatic applicationSize_;
  CTxStatic firmwareSize_;
  CTxCtrlCheckBox applicationBox_;
  CTxCtrlCheckBox firmwareBox_;
  ui::TextView applicationNotes_;
  ui::TextView firmwareNotes_;
  CTxGradiantButton laterButton_;
  CTxGradiantButton updateButton_;
};
