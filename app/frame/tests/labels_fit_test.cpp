// Every text the program shows fits the box it is drawn in and shows whole,
// in every language the program ships (assets/lang) and with a meter in
// mg/dL and in mmol/L: the main window with the program's own parts and the
// bundled sample meter goes through every meter and report screen, the
// states a meter brings them to (its clock out of step, a reminder row being
// added, error lines, no meter, a meter not set up), every drop-down list,
// pop-up, calendar and dialog they open, while the windowing layer reports
// what each paint draws. Edit fields count too: the value a screen loads
// into a field (a full date, "180", "10.0") or the hint it shows must fit
// inside the field's text area, within its frame. What counts as a fault is
// the label check's (label_check.h), one line each:
//
//   [DE_DE] MeterReminders: CTxStatic #1503 "Long-acting insulin" cut: 14 px too wide (needs 120x14, box 106x20)
//   [DE_DE] MeterReady-out-of-step: CTxMeter #101 "Gerätezeit weicht ab" covered by
//       CTxPictureControl #65535's picture "MeterSyncProblem.png"   (one line)
//
// The same lines go to labels-fit-<test>-<language>.txt beside the test program,
// and a picture of each screen, list, pop-up and dialog to
// labels-<language>-<where>.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <semaphore>
#include <set>
#include <string>
#include <vector>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/progress_dlg.h"
#include "app/dialogs/status_bar_view.h"
#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/program_parts.h"
#include "app/frame/renderer_host.h"
#include "app/frame/tests/label_check.h"
#include "app/host/navigation.h"
#include "app/host/saving_dlg.h"
#include "app/host/tests/host_test_support.h"
#include "app/host/ui_renderer.h"
#include "app/link/tv_qel_client.h"
#include "app/screens/backup_screen.h"
#include "app/screens/home_screen_picture.h"
#include "app/screens/meter_screens.h"
#include "app/screens/reminders_screen.h"
#include "app/screens/weekly_pattern_screen.h"
#include "app/update/tests/update_test_support.h"
#include "app/update/update_files.h"
#include "app/update/update_offer_dlg.h"
#include "app/update/update_progress_dlg.h"
#include "app/wizard/autosave_form.h"
#include "app/wizard/create_reports_page.h"
#include "app/wizard/create_reports_rules.h"
#include "app/wizard/glucose_target_form.h"
#include "app/wizard/meal_target_popup.h"
#include "app/wizard/report_select_screen.h"
#include "app/wizard/report_set_screen.h"
#include "app/wizard/report_target_pref_screen.h"
#include "app/wizard/wizard_autosave_step.h"
#include "app/wizard/wizard_target_step.h"
#include "app/wizard/wizard_timeframe_step.h"
#include "controls/tx_buttons.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_edit.h"
#include "controls/tx_gradient_button.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "controls/tx_month_cal.h"
#include "controls/tx_selection.h"
#include "controls/tx_static.h"
#include "controls/tx_tiles.h"
#include "shell/app_config.h"
#include "shell/app_paths.h"
#include "shell/dates.h"
#include "shell/glucose_units.h"
#include "shell/report_settings.h"
#include "tools/qelreport/meter_file.h"

namespace fs = std::filesystem;
using labelcheck::Describe;
using labelcheck::Misfits;
using labelcheck::Scene;

namespace {

// The languages the program ships: every "<code>_App_Strings.xml" of lang/.
std::vector<std::string> ShippedLanguages() {
  std::vector<std::string> codes;
  const std::string suffix = "_App_Strings.xml";
  for (const auto& e : fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / "assets" / "lang")) {
    const std::string name = e.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      codes.push_back(name.substr(0, name.size() - suffix.size()));
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Runs act on the GUI thread once ready() says so (asked each time the
// GUI's loops take a task).
void WhenTrue(std::function<bool()> ready, std::function<void()> act) {
  ui::PostTask([ready = std::move(ready), act = std::move(act)]() mutable {
    if (ready())
      act();
    else
      WhenTrue(std::move(ready), std::move(act));
  });
}

// A hidden window whose timer (on the virtual clock, which modal loops run)
// hands the active window to a function.
class DialogLooker : public ui::Window {
 public:
  explicit DialogLooker(std::function<void(ui::Window*)> look) : look_(std::move(look)) {
    CreateEx(0, "", "", ui::WS_POPUP, ui::Rect(0, 0, 1, 1), nullptr, 0);
    SetTimer(1, 20);
  }
  ~DialogLooker() override {
    if (ui::IsWindow(GetSafeHwnd())) DestroyWindow();
  }

 protected:
  void OnTimer(ui::UINT_PTR) override {
    if (ui::Window* top = ui::GetActiveWindow(); top && top != this) look_(top);
  }

 private:
  std::function<void(ui::Window*)> look_;
};

class LabelsFit : public dialogtest::DialogsTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
    InitStaticInstances();
    language_ = GetParam();
    LoadAssetLanguage(language_);
    SetAppLanguage(language_);
    SetDLLLanguageFile(AssetsFolder() + "lang/" + language_ + "_App_Strings.xml");
    FillProgramHooks(hooks_);
    frame_ = std::make_unique<CMainFrame>(renderer_, hooks_);
    ASSERT_TRUE(frame_->CreateMainFrame([this] { return client_.get(); }));
    frame_->ShowWindow(ui::SW_SHOW);
    // The frame is the program's main window (pop-ups close up to it).
    ui::SetMainWindow(frame_.get());
    host_ = renderer_.Renderer();
    ASSERT_NE(host_, nullptr);
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, host_->meterData, &error)) << error;
    host_->meterData.setupDone = 1;
    // The meter is present for the screen host, as the poll thread would
    // say; the poll thread and the meter timer (whose link has no meter)
    // stop, so that the modal loops' clock does not take it away again.
    frame_->MainView()->StopPolling();
    frame_->MainView()->KillTimer(kMeterTimerId);
    renderer_.SetFlag(HostFlag::MeterData, 1);
    host_->meterPresent.store(1);
  }
  void TearDown() override {
    ui::SetMainWindow(nullptr);
    frame_.reset();
    hosttest::FreeHostSemaphore();
    ReleaseStaticInstances();
    DialogsTest::TearDown();
    if (!misfits_.empty()) {
      const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::ofstream out("labels-fit-" + test.substr(0, test.find('/')) + "-" + language_ + ".txt");
      for (const std::string& line : misfits_) out << line << "\n";
    }
  }

  // Paints the whole main window again (in one paint, once what is pending
  // has settled) and checks every text drawn; the screen's picture goes
  // beside the test program.
  void Look(const std::string& where) {
    ui_.Pump();
    {
      Scene scene;
      frame_->Invalidate();
      frame_->UpdateWindow();
      ui_.SaveSnapshot(*frame_, "labels-" + language_ + "-" + where + ".png");
      Report(where, Misfits(scene, frame_.get()));
    }
    // The lists of the screen's drop-downs, each opened in turn.
    std::vector<CTxComboCtrl*> combos;
    collectCombos(frame_.get(), &combos);
    for (CTxComboCtrl* combo : combos) {
      ui_.Click(*combo);
      ui_.Pump();
      ui::Window& list = combo->GetListCtrl();
      if (list.GetSafeHwnd() && list.IsWindowVisible()) {
        Scene scene;
        list.Invalidate();
        list.UpdateWindow();
        ui_.SaveSnapshot(list, "labels-" + language_ + "-" + where + "-list-" + std::to_string(combo->GetDlgCtrlID()) +
                                   ".png");
        Report(where + " list " + Describe(*combo), Misfits(scene, list.GetTopLevelParent()));
      }
      combo->GetListCtrl().Close();
      ui_.Pump();
    }
  }
  void collectCombos(ui::Window* w, std::vector<CTxComboCtrl*>* out) {
    for (ui::Window* c = w->GetWindow(ui::GW_CHILD); c; c = c->GetWindow(ui::GW_HWNDNEXT)) {
      if (!c->IsWindowVisible() || !c->IsWindowEnabled()) continue;
      if (auto* combo = dynamic_cast<CTxComboCtrl*>(c))
        out->push_back(combo);
      else
        collectCombos(c, out);
    }
  }
  // Runs open (which opens a modal dialog) and checks the texts of the
  // dialog that comes up; inside, when given, runs in the dialog's loop
  // after that (to look at what the dialog opens and the states it
  // reaches); then the dialog is closed as the user closes it.
  void LookAtDialog(const std::string& where, const std::function<void()>& open,
                    const std::function<void(ui::Window&)>& inside = nullptr) {
    bool seen = false;
    DialogLooker looker([&](ui::Window* top) {
      if (top == frame_.get() || seen) return;
      seen = true;
      LookAtWindow(where, *top);
      if (inside) inside(*top);
      Close(*top);
    });
    open();
    ui_.Pump();
    EXPECT_TRUE(seen) << where << " showed no dialog";
  }
  // Runs open and looks at every dialog that comes up meanwhile (named
  // where-1, where-2, ...), each closed as the user closes it; returns how
  // many came up.
  int LookAtDialogs(const std::string& where, const std::function<void()>& open) {
    std::set<ui::HWND> handled;
    int count = 0;
    DialogLooker looker([&](ui::Window* top) {
      if (top == frame_.get() || !handled.insert(top->GetSafeHwnd()).second) return;
      LookAtWindow(where + "-" + std::to_string(++count), *top);
      Close(*top);
    });
    open();
    ui_.Pump();
    return count;
  }
  // An alert by its first button, another dialog by Escape (a dialog that
  // ends by itself may refuse it).
  static void Close(ui::Window& top) {
    if (auto* alert = dynamic_cast<CTxAlertBox*>(&top))
      alert->SendMessage(ui::WM_COMMAND, kAlertFirstButton, 0);
    else if (ui::IsWindow(top.GetSafeHwnd()))
      top.SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
  }
  // Paints a top-level window again and checks its texts.
  void LookAtWindow(const std::string& where, ui::Window& top) {
    Scene scene;
    top.Invalidate();
    top.UpdateWindow();
    ui_.SaveSnapshot(top, "labels-" + language_ + "-" + where + ".png");
    Report(where, Misfits(scene, &top));
  }
  void Report(const std::string& where, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      // The tab bar, the status bar and the strips show on many screens:
      // each fault once.
      if (!reported_.insert(line).second) continue;
      const std::string full = "[" + language_ + "] " + where + ": " + line;
      misfits_.push_back(full);
      ADD_FAILURE() << full;
    }
  }
  void ShowMeter(int id) {
    host_->currentMenuCode = 0;  // as the tab bar leaves an editor
    host_->currentGroup = kGroupMeter;
    host_->currentScreen = id;
    CActionController::GetInstance().RunAction(kGroupMeter, id, host_);
    ui_.Pump();
  }
  void ShowReport(int id) {
    host_->currentMenuCode = 0;  // as the tab bar leaves a page
    CActionController::GetInstance().GoToScreen(kGroupReport, id, false, host_);
    ui_.Pump();
  }
  // A link of the screen's strip, as the user clicks it.
  void Pick(int code) {
    host_->OnLabelClick(0, code);
    ui_.Pump();
  }

  // The window of the main window with that control id and type, shown or
  // not (null: none).
  template <class T>
  T* Find(ui::UINT id, ui::Window* root = nullptr) {
    if (!root) root = frame_.get();
    for (ui::Window* c = root->GetWindow(ui::GW_CHILD); c; c = c->GetWindow(ui::GW_HWNDNEXT)) {
      if (auto* t = dynamic_cast<T*>(c); t && c->GetDlgCtrlID() == id) return t;
      if (T* t = Find<T>(id, c)) return t;
    }
    return nullptr;
  }
  // Types into a field as the user does: a click, everything selected and
  // erased, the characters.
  void TypeInto(CTxEdit* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    edit->SetSel(0, -1);
    ui_.PressKey(ui::VK_BACK);
    ui_.TypeText(text);
    ui_.PressKey(ui::VK_END);
    ui_.Pump();
  }
  // The first window of that type under root (the main window), shown or not.
  template <class T>
  T* FindOfType(ui::Window* root = nullptr) {
    if (!root) root = frame_.get();
    for (ui::Window* c = root->GetWindow(ui::GW_CHILD); c; c = c->GetWindow(ui::GW_HWNDNEXT)) {
      if (auto* t = dynamic_cast<T*>(c)) return t;
      if (T* t = FindOfType<T>(c)) return t;
    }
    return nullptr;
  }
  // Selects a tile with a pop-up as the user does (a chosen tile is clicked
  // off first), which opens its pop-up.
  void SelectTile(ui::UINT tileId) {
    auto* tile = Find<CTxPersonalizationImage>(tileId);
    ASSERT_NE(tile, nullptr);
    if (tile->GetState()) {
      ui_.Click(*tile, ui::Point(40, 40));
      ui_.Pump();
    }
    ui_.Click(*tile, ui::Point(40, 40));
  }
  // Clicks a calendar button (under root) and looks at the calendar it
  // opens, then picks a day of its month (0: none) or closes it.
  void LookAtCalendar(const std::string& where, ui::Window* root, ui::UINT buttonId, CTxMonthCalPopup& calendar,
                      int pickDay = 0) {
    auto* button = Find<CTxImageButton>(buttonId, root);
    ASSERT_NE(button, nullptr) << where;
    ui_.Click(*button);
    ui_.Pump();
    ASSERT_TRUE(calendar.GetSafeHwnd()) << where << ": no calendar";
    LookAtWindow(where, calendar);
    if (pickDay) calendar.GetCalendarView()->DayPicked(pickDay);
    if (calendar.GetSafeHwnd()) calendar.DestroyWindow();
    ui_.Pump();
  }
  // The confirming link of a pop-up, as the user clicks it.
  void Confirm(ui::Window& holder, ui::UINT link) {
    holder.SendMessage(WM_TX_LABELCLICK, 0, link);
    ui_.Pump();
  }
  // Every report chosen: each tile shows its strip (days, the change link).
  void ChooseEveryReport() {
    for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy}) {
      settings->items = {};
      int at = 0;
      for (int32_t kind : {kReportSnapshot, kReportModalDay, kReportLogBook, kReportDailyStatistics, kReportMealEvent,
                           kReportMeterSettings})
        settings->items[at++] = REPORT_ITEM {kind};
    }
  }
  std::string Date(int year, int month, int day) const { return FormatLocaleDate(month, day, year); }
  CStatusBarView* StatusBar() { return host_->viewServices()->GetStatusBarView(); }
  // A value in the meter's unit as the user types it (mg/dL figures).
  std::string Typed(int mgdl) const {
    if (host_->meterData.glucoseUnit) return std::to_string(mgdl);
    return createreports::FormatTypedNumber(ToDisplayGlucose(mgdl), 1, CTxEdit::IsDecimal() != 0);
  }

  std::string language_;
  std::vector<std::string> misfits_;
  std::set<std::string> reported_;
  std::unique_ptr<DeviceObject> record_ = std::make_unique<DeviceObject>();
  std::unique_ptr<TVQELClient> client_ = std::make_unique<TVQELClient>(record_.get());
  RendererHost renderer_;
  FrameHooks hooks_;
  std::unique_ptr<CMainFrame> frame_;
  CUIRenderer* host_ = nullptr;
};

// Every meter screen, shown as navigation shows it; the settings editors
// reached through the strip's links, so that visited and current links are
// drawn as the user sees them; then again with a meter showing mmol/L.
TEST_P(LabelsFit, MeterScreens) {
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";
    const std::vector<std::string>& names = MeterScreenNames();
    for (int id = 1; id <= static_cast<int>(names.size()); ++id) {
      ShowMeter(id);
      Look(names[id - 1] + tag);
    }
    ShowMeter(kMeterReady);
    const struct {
      int code;
      const char* name;
    } links[] = {{kNavProfile, "Profile"},         {kNavMeterSettings, "Settings"},
                 {kNavLogbookInsulin, "Logbook"},  {kNavReminders, "Reminders"},
                 {kNavNotes, "Notes"},             {kNavHomeScreen, "HomeScreen"},
                 {kNavWeeklyPattern, "Pattern"},   {kNavDoseIncrements, "DoseIncrements"},
                 {kNavBackup, "Backup"},           {kNavProfile, "ProfileAgain"}};
    for (const auto& link : links) {
      Pick(link.code);
      Look(std::string("strip-") + link.name + tag);
    }
  }
}

// The states a real meter brings the meter screens to: its clock out of step
// (the panel's header, the settings editor's amber band, the status bar), a
// reminder row being added, an error line, no meter, a meter not set up; in
// both units.
TEST_P(LabelsFit, MeterStates) {
  const std::vector<std::string>& names = MeterScreenNames();
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";

    // The sample meter's clock stands in June 2025: checked, it is out of
    // step with the computer's (the clock is read again from the link's
    // record, which holds the sample too).
    std::string error;
    ASSERT_TRUE(LoadMeterFile(QEL_SAMPLE_FILE, *record_, &error)) << error;
    record_->setupDone = 1;
    record_->glucoseUnit = unit;
    record_->StoreDataValid(1);
    host_->meterData.dataValid = 1;
    ASSERT_EQ(host_->viewServices()->CheckMeterClock(), 1);
    for (int id : {kMeterReady, kMeterOutOfSync, kMeterConnected}) {
      ShowMeter(id);
      StatusBar()->ShowSyncProblem();
      Look(names[id - 1] + "-out-of-step" + tag);
    }
    ShowMeter(kMeterReady);
    Pick(kNavMeterSettings);
    StatusBar()->ShowSyncProblem();
    Look("strip-Settings-out-of-step" + tag);
    host_->meterData.dataValid = 0;
    renderer_.SetFlag(HostFlag::ClockOutOfSync, 0);
    StatusBar()->ShowMeterConnected();

    // A reminder row being added, with a 12- and a 24-hour clock.
    for (int clock : {1, 0}) {
      host_->meterData.clktyp = clock;
      ShowMeter(kMeterReady);
      Pick(kNavReminders);
      auto* add = Find<CTxGradiantButton>(kRemindersAddId);
      ASSERT_NE(add, nullptr);
      ui_.Click(*add);
      ui_.Pump();
      ASSERT_NE(Find<CTxGradiantButton>(kRemindersDoneId), nullptr);
      Look(std::string("strip-Reminders-adding-") + (clock ? "12h" : "24h") + tag);
    }
    host_->meterData.clktyp = 1;

    // The weekly pattern's error line: a high target under the low one, and
    // Tab.
    ShowMeter(kMeterReady);
    Pick(kNavWeeklyPattern);
    auto* patternSwitch = Find<CTxInsulinButtonControl>(kPatternSwitchId);
    ASSERT_NE(patternSwitch, nullptr);
    if (patternSwitch->GetState() == 0) {
      ui_.Click(*patternSwitch);
      ui_.Pump();
    }
    TypeInto(Find<CTxEdit>(kPatternLowEdit), Typed(150));
    TypeInto(Find<CTxEdit>(kPatternHighEdit), Typed(100));
    ui_.PressKey(ui::VK_TAB);
    ui_.Pump();
    ASSERT_TRUE(Find<CTxErrorCtrl>(kPatternError)->IsWindowVisible());
    Look("strip-Pattern-error" + tag);

    // No meter: the no-meter screen, the meter tab's and the report tab's.
    host_->meterPresent.store(0);
    renderer_.SetFlag(HostFlag::MeterData, 0);
    StatusBar()->ShowNoMeter();
    ShowMeter(kMeterInformatics);
    Look("no-meter" + tag);
    ShowReport(kReportReadyScreen);
    Look("no-meter-ReportHome" + tag);
    host_->meterPresent.store(1);
    renderer_.SetFlag(HostFlag::MeterData, 1);
    StatusBar()->ShowMeterConnected();

    // A meter not set up: the set-up pages and the panel's short layout.
    host_->meterData.setupDone = 0;
    for (int id : {kMeterSetupHome, kMeterSetupName, kMeterSetupTime, kMeterSetupReadyToSave, kMeterReady}) {
      ShowMeter(id);
      Look(names[id - 1] + "-not-set-up" + tag);
    }
    host_->meterData.setupDone = 1;
  }
}

// Every report screen: the wizard's steps as navigation shows them, the
// report menu's items picked from its strip.
TEST_P(LabelsFit, ReportScreens) {
  ChooseEveryReport();
  // The create-reports page on a custom range whose dates are as long as
  // dates get ("10/28/2025"), whatever day the check runs on.
  auto longDates = [&] {
    for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy}) {
      settings->dateRange.timeFrame = 4;
      settings->dateRange.start = DATE_RECORD {0, 10, 28, 2025};
      settings->dateRange.end = DATE_RECORD {0, 11, 28, 2025};
    }
    host_->reportSettingsWritten = 0;
  };
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";
    const struct {
      int id;
      const char* name;
    } steps[] = {{kReportReady, "ReportReady"},          {kReportConfirmName, "ConfirmName"},
                 {kReportTimeFrame, "TimeFrame"},        {kReportSelect, "ReportSelect"},
                 {kReportGlucoseTarget, "GlucoseTarget"}, {kReportAutoSave, "AutoSave"},
                 {kReportReadyToCreate, "ReadyToCreate"}, {kReportReadyScreen, "ReportHome"}};
    for (const auto& step : steps) {
      ShowReport(step.id);
      Look(step.name + tag);
    }
    ShowReport(kReportReadyScreen);
    const struct {
      int code;
      const char* name;
    } items[] = {{kNavReportSet, "ReportSet"},           {kNavPrefTimeframe, "PrefTimeframe"},
                 {kNavPrefAutoSave, "PrefAutoSave"},     {kNavPrefPrintColor, "PrefPrintColor"},
                 {kNavPrefQuickPrint, "PrefQuickPrint"}, {kNavPrefGlucoseTarget, "PrefGlucoseTarget"},
                 {kNavCreateReports, "CreateReports"},   {kNavReportSet, "ReportSetAgain"}};
    for (const auto& item : items) {
      if (item.code == kNavCreateReports) longDates();
      Pick(item.code);
      Look(std::string("menu-") + item.name + tag);
    }
  }
}

// The report screens in the states the user brings them to: auto-save on
// with a long folder (its naming list open), and the error lines of the
// glucose targets, the auto-save choice, the date range; in both units.
TEST_P(LabelsFit, ReportStates) {
  ChooseEveryReport();
  const std::string folder = (fs::path(dataDir_.path()) / "Reports of the whole family" / "Blood glucose").string();
  fs::create_directories(folder);
  auto autoSave = [&](int enabled, const std::string& where, int naming = 1) {
    for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy})
      settings->autoSave = REPORT_AUTO_SAVE {enabled, naming, where};
    ASSERT_TRUE(SaveReportSettings(GetReportSettingsPath(), host_->reportSettings));
  };
  auto click = [&](ui::UINT id) {
    auto* w = Find<ui::Window>(id);
    ASSERT_NE(w, nullptr) << id;
    ui_.Click(*w);
    ui_.Pump();
  };
  auto shows = [&](ui::UINT id) {
    auto* w = Find<ui::Window>(id);
    return w && w->IsWindowVisible();
  };
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";

    autoSave(1, folder);
    ShowReport(kReportAutoSave);
    Look("AutoSave-on" + tag);
    ShowReport(kReportReadyScreen);
    Pick(kNavPrefAutoSave);
    Look("menu-PrefAutoSave-on" + tag);
    Pick(kNavCreateReports);
    Look("menu-CreateReports-on" + tag);
    // Ticked on the page without a naming style: its auto-save error line.
    ShowReport(kReportReadyScreen);  // the page leaves its choice in the settings
    autoSave(0, folder, 0);
    Pick(kNavCreateReports);
    ui_.Click(*Find<CTxCtrlCheckBox>(createreports::kAutoSaveCheck), ui::Point(6, 6));
    ui_.Pump();
    ASSERT_TRUE(shows(createreports::kAutoSaveError));
    Look("menu-CreateReports-no-naming" + tag);

    // Auto-save on without a folder: the step's error line.
    autoSave(1, "");
    ShowReport(kReportAutoSave);
    click(kAutoSaveStepNext);
    ASSERT_TRUE(shows(kAutoSaveError));
    Look("AutoSave-error" + tag);
    autoSave(0, "");

    // A hypo threshold too low: the glucose-target step's and the
    // preference's error lines.
    ShowReport(kReportGlucoseTarget);
    TypeInto(Find<CTxEdit>(kTargetHypoEdit), Typed(20));
    click(kTargetStepNext);
    ASSERT_TRUE(shows(kTargetStepError));
    Look("GlucoseTarget-error" + tag);
    ShowReport(kReportReadyScreen);
    Pick(kNavPrefGlucoseTarget);
    TypeInto(Find<CTxEdit>(kTargetHypoEdit), Typed(20));
    Pick(kNavPrefTimeframe);  // refused: the values stay with their reason
    ASSERT_TRUE(shows(kTargetError));
    Look("menu-PrefGlucoseTarget-error" + tag);
    TypeInto(Find<CTxEdit>(kTargetHypoEdit), Typed(70));

    // The create-reports page: a low target above the high one, an end
    // before the start.
    Pick(kNavCreateReports);
    TypeInto(Find<CTxEdit>(createreports::kLowTarget), Typed(250));
    ui_.PressKey(ui::VK_TAB);
    ui_.Pump();
    ASSERT_TRUE(shows(createreports::kTargetsError));
    TypeInto(Find<CTxEdit>(createreports::kRangeEndField), Date(1995, 1, 1));
    ASSERT_TRUE(shows(createreports::kDateError));
    Look("menu-CreateReports-errors" + tag);
    ShowReport(kReportReadyScreen);
  }
}

// Every report screen's pop-ups as the user opens them: the tiles' daily and
// meal pop-ups (each as it opens, with its error line and its calendars), the
// date fields' calendars; in both units.
TEST_P(LabelsFit, ReportPopups) {
  ChooseEveryReport();
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";
    // The dates of an error: an end before the start.
    const std::string start = Date(2025, 6, 9), end = Date(2025, 6, 7);

    // The create-reports page.
    ShowReport(kReportReadyScreen);
    Pick(kNavCreateReports);
    auto* page = FindOfType<CReportCreateReportsView>();
    ASSERT_NE(page, nullptr);
    LookAtCalendar("CreateReports-calendar" + tag, page, createreports::kStartCalendarButton, page->calendar());
    LookAtCalendar("CreateReports-calendar-end" + tag, page, createreports::kEndCalendarButton, page->calendar());
    LookAtDialog("CreateReports-daily" + tag, [&] { SelectTile(createreports::kDailyTile); }, [&](ui::Window& holder) {
      LookAtCalendar("CreateReports-daily-calendar" + tag, &holder, createreports::kDailyStartButton, page->calendar());
      TypeInto(Find<CTxEdit>(createreports::kDailyStartField, &holder), start);
      TypeInto(Find<CTxEdit>(createreports::kDailyEndField, &holder), end);
      Confirm(holder, createreports::kDailyLink);
      EXPECT_TRUE(Find<CTxErrorCtrl>(createreports::kDailyError, &holder)->IsWindowVisible());
      LookAtWindow("CreateReports-daily-error" + tag, holder);
    });
    LookAtDialog("CreateReports-meal" + tag, [&] { SelectTile(createreports::kMealTile); }, [&](ui::Window& holder) {
      TypeInto(Find<CTxEdit>(createreports::kBeforeMealLow, &holder), Typed(50));
      Confirm(holder, createreports::kMealLink);
      EXPECT_TRUE(Find<CTxErrorCtrl>(createreports::kMealError, &holder)->IsWindowVisible());
      LookAtWindow("CreateReports-meal-error" + tag, holder);
    });

    // The report-set screen's meal pop-up.
    Pick(kNavReportSet);
    LookAtDialog("ReportSet-meal" + tag, [&] { SelectTile(reportset::kMealTile); }, [&](ui::Window& holder) {
      TypeInto(Find<CTxEdit>(mealpopup::kFieldIds[0], &holder), Typed(50));
      Confirm(holder, reportset::kMealLink);
      EXPECT_TRUE(Find<CTxErrorCtrl>(reportset::kMealError, &holder)->IsWindowVisible());
      LookAtWindow("ReportSet-meal-error" + tag, holder);
    });

    // The wizard: the time-frame step's calendars on a custom range, the
    // report step's pop-ups.
    for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy})
      settings->dateRange.timeFrame = timeframestep::kCustomRange;
    ShowReport(kReportTimeFrame);
    auto* timeFrame = FindOfType<CReportTimeframeView>();
    ASSERT_NE(timeFrame, nullptr);
    LookAtCalendar("TimeFrame-calendar" + tag, timeFrame, timeframestep::kStartButton, timeFrame->calendar());
    ShowReport(kReportSelect);
    auto* select = FindOfType<CReportSelectView>();
    ASSERT_NE(select, nullptr);
    // Its dates are picked in the calendar only: from 10 to 30 June 2025,
    // the end moved to the 1st.
    for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy}) {
      settings->dateRange.start = DATE_RECORD {0, 6, 10, 2025};
      settings->dateRange.end = DATE_RECORD {0, 6, 30, 2025};
    }
    LookAtDialog("ReportSelect-daily" + tag, [&] { SelectTile(reportselect::kDailyTile); }, [&](ui::Window& holder) {
      LookAtCalendar("ReportSelect-daily-calendar" + tag, &holder, reportselect::kEndCalendarButton,
                     select->calendar(), 1);
      Confirm(holder, reportselect::kDailyLink);
      EXPECT_TRUE(Find<CTxErrorCtrl>(reportselect::kDailyError, &holder)->IsWindowVisible());
      LookAtWindow("ReportSelect-daily-error" + tag, holder);
    });
    LookAtDialog("ReportSelect-meal" + tag, [&] { SelectTile(reportselect::kMealTile); }, [&](ui::Window& holder) {
      TypeInto(Find<CTxEdit>(mealpopup::kFieldIds[0], &holder), Typed(50));
      Confirm(holder, reportselect::kMealLink);
      EXPECT_TRUE(Find<CTxErrorCtrl>(reportselect::kMealError, &holder)->IsWindowVisible());
      LookAtWindow("ReportSelect-meal-error" + tag, holder);
    });
  }
}

// The dialogs every user meets: the about box and alert boxes with the
// longest messages of the language.
TEST_P(LabelsFit, Dialogs) {
  LookAtDialog("About", [&] { frame_->SendMessage(ui::WM_COMMAND, ID_HELP_ABOUT, 0); });
  const struct {
    int title, message;
    const char* name;
  } alerts[] = {{1475, 1512, "alert-save-failed"}, {1475, 1304, "alert-out-of-step"}};
  for (const auto& a : alerts)
    LookAtDialog(a.name, [&] { ShowAlertBox(a.title, GetLocalizedString(a.message), ui::MB_OK, frame_.get()); });

  // The busy box while a meter is read.
  host_->awaitingMeterData.store(1);
  LookAtDialog("progress", [&] {
    CTxProgressDlg dialog(GetLocalizedString(1547), 1, 1, *host_);
    dialog.DoModal();
  });
  host_->awaitingMeterData.store(0);

  // The saving dialog: while it saves, and as it ends.
  {
    DeviceObject request;
    CopyDeviceObject(request, host_->meterData);
    CSavingDlg::Options options;
    options.dispatch = [](DeviceObject&) {};
    options.stepMs = 5;
    CSavingDlg saving(host_, &request, options);
    LookAtDialog("saving", [&] { saving.DoModal(); }, [&](ui::Window& top) {
      saving.Caption().SetText(GetLocalizedString(1251));
      LookAtWindow("saving-end", top);
      // The meter answers once the request went out.
      WhenTrue([&] { return saving.Progress() > 0; }, [&] { host_->resultReady.store(1); });
    });
  }

  // The update offer, and the update's progress box while it downloads and
  // while the meter takes its firmware.
  {
    UPDATE_INFO info;
    const std::u16string description =
        u"<div class=\"application\"><p>Reports print faster.</p></div>"
        u"<div class=\"firmware\"><p>Meter menus in two new languages.</p></div>";
    info.description = static_cast<char16_t*>(std::calloc(description.size() + 1, sizeof(char16_t)));
    std::copy(description.begin(), description.end(), info.description);
    const std::u16string size = u"5767168", version = u"2.1.0", firmware = u"FW 3.4";
    std::copy(size.begin(), size.end(), info.sizeText);
    std::copy(version.begin(), version.end(), info.version);
    std::copy(firmware.begin(), firmware.end(), info.firmwareVersion);
    info.available = 1;
    int choice = 0;
    CUpdatesAvailable offer(&info, &choice, frame_.get(), [] { return false; });
    LookAtDialog("update-offer", [&] { offer.DoModal(); });
  }
  {
    updatetest::TestHost host;
    std::binary_semaphore started {0}, finish {0};
    host.script.download = [&](int32_t* received, int32_t* cancel) {
      std::atomic_ref<int32_t>(*received).store(1000);
      started.release();
      finish.acquire();
      return std::atomic_ref<int32_t>(*cancel).load() ? 0 : 1;
    };
    std::unique_ptr<UpdatesComponent> library = host.LoadUpdatesComponent();
    int running = 0, cancelled = 0;
    CTxUpdateProgressDlg download(frame_.get(), host, library.get(), 1, 4000, 0, &running, &cancelled);
    LookAtDialog("update-download", [&] { RunUpdateProgressDialog(download, host, &running); }, [&](ui::Window&) {
      started.acquire();
      finish.release();
    });
  }
  {
    updatetest::TestHost host;
    auto link = std::make_unique<DeviceObject>();
    link->StoreDataValid(1);
    host.linkRecord = link.get();
    host.firmware = nullptr;  // the meter takes its time
    const std::string pack = GetSharedDataFilePath(kUpdatePackFolder);
    fs::create_directories(pack);
    { std::ofstream(pack + "meter.bin") << "image"; }
    ASSERT_TRUE(RecordVerifiedImage(pack + "meter.bin"));
    int running = 0, cancelled = 0;
    CTxUpdateProgressDlg firmware(frame_.get(), host, nullptr, 0, 0, 1, &running, &cancelled);
    LookAtDialog("update-firmware", [&] { RunUpdateProgressDialog(firmware, host, &running); }, [&](ui::Window&) {
      link->StoreFirmwarePercent(100);
      link->StoreFirmwareState(kFirmwareDone);
    });
    DeleteFolderTree(pack);
  }
}

// The dialogs of the meter screens as the user opens them, in both units: a
// backup saved (where it went) and restored (what the backup holds), the
// home-screen picture's cropping dialog.
TEST_P(LabelsFit, MeterDialogs) {
  const std::string backup = (fs::path(dataDir_.path()) / "Sample Meter backup.zrv").string();
  for (int unit : {1, 0}) {
    host_->meterData.glucoseUnit = unit;
    const std::string tag = unit ? "" : "-mmol";
    ShowMeter(kMeterReady);
    Pick(kNavBackup);
    ui_.Dialogs().QueueFile(backup);
    EXPECT_GE(LookAtDialogs("backup-save" + tag, [&] {
                ui_.Click(*Find<ui::Window>(kBackupSaveButton));
                ui_.Pump();
              }),
              1);
    ASSERT_TRUE(fs::exists(backup));
    ui_.Dialogs().QueueFile(backup);
    EXPECT_GE(LookAtDialogs("backup-restore" + tag, [&] {
                ui_.Click(*Find<ui::Window>(kBackupRestoreButton));
                ui_.Pump();
              }),
              1);
    fs::remove(backup);

    ShowMeter(kMeterReady);
    Pick(kNavHomeScreen);
    auto* custom = Find<CTxPersonalizationImage>(kHomeCustomTile);
    ASSERT_NE(custom, nullptr);
    const ui::Rect c = custom->GetClientRect();
    // "Edit" on the custom picture's band.
    LookAtDialog("cropping" + tag, [&] { ui_.Click(*custom, ui::Point(c.right - 12, c.bottom - 22)); });
  }
}

// The check itself, on small scenes: what it finds and what it leaves.
class LabelCheck : public dialogtest::DialogsTest {
 protected:
  // A window that paints with a function.
  class Painted : public ui::Window {
   public:
    explicit Painted(std::function<void(ui::Painter&)> paint) : paint_(std::move(paint)) {}

   protected:
    void OnPaint(ui::Painter& p) override { paint_(p); }

   private:
    std::function<void(ui::Painter&)> paint_;
  };
};

TEST_F(LabelCheck, FindsTextsCoveredOrPrintedOverAndIconsCovered) {
  const ui::Font font("Arial", 16, 400);
  auto text = [&](ui::Painter& p, const ui::Rect& r, const char* t = "Logbook") {
    p.SelectFont(font);
    p.SetBkMode(ui::TRANSPARENT);
    p.SetTextColor(ui::RGB(0, 0, 0));
    p.DrawText(std::string_view(t), r, ui::DT_SINGLELINE | ui::DT_VCENTER);
  };
  // A picture with detail everywhere: stripes of two colours.
  ui::ImagePainter stripes(40, 40);
  for (int x = 0; x < 40; x += 4) {
    stripes.FillSolidRect(ui::Rect(x, 0, x + 2, 40), ui::RGB(20, 120, 200));
    stripes.FillSolidRect(ui::Rect(x + 2, 0, x + 4, 40), ui::RGB(250, 250, 250));
  }
  const ui::Image detail = stripes.GetImage();
  const ui::Image icon = ui::Image::Create(24, 24, 0xFF3060C0);
  struct Child {
    ui::Rect rect;
    std::function<void(ui::Painter&)> paint;
    ui::DWORD style = 0;
  };
  const struct {
    const char* name;
    std::vector<Child> children;  // the first made stands on top
    std::string found;            // part of the one line expected, or "" for none
  } cases[] = {
      {"a text on a band",
       {{ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) {
           p.FillSolidRect(ui::Rect(0, 0, 200, 40), ui::RGB(51, 165, 223));
           text(p, ui::Rect(4, 0, 200, 40));
         }}},
       ""},
      {"a text on a gradient",
       {{ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) {
           p.FillGradientV(ui::Rect(0, 0, 200, 40), ui::RGB(250, 250, 250), ui::RGB(200, 200, 200));
           text(p, ui::Rect(4, 0, 200, 40));
         }}},
       ""},
      {"a text a later control's picture lies over",
       {{ui::Rect(20, 0, 44, 40), [&](ui::Painter& p) { p.DrawImage(icon, 0, 8); }},
        {ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) { text(p, ui::Rect(4, 0, 200, 40)); }}},
       "\"Logbook\" covered by (anonymous namespace)::LabelCheck::Painted's picture"},
      {"a text over a picture's detail",
       {{ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) {
           p.DrawImage(detail, ui::Rect(0, 0, 80, 40));
           text(p, ui::Rect(4, 0, 200, 40));
         }}},
       "\"Logbook\" printed over (anonymous namespace)::LabelCheck::Painted's picture"},
      {"a text across a band's edge",
       {{ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) {
           p.FillSolidRect(ui::Rect(0, 0, 200, 40), ui::RGB(255, 255, 255));
           p.FillSolidRect(ui::Rect(0, 0, 30, 40), ui::RGB(51, 165, 223));
           text(p, ui::Rect(4, 0, 200, 40));
         }}},
       "\"Logbook\" printed over the edge of (anonymous namespace)::LabelCheck::Painted's filled shape 30x40"},
      {"a text drawn again over its own selection",
       {{ui::Rect(0, 0, 200, 40), [&](ui::Painter& p) {
           text(p, ui::Rect(4, 0, 200, 40));
           p.FillSolidRect(ui::Rect(4, 8, 40, 32), ui::RGB(0, 120, 215));
           text(p, ui::Rect(4, 0, 200, 40));
         }}},
       ""},
      {"an icon another control lies over",
       {{ui::Rect(30, 0, 100, 40),
         [&](ui::Painter& p) { p.FillSolidRect(ui::Rect(0, 0, 70, 40), ui::RGB(90, 90, 90)); }},
        {ui::Rect(0, 0, 60, 40), [&](ui::Painter& p) { p.DrawImage(icon, 30, 8); }}},
       "Painted's picture covered by (anonymous namespace)::LabelCheck::Painted's filled shape 70x40"},
      {"rows of a list that scrolls, cut at its edge",
       {{ui::Rect(0, 0, 200, 30), [&](ui::Painter& p) { text(p, ui::Rect(4, 20, 200, 44)); }, ui::WS_VSCROLL}},
       ""},
      {"a text cut at its window's edge",
       {{ui::Rect(0, 0, 200, 30), [&](ui::Painter& p) { text(p, ui::Rect(4, 20, 200, 44)); }}},
       "\"Logbook\" cut:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted top([](ui::Painter& p) { p.FillSolidRect(ui::Rect(0, 0, 300, 100), ui::RGB(255, 255, 255)); });
    ASSERT_TRUE(top.CreateEx(0, "", "", ui::WS_POPUP | ui::WS_VISIBLE, ui::Rect(0, 0, 300, 100), nullptr, 0));
    std::vector<std::unique_ptr<Painted>> children;
    for (const Child& child : c.children) {
      children.push_back(std::make_unique<Painted>(child.paint));
      ASSERT_TRUE(
          children.back()->CreateEx(0, "", "", ui::WS_CHILD | ui::WS_VISIBLE | child.style, child.rect, &top, 0));
    }
    ui_.Pump();
    Scene scene;
    top.Invalidate();
    top.UpdateWindow();
    const std::vector<std::string> lines = Misfits(scene, &top);
    if (c.found.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "nothing found" : lines.front() + " / " + lines.back());
      EXPECT_NE(lines[0].find(c.found), std::string::npos) << lines[0];
    }
    children.clear();
    top.DestroyWindow();
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LabelsFit, ::testing::ValuesIn(ShippedLanguages()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
