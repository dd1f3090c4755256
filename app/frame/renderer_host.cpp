/*
 * Stands between the main view and the screen host and passes calls both ways. The frame side
 * reads and sets flags, asks whether a screen may be left and moves between screens. The screen
 * host, given this object as its view services, reaches back through it to the tab bar, the status
 * bar and the meter reading. CreateHost has to run first, as it sets both the view pointer and the
 * weak reference to the host. Calls made without a host do nothing or return a neutral answer.
 * PollLinkRecord runs on the poll thread and therefore takes the host from the global atomic
 * pointer instead.
 */
#include "app/frame/renderer_host.h"

#include "app/frame/main_frame.h"
#include "app/frame/main_view.h"
#include "app/frame/tab_bar_view.h"
#include "app/host/navigation.h"
#include "app/host/saving_dlg.h"
#include "controls/tx_messages.h"
#include "controls/tx_navigator.h"
#include "shell/report_settings.h"

// The spare record gives Record() something to refer to while there is no host.
RendererHost::RendererHost() : spare_(std::make_unique<DeviceObject>()) {}

RendererHost::~RendererHost() {
  // The host belongs to its window and may outlive this object, so its pointer back here is
  // cleared first.
  if (CUIRenderer* h = renderer_.get()) h->SetViewServices(nullptr);
  CActionController::ReleaseInstance();
}

bool RendererHost::CreateHost(ui::Window& parent, const ui::Rect& rect) {
  // With a parent of another class view_ becomes null, and the services that need the view then do
  // nothing or return 0.
  view_ = dynamic_cast<CBrelixView*>(&parent);
  // The host deletes itself once its window is destroyed.
  auto* host = new CUIRenderer();
  if (!host->CreateHost(parent, rect, this)) {
    delete host;
    return false;
  }
  // The weak reference reads as null once the window is gone, which is why the methods below fetch
  // the pointer anew and test it on each call.
  renderer_ = ui::WeakWindow<CUIRenderer>(host);
  return true;
}

void RendererHost::PollLinkRecord(const DeviceObject* link) {
  // The poll thread: the host object lives until the view stops this thread
  // (the frame's close), so the pointer taken here stays valid.
  CUIRenderer* h = theScreenHost.load();
  if (!h) return;
  if (link) {
    PollMeterFlags(*h, *link);
  } else {
    // With no link record the three flags are published as zeros, together with the request serial
    // read just before.
    const uint32_t seen = h->MeterRequestSerial();
    h->PublishPollFlags(0, 0, 0, seen);
  }
}

// Several flags are stored under quite different field names, so this table and the one in SetFlag
// must be changed together. Fields read with load() are atomic; the plain ones have no such
// protection across threads. Without a host each flag reads as 0.
int RendererHost::Flag(HostFlag flag) const {
  CUIRenderer* h = renderer_.get();
  if (!h) return 0;
  switch (flag) {
    case HostFlag::MeterData: return h->meterPresent.load();
    case HostFlag::ClientBusy: return h->meterBusy.load();
    case HostFlag::ResultReady: return h->resultReady.load();
    case HostFlag::UpdateAvailable: return h->updateAvailable;
    case HostFlag::ClockOutOfSync: return h->clockOutOfSync;
    case HostFlag::FirstEvaluation: return h->attachPending;
    case HostFlag::PromptShown: return h->quickPrintSuppressed;
    case HostFlag::MeterGone: return h->connectWatch.load();
    case HostFlag::NeedsReading: return h->awaitingMeterData.load();
    case HostFlag::InformationHold: return h->informaticsRedirect.load();
    case HostFlag::CameFromInformation: return h->quickPrintArmed;
    case HostFlag::FirmwareUpdated: return h->firmwareUpdated.load();
    case HostFlag::FirmwareSendRunning: return h->firmwareSending.load();
    case HostFlag::TabsLocked: return h->meterInfoShown.load();
    case HostFlag::PrintRequested: return h->viewerRequested;
  }
  return 0;
}

void RendererHost::SetFlag(HostFlag flag, int value) {
  CUIRenderer* h = renderer_.get();
  if (!h) return;
  switch (flag) {
    case HostFlag::MeterData: h->meterPresent.store(value); break;
    case HostFlag::ClientBusy: h->meterBusy.store(value); break;
    case HostFlag::ResultReady: h->resultReady.store(value); break;
    case HostFlag::UpdateAvailable: h->updateAvailable = value; break;
    case HostFlag::ClockOutOfSync: h->clockOutOfSync = value; break;
    case HostFlag::FirstEvaluation: h->attachPending = value; break;
    case HostFlag::PromptShown: h->quickPrintSuppressed = value; break;
    case HostFlag::MeterGone: h->connectWatch.store(value); break;
    case HostFlag::NeedsReading: h->awaitingMeterData.store(value); break;
    case HostFlag::InformationHold: h->informaticsRedirect.store(value); break;
    case HostFlag::CameFromInformation: h->quickPrintArmed = value; break;
    case HostFlag::FirmwareUpdated: h->firmwareUpdated.store(value); break;
    case HostFlag::FirmwareSendRunning: h->firmwareSending.store(value); break;
    case HostFlag::TabsLocked: h->meterInfoShown.store(value); break;
    case HostFlag::PrintRequested: h->viewerRequested = value; break;
  }
}

// Callers get a reference to the host's own record, so writes change what the screens use. Without
// a host, writes land in the spare record and do not reach a later host.
DeviceObject& RendererHost::Record() {
  CUIRenderer* h = renderer_.get();
  return h ? h->meterData : *spare_;
}

void RendererHost::KeepInsulinCalcActive(int32_t value) {
  if (CUIRenderer* h = renderer_.get()) h->savedInsulinCalculator = value;
}

int RendererHost::CurrentGroup() const {
  CUIRenderer* h = renderer_.get();
  return h ? h->currentGroup : 0;
}

int RendererHost::CurrentScreen() const {
  CUIRenderer* h = renderer_.get();
  return h ? h->currentScreen : 0;
}

// Only notes the numbers; no screen is built or left, which is what GoToScreen is for.
void RendererHost::SetCurrentScreen(int group, int screen) {
  if (CUIRenderer* h = renderer_.get()) {
    h->currentGroup = group;
    h->currentScreen = screen;
  }
}

void RendererHost::RunActions(int group, int screen) {
  if (CUIRenderer* h = renderer_.get()) CActionController::GetInstance().RunAction(group, screen, h);
}

void RendererHost::GoToScreen(int group, int screen, bool forced) {
  if (CUIRenderer* h = renderer_.get()) CActionController::GetInstance().GoToScreen(group, screen, forced, h);
}

// Without a host the result is 0 and *group is left as it was, so the caller should set it
// beforehand.
int RendererHost::ChooseMeterScreen(bool consume, int* group) {
  CUIRenderer* h = renderer_.get();
  return h ? ChooseScreenAfterAttach(h, group, consume ? 1 : 0, 0) : 0;
}

bool RendererHost::CanLeaveCurrentScreen() {
  CUIRenderer* h = renderer_.get();
  if (!h) return true;
  // Until setup is done the guided setup alone decides, and the menu code is not looked at.
  if (h->meterData.setupDone != 1) return CanSaveGuidedSetup(h) != 0;
  const int code = h->currentMenuCode;
  if (code == 0) return true;
  // The editor is asked only on a settled screen; an unsettled one refuses at once.
  if (!h->IsScreenSettled()) return false;
  return h->EditorCanLeave(code, 0, 0) != 0;
}

bool RendererHost::CanLeaveEditorState() {
  CUIRenderer* h = renderer_.get();
  return !h || h->IsScreenSettled() != 0;
}

bool RendererHost::QueryLeave() {
  CUIRenderer* h = renderer_.get();
  if (!h) return true;
  int answer = 0;
  // The address of the local answer travels as the message parameter, so the handler has to write
  // it before this call returns. If nobody writes it, it stays 0 and leaving is refused.
  h->OnLabelClick(reinterpret_cast<ui::WPARAM>(&answer), kNavQueryLeave);
  return answer != 0;
}

bool RendererHost::NavigatorReadOnly() const {
  CUIRenderer* h = renderer_.get();
  return h && h->navigationView && h->navigationView->pane() && h->navigationView->pane()->GetReadOnly();
}

void RendererHost::DestroyViews(int withNavigation) {
  // Only a host on which screens were built has any to destroy.
  if (CUIRenderer* h = CActionController::GetInstance().host()) h->DestroyViews(withNavigation);
}

void RendererHost::EnsureReportSettingsFile() {
  CUIRenderer* h = renderer_.get();
  // Writes the settings held in memory only when the check returns 0, so a file that passes it is
  // not overwritten.
  if (h && !h->CheckReportSettingsFile(1)) SaveReportSettings(GetReportSettingsPath(), h->reportSettings);
}

void RendererHost::RefreshReportSettingsFileState() {
  // The leading :: picks the free function; without it the name would mean this method, which
  // takes no argument.
  if (CUIRenderer* h = renderer_.get()) ::RefreshReportSettingsFileState(h);
}

void RendererHost::ShowReportTabFirstScreens() {
  CUIRenderer* h = renderer_.get();
  if (!h) return;
  EnsureReportSettingsFile();
  CActionController& c = CActionController::GetInstance();
  if (ReportWizardStillOffered()) {
    // Until the user has finished the wizard, saved from it or turned it
    // down: the report ready screen, which offers the report wizard or the
    // meter's settings.
    c.GoToScreen(kGroupReport, kReportReady, false, h);
    return;
  }
  // The create-reports page is reached by way of this screen, and the menu click comes last, when
  // that page is already up.
  c.GoToScreen(kGroupReport, kReportReadyScreen, false, h);
  c.GoToScreen(kGroupReport, kReportCreateReports, false, h);
  h->OnLabelClick(0, kNavCreateReports);
}

void RendererHost::SetCurrentMenuCode(int code) {
  if (CUIRenderer* h = renderer_.get()) h->currentMenuCode = code;
}

void RendererHost::ShowScreenAgain(int group, int screen) {
  CUIRenderer* h = renderer_.get();
  // A screen shown again may keep the strip it found (the report screens
  // do): its links take the current language texts here.
  CTxNavigatorPane* pane = h && h->navigationView ? h->navigationView->pane() : nullptr;
  // Remembered before the screen is shown again, because a rebuilt strip starts without this
  // selection. The pane is fetched anew afterwards, as the old pointer may no longer be valid.
  const ui::UINT currentLink = pane ? pane->GetSelLabel() : 0;
  if (h && h->navigationView) h->navigationView->RefreshTexts();
  // Raised only around the GoToScreen call, so later screen changes count as ordinary ones.
  if (h) h->screenShownAgain = 1;
  GoToScreen(group, screen, true);
  if (h) h->screenShownAgain = 0;
  // A screen that built its strip anew shows the same current link as before.
  pane = h && h->navigationView ? h->navigationView->pane() : nullptr;
  // If link 12 was current and the pane now reports 0, 12 is announced again, provided the pane
  // still has it. A selection the screen made itself is kept.
  if (currentLink && pane && pane->GetSelLabel() == 0 && pane->FindLink(currentLink))
    pane->SendMessage(WM_TX_NOTIFYSELECTION, 0, static_cast<ui::LPARAM>(currentLink));
}

void RendererHost::SaveCurrentEditor() {
  if (CUIRenderer* h = renderer_.get()) h->SaveCurrentEditor();
}

void RendererHost::CancelCurrentEditor() {
  if (CUIRenderer* h = renderer_.get()) h->CancelCurrentEditor();
}

void RendererHost::OpenReportViewer() {
  CUIRenderer* h = renderer_.get();
  if (!h) return;
  // Set before the screen change, so the viewer finds the request when it is shown.
  h->viewerRequested = 1;
  CActionController::GetInstance().GoToScreen(kGroupReport, kReportViewer, false, h);
}

int RendererHost::ReadMeterData(int ignoreFailures) {
  return view_ && view_->ReadMeterData(ignoreFailures != 0) ? 1 : 0;
}

int RendererHost::CheckMeterClock() { return view_ ? view_->CheckMeterClock() : 0; }

CStatusBarView* RendererHost::GetStatusBarView() { return view_ ? view_->StatusBar() : nullptr; }

void RendererHost::FocusTabBar() {
  if (view_ && view_->TabBar() && view_->TabBar()->GetSafeHwnd()) view_->TabBar()->SetFocus();
}

void RendererHost::SetTabsReadOnly(int readOnly) {
  if (view_ && view_->TabBar() && view_->TabBar()->TabControl()) view_->TabBar()->TabControl()->SetReadOnly(readOnly);
}

// Returns 1 only when the meter answered and the reading afterwards succeeded. A result of 0
// therefore does not prove that nothing was written.
int RendererHost::WriteMeterDataAndWait(DeviceObject& request) {
  CUIRenderer* h = renderer_.get();
  if (!h || !view_ || !view_->Client()) return 0;
  // The saving dialog is up while the meter answers: the window keeps
  // serving its messages and the user sees the wait.
  CSavingDlg dialog(h, &request);
  dialog.DoModal();
  if (dialog.outcome() != CSavingDlg::Outcome::Answered) return 0;
  // Reads the meter back after the answer, with failures ignored, so the result rests on fresh
  // data and not on the request.
  return view_->ReadMeterData(true) ? 1 : 0;
}

void RendererHost::MarkMeterTab() {
  if (view_ && view_->TabBar()) view_->TabBar()->MarkMeterTabCurrent();
}

void RendererHost::MarkReportTab() {
  if (view_ && view_->TabBar()) view_->TabBar()->MarkReportTabCurrent();
}

void RendererHost::StartUpdateFlow() {
  // The frame's own command: it guards against a flow already running.
  if (ui::Window* frame = view_ ? view_->GetTopLevelParent() : nullptr)
    frame->SendMessage(ui::WM_COMMAND, ID_HELP_CHECK_UPDATES, 0);
}
