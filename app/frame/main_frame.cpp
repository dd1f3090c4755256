/*
 * Builds the fixed-size main window with its menu and view, and turns menu commands, shortcuts and
 * posted messages into calls on the screen host, the meter link and the hooks. OnUpdateCmdUI
 * decides what is enabled or checked, and OnCommand carries the choice out. Leaving a screen,
 * exporting and closing first ask the host whether the current screen may be left. Alerts arrive
 * as posted messages and run as modal boxes here; alertMutex_ guards the pointer to the current
 * box, which other methods read or use to close it.
 */
#include "app/frame/main_frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/splash.h"
#include "app/dialogs/status_bar_view.h"
#include "app/frame/main_view.h"
#include "app/frame/program_start.h"
#include "app/frame/tab_bar_view.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "server/common/qel_protocol.h"

namespace {

constexpr const char* kFrameClass = "BrelixApplicationClass";
constexpr const char* kProgramTitle = "Clarivane Trevant";
constexpr int kFrameWidth = 1024;
constexpr int kTextMeterPrompt = 2054;

std::string text(int id) { return GetLocalizedString(id); }

// The blanks pad the name before the tab that sets off the shortcut text: withKey(1464, 14, 1480)
// gives text 1464, 14 spaces, a tab and text 1480.
std::string withKey(int nameId, int blanks, int keyId) {
  return text(nameId) + std::string(static_cast<size_t>(blanks), ' ') + "\t" + text(keyId);
}

// The installed languages: the codes of the language files in the program
// folder, sorted.
std::vector<std::string> installedLanguages() {
  std::vector<std::string> codes;
  std::error_code ec;
  const std::string suffix = "_App_Strings.xml";
  // With the error code passed, a missing folder yields an empty list rather than an exception.
  for (const auto& e : std::filesystem::directory_iterator(GetModuleFolder() + "lang", ec)) {
    const std::string name = e.path().filename().string();
    // The strict size test keeps the subtraction from wrapping and rejects a file named just like
    // the suffix, which would give an empty code. "xx_App_Strings.xml" gives "xx".
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      codes.push_back(name.substr(0, name.size() - suffix.size()));
  }
  std::sort(codes.begin(), codes.end());
  // Each language needs its own command id, and the id range includes both ends, hence the + 1.
  // Codes beyond the range are dropped from the end of the sorted list.
  if (codes.size() > ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1) codes.resize(ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1);
  return codes;
}

bool hasResultOfKind3OrLess(const DeviceObject& record) {
  // Clamped so that a record claiming more results than the columns hold is not read past their
  // end. A zero or negative count simply finds nothing.
  const int count = std::min(record.resultCount, kResultCapacity);
  for (int i = 0; i < count; ++i)
    if (record.resultColumns[0][i] <= 3) return true;
  return false;
}

}  // namespace

// Unpacks the two text ids that travel in one message parameter as title * 100000 + message.
// 104302054 gives title 1043 and message 2054, and as 2054 is the meter's prompt, answersMeter
// becomes true. Message ids must stay below 100000.
AlertRelayPlan PlanAlertRelay(int32_t lParam) {
  AlertRelayPlan plan;
  plan.titleId = lParam / 100000;
  plan.messageId = lParam % 100000;
  // Only the meter's own prompt waits for an answer; the second-meter notice
  // is for the user alone.
  plan.answersMeter = plan.messageId == kTextMeterPrompt;
  return plan;
}

// The second choice turns any non-negative result into 8, while a negative result passes through
// unchanged: (1, 1) gives 8, (-1, 1) gives -1.
int AlertAnswer(int modalResult, int secondChoice) {
  if (modalResult >= 0 && secondChoice) return 8;
  return modalResult;
}

// Finds the code's number in the meter language table, ignoring case, and uses that number as the
// configuration key for the name. A code that is not in the table, or has no configured name, is
// shown as it is.
std::string LanguageDisplayName(const std::string& code) {
  for (int lang = 0; !GetMeterLanguageCode(lang).empty(); ++lang) {
    if (!EqualsNoCase(GetMeterLanguageCode(lang), code)) continue;
    const std::string name = GetAppConfigValue(std::to_string(lang));
    return name.empty() ? code : name;
  }
  return code;
}

// Maps the menu command to a page and passes it to the WebPage overload. A command without a case
// of its own gets the LearnMore page.
std::string BuildWebPageUrl(ui::UINT command, const std::string& base, const DeviceObject& record, bool meterData) {
  switch (command) {
    case ID_WEB_DOCUMENTATION: return BuildWebPageUrl(WebPage::Documentation, base, record, meterData);
    case ID_WEB_LEARN: return BuildWebPageUrl(WebPage::Learn, base, record, meterData);
    case ID_WEB_HOME: return BuildWebPageUrl(WebPage::Home, base, record, meterData);
    default: return BuildWebPageUrl(WebPage::LearnMore, base, record, meterData);
  }
}

CMainFrame::CMainFrame(MainViewHost& host, FrameHooks& hooks) : host_(host), hooks_(hooks) {}

// Polling stops while the window still exists. After OnClose the window is already destroyed, so
// the handle is checked first.
CMainFrame::~CMainFrame() {
  if (view_) view_->StopPolling();
  if (GetSafeHwnd()) DestroyWindow();
}

bool CMainFrame::PreCreateWindow(ui::CREATESTRUCT& cs) {
  if (!ui::FrameWindow::PreCreateWindow(cs)) return false;
  // Set after the base class has run, so its own choice is overridden: a caption and system menu
  // only, with no sizing border.
  cs.style = ui::WS_CAPTION | ui::WS_SYSMENU;
  return true;
}

// Creates the structure and the ids; ApplyMenuTexts then replaces the English captions with
// localized ones. The language entries are the exception and keep the names given here. languages_
// must be filled beforehand.
ui::Menu CMainFrame::buildMenu() const {
  ui::Menu file;
  file.AppendMenu(ui::MF_STRING, ID_FILE_PRINT_REPORTS, "Print\tCtrl+P");
  file.AppendMenu(ui::MF_STRING, ID_FILE_EXPORT_DATA, "Export data...");
  file.AppendMenu(ui::MF_STRING, ID_FILE_AUTO_LAUNCH, "Enable Auto-Launch");
  file.AppendMenu(ui::MF_SEPARATOR);
  file.AppendMenu(ui::MF_STRING, ID_APP_EXIT_PROGRAM, "Exit");
  ui::Menu view;
  view.AppendMenu(ui::MF_STRING, ID_VIEW_METER, "Meter\tCtrl+M");
  view.AppendMenu(ui::MF_STRING, ID_VIEW_REPORTS, "Reports\tCtrl+R");
  // The installed languages, each by its name (an '&' in a name is shown,
  // not taken for a mnemonic).
  if (languages_.size() > 1) {
    view.AppendMenu(ui::MF_SEPARATOR);
    // Ids are handed out in list order, which LanguageCode relies on to turn an id back into a
    // code.
    ui::UINT id = ID_LANGUAGE_FIRST;
    for (const std::string& code : languages_) {
      std::string name;
      for (char c : LanguageDisplayName(code)) name += c == '&' ? std::string("&&") : std::string(1, c);
      view.AppendMenu(ui::MF_STRING, id++, name);
    }
  }
  ui::Menu help;
  help.AppendMenu(ui::MF_STRING, ID_HELP_USERS_GUIDE, "User's Guide");
  help.AppendMenu(ui::MF_STRING, ID_HELP_CONTACT_US, "Contact Us");
  help.AppendMenu(ui::MF_SEPARATOR);
  help.AppendMenu(ui::MF_STRING, ID_HELP_CHECK_UPDATES, "Check for Updates");
  help.AppendMenu(ui::MF_SEPARATOR);
  help.AppendMenu(ui::MF_STRING, ID_HELP_ABOUT, "About Clarivane Trevant");
  ui::Menu bar;
  bar.AppendPopup("&File", file);
  bar.AppendPopup("&View", view);
  bar.AppendPopup("&Help", help);
  return bar;
}

// Order matters here: the languages are read before the menu is built, and the window must exist
// before ApplyMenuTexts can find its menu. Returns false as soon as the class, the frame or the
// view cannot be created.
bool CMainFrame::CreateMainFrame(std::function<TVQELClient*()> startLink) {
  // The class outlives a single frame, so a second frame in the same process finds it registered.
  if (!ui::GetClassInfo(kFrameClass) &&
      !ui::RegisterClass(ui::WindowClass {kFrameClass, ui::CS_DBLCLKS | ui::CS_HREDRAW | ui::CS_VREDRAW,
                                          ui::Cursor::Arrow, 0xFFFFFF}))
    return false;
  const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
  const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
  // The layer's frame is its client area: the caption and the menu bar of a
  // 1024 x 768 window lie outside it, and the view's page fills it.
  const int clientHeight = 760 - ui::GetSystemMetrics(ui::SM_CYMENU) - ui::GetSystemMetrics(ui::SM_CYCAPTION);
  // Centres the window. A 1920 wide screen puts the left edge at (1920 - 1024) / 2 = 448; on a
  // screen smaller than the window the edge stays at 0, keeping the caption reachable.
  const ui::Rect rect = ui::Rect::FromXYWH(std::max(0, (screenWidth - kFrameWidth) / 2),
                                           std::max(0, (screenHeight - clientHeight) / 2), kFrameWidth, clientHeight);
  languages_ = installedLanguages();
  const ui::Menu menu = buildMenu();
  if (!CreateFrame(kProgramTitle, ui::WS_CAPTION | ui::WS_SYSMENU, rect, &menu, kFrameClass)) return false;
  ApplyMenuTexts();
  SetAccelerators({
      {ui::FVIRTKEY | ui::FCONTROL, 'P', static_cast<ui::WORD>(ID_FILE_PRINT_REPORTS)},
      {ui::FVIRTKEY | ui::FALT, 'X', static_cast<ui::WORD>(ID_APP_EXIT_PROGRAM)},
      {ui::FVIRTKEY | ui::FCONTROL, 'M', static_cast<ui::WORD>(ID_VIEW_METER)},
      {ui::FVIRTKEY | ui::FCONTROL, 'R', static_cast<ui::WORD>(ID_VIEW_REPORTS)},
  });
  view_ = std::make_unique<CBrelixView>(host_, hooks_, std::move(startLink));
  if (!view_->CreateView(*this, GetClientRect())) return false;
  view_->SetLeaveCheck([this] { return CanLeaveCurrentScreen(); });
  SetActiveView(view_.get());
  InitialUpdateFrame();
  return true;
}

int CMainFrame::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::FrameWindow::OnCreate(cs) == -1) return -1;
  currentAlert_ = nullptr;
  return 0;
}

// Runs at creation and again after each language switch. It finds entries by position or id, never
// by their present text, so it can be repeated.
void CMainFrame::ApplyMenuTexts() {
  ui::Menu* menu = GetMenu();
  if (!menu) return;
  // The top-level popups have no command ids, so they are addressed by position: File, View, Help.
  const int tops[] = {1459, 1461, 1462};
  for (int i = 0; i < 3 && i < menu->GetMenuItemCount(); ++i)
    menu->ModifyMenu(static_cast<ui::UINT>(i), ui::MF_BYPOSITION, text(tops[i]));
  menu->ModifyMenu(ID_FILE_PRINT_REPORTS, ui::MF_BYCOMMAND, withKey(1464, 14, 1480));
  menu->ModifyMenu(ID_FILE_EXPORT_DATA, ui::MF_BYCOMMAND, text(1465));
  menu->ModifyMenu(ID_APP_EXIT_PROGRAM, ui::MF_BYCOMMAND, withKey(1467, 19, 1482));
  menu->ModifyMenu(ID_VIEW_METER, ui::MF_BYCOMMAND, withKey(1170, 7, 1484));
  menu->ModifyMenu(ID_VIEW_REPORTS, ui::MF_BYCOMMAND, withKey(1239, 4, 1486));
  menu->ModifyMenu(ID_HELP_USERS_GUIDE, ui::MF_BYCOMMAND, text(2026));
  menu->ModifyMenu(ID_HELP_CONTACT_US, ui::MF_BYCOMMAND, text(2025));
  menu->ModifyMenu(ID_HELP_CHECK_UPDATES, ui::MF_BYCOMMAND, text(1474));
  menu->ModifyMenu(ID_HELP_ABOUT, ui::MF_BYCOMMAND, text(1475));
  menu->ModifyMenu(ID_FILE_AUTO_LAUNCH, ui::MF_BYCOMMAND, text(2027));
  DrawMenuBar();
}

bool CMainFrame::PreTranslateMessage(ui::MSG* msg) {
  // Escape belongs to the window that has the focus: the frame neither
  // translates it into a command nor lets it close a page.
  if (msg->wParam == ui::VK_ESCAPE) return false;
  return ui::FrameWindow::PreTranslateMessage(msg);
}

TVQELClient* CMainFrame::client() const { return view_ ? view_->Client() : nullptr; }

bool CMainFrame::CanLeaveCurrentScreen() { return host_.CanLeaveCurrentScreen(); }

bool CMainFrame::canExport() {
  return host_.Flag(HostFlag::TabsLocked) == 0 && hasResultOfKind3OrLess(host_.Record());
}

void CMainFrame::OnUpdateCmdUI(ui::CmdUI& cmd) {
  const ui::UINT id = cmd.id;
  CTabBarView* tabs = view_ ? view_->TabBar() : nullptr;
  switch (id) {
    case ID_FILE_PRINT_REPORTS:
      // An empty hook disables Print; the first test also keeps it from being called.
      cmd.Enable(hooks_.canPrint && hooks_.canPrint());
      return;
    case ID_FILE_EXPORT_DATA:
      cmd.Enable(canExport());
      return;
    case ID_FILE_AUTO_LAUNCH: {
      // Without a link the entry is unchecked and disabled, as the setting is read from the server
      // through the client.
      TVQELClient* c = client();
      const bool on = c && c->getServerAutoLaunch();
      platform::debugOutput("TVQELClient::getAutoLaunch returning " + std::to_string(on ? 1 : 0) + "\n");
      cmd.SetCheck(on ? 1 : 0);
      cmd.Enable(c != nullptr);
      return;
    }
    case ID_VIEW_METER:
      cmd.SetCheck(tabs && tabs->CurrentTab() == kMeterTab);
      return;
    case ID_VIEW_REPORTS:
      // Disabled only while an existing tab control is read-only; before there is one the command
      // stays enabled.
      cmd.Enable(!(tabs && tabs->TabControl() && tabs->TabControl()->GetReadOnly()));
      cmd.SetCheck(tabs && tabs->CurrentTab() == kReportTab);
      return;
    case ID_HELP_CHECK_UPDATES:
      cmd.Enable(host_.HostWindow() != nullptr);
      return;
    case ID_SAVE_BACKUP:
      cmd.Enable(host_.Record().setupDone != 0 && host_.Flag(HostFlag::TabsLocked) == 0);
      return;
    default:
      break;
  }
  if (id >= ID_LANGUAGE_FIRST && id <= ID_LANGUAGE_LAST) {
    cmd.SetCheck(IsAppLanguage(LanguageCode(id)));
    return;
  }
  ui::FrameWindow::OnUpdateCmdUI(cmd);
}

bool CMainFrame::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
  const ui::UINT id = static_cast<ui::UINT>(wParam & 0xFFFF);
  switch (id) {
    case ID_FILE_PRINT_REPORTS:
      if (hooks_.printReports)
        hooks_.printReports();
      else
        LogMessage("Printing is not available", 2);
      return true;
    case ID_FILE_EXPORT_DATA:
      onExportData();
      return true;
    case ID_FILE_AUTO_LAUNCH:
      onAutoLaunch();
      return true;
    case ID_APP_EXIT_PROGRAM:
      // Goes through OnClose, so Exit is subject to the same leave check as closing the window.
      SendMessage(ui::WM_CLOSE);
      return true;
    case ID_VIEW_METER:
      onMeterTab();
      return true;
    case ID_VIEW_REPORTS:
      // Reports are opened by imitating a click on the tab, so the menu and the tab bar share one
      // path.
      if (view_ && view_->TabBar()) view_->TabBar()->SendMessage(WM_TX_CLICKED, kReportTab, 0);
      return true;
    case ID_HELP_USERS_GUIDE: {
      std::string error;
      if (!platform::openWithDesktop(GetUserManualPath(), &error)) {
        LogMessage("The user's guide could not be opened: " + error, 2);
        TellNotOpened(kTextDocumentNotOpened, GetUserManualPath(), this);
      }
      return true;
    }
    case ID_HELP_CONTACT_US:
    case ID_WEB_PRODUCT_SITE:
    case ID_WEB_LEARN:
    case ID_WEB_HOME:
    case ID_WEB_DOCUMENTATION:
      openWebPage(id);
      return true;
    case ID_HELP_CHECK_UPDATES:
      runUpdateFlow("");
      return true;
    case ID_HELP_ABOUT:
      ShowSplash(0);
      return true;
    case ID_SAVE_BACKUP:
      // When the host refuses to leave the screen, the hook is not called and nothing is logged.
      if (host_.Record().setupDone == 1 && CanLeaveCurrentScreen()) {
        if (hooks_.saveBackup && hooks_.saveBackup())
          LogMessage("Successfully saved backup.", 1);
        else
          LogMessage("Saving backup unsuccessful.", 2);
      }
      return true;
    case ID_QEL_SAVE_NOW:
      if (TVQELClient* c = client()) {
        const auto frame = encodeSaveQelFile(kSaveQelNow);
        c->sendToServer(frame.data(), frame.size());
      }
      return true;
    case ID_QEL_LOAD_FILE:
      onLoadFile();
      return true;
    case ID_QEL_DETACH_FILE:
      // Detaches only when a client is active; kNoClientRef means there is nothing to detach.
      if (TVQELClient* c = client(); c && c->activeClientRef() != kNoClientRef) c->detachQelFile(c->activeClientRef());
      return true;
    default:
      break;
  }
  if (id >= ID_TEST_VERSION_FIRST && id <= ID_TEST_VERSION_LAST) {
    static constexpr const char* kVersions[] = {"2.0.0", "2.0.1", "2.0.2"};
    // The offset from the first id picks the text, the first id giving "2.0.0". The id range and
    // this array must keep the same length.
    runUpdateFlow(kVersions[id - ID_TEST_VERSION_FIRST]);
    return true;
  }
  if (id >= ID_LANGUAGE_FIRST && id <= ID_LANGUAGE_LAST) {
    SwitchLanguageByCommand(id);
    return true;
  }
  return ui::FrameWindow::OnCommand(wParam, lParam);
}

void CMainFrame::onExportData() {
  if (!view_ || !CanLeaveCurrentScreen()) return;
  // The export works on a copy, so the hook does not touch the host's record. If the copy cannot
  // be made, the export ends without a message.
  auto copy = std::make_unique<DeviceObject>();
  if (!CopyOutDeviceObject(client(), copy.get())) return;
  if (hooks_.exportText && hooks_.exportText(*copy))
    LogMessage("Successfully Exported Meter Data.", 1);
  else
    LogMessage("Exporting meter data unsuccessful.", 2);
}

void CMainFrame::onAutoLaunch() {
  TVQELClient* c = client();
  if (!c) return;
  const bool old = c->getServerAutoLaunch();
  platform::debugOutput("TVQELClient::getAutoLaunch returning " + std::to_string(old ? 1 : 0) + "\n");
  // Writes the opposite of the value just read; the menu's check mark follows when OnUpdateCmdUI
  // next asks the client.
  c->setServerAutoLaunch(!old);
}

void CMainFrame::onMeterTab() {
  if (!view_ || !view_->TabBar()) return;
  host_.EnsureReportSettingsFile();
  // A refusal here must come before the click is sent, or the tab would change while the editor
  // stays open.
  if (!host_.CanLeaveEditorState()) return;
  view_->TabBar()->SendMessage(WM_TX_CLICKED, kMeterTab, 0);
  if (CTxTabCtrl* tabs = view_->TabBar()->TabControl()) tabs->SetActiveTab(CTxTabCtrl::TAB1);
}

void CMainFrame::onLoadFile() {
  ui::FileDialogOptions o;
  o.filter = "QEL Data Files(*.qel)|*.qel||";
  o.fileMustExist = true;
  o.owner = this;
  const std::optional<std::string> path = ui::ChooseFile(o);
  // A cancelled choice loads nothing.
  if (!path || path->empty()) return;
  if (TVQELClient* c = client()) {
    platform::debugOutput("QELClient::loadQelFile [" + *path + "]\n");
    c->loadQelFile(path->c_str());
  }
}

void CMainFrame::openWebPage(ui::UINT id) {
  std::string url;
  if (id == ID_HELP_CONTACT_US) {
    // The page name is appended without a separator, so the configured address has to end in a
    // slash.
    url = GetAppConfigValue(kMakerWebSiteKey) + "worldwide-locations.html";
  } else if (id == ID_WEB_PRODUCT_SITE) {
    url = GetAppConfigValue(kProductWebSiteKey);
  } else {
    url = BuildWebPageUrl(id, GetAppConfigValue(kProductWebSiteKey), host_.Record(),
                          host_.Flag(HostFlag::MeterData) != 0);
  }
  std::string error;
  if (!platform::openUrl(url, &error)) {
    LogMessage("Web page not opened: " + error, 2);
    TellNotOpened(kTextPageNotOpened, url, this);
  }
}

void CMainFrame::runUpdateFlow(const std::string& version) {
  // The flow serves messages while it waits, so the menu command can arrive again during the call
  // below; this flag turns the second one away.
  if (updateFlowRunning_) return;
  if (!hooks_.runUpdateFlow) {
    LogMessage("The update flow is not available", 2);
    return;
  }
  updateFlowRunning_ = true;
  hooks_.runUpdateFlow(0, version);
  updateFlowRunning_ = false;
}

std::string CMainFrame::LanguageCode(ui::UINT id) const {
  // The lower bound is tested first because the ids are unsigned and the subtraction would wrap.
  // An id within the range but beyond the installed languages gives "".
  if (id < ID_LANGUAGE_FIRST || id - ID_LANGUAGE_FIRST >= languages_.size()) return "";
  return languages_[id - ID_LANGUAGE_FIRST];
}

bool CMainFrame::SwitchLanguageByCommand(ui::UINT id) {
  const std::string code = LanguageCode(id);
  // Nothing is redrawn unless the switch succeeded, so menu, tabs and screen stay in one language.
  if (code.empty() || !SwitchLanguage(code)) return false;
  ApplyMenuTexts();
  if (view_) {
    if (view_->TabBar()) view_->TabBar()->SetTabCaptions();
    if (view_->StatusBar()) view_->StatusBar()->RefreshTexts();
  }
  // The screen is shown again to pick up the new texts. Without meter data the meter information
  // screen is shown instead of the current one.
  if (host_.Flag(HostFlag::MeterData))
    host_.ShowScreenAgain(host_.CurrentGroup(), host_.CurrentScreen());
  else
    host_.ShowScreenAgain(kMeterGroup, kScreenMeterInformation);
  return true;
}

// Only posts, so the caller does not wait for the user; WindowProc later passes the value to
// onAlertRequest.
void CMainFrame::PostAlertRequest(int32_t lParam) { ui::PostMessage(GetSafeHwnd(), WM_ALERT_REQUEST, 0, lParam); }

void CMainFrame::PostAlertClose() { ui::PostMessage(GetSafeHwnd(), WM_ALERT_CLOSE, 0, 0); }

CTxAlertBox* CMainFrame::CurrentAlert() {
  std::lock_guard<std::mutex> g(alertMutex_);
  return currentAlert_;
}

// The handle is read under the lock because onAlertRequest clears the pointer under the same lock
// before it destroys the box.
ui::HWND CMainFrame::CurrentAlertHandle() {
  std::lock_guard<std::mutex> g(alertMutex_);
  return currentAlert_ ? currentAlert_->GetSafeHwnd() : ui::HWND {};
}

void CMainFrame::onAlertRequest(int32_t lParam) {
  const AlertRelayPlan plan = PlanAlertRelay(lParam);
  const std::string title = text(plan.titleId);
  const std::string message = text(plan.messageId);
  // An alert with either text missing is dropped, and the meter gets no answer.
  if (title.empty() || message.empty()) return;
  // At most 2 s for the mutex, taken by polling try_lock: a timed lock
  // (pthread_mutex_clocklock) is not seen by ThreadSanitizer, which then
  // takes the unlock for one of an unlocked mutex.
  bool locked = alertMutex_.try_lock();
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
       !locked && std::chrono::steady_clock::now() < end; locked = alertMutex_.try_lock())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto box = std::make_unique<CTxAlertBox>(title, message, 3, nullptr, 300, 0);
  currentAlert_ = box.get();
  if (locked) alertMutex_.unlock();
  // The mutex is released before this call, since the box stays open until it is answered or
  // closed and other methods need the lock meanwhile.
  int result = box->DoModal();
  bool closedFromOutside = false;
  {
    std::lock_guard<std::mutex> g(alertMutex_);
    closedFromOutside = box->closed != 0;
    result = AlertAnswer(result, box->secondChoice);
    // Another request can be handled while this box is open and put its own box in the pointer, so
    // only this box's own entry is cleared.
    if (currentAlert_ == box.get()) currentAlert_ = nullptr;
  }
  box.reset();
  // A box closed by onAlertClose holds no choice of the user, so no answer is sent for it.
  if (closedFromOutside || !plan.answersMeter) return;
  if (TVQELClient* c = client()) {
    SendMeterPromptAnswer(c, static_cast<uint16_t>(result));
    lastMeterAnswer_ = result;
  }
}

void CMainFrame::onAlertClose() {
  std::lock_guard<std::mutex> g(alertMutex_);
  // Only posts the close, so the lock is not held while the box ends; onAlertRequest takes the
  // same mutex once DoModal returns.
  if (currentAlert_ && currentAlert_->GetSafeHwnd()) tx::PostAlertBoxClose(currentAlert_);
}

void CMainFrame::OnClose() {
  host_.EnsureReportSettingsFile();
  // A refusal keeps the program running, so nothing is stopped or destroyed before this point.
  if (!CanLeaveCurrentScreen()) return;
  // Polling ends before the views go, and the window is destroyed last.
  if (view_) view_->StopPolling();
  host_.DestroyViews(1);
  LogMessage("VTD closed successfully", 2);
  LogMessage("Application closed successfully", 2);
  DestroyWindow();
}

ui::LRESULT CMainFrame::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_ALERT_REQUEST:
      onAlertRequest(static_cast<int32_t>(lParam));
      return 0;
    case WM_ALERT_CLOSE:
      onAlertClose();
      return 0;
    case WM_METER_RECORDS:
      if (view_) view_->RecordSetComplete();
      return 0;
    default:
      return ui::FrameWindow::WindowProc(message, wParam, lParam);
  }
}
