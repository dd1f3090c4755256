#pragma once
// CMainFrame: the program's single top-level window. It carries the menu bar
// (File, View, Help) and the accelerators and turns each command into work:
// printing, the text export, the meter and report tabs, the web pages and the
// user's guide, online updates, the About box, exit. It relays the meter
// link's alert requests to an alert box on the GUI thread and decides
// whether the program may close.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/frame/frame_hooks.h"
#include "app/frame/view_host.h"
#include "app/link/meter_link_events.h"
#include "shell/web_pages.h"
#include "platform/ui/ui.h"

class CBrelixView;
class CTxAlertBox;
class TVQELClient;

// Window messages of the meter link's alerts (posted by its threads).
inline constexpr ui::UINT WM_ALERT_REQUEST = ui::WM_USER;
inline constexpr ui::UINT WM_ALERT_CLOSE = ui::WM_USER + 1;
// The meter link has a meter's whole record set: the view takes it in now.
inline constexpr ui::UINT WM_METER_RECORDS = ui::WM_USER + 2;

// Commands.
inline constexpr ui::UINT ID_FILE_PRINT_REPORTS = 32783;
inline constexpr ui::UINT ID_FILE_EXPORT_DATA = 32775;
inline constexpr ui::UINT ID_FILE_AUTO_LAUNCH = 32904;
inline constexpr ui::UINT ID_APP_EXIT_PROGRAM = 57665;
inline constexpr ui::UINT ID_VIEW_METER = 32782;
inline constexpr ui::UINT ID_VIEW_REPORTS = 32784;
inline constexpr ui::UINT ID_HELP_USERS_GUIDE = 32785;
inline constexpr ui::UINT ID_HELP_CONTACT_US = 32900;
inline constexpr ui::UINT ID_HELP_CHECK_UPDATES = 32787;
inline constexpr ui::UINT ID_HELP_ABOUT = 32789;
inline constexpr ui::UINT ID_SAVE_BACKUP = 32776;
inline constexpr ui::UINT ID_WEB_LEARN = 32771;
inline constexpr ui::UINT ID_WEB_HOME = 32772;
inline constexpr ui::UINT ID_WEB_DOCUMENTATION = 32791;
inline constexpr ui::UINT ID_WEB_PRODUCT_SITE = 32903;
inline constexpr ui::UINT ID_LANGUAGE_FIRST = 32792;
inline constexpr ui::UINT ID_LANGUAGE_LAST = 32892;
inline constexpr ui::UINT ID_QEL_SAVE_NOW = 32893;
inline constexpr ui::UINT ID_QEL_LOAD_FILE = 32894;
inline constexpr ui::UINT ID_QEL_DETACH_FILE = 32898;
inline constexpr ui::UINT ID_TEST_VERSION_FIRST = 32895;
inline constexpr ui::UINT ID_TEST_VERSION_LAST = 32897;

// Configuration keys of the web addresses (each an https address ending
// with '/').
inline constexpr const char* kProductWebSiteKey = "productWebSite";
inline constexpr const char* kMakerWebSiteKey = "makerWebSite";

// How the frame answers a WM_ALERT_REQUEST: the title and message text ids
// of its lParam, and whether the box's answer goes back to the meter (only
// the meter's own prompt asks for one).
struct AlertRelayPlan {
  int titleId = 0;
  int messageId = 0;
  bool answersMeter = false;
};
AlertRelayPlan PlanAlertRelay(int32_t lParam);
// The answer sent to the meter for an alert box's outcome: 8 for its second
// button, else DoModal's result (IDOK 1, IDCANCEL 2).
int AlertAnswer(int modalResult, int secondChoice);

// The name a language list shows for a language code ("DE_DE"): the
// configuration's display name of the meter language with that locale code
// (case ignored, "Deutsch"), else the code itself.
std::string LanguageDisplayName(const std::string& code);
// The web page address of a web command (shell/web_pages.h has the pages,
// the user's guide and the meter language codes).
std::string BuildWebPageUrl(ui::UINT command, const std::string& base, const DeviceObject& record, bool meterData);

class CMainFrame : public ui::FrameWindow, public MeterLinkEvents {
 public:
  CMainFrame(MainViewHost& host, FrameHooks& hooks);
  ~CMainFrame() override;

  // The frame (1024 x 768 on the screen's centre), its view and the menu;
  // the view starts the meter link with startLink. False when a window could
  // not be made.
  bool CreateMainFrame(std::function<TVQELClient*()> startLink);

  CBrelixView* MainView() { return view_.get(); }
  MainViewHost& Host() { return host_; }
  // Replaces every menu text from the language texts.
  void ApplyMenuTexts();
  // The leave check of the close, the tab switch, the export and the backup.
  bool CanLeaveCurrentScreen();
  // Switches the program's language to the code of a language command.
  bool SwitchLanguageByCommand(ui::UINT id);
  // The language code of a language command; "" for any other command.
  std::string LanguageCode(ui::UINT id) const;

  // MeterLinkEvents: posted to this window from the link's threads.
  void PostAlertRequest(int32_t lParam) override;
  void PostAlertClose() override;

  // The alert box the relay shows now (none: null), and its window handle
  // (any thread).
  CTxAlertBox* CurrentAlert();
  ui::HWND CurrentAlertHandle();
  // The last answer the relay sent to the meter (-1 none); for the trace.
  int LastMeterAnswer() const { return lastMeterAnswer_; }

  // What the program's exit adds to the close (ends the main loop).
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool PreCreateWindow(ui::CREATESTRUCT& cs) override;
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  bool PreTranslateMessage(ui::MSG* msg) override;
  void OnUpdateCmdUI(ui::CmdUI& cmd) override;
  bool OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
  void OnClose() override;

 private:
  ui::Menu buildMenu() const;
  void onAlertRequest(int32_t lParam);
  void onAlertClose();
  void onExportData();
  void onAutoLaunch();
  void onMeterTab();
  void onLoadFile();
  void openWebPage(ui::UINT id);
  void runUpdateFlow(const std::string& version);
  bool canExport();
  TVQELClient* client() const;

  MainViewHost& host_;
  FrameHooks& hooks_;
  std::unique_ptr<CBrelixView> view_;
  std::mutex alertMutex_;
  CTxAlertBox* currentAlert_ = nullptr;
  std::atomic<int> lastMeterAnswer_ {-1};
  bool updateFlowRunning_ = false;
  // The codes of the language commands, from ID_LANGUAGE_FIRST on (the
  // items show the languages' names).
  std::vector<std::string> languages_;
};
