#include "app/frame/program_start.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/dialogs/splash.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/renderer_host.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/dates.h"
#include "shell/xml_key_value.h"
#include "controls/tx_library.h"
#include "platform/debug_output.h"
#include "platform/single_instance.h"
#include "platform/ui/ui.h"

namespace {

std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

void reportSinceStart(const char* line, const char* what) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_started).count();
  std::printf("%s %lld %s\n", line, static_cast<long long>(ms), what);
  std::fflush(stdout);
}

}  // namespace

const char* GetProductName() { return "Clarivane Trevant"; }

namespace {

// The start-up splash; with the first-paint report on, its first paint is
// reported and the program ends there.
class StartSplash : public CTxSplash {
 public:
  explicit StartSplash(bool report) : CTxSplash(1), report_(report) {}

 protected:
  void OnPaint(ui::Painter& p) override {
    CTxSplash::OnPaint(p);
    if (report_ && !reported_) {
      reported_ = true;
      // After the paint, once the backend has taken the picture.
      ui::PostTask([] {
        reportSinceStart("first-paint", "splash");
        std::_Exit(0);
      });
    }
  }

 private:
  bool report_;
  bool reported_ = false;
};

void showStartSplash(bool reportFirstPaintAndEnd) {
  StartSplash splash(reportFirstPaintAndEnd);
  splash.picturePath = GetAppConfigPath("imagePath") + "splash.png";
  splash.notice = GetLocalizedString(1624);
  splash.versionLine = GetLocalizedString(1794) + " " + GetLocalizedString(1322) + " " + ProgramVersionText(true);
  splash.DoModal();
}

bool fileExists(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

std::string formatPath(const char* format, const std::string& path) {
  std::string s = format;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, path);
  return s;
}

// The main window's side of the meter link: posts to the frame while it
// exists.
class FrameEvents : public MeterLinkEvents {
 public:
  void Attach(CMainFrame* frame) { hwnd_.store(frame ? frame->GetSafeHwnd() : ui::HWND {}); }
  void PostAlertRequest(int32_t lParam) override {
    if (ui::HWND h = hwnd_.load()) ui::PostMessage(h, WM_ALERT_REQUEST, 0, lParam);
  }
  void PostAlertClose() override {
    if (ui::HWND h = hwnd_.load()) ui::PostMessage(h, WM_ALERT_CLOSE, 0, 0);
  }
  void PostRecordSetComplete() override {
    if (ui::HWND h = hwnd_.load()) ui::PostMessage(h, WM_METER_RECORDS, 0, 0);
  }

 private:
  std::atomic<ui::HWND> hwnd_ {};
};

FrameEvents g_frameEvents;

// The main view has taken the meter in and shows one of its screens.
bool meterShown(CMainFrame& frame) {
  CBrelixView* view = frame.MainView();
  return view && view->LastMeterData() == 1 && frame.Host().Flag(HostFlag::MeterData) == 1 &&
         frame.Host().CurrentScreen() != kScreenMeterInformation;
}

// --meter-connected: a watcher thread asks the GUI thread every few
// milliseconds whether the meter is shown; once it is, the time is printed
// and the program ends.
class MeterConnectedReport {
 public:
  explicit MeterConnectedReport(CMainFrame& frame) : frame_(std::make_shared<std::atomic<CMainFrame*>>(&frame)) {
    watcher_ = std::thread([this, frame = frame_] {
      while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ui::PostTask([frame] {
          CMainFrame* f = frame->load();
          if (f && meterShown(*f)) {
            reportSinceStart("meter-connected", "trevant");
            std::_Exit(0);
          }
        });
      }
    });
  }
  ~MeterConnectedReport() {
    frame_->store(nullptr);
    stop_.store(true);
    watcher_.join();
  }

 private:
  std::shared_ptr<std::atomic<CMainFrame*>> frame_;
  std::atomic<bool> stop_ {false};
  std::thread watcher_;
};

// The headless run of --snapshot: until the meter is connected and its
// first screen painted, then the picture.
int runForSnapshot(CMainFrame& frame, const StartOptions& options) {
  ui::HeadlessBackend* headless = ui::GetHeadlessBackend();
  if (!headless) {
    std::fprintf(stderr, "trevant: --snapshot runs without a display only\n");
    return 2;
  }
  const bool connected = RunHeadlessFor(*headless, std::chrono::milliseconds(options.snapshotTimeoutMs),
                                        [&frame] { return meterShown(frame); });
  headless->AdvanceClock(1000);  // the status bar follows on the next tick
  std::string error;
  if (!headless->SaveSnapshot(frame, options.snapshotPath, &error)) {
    std::fprintf(stderr, "trevant: the snapshot could not be written: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %s\n", connected ? "The meter is connected; the window's picture is in"
                                    : "No meter connected in time; the window's picture is in",
              options.snapshotPath.c_str());
  return connected ? 0 : 3;
}

}  // namespace

bool RunHeadlessFor(ui::HeadlessBackend& headless, std::chrono::milliseconds limit, const std::function<bool()>& done) {
  constexpr auto kTick = std::chrono::milliseconds(100);
  headless.SetAutoAdvance(false);
  struct Run {
    std::atomic<bool> stop {false};
    bool finished = false;  // GUI thread only
    bool reached = false;
  };
  auto run = std::make_shared<Run>();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The ticks come as tasks, which every message loop runs, the modal loops
  // of dialogs and message boxes too: the virtual clock follows real time
  // and the limit holds wherever the program waits. The quit at the end
  // leaves every modal loop on its way out.
  std::thread ticker([run, deadline, &headless, done, kTick] {
    while (!run->stop.load()) {
      std::this_thread::sleep_for(kTick);
      if (run->stop.load()) break;
      const bool late = std::chrono::steady_clock::now() >= deadline;
      ui::PostTask([run, &headless, done, late, kTick] {
        if (run->finished) return;
        headless.AdvanceClock(kTick.count());
        if (!run->finished && done()) run->reached = true;
        if (!run->finished && (run->reached || late)) {
          run->finished = true;
          ui::PostQuitMessage(0);
        }
      });
    }
  });
  ui::RunMessageLoop();
  run->stop.store(true);
  ticker.join();
  return run->reached;
}

bool SwitchLanguage(const std::string& code) {
  const std::string path = GetLanguageFilePath(code);
  if (!fileExists(path)) {
    ui::AfxMessageBox(formatPath("Language file not found: \n%s", path.empty() ? code : path));
    return false;
  }
  // The new texts are read and checked on their own first; the texts in use
  // stay until the new file has proved to be a language file.
  KeyValueMap fresh;
  LoadXmlKeyValueTable(path, kLanguageXPath, kKeyAttribute, kValueAttribute, fresh);
  const auto own = fresh.find("1000");
  if (own == fresh.end() || own->second.empty()) {
    ui::AfxMessageBox(formatPath("Error loading language file: \n%s", path));
    return false;
  }
  ClearLocalizationMap();
  LoadLocalizationMap(path, kLanguageXPath, kKeyAttribute, kValueAttribute);
  SetDLLLanguageFile(path);
  SetAppLanguage(code);
  UseLanguageLocale(code);
  return true;
}

StartOptions ParseStartOptions(const std::vector<std::string>& args) {
  StartOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--snapshot" && i + 1 < args.size()) {
      o.snapshotPath = args[++i];
    } else if (a == "--snapshot-timeout" && i + 1 < args.size()) {
      o.snapshotTimeoutMs = std::atoi(args[++i].c_str()) * 1000;
    } else if (a == "--first-paint") {
      o.reportFirstPaint = true;
    } else if (a == "--meter-connected") {
      o.reportMeterConnected = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else {
      o.error = "unknown argument: " + a;
    }
  }
  return o;
}

int RunMainProgram(const StartOptions& options, FrameHooks hooks) {
  // One copy per user: a second start ends at once, showing nothing.
  std::string lockError;
  const platform::InstanceLock lock =
      platform::acquireSingleInstance(kInstanceLockName, &lockError, platform::InstanceScope::User);
  if (lock == platform::InstanceLock::AlreadyRunning) return 0;
  if (lock == platform::InstanceLock::Failed)
    platform::debugOutput("trevant: single-instance lock not taken: " + lockError + "\n");

  if (!options.snapshotPath.empty()) setenv("QEL_UI_BACKEND", "headless", 1);
  ui::Initialize();

  // The language: the user's preferred one, else English.
  std::string code = ReadPreferredLanguage();
  if (code.empty()) code = kDefaultLanguage;
  std::string languagePath = GetLanguageFilePath(code);
  if (!fileExists(languagePath)) {
    ui::AfxMessageBox(formatPath("Language file not found: %s.", languagePath.empty() ? code : languagePath));
    if (!SwitchLanguage(kDefaultLanguage)) {
      ui::Shutdown();
      return 1;
    }
    code = kDefaultLanguage;
    languagePath = GetLanguageFilePath(code);
  }
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  LoadLocalizationMap(languagePath, kLanguageXPath, kKeyAttribute, kValueAttribute);
  InitApplicationLog();
  InitStaticInstances();
  SetDLLLanguageFile(languagePath);
  std::setlocale(LC_NUMERIC, "");
  SetAppLanguage(code);
  // Numbers and numeric dates as the language shown writes them.
  UseLanguageLocale(code);

  if (!options.reportMeterConnected) showStartSplash(options.reportFirstPaint);

  int status = 0;
  {
    RendererHost host;
    CMainFrame frame(host, hooks);
    // The link posts its alerts to the frame once the frame exists.
    auto startLink = [] {
      StartMeterLink(&g_frameEvents);
      return GetMeterLinkClient();
    };
    if (!frame.CreateMainFrame(startLink)) {
      ui::Shutdown();
      return 1;
    }
    g_frameEvents.Attach(&frame);
    frame.SetWindowText(GetProductName());
    frame.CenterWindow();
    frame.ShowWindow(ui::SW_SHOWNORMAL);
    frame.UpdateWindow();
    ui::SetMainWindow(&frame);
    LogMessage("Application initialized successfully", 2);

    std::unique_ptr<MeterConnectedReport> meterReport;
    if (options.reportMeterConnected) meterReport = std::make_unique<MeterConnectedReport>(frame);
    if (!options.snapshotPath.empty())
      status = runForSnapshot(frame, options);
    else
      ui::RunMessageLoop();
    meterReport.reset();
    g_frameEvents.Attach(nullptr);
    if (frame.MainView()) frame.MainView()->StopPolling();
  }

  // The end.
  UnloadAppConfig();
  ClearLocalizationMap();
  CloseApplicationLog();  // its closing line is written whatever the threshold
  ReleaseStaticInstances();
  ui::Shutdown();
  if (TVQELClient* client = GetMeterLinkClient()) client->setEvents(nullptr);
  return status;
}
