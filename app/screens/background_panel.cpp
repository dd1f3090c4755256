/*
 * Turns the host's meter record into display texts and puts them into a meter pane that lies over
 * a background picture. CreateBackgroundColorView makes the panel as a child of the host and
 * records it there. CreateMeterView, called on that panel, makes the pane and reaches the record
 * through the panel's parent, so the panel has to sit directly under a CUIRenderer.
 * FormatMeterPaneTexts works from the record and the current language and touches no window.
 */
#include "app/screens/background_panel.h"

#include <stdexcept>

#include "app/dialogs/meter_model.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "app/screens/meter_view.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

namespace {

constexpr int kTextNotSetUp = 1305;
constexpr int kTextMorning = 1837;
constexpr int kTextAfternoon = 1838;
constexpr int kTextEditProfile = 1092;
constexpr int kTextEditLegacy = 2001;

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  // Without this return, a text that is empty or all spaces would pass npos to substr, which
  // throws.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string TwoDigits(int hour, int minute) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

}  // namespace

MeterPaneTexts FormatMeterPaneTexts(const DeviceObject& record) {
  MeterPaneTexts t;
  std::string name = (FieldText(record.ptname1));
  const std::string third = (FieldText(record.ptname3));
  const std::string second = (FieldText(record.ptname2));
  // An empty part adds no separator. With no first part and "Ann" as the third, the text is "
  // Ann", and Trim takes off the leading space.
  if (!third.empty()) name += " " + third;
  if (!second.empty()) name += " " + second;
  t.nameLine = Trim(name);
  t.patientId = (FieldText(record.ptid));
  // A non-zero clktyp gives the 12-hour form: 13:05 becomes 01:05 with the afternoon text, 00:30
  // becomes 12:30 with the morning text, and 12:10 keeps its hour but counts as afternoon.
  if (record.clktyp != 0) {
    int hour = record.hour;
    bool afternoon = false;
    if (hour > 12) {
      hour -= 12;
      afternoon = true;
    } else if (hour == 0) {
      hour = 12;
    } else if (hour == 12) {
      afternoon = true;
    }
    t.time = TwoDigits(hour, record.minute) + GetLocalizedString(afternoon ? kTextAfternoon : kTextMorning);
  } else {
    t.time = TwoDigits(record.hour, record.minute);
  }
  DATE_RECORD date;
  date.month = record.month;
  date.day = record.day;
  // The record holds the year as an offset from 2000, so 24 gives 2024.
  date.year = 2000 + record.year;
  date.dayNumber = GetDayNumber(date.month, date.day, date.year);
  GetMonthAndDayNames("%b %d, %Y", date, t.date);
  return t;
}

void CBackgroundColorView::OnDraw(ui::Painter& p) {
  const ui::Image picture = ui::LoadImageCached(GetAppConfigPath("imagePath") + "background.png");
  if (picture) p.DrawImage(picture, GetClientRect());
}

CMeterView* CBackgroundColorView::CreateMeterView(int meterStatus) {
  const ui::Rect c = GetClientRect();
  CMeterView* pane = CreateScreenWindow(new CMeterView(), *this, MeterPaneRect(c.Width(), c.Height()));
  if (!pane) return nullptr;
  // The pane exists by now, so a throw below costs only the texts not yet set; the caller still
  // gets the pane.
  try {
    auto* host = dynamic_cast<CUIRenderer*>(GetParent());
    if (!host) throw std::runtime_error("no screen host");
    CTxMeter* meter = pane->panel();
    if (!meter) throw std::runtime_error("no meter panel");
    const DeviceObject& record = host->meterData;
    if (record.setupDone == 1 && host->clockOutOfSync != 0) meter->SetMeterHeaderStatus(CTxMeter::eMS_SYNCPROBLEM);
    const std::string serial = (FieldText(record.serial));
    const std::string model = GetMeterModelName();
    meter->SetMeterStatus(meterStatus);
    if (record.setupDone == 0) {
      meter->SetInfo(GetLocalizedString(kTextNotSetUp), model, serial);
    } else {
      const MeterPaneTexts texts = FormatMeterPaneTexts(record);
      // The pane does not show the battery text.
      meter->SetPatientInfo(texts.nameLine, texts.patientId, texts.time, texts.date, model, serial, "");
    }
    meter->SetBtnEditProfileText(GetLocalizedString(IsMeterAttachedMode34() ? kTextEditLegacy : kTextEditProfile));
    meter->RefreshDetails();
  } catch (const std::exception&) {
    LogMessage("Patient information not retrieved properly from meter", 2);
  }
  return pane;
}

CBackgroundColorView* CreateBackgroundColorView(CUIRenderer& host) {
  const ui::Rect c = host.GetClientRect();
  auto* panel = CreateScreenWindow(new CBackgroundColorView(), host,
                                   ScreenRect(ScreenPlace::BackgroundPanel, c.Width(), c.Height()));
  // On failure the host's pointer keeps the value it had.
  if (panel) host.backgroundPanel = panel;
  return panel;
}
