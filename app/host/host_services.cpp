// The screen host's services: the report-settings records, the screen after
// a meter attach, the guided set-up's change list and the closing of
// pop-ups. (The save to the meter is in saving_dlg.cpp.)

#include <cstdio>
#include <ctime>

#include "app/dialogs/alert_box.h"
#include "app/host/ui_renderer.h"
#include "app/link/meter_link.h"
#include "shell/app_log.h"
#include "shell/dates.h"
#include "shell/text_convert.h"

namespace {

// The report profile's texts 0 to 3 from the record: first name, middle
// initial, last name, patient id.
void FillProfile(CReportSettings& settings, const DeviceObject& record) {
  // The record's numbering is not the profile's: ptname3 belongs in slot 1 and ptname2 in slot 2.
  // The crossed assignments below are deliberate and must not be put in numeric order.
  settings.profile.SetString0(FieldText(record.ptname1));
  settings.profile.SetString1(FieldText(record.ptname3));
  settings.profile.SetString2(FieldText(record.ptname2));
  settings.profile.SetString3(FieldText(record.ptid));
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool ReportSettingsFileExists() {
  std::FILE* f = std::fopen(GetReportSettingsPath().c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// std::tm counts months from 0 and years from 1900: tm_mon 2 with tm_year 124 becomes month 3 of
// 2024.
DATE_RECORD DateOf(const std::tm& t) {
  DATE_RECORD d;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.year = t.tm_year + 1900;
  return MakeDateRecord(d);
}

}  // namespace

// Time frame codes 0 to 3 stand for 7, 14, 21 and 28 days, with today counted as one of them. Code
// 1 on 20 March goes back 13 days and starts on 7 March. Any other code leaves the start equal to
// today.
void ComputeReportDateRange(REPORT_DATE_RANGE& range, std::time_t now) {
  std::tm today {};
  localtime_r(&now, &today);
  std::tm start = today;
  const int code = range.timeFrame;
  if (code >= 0 && code <= 3) {
    const int days = 7 * (code + 1);
    std::tm midnight = today;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // Lets mktime work out whether daylight saving held at midnight, which can differ from now on
    // the day of a change.
    midnight.tm_isdst = -1;
    std::time_t s = std::mktime(&midnight) - static_cast<std::time_t>(days - 1) * 86400;
    localtime_r(&s, &start);
    // A daylight-saving change in between leaves the instant an hour before
    // midnight: the start date is the next day.
    if (start.tm_hour == 23) {
      // The opposite change lands at 01:00 on the right date and needs no correction.
      s += 3600;
      localtime_r(&s, &start);
    }
  }
  range.start = DateOf(start);
  range.end = DateOf(today);
}

// With seed set, a missing file also puts defaults and the meter's profile into reportSettings.
// Nothing is written to disk here; that is left to the caller.
int CUIRenderer::CheckReportSettingsFile(int seed) {
  if (ReportSettingsFileExists()) {
    reportSettings.isNew = 0;
    return 1;
  }
  reportSettings.isNew = 1;
  if (seed) {
    reportSettings.Reset();
    FillProfile(reportSettings, meterData);
  }
  return 0;
}

void RefreshReportSettingsFileState(CUIRenderer* host) {
  if (!host) host = theScreenHost.load();
  if (!host) return;
  if (ReportSettingsFileExists()) {
    host->reportSettings.isNew = 0;
    return;
  }
  host->reportSettings.isNew = 1;
  // One open step window is enough reason to write the file, so the loop stops at the first one
  // found. With none open, only isNew changes.
  for (ui::Window* step : {host->confirmNameView, host->timeFrameView, host->reportSelectView, host->readyToCreateView,
                           host->glucoseTargetView, host->autoSaveView}) {
    if (step) {
      SaveReportSettings(GetReportSettingsPath(), host->reportSettings);
      break;
    }
  }
}

int CUIRenderer::InitReportSettings() {
  // Read over a copy so that fields the file lacks keep their values.
  CReportSettings read;
  reportSettings.CopyTo(read);
  read.Load(reportSettings, GetReportSettingsPath());
  // Must follow the load, since the range is derived from the time frame that reportSettings then
  // holds.
  ComputeReportDateRange(reportSettings.dateRange, std::time(nullptr));
  activeReportSettings = &reportSettings;
  return 1;
}

int CUIRenderer::LoadReportSettings() {
  if (!CheckReportSettingsFile(1)) {
    reportSettings.Reset();
    SaveReportSettings(GetReportSettingsPath(), reportSettings);
    reportSettings.CopyTo(reportSettingsCopy);
    reportCopyStale = 0;
    reportSettingsChanged = 0;
  }
  // The file is read again only when the copy was marked stale; otherwise values already changed
  // in the copy survive this call.
  if (reportCopyStale) {
    CReportSettings read;
    reportSettingsCopy.CopyTo(read);
    read.Load(reportSettingsCopy, GetReportSettingsPath());
    // The preferences of the file, the date range of start-up.
    reportSettingsCopy.dateRange.start = reportSettings.dateRange.GetStart();
    reportSettingsCopy.dateRange.end = reportSettings.dateRange.GetEnd();
    CopyProfileToReportSettings();
  }
  reportCopyStale = 0;
  // From here on activeReportSettings points at the copy, whereas InitReportSettings points it at
  // reportSettings itself.
  activeReportSettings = &reportSettingsCopy;
  return 1;
}

void CUIRenderer::CopyProfileToReportSettings() {
  FillProfile(reportSettingsCopy, meterData);
  FillProfile(reportSettings, meterData);
}

// The first item that counts settles the answer. Empty slots and kind 0 are passed over, and in
// mode 34 a list holding only the meal event and meter settings reports gives 0.
int HasPrintableReportItem(CUIRenderer* host) {
  if (!host) return 0;
  const bool legacy = IsMeterAttachedMode34();
  for (const auto& item : host->reportSettings.items) {
    if (!item || item->kind == 0) continue;
    if (legacy && (item->kind == kReportMealEvent || item->kind == kReportMeterSettings)) continue;
    return 1;
  }
  return 0;
}

// Later reasons outrank earlier ones: firmware updated replaces the update offer, and a clock out
// of sync returns at once. The consume argument guards only attachPending, firmwareUpdated and
// quickPrintArmed. Even a mere query can set quickPrintSuppressed, reload the settings copy and
// change *group.
int ChooseScreenAfterAttach(CUIRenderer* host, int* group, int consume, int clockAndUpdateOnly) {
  if (!host) return 0;
  int result = 0;
  if (host->attachPending) {
    if (host->updateAvailable) {
      result = kMeterUpdate;
      host->quickPrintSuppressed = 1;
    }
    if (consume) host->attachPending = 0;
  }
  HostViewServices* services = host->viewServices();
  if (services && services->CheckMeterClock()) {
    host->quickPrintSuppressed = 1;
    return kMeterOutOfSync;
  }
  if (clockAndUpdateOnly) return result;
  if (host->firmwareUpdated.load()) {
    result = kMeterUpdatedFirmware;
    if (consume) host->firmwareUpdated.store(0);
  }
  // The report viewer is considered only when quick print is armed, switched on and not
  // suppressed, and no update is on offer.
  if (host->quickPrintSuppressed || host->quickPrintArmed == 0 || host->reportSettings.quickPrint != 1 ||
      host->updateAvailable)
    return result;
  host->LoadReportSettings();
  if (HasPrintableReportItem(host)) {
    CReportSettings& copy = host->reportSettingsCopy;
    // LoadReportSettings refreshes the profile only for a stale copy, so the attached meter's
    // names and id are set here in every case.
    copy.profile.SetString0(FieldText(host->meterData.ptname1));
    copy.profile.SetString1(FieldText(host->meterData.ptname3));
    copy.profile.SetString2(FieldText(host->meterData.ptname2));
    copy.profile.SetString3(FieldText(host->meterData.ptid));
    if (group) *group = kGroupReport;
    result = kReportViewer;
  }
  // Disarms even when no item was printable, so one arming gives one attempt. GoToScreen arms it
  // again when it shows the no-meter screen.
  if (consume) host->quickPrintArmed = 0;
  return result;
}

void BuildSetupChangeList(CUIRenderer* host) {
  if (!host) return;
  DeviceObject& r = host->meterData;
  int i = 0;
  // Codes are packed without gaps. A record with an id but no name, and with the clock known, gets
  // 12, 2, 4, 16, 14 and a count of 5.
  if (r.ptname1[0] || r.ptname3[0] || r.ptname2[0]) r.changeCodes[i++] = 10;
  if (r.ptid[0]) r.changeCodes[i++] = 12;
  // Without the computer's local time the record holds the clock read from
  // the meter: written back it would set the meter back.
  if (!host->setupClockUnread) {
    r.changeCodes[i++] = 2;
    r.changeCodes[i++] = 4;
  }
  for (int code : {16, 14}) r.changeCodes[i++] = code;
  r.changeCount = i;
}

void BuildSetupDoneChangeList(CUIRenderer* host) {
  if (!host) return;
  DeviceObject& r = host->meterData;
  // Overwrites the first entry and sets the count to 1, so codes left from an earlier list are no
  // longer part of the request.
  r.changeCodes[0] = 79;
  r.setupDone = 1;
  r.changeCount = 1;
}

int CloseAllPopups() {
  ui::Window* main = ui::GetMainWindow();
  ui::Window* w = ui::GetActiveWindow();
  while (w && w->GetSafeHwnd() && w != main) {
    // The owner is fetched before the close, because w may no longer exist afterwards. The walk
    // goes on to the owner even if a window declines to close.
    ui::Window* owner = w->GetParent();
    w->SendMessage(ui::WM_CLOSE);
    w = owner;
  }
  return 1;
}

void CloseAlertBox() {
  ui::Window* main = ui::GetMainWindow();
  if (!main) return;
  // Walks up from the active window and deals with the first alert box only; other kinds of pop-up
  // stay open.
  for (ui::Window* w = ui::GetActiveWindow(); w && w != main; w = w->GetParent()) {
    if (auto* box = dynamic_cast<CTxAlertBox*>(w)) {
      // Only one owned (directly or through other pop-ups) by the main window.
      ui::Window* top = box->GetParent();
      while (top && top != main) top = top->GetParent();
      if (top == main) box->SendMessage(ui::WM_CLOSE);
      return;
    }
  }
}
