#pragma once
// CTxMeter: the connected-meter panel. A rounded white card whose blue
// header carries the connection status in white (with the sync-problem
// picture in front of it when the meter's clock is out of step), then the
// meter's picture and label/value rows: name line, patient ID, meter time
// and date, meter type and serial number, with an edit-profile button; a row
// whose value is empty is left out. The short layout (set-up not complete)
// shows the name line, meter type and serial number only. Clicks of its buttons reach its parent as
// WM_TX_CLICKED (button id, 0).
//
// The owner gives the layout inputs (meter status, legacy flag, picture,
// texts) before the first build; later text setters only store their text
// until Clearup and RefreshDetails build the rows again.

#include <memory>
#include <vector>
#include <string>

#include "controls/tx_container.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_progress.h"
#include "controls/tx_static.h"

class CTxMeter : public ui::Dialog, public CCustomContainer {
 public:
  enum eMS_BTNCAPTION : int { eMS_CONNECT = 1, eMS_EDITPROFILE = 2 };
  // 1 connected, 2 disconnected, 3 sync problem, anything else no meter.
  enum eMS_SETTING : int { eMS_CONNECTED = 1, eMS_DISCONNECTED = 2, eMS_SYNCPROBLEM = 3, eMS_NOMETER = 0 };

  static constexpr ui::UINT kConnectButtonId = 0x20000;
  static constexpr ui::UINT kEditProfileButtonId = 20003;

  // The owner's panel template (tx::PanelTemplate) and parent.
  CTxMeter(ui::DialogTemplate panelTemplate, ui::Window* parent);
  ~CTxMeter() override;

  // CCustomContainer
  int CreateContainer(ui::Window& parent) override;
  void SetSize(int, int) override {}
  ui::Size GetSize() override { return ui::Size(0, 0); }
  // Builds the panel once; does nothing while it is built.
  void Initailize() override;

  void RefreshDetails() { Initailize(); }
  // Destroys the labels and clears the built flag; the buttons and pictures
  // stay and are reused by the next build.
  void Clearup();

  void SetPatientInfo(const std::string& nameLine, const std::string& patientId, const std::string& meterTime,
                      const std::string& meterDate, const std::string& meterType, const std::string& serialNo,
                      const std::string& battery);
  void SetInfo(const std::string& nameLine, const std::string& meterType, const std::string& serialNo);
  void setHeader(const std::string& text);
  void setPatientID(const std::string& text);
  void setMeterTime(const std::string& text);
  void setMeterDate(const std::string& text);
  void setMeterType(const std::string& text);
  void setSerialNo(const std::string& text);
  void SetBatteryInfo(const std::string& text);

  void SetIsLegacy(int legacy) { legacy_ = legacy; }
  void SetMeterStatus(int status) { meterStatus_ = status; }
  int GetMeterStatus() const { return meterStatus_; }
  // The meter picture, used at the next build.
  void SetPicture(const std::string& path) { picturePath_ = path; }
  void SetMeterButtonCaption(eMS_BTNCAPTION which, const std::string& caption);
  void SetBtnEditProfileText(const std::string& caption);
  // The status text, the connect button's caption and the sync-problem
  // picture; no repaint.
  void SetMeterHeaderStatus(eMS_SETTING status);
  std::string GetStatusText() const { return statusText_; }
  int GetStatusTextPosition() const { return statusTextX_; }

  // The rectangle of a layout kind (0 connect button, 1 meter picture, 2 the
  // row below r, 3 the value beside the title r, 4 the first row, 5 below r
  // by ten gaps); r is the previous rectangle where a kind needs one.
  void GetLocation(ui::Rect& r, int kind);
  // Moves the panel (repaint on).
  void SetSize(int x, int y, int width, int height);

  CTxGradiantButton& ConnectButton() { return connectButton_; }
  CTxGradiantButton& EditProfileButton() { return editButton_; }
  CTxPictureControl& MeterPicture() { return meterPicture_; }
  CTxPictureControl& SyncProblemPicture() { return syncPicture_; }

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnInitDialog() override;
  void PreSubclassWindow() override;
  void OnPaint(ui::Painter& p) override;

 private:
  // A title label at r and its value label beside it; returns the value.
  CTxStatic& addRow(const ui::Rect& r, const std::string& title, const std::string& value, bool oneLineEllipsis,
                    int extraHeight);
  CTxStatic& addLabel(const std::string& text, const ui::Rect& r);
  void buildPatientRows(ui::Rect r);
  void buildShortRows(ui::Rect r);
  void placeButton(CTxGradiantButton& button, const std::string& caption, const ui::Rect& r, ui::UINT id);

  int legacy_ = 0;
  int built_ = 0;
  int meterStatus_ = 0;
  int statusTextX_ = 10;
  std::string nameLine_, patientId_, statusText_, connectCaption_, editCaption_, picturePath_, meterTime_,
      meterDate_, meterType_, serialNo_, battery_;
  std::vector<std::unique_ptr<CTxStatic>> labels_;
  CTxGradiantButton connectButton_;
  CTxGradiantButton editButton_;
  CTxPictureControl meterPicture_;
  CTxPictureControl syncPicture_;
  ui::Font font_;
  // The layout's header (a tenth of the height) and the painted header
  // (0.095 of it) are two measures: the layout never depends on a paint.
  int layoutHeaderHeight_ = 0;
  int paintHeaderHeight_ = 0;
};
