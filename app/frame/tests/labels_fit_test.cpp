// Every text the program shows fits the box it is drawn in, in every
// language the program ships (assets/lang): the main window with the program's
// own parts and the bundled sample meter goes through every meter and report
// screen, and the dialogs and pop-ups they open, while the windowing layer
// reports each text a paint draws with the pixels it covers and the box it
// may show in. Edit fields count too: the value a screen loads into a field
// (a full date, "180", "10.0") or the hint it shows must fit inside the
// field's text area, within its frame. A text cut by its box, shortened with
// an ellipsis or running into another window's text is a failure, one line
// each:
//
//   [DE_DE] MeterReminders: CTxStatic #1503 "Long-acting insulin" cut: 14 px too wide (needs 120x14, box 106x20)
//
// The same lines go to labels-fit-<test>-<language>.txt beside the test program,
// and a picture of each screen to labels-<language>-<screen>.png.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/program_parts.h"
#include "app/frame/renderer_host.h"
#include "app/host/navigation.h"
#include "app/host/tests/host_test_support.h"
#include "app/host/ui_renderer.h"
#include "app/link/tv_qel_client.h"
#include "app/screens/meter_screens.h"
#include "app/dialogs/alert_box.h"
#include "controls/tx_dropdown.h"
#include "controls/tx_library.h"
#include "shell/app_config.h"
#include "shell/report_settings.h"
#include "tools/qelreport/meter_file.h"

namespace fs = std::filesystem;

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

// A window as a failure line names it: its class and control id.
std::string Describe(const ui::Window& w) {
  int status = 0;
  char* plain = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : typeid(w).name();
  std::free(plain);
  if (const ui::UINT id = w.GetDlgCtrlID()) name += " #" + std::to_string(id);
  return name;
}

std::string Size(const ui::Rect& r) { return std::to_string(r.Width()) + "x" + std::to_string(r.Height()); }

// One text a paint drew, in screen coordinates, with the window named.
struct Drawn {
  const ui::Window* window = nullptr;  // compared only: it may be gone
  const ui::Window* top = nullptr;
  std::string control;
  std::string text;
  std::string shown;
  bool shortened = false;
  ui::Rect box;
  ui::Rect ink;
};

// Keeps what the painters report while it lives.
class DrawnTexts {
 public:
  DrawnTexts() {
    ui::SetDrawnTextListener([this](const ui::DrawnText& d) {
      if (!d.window || (d.ink.IsEmpty() && !d.shortened)) return;
      auto* w = const_cast<ui::Window*>(d.window);
      Drawn drawn {w, w->GetTopLevelParent(), Describe(*w), d.text, d.shown, d.shortened, d.box, d.ink};
      // A drop-down shortens its text itself ("Long-acting i..."): the text
      // drawn is not the one it holds.
      if (auto* combo = dynamic_cast<CTxComboCtrl*>(w); combo && !combo->GetText().empty()) {
        const std::string full = "  " + combo->GetText();
        if (d.text != full) {
          drawn.text = full;
          drawn.shown = d.text;
          drawn.shortened = true;
        }
      }
      w->ClientToScreen(&drawn.box);
      w->ClientToScreen(&drawn.ink);
      texts.push_back(std::move(drawn));
    });
  }
  ~DrawnTexts() { ui::SetDrawnTextListener(nullptr); }
  std::vector<Drawn> texts;
};

// The problems of the texts drawn: one line each (without the language).
std::vector<std::string> Misfits(const std::vector<Drawn>& texts) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  auto add = [&](const std::string& line) {
    if (seen.insert(line).second) lines.push_back(line);
  };
  for (const Drawn& d : texts) {
    if (d.box.IsEmpty()) continue;  // not shown at all
    const std::string what = d.control + " \"" + d.text + "\"";
    if (d.shortened) add(what + " shortened to \"" + d.shown + "\"");
    // The ink is rounded out to whole pixels: a glyph's edge a pixel past
    // its box is antialiasing, not a cut letter.
    const int wide = std::max(0, d.box.left - d.ink.left - 1) + std::max(0, d.ink.right - d.box.right - 1);
    const int tall = std::max(0, d.box.top - d.ink.top - 1) + std::max(0, d.ink.bottom - d.box.bottom - 1);
    if (wide || tall) {
      std::string by;
      if (wide) by += std::to_string(wide) + " px too wide";
      if (tall) by += std::string(by.empty() ? "" : ", ") + std::to_string(tall) + " px too tall";
      add(what + " cut: " + by + " (needs " + Size(d.ink) + ", box " + Size(d.box) + ")");
    }
  }
  // Texts that run into each other (a window that draws the same text twice,
  // as a shadow, is no fault).
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const Drawn& a = texts[i];
      const Drawn& b = texts[j];
      if (a.top != b.top || (a.window == b.window && a.text == b.text)) continue;
      // What shows of each (a cut text is reported above).
      const ui::Rect ia = a.ink.Intersect(a.box);
      const ui::Rect ib = b.ink.Intersect(b.box);
      if (!ia.Intersects(ib)) continue;
      const bool aFirst = a.control + a.text < b.control + b.text;
      const Drawn& x = aFirst ? a : b;
      const Drawn& y = aFirst ? b : a;
      add(x.control + " \"" + x.text + "\" runs into " + y.control + " \"" + y.text + "\"");
    }
  return lines;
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

  // Paints the whole main window again and checks every text drawn; the
  // screen's picture goes beside the test program.
  void Look(const std::string& where) {
    DrawnTexts drawn;
    frame_->Invalidate();
    ui_.Pump();
    ui_.SaveSnapshot(*frame_, "labels-" + language_ + "-" + where + ".png");
    Report(where, drawn.texts);
    // The lists of the screen's drop-downs, each opened in turn.
    std::vector<CTxComboCtrl*> combos;
    collectCombos(frame_.get(), &combos);
    for (CTxComboCtrl* combo : combos) {
      DrawnTexts list;
      ui_.Click(*combo);
      ui_.Pump();
      std::vector<Drawn> rows;
      for (const Drawn& d : list.texts)
        if (d.top != frame_.get()) rows.push_back(d);
      Report(where + " list " + Describe(*combo), rows);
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
  // dialog that comes up, then closes it (an alert by its first button,
  // another dialog as Cancel would).
  void LookAtDialog(const std::string& where, const std::function<void()>& open) {
    DrawnTexts drawn;
    bool seen = false;
    DialogLooker looker([&](ui::Window* top) {
      if (top == frame_.get() || seen) return;
      seen = true;
      drawn.texts.clear();
      top->Invalidate();
      top->UpdateWindow();
      ui_.SaveSnapshot(*top, "labels-" + language_ + "-" + where + ".png");
      std::vector<Drawn> mine;
      for (const Drawn& d : drawn.texts)
        if (d.top == top) mine.push_back(d);
      Report(where, mine);
      if (auto* alert = dynamic_cast<CTxAlertBox*>(top))
        alert->SendMessage(ui::WM_COMMAND, kAlertFirstButton, 0);
      else if (auto* dialog = dynamic_cast<ui::Dialog*>(top))
        dialog->EndDialog(ui::IDCANCEL);
    });
    open();
    ui_.Pump();
    EXPECT_TRUE(seen) << where << " showed no dialog";
  }
  void Report(const std::string& where, const std::vector<Drawn>& texts) {
    for (const std::string& line : Misfits(texts)) {
      // The tab bar, the status bar and the strips show on many screens:
      // each fault once.
      if (!reported_.insert(line).second) continue;
      const std::string full = "[" + language_ + "] " + where + ": " + line;
      misfits_.push_back(full);
      ADD_FAILURE() << full;
    }
  }
  void ShowMeter(int id) {
    host_->currentGroup = kGroupMeter;
    host_->currentScreen = id;
    CActionController::GetInstance().RunAction(kGroupMeter, id, host_);
    ui_.Pump();
  }
  void ShowReport(int id) {
    CActionController::GetInstance().GoToScreen(kGroupReport, id, false, host_);
    ui_.Pump();
  }
  // A link of the screen's strip, as the user clicks it.
  void Pick(int code) {
    host_->OnLabelClick(0, code);
    ui_.Pump();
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

// Every report screen: the wizard's steps as navigation shows them, the
// report menu's items picked from its strip.
TEST_P(LabelsFit, ReportScreens) {
  // Every report chosen: each tile shows its strip (days, the change link).
  for (CReportSettings* settings : {&host_->reportSettings, &host_->reportSettingsCopy}) {
    settings->items = {};
    int at = 0;
    for (int32_t kind : {kReportSnapshot, kReportModalDay, kReportLogBook, kReportDailyStatistics, kReportMealEvent,
                         kReportMeterSettings})
      settings->items[at++] = REPORT_ITEM {kind};
  }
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
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LabelsFit, ::testing::ValuesIn(ShippedLanguages()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
