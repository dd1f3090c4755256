#pragma once
// The report screens on the screen host's test fixture (a headless main view
// with the real status bar): the library's screens registered, a meter of
// the current family present in the host's record, and helpers to show a
// report screen, pick a report menu item, read the report-settings file and
// save snapshots.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/host/tests/host_test_support.h"
#include "app/wizard/tests/popup_test_support.h"
#include "app/wizard/glucose_target_form.h"
#include "app/wizard/report_screens.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_library.h"
#include "platform/ui/text/decimal_separator.h"
#include "reports/report_output_state.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/report_settings.h"
#include "shell/tests/test_support.h"

namespace wizardtest {

// A stored date as "year-month-day".
inline std::string DateText(const DATE_RECORD& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// The Tab order round the edits of the glucose-target form: each edit
// forward, then each back with Shift.
struct TabMove {
  ui::UINT from;
  int shift;
  ui::UINT to;
};
inline constexpr TabMove kTargetTabMoves[] = {
    {kTargetLowEdit, 0, kTargetHighEdit}, {kTargetHighEdit, 0, kTargetHypoEdit}, {kTargetHypoEdit, 0, kTargetLowEdit},
    {kTargetLowEdit, 1, kTargetHypoEdit}, {kTargetHypoEdit, 1, kTargetHighEdit}, {kTargetHighEdit, 1, kTargetLowEdit}};

class ReportScreensTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    InitStaticInstances();
    SetDLLLanguageFile(AssetsFolder() + "lang/EN_US_App_Strings.xml");
    RegisterReportScreens();
    CreateHost();
    AttachMeter(1);
    // The report tab makes sure the file exists before its first screen.
    SaveReportSettings(GetReportSettingsPath(), host_->reportSettings);
  }
  void TearDown() override {
    for (const std::string& name : ReportScreenNames()) RegisterScreenBuilder(kGroupReport, name, nullptr);
    SetReportClockForTesting({});
    HostTest::TearDown();
    ReleaseStaticInstances();
  }

  // A set-up meter of the current family in the host's record, showing
  // mg/dL (unit 1) or mmol/L (0).
  void AttachMeter(int unit) {
    DeviceObject& r = host_->meterData;
    r.setupDone = 1;
    r.glucoseUnit = unit;
    std::strcpy(r.serial, "SN8471206");
    std::strcpy(r.ptname1, "Alex");
    std::strcpy(r.ptname2, "Sample");
    std::strcpy(r.ptid, "ID-4711");
    r.targetOn = 1;
    r.targetLow = 80;
    r.targetHigh = 160;
    host_->meterPresent.store(1);
  }
  void Language(const std::string& code) {
    LoadAssetLanguage(code);
    SetAppLanguage(code);
    SetDLLLanguageFile(AssetsFolder() + "lang/" + code + "_App_Strings.xml");
  }
  // Shows report screen id as navigation does.
  void Show(int id) {
    CActionController::GetInstance().GoToScreen(kGroupReport, id, false, host_);
    ui_.Pump();
  }
  // The report home, then the menu item: what a user does to reach a
  // preference.
  void ShowFromMenu(int code) {
    Show(kReportReadyScreen);
    host_->OnLabelClick(0, code);
    ui_.Pump();
  }
  // A click on another report menu item (the host's leave check runs).
  void Pick(int code) {
    host_->OnLabelClick(0, code);
    ui_.Pump();
  }
  template <typename V>
  V* Slot(int id) {
    ui::Window** slot = host_->ScreenSlot(kGroupReport, id);
    return slot ? dynamic_cast<V*>(*slot) : nullptr;
  }
  // The report-settings file's lines (the text the file holds).
  std::vector<std::string> FileLines() {
    CReportSettings read;
    const std::string bytes = ReadBinaryFile(GetReportSettingsPath());
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    std::string text;
    for (char16_t u : units) text += u < 0x80 ? static_cast<char>(u) : '?';
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(text.substr(from, at - from));
    return lines;
  }
  // A line of the report-settings file ("" when it has no such line).
  std::string Line(size_t i) {
    const std::vector<std::string> lines = FileLines();
    return i < lines.size() ? lines[i] : "";
  }
  void RemoveSettingsFile() {
    const std::string path = GetReportSettingsPath();
    std::remove(path.c_str());
  }
  // The saved glucose targets, and whether the report uses them (custom 1)
  // or the meter's.
  void SaveTargets(double low, double high, double hypo, int custom) {
    REPORT_TARGETS& t = host_->reportSettings.targets;
    t.customTargetMin = low;
    t.customTargetMax = high;
    t.hypoThreshold = hypo;
    t.useCustomTarget = custom;
  }
  // A click on a button, and what it posts run.
  void Press(CTxGradiantButton& button) {
    ui_.Click(button);
    ui_.Pump();
  }
  // The whole main window as "host-<name>.png".
  void SnapshotMain(const std::string& name) { Snapshot(main_, name); }
  ui::Rect InHost(ui::Window* w) {
    ui::Rect r = w->GetWindowRect();
    host_->ScreenToClient(&r);
    return r;
  }
};

// The report screens that choose reports by tiles (report set, report
// step): decimals written with a dot and the report clock at noon on
// 10 March 2025.
class TileScreensTest : public ReportScreensTest {
 protected:
  void SetUp() override {
    ReportScreensTest::SetUp();
    ui::SetDecimalSeparatorOverride(".");
    SetReportClockForTesting([] { return LocalNoon(2025, 3, 10); });
  }
  void TearDown() override {
    ui::SetDecimalSeparatorOverride("");
    ReportScreensTest::TearDown();
  }
  // The saved and the working copy both hold these reports, in order.
  void ChooseInBothCopies(std::initializer_list<REPORT_ITEM> items) {
    for (CReportSettings* s : {&host_->reportSettings, &host_->reportSettingsCopy}) {
      s->items = {};
      size_t at = 0;
      for (const REPORT_ITEM& item : items) s->items[at++] = item;
    }
  }
};

}  // namespace wizardtest
