/*
 * Lays out the main window's page and turns changes of the host's MeterData flag into screens. A
 * poll thread passes the link's record to the host, while the GUI thread's timer compares the flag
 * with the value last handled and runs the arrival or leaving steps. Operations that copy the
 * record into the host's copy first park the poll thread through a counted pause, so the two don't
 * touch the host's state together. OnCreate builds the bars, then OnInitialUpdate builds the host,
 * starts the link and the timer, and starts the thread last. The thread must be stopped before the
 * host's window goes.
 */
#include "app/frame/main_view.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/dialogs/alert_box.h"
#include "app/dialogs/status_bar_view.h"
#include "app/frame/tab_bar_view.h"
#include "app/link/meter_link.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/device_object.h"
#include "shell/text_convert.h"
#include "controls/tx_library.h"
#include "platform/debug_output.h"

namespace {

constexpr const char* kMainViewClass = "BrelixMainView";
constexpr int kTextMeterGoneDuringUpdate = 1552;
// Counted in bytes of the ANSI text, since the cut comes after the conversion from UTF-8.
constexpr size_t kDefaultNoteLength = 20;

// Change codes of the default-notes write.
constexpr int32_t kDefaultNotesCodes[] = {23, 25, 88, 14};

// The row is the meter language and the column the note slot. The rows don't follow the order of
// the ids: language 2 starts at 1807, language 3 at 1803.
constexpr int kNoteTextIds[9][4] = {
    {1795, 1796, 1797, 1798}, {1799, 1800, 1801, 1802}, {1807, 1808, 1809, 1810},
    {1803, 1804, 1805, 1806}, {1819, 1820, 1821, 1822}, {1827, 1828, 1829, 1830},
    {1823, 1824, 1825, 1826}, {1815, 1816, 1817, 1818}, {1811, 1812, 1813, 1814},
};

// The alert about a meter removed during a firmware update: the view keeps
// a handle on it from its creation on, so that a later tick can close it.
class FirmwareAlertBox : public CTxAlertBox {
 public:
  FirmwareAlertBox(std::string message, ui::WeakWindow<CTxAlertBox>& handle)
      : CTxAlertBox("", std::move(message), 3, nullptr, 0, 0), handle_(handle) {}

 protected:
  // The handle is filled here because DoModal doesn't return until the box is closed. A timer tick
  // that runs inside the modal loop finds the box through it.
  bool OnInitDialog() override {
    const bool r = CTxAlertBox::OnInitDialog();
    handle_ = ui::WeakWindow<CTxAlertBox>(this);
    return r;
  }

 private:
  // Refers to the view's own member, so the view must outlive the box.
  ui::WeakWindow<CTxAlertBox>& handle_;
};

// The status bar's buttons, on the main view's screen host: Save and Cancel
// go to the current editor, the report buttons open the report viewer (and
// the first prints it through the program's print hook).
class MainViewStatusActions : public StatusBarActions {
 public:
  MainViewStatusActions(MainViewHost& host, FrameHooks& hooks, std::function<void()> focusTabBar)
      : host_(host), hooks_(hooks), focusTabBar_(std::move(focusTabBar)) {}

  // The viewer is opened before the print hook runs, and an unset hook just leaves out the
  // printing.
  void OpenReportViewer(bool print) override {
    host_.OpenReportViewer();
    focusTabBar_();
    if (print && hooks_.printReports) hooks_.printReports();
  }
  void SaveCurrentEditor() override { host_.SaveCurrentEditor(); }
  void CancelCurrentEditor() override { host_.CancelCurrentEditor(); }

 private:
  MainViewHost& host_;
  FrameHooks& hooks_;
  std::function<void()> focusTabBar_;
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A result of -1 marks a failed item. The count is capped at kMaxChangeCodes to bound the index,
// and a count of 0 or less gives false.
bool anyFailed(const DeviceObject& record, int count) {
  if (count > kMaxChangeCodes) count = kMaxChangeCodes;
  for (int i = 0; i < count; ++i)
    if (record.changeResults[i] == -1) return true;
  return false;
}

// Results are reset to 0 so that a -1 from an earlier request isn't taken for a failure of this
// one. For {1, 3} the codes fill slots 0 and 1 and the count becomes 2. The list's length isn't
// checked here, so it must fit the record's arrays.
void putChangeCodes(DeviceObject& record, std::initializer_list<int32_t> codes) {
  int n = 0;
  for (int32_t c : codes) {
    record.changeCodes[n] = c;
    record.changeResults[n] = 0;
    ++n;
  }
  record.changeCount = n;
}

}  // namespace

// Both range checks run before the return, so a clock with a bad date and a bad time logs both
// messages.
bool IsMeterClockInSync(const DeviceObject& record, std::time_t now) {
  bool inRange = true;
  if (record.year < 1 || record.month < 1 || record.month > 12 || record.day < 1 || record.day > 31) {
    LogMessage("Meter date out of sync", 2);
    inRange = false;
  }
  if (record.hour < 0 || record.hour > 23 || record.minute < 0 || record.minute > 59) {
    LogMessage("Meter time out of sync", 2);
    inRange = false;
  }
  if (!inRange) return false;
  std::tm meter {};
  // tm_year counts from 1900 and the meter's year from 2000: year 10 gives 110, which is 2010.
  meter.tm_year = 100 + record.year;
  meter.tm_mon = record.month - 1;
  meter.tm_mday = record.day;
  meter.tm_hour = record.hour;
  meter.tm_min = record.minute;
  meter.tm_sec = 10;
  // -1 lets mktime decide whether daylight saving time applies on that date.
  meter.tm_isdst = -1;
  const std::time_t meterTime = std::mktime(&meter);
  const long long d = static_cast<long long>(meterTime) - static_cast<long long>(now);
  // The difference is split into whole days, hours and minutes, each cut towards zero. 359 seconds
  // gives 0, 0 and 5 and is in sync; 360 gives 6 minutes and is not. 3660 gives 1 hour and 1
  // minute, so the hours test rejects it. Negative differences mirror this: -359 gives -5.
  const long long days = d / 86400;
  const long long hours = d / 3600 - 24 * days;
  const long long minutes = d / 60 - 60 * (d / 3600);
  return days == 0 && hours == 0 && minutes >= -5 && minutes <= 5;
}

// Each field is judged alone, so a day 31 stays even in a shorter month.
void SanitizeMeterClock(DeviceObject& record) {
  if (record.year <= 0) record.year = 10;
  if (record.month < 1 || record.month > 12) record.month = 1;
  if (record.day < 1 || record.day > 31) record.day = 1;
  if (record.hour < 0 || record.hour > 23) record.hour = 1;
  if (record.minute < 0 || record.minute > 59) record.minute = 10;
}

const int* DefaultNoteTextIds(int meterLanguage) {
  if (meterLanguage < 0 || meterLanguage > 8) return nullptr;
  return kNoteTextIds[meterLanguage];
}

CBrelixView::CBrelixView(MainViewHost& host, FrameHooks& hooks, LinkStarter startLink)
    : host_(host), hooks_(hooks), startLink_(std::move(startLink)) {}

// The thread is joined before the members it uses are destroyed; destroying a std::thread that is
// still joinable would end the program.
CBrelixView::~CBrelixView() {
  StopPolling();
  if (GetSafeHwnd()) DestroyWindow();
}

bool CBrelixView::CreateView(ui::Window& frame, const ui::Rect& rect) {
  // The window class is registered once per process, and a later view finds it already there.
  if (!ui::GetClassInfo(kMainViewClass) &&
      !ui::RegisterClass(ui::WindowClass {kMainViewClass, 0, ui::Cursor::Arrow, 0xFFFFFF}))
    return false;
  return Create(kMainViewClass, "", ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPCHILDREN | ui::WS_VSCROLL | ui::WS_HSCROLL,
                rect, &frame, 0);
}

int CBrelixView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (ui::View::OnCreate(cs) == -1) return -1;
  // The page has a fixed height, whatever the window's size. With a menu of 20 and a caption of 22
  // pixels it is 718: the tab bar then ends at 57 and the status bar starts at 675.
  pageHeight_ = 760 - ui::GetSystemMetrics(ui::SM_CYMENU) - ui::GetSystemMetrics(ui::SM_CYCAPTION);
  const int h = pageHeight_;
  const int statusTop = h - static_cast<int>(0.06 * h);
  const int tabBottom = static_cast<int>(0.08 * h);
  try {
    statusActions_ = std::make_unique<MainViewStatusActions>(host_, hooks_, [this] { focusTabBar(); });
    statusBar_ = std::make_unique<CStatusBarView>(statusActions_.get(),
                                                  [] { return std::make_unique<LibraryStatusPanel>(); });
    // The exception leads to the log line below. Creation goes on without the bar, as OnCreate
    // still returns 0.
    if (!statusBar_->CreateView(*this, ui::Rect(0, statusTop, kPageWidth, h))) throw std::runtime_error("status");
    statusBar_->ShowWindow(ui::SW_SHOWNORMAL);
    statusBar_->ShowStatusBarButtons(false);  // the editors show them
  } catch (const std::exception&) {
    LogMessage("Status bar create function problem", 2);
  }
  try {
    // The check is looked up at the time of the call, so the frame may set it after the tab bar is
    // made. Without one, leaving is allowed.
    tabBar_ = std::make_unique<CTabBarView>(host_, [this] { return !leaveCheck_ || leaveCheck_(); });
    if (!tabBar_->CreateView(*this, ui::Rect(0, 0, kPageWidth, tabBottom))) throw std::runtime_error("tab bar");
  } catch (const std::exception&) {
    LogMessage("Tab bar create function problem", 2);
  }
  return 0;
}

void CBrelixView::OnInitialUpdate() {
  ui::View::OnInitialUpdate();
  const int h = pageHeight_;
  // Uses the same 0.08 and 0.06 shares as OnCreate, so the host fills exactly the space between
  // the bars. Change them together.
  host_.CreateHost(*this, ui::Rect(0, static_cast<int>(0.08 * h), kPageWidth, h - static_cast<int>(0.06 * h)));
  if (ui::Window* w = host_.HostWindow()) w->ShowWindow(ui::SW_SHOW);
  // client_ is set before the poll thread starts, because that thread reads it.
  if (startLink_) client_ = startLink_();
  SetTimer(kMeterTimerId, kMeterTimerMs);
  if (host_.CurrentGroup() != kMeterGroup || host_.CurrentScreen() != kScreenMeterInformation)
    goToInformationScreen(true);
  focusTabBar();
  {
    std::lock_guard<std::mutex> g(pollMutex_);
    pollStop_ = false;
  }
  // No earlier poll thread may still be joinable here, since assigning over one ends the program.
  pollThread_ = std::thread([this] { pollLoop(); });
}

DeviceObject* CBrelixView::linkRecord() const { return client_ ? client_->deviceObject() : nullptr; }

void CBrelixView::pollLoop() {
  // The mutex is held during PollLinkRecord and given up only in the waits. Whoever gets the mutex
  // therefore knows that no poll step is half done.
  std::unique_lock<std::mutex> lk(pollMutex_);
  while (!pollStop_) {
    if (pauseRequested_) {
      // Tells PausePolling that the thread is parked. The wait ends on resume or on stop, and the
      // loop condition then tells which.
      pollPaused_ = true;
      pollCv_.notify_all();
      pollCv_.wait(lk, [this] { return !pauseRequested_ || pollStop_; });
      pollPaused_ = false;
      continue;
    }
    const DeviceObject* link = client_ ? client_->deviceObject() : nullptr;
    if (client_ && !link) platform::debugOutput("Bad st device object in qel client\n");
    host_.PollLinkRecord(link);
    // The predicate cuts the interval short, so a pause or a stop needn't wait out the 100 ms.
    pollCv_.wait_for(lk, std::chrono::milliseconds(kPollIntervalMs), [this] { return pollStop_ || pauseRequested_; });
  }
  pollPaused_ = false;
  pollCv_.notify_all();
}

// May be called repeatedly: once joined, the thread is no longer joinable. The lock is released
// before the join because the loop needs the mutex to see pollStop_. It must not run on the poll
// thread, which can't join itself.
void CBrelixView::StopPolling() {
  {
    std::lock_guard<std::mutex> g(pollMutex_);
    pollStop_ = true;
  }
  pollCv_.notify_all();
  if (pollThread_.joinable()) pollThread_.join();
}

void CBrelixView::PausePolling() {
  std::unique_lock<std::mutex> lk(pollMutex_);
  // The depth is counted even when no thread runs, so that the matching ResumePolling balances it.
  // An inner pause returns at once because the outer one has already parked the thread.
  if (pauseDepth_++ > 0 || !pollThread_.joinable() || pollStop_) return;
  pauseRequested_ = true;
  pollCv_.notify_all();
  pollCv_.wait(lk, [this] { return pollPaused_ || pollStop_; });
}

void CBrelixView::ResumePolling() {
  {
    std::lock_guard<std::mutex> g(pollMutex_);
    // The outermost resume alone lets the thread go on: after two pauses, the first resume leaves
    // the depth at 1 and the thread parked. A resume without a pause changes nothing.
    if (pauseDepth_ == 0 || --pauseDepth_ > 0) return;
    pauseRequested_ = false;
  }
  pollCv_.notify_all();
}

bool CBrelixView::copyRecord() {
  PausePolling();
  // Without a client or its device object, nothing is copied and the host's record stays as it
  // was.
  const bool complete = client_ && client_->deviceObject() && CopyOutDeviceObject(client_, &host_.Record());
  ResumePolling();
  return complete;
}

bool CBrelixView::ReadMeterData(bool ignoreFailedItems) {
  const bool complete = copyRecord();
  if (!complete) return false;
  // A complete copy can still carry items that failed, which is what this looks for among the
  // first kCheckedChangeResults results.
  return ignoreFailedItems || !anyFailed(host_.Record(), kCheckedChangeResults);
}

bool CBrelixView::RefreshMeterTime() {
  if (!host_.Flag(HostFlag::MeterData) || !client_) return false;
  DeviceObject& record = host_.Record();
  // Overwrites the change list in the host's own record, which then serves as the request.
  putChangeCodes(record, {1, 3});
  DispatchMeterRequest(*client_, record);
  for (int pass = 0; pass < kClockRefreshPasses; ++pass) {
    if (copyRecord()) return true;
    if (anyFailed(host_.Record(), host_.Record().changeCount)) return false;
    // A meter that left answers nothing more: stop rather than wait on.
    const DeviceObject* link = linkRecord();
    if (!client_->hasConnectedMeter() || !link || link->LoadDataValid() != 1) {
      LogMessage("Meter left while its clock was being read", 2);
      return false;
    }
    sleepMs(kClockRefreshPauseMs);
  }
  LogMessage("Meter clock did not answer", 2);
  return false;
}

// Returns 1 when out of sync and mirrors that in the host's flag. A record without valid data
// gives 0 and leaves the flag unchanged.
int CBrelixView::CheckMeterClock() {
  DeviceObject& record = host_.Record();
  if (record.dataValid == 0) return 0;
  RefreshMeterTime();
  const int outOfSync = IsMeterClockInSync(host_.Record(), std::time(nullptr)) ? 0 : 1;
  host_.SetFlag(HostFlag::ClockOutOfSync, outOfSync);
  return outOfSync;
}

// The answer is copied into the host's record, not into request, unless both are the same object
// as in WriteDefaultNotes. True means a complete copy arrived; whether the items succeeded is for
// the caller to check with anyFailed.
bool CBrelixView::WriteMeterDataAndWait(DeviceObject& request) {
  if (!client_) return false;
  DispatchMeterRequest(*client_, request);
  bool complete = false;
  for (int pass = 0; pass < kWriteWaitPasses; ++pass) {
    complete = copyRecord();
    if (complete) break;
    sleepMs(100);
  }
  return complete;
}

void CBrelixView::WriteDefaultNotes() {
  DeviceObject& record = host_.Record();
  if (record.notesNeedDefaults != 1) return;
  // 255 is replaced by the record's first language code. If that is 3, the notes come from texts
  // 1803 to 1806.
  if (record.lang == 255) record.lang = record.languageCodes[0];
  const int* ids = DefaultNoteTextIds(record.lang);
  // The defaults exist for the nine meter languages only; a meter in another
  // language keeps its notes as they are.
  if (!ids) return;
  for (int i = 0; i < 4; ++i) {
    std::string text = Utf8ToAnsi(GetLocalizedString(ids[i]));
    if (text.size() > kDefaultNoteLength) text.resize(kDefaultNoteLength);
    // Clearing the slot first and copying at most its size less one byte keeps the text terminated
    // and leaves no rest of a longer old note.
    std::memset(record.noteTexts[i], 0, sizeof(record.noteTexts[i]));
    std::memcpy(record.noteTexts[i], text.data(), std::min(text.size(), sizeof(record.noteTexts[i]) - 1));
  }
  record.noteOrderCount = 4;
  record.addedNoteCount = 4;
  for (int i = 0; i < 4; ++i) {
    record.noteOrder[i] = i;
    record.addedNoteSlots[i] = i;
  }
  record.notesEnabled = 0;
  record.notesNeedDefaults = 0;
  putChangeCodes(record, {kDefaultNotesCodes[0], kDefaultNotesCodes[1], kDefaultNotesCodes[2], kDefaultNotesCodes[3]});
  // The write is answered later on the connection thread: wait for its answer
  // before judging it.
  const bool answered = WriteMeterDataAndWait(record);
  if (answered && !anyFailed(host_.Record(), kCheckedChangeResults)) return;
  LogMessage("Default notes were not written to the meter", 2);
  host_.SetFlag(HostFlag::MeterGone, 1);
  host_.SetFlag(HostFlag::NeedsReading, 0);
  if (host_.CurrentGroup() != kMeterGroup || host_.CurrentScreen() != kScreenMeterInformation)
    goToInformationScreen(true);
  focusTabBar();
}

// With record set, the screen is also stored as the host's current one; otherwise just its actions
// run. The flags are read after the actions, which may have changed them.
void CBrelixView::goToInformationScreen(bool record) {
  if (record) host_.SetCurrentScreen(kMeterGroup, kScreenMeterInformation);
  host_.RunActions(kMeterGroup, kScreenMeterInformation);
  if (!host_.Flag(HostFlag::MeterData) && host_.Flag(HostFlag::InformationHold))
    host_.SetFlag(HostFlag::CameFromInformation, 1);
}

void CBrelixView::focusTabBar() {
  // tabBar_ stays set when its window couldn't be made, so the window handle is checked as well.
  if (tabBar_ && tabBar_->GetSafeHwnd()) tabBar_->SetFocus();
}

// Posts the close instead of destroying the box, so that DoModal in meterLeft returns in the
// normal way. Clearing the mark keeps later ticks from posting again.
void CBrelixView::CloseFirmwareAlert() {
  if (CTxAlertBox* box = firmwareAlert_.get()) tx::PostAlertBoxClose(box);
  firmwareAlertOpen_ = 0;
}

void CBrelixView::OnSize(ui::UINT type, int cx, int cy) {
  ui::View::OnSize(type, cx, cy);
  // Skips a window without width and sizes that arrive before OnCreate has set the page height.
  if (cx == 0 || pageHeight_ == 0) return;
  setScrollRange(ui::SB_VERT, cy, pageHeight_);
  setScrollRange(ui::SB_HORZ, cx, kPageWidth);
}

void CBrelixView::setScrollRange(int bar, int client, int page) {
  const int i = bar == ui::SB_VERT ? 1 : 0;
  // Up to 100 missing pixels are tolerated without a scroll bar. For the width of 1024, a client
  // of 924 doesn't scroll, while 923 gives a range of 101.
  if (client < page - 100) {
    scrollRange_[i] = page - client;
    ui::SCROLLINFO si;
    si.fMask = ui::SIF_RANGE | ui::SIF_PAGE;
    si.nMax = scrollRange_[i];
    si.nPage = bar == ui::SB_VERT ? static_cast<ui::UINT>(scrollRange_[i] / 10) : 0;
    SetScrollInfo(bar, si);
    // A window that grew has a smaller range, so an offset beyond it is pulled back to the new
    // end.
    if (scrollPos_[i] > scrollRange_[i]) scrollTo(bar, scrollRange_[i]);
  } else {
    scrollTo(bar, 0);
    scrollRange_[i] = 0;
    SetScrollRange(bar, 0, 0);
  }
}

void CBrelixView::scrollTo(int bar, int pos) {
  const int i = bar == ui::SB_VERT ? 1 : 0;
  pos = std::clamp(pos, 0, std::max(0, scrollRange_[i]));
  // The content moves against the offset: going from 0 to 50 gives -50 and shifts the page up or
  // left.
  const int delta = scrollPos_[i] - pos;
  if (delta == 0) return;
  scrollPos_[i] = pos;
  SetScrollPos(bar, pos);
  if (bar == ui::SB_VERT)
    ScrollWindow(0, delta);
  else
    ScrollWindow(delta, 0);
}

void CBrelixView::scrollBy(int bar, ui::UINT code, ui::UINT pos, bool followTracking) {
  const int i = bar == ui::SB_VERT ? 1 : 0;
  // Line and page commands share this step. A nonzero range is at least 101, so the step is at
  // least 10. With a range of 500 and an offset of 480, a step down is cut from 50 to 20.
  const int step = scrollRange_[i] / 10;
  const int at = scrollPos_[i];
  switch (code) {
    case ui::SB_LINEUP:
    case ui::SB_PAGEUP:
      if (at > 0) scrollTo(bar, at - std::min(step, at));
      break;
    case ui::SB_LINEDOWN:
    case ui::SB_PAGEDOWN:
      if (at < scrollRange_[i]) scrollTo(bar, at + std::min(step, scrollRange_[i] - at));
      break;
    case ui::SB_THUMBPOSITION:
      scrollTo(bar, static_cast<int>(pos));
      break;
    case ui::SB_THUMBTRACK:
      // Horizontal scrolling follows the thumb while it is dragged; vertical scrolling waits for
      // SB_THUMBPOSITION.
      if (followTracking) scrollTo(bar, static_cast<int>(pos));
      break;
    default:
      break;
  }
}

void CBrelixView::OnVScroll(ui::UINT code, ui::UINT pos) { scrollBy(ui::SB_VERT, code, pos, false); }

void CBrelixView::OnHScroll(ui::UINT code, ui::UINT pos) { scrollBy(ui::SB_HORZ, code, pos, true); }

void CBrelixView::OnDestroy() {
  StopPolling();
  ui::View::OnDestroy();
}

void CBrelixView::OnTimer(ui::UINT_PTR id) {
  if (id == kMeterTimerId) {
    MeterTimerTick();
    return;
  }
  ui::View::OnTimer(id);
}

// Works on changes of MeterData against lastMeterData_, which starts at 0, so a start without a
// meter triggers nothing.
void CBrelixView::MeterTimerTick() {
  // The tick can show a modal alert and wait for the meter while serving
  // messages; a tick arriving meanwhile must not run the same steps again.
  if (inTimer_) {
    ++skippedTicks_;
    // Only the closing of the firmware alert may run inside a running tick:
    // it is what ends that tick's modal alert.
    if (firmwareAlertOpen_ &&
        (host_.Flag(HostFlag::ClientBusy) == 1 || host_.Flag(HostFlag::MeterData) == 1))
      CloseFirmwareAlert();
    return;
  }
  inTimer_ = true;
  // Clears inTimer_ on each way out, exceptions included; a flag left set would turn later ticks
  // into skipped ones.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave {inTimer_};

  const int m = host_.Flag(HostFlag::MeterData);
  if (statusBar_) statusBar_->FollowMeterPresence(m == 1);
  if (m == lastMeterData_) {
    if (host_.Flag(HostFlag::ClientBusy) == 1 && firmwareAlertOpen_) CloseFirmwareAlert();
    return;
  }
  // A meter that appears while InformationHold is set takes the meterLeft path, which records the
  // flag's value and clears the hold.
  if (m == 1 && host_.Flag(HostFlag::InformationHold) == 0)
    meterArrived();
  else
    meterLeft();
}

void CBrelixView::RecordSetComplete() {
  if (inTimer_ || !pollThread_.joinable()) return;
  // The poll step runs on the caller's thread here, so the poll thread is parked to keep two steps
  // from overlapping. Polling resumes before the tick, whose own copies pause it again.
  PausePolling();
  host_.PollLinkRecord(linkRecord());
  ResumePolling();
  MeterTimerTick();
}

void CBrelixView::meterArrived() {
  if (firmwareAlertOpen_) CloseFirmwareAlert();
  // Set before the read, so a failed read isn't repeated on each tick; MeterData has to change
  // first.
  lastMeterData_ = 1;
  DeviceObject* link = linkRecord();
  if (!ReadMeterData(false)) {
    host_.SetFlag(HostFlag::MeterGone, 1);
    host_.SetFlag(HostFlag::NeedsReading, 1);
    goToInformationScreen(false);
    focusTabBar();
    if (link) link->PublishState(kStateHandled);
    return;
  }
  // The meter is read: the busy box of the no-meter screen may close.
  host_.SetFlag(HostFlag::NeedsReading, 0);
  WriteDefaultNotes();
  host_.SetFlag(HostFlag::FirstEvaluation, 1);
  host_.SetFlag(HostFlag::PromptShown, 0);
  host_.KeepInsulinCalcActive(host_.Record().insulinCalcActive);
  const bool update = hooks_.checkUpdateAtAttach ? hooks_.checkUpdateAtAttach() : false;
  host_.SetFlag(HostFlag::UpdateAvailable, update ? 1 : 0);

  // The flags are read again because the steps above can take long, with up to 300 waits for the
  // notes alone. If the meter left meanwhile, the leaving is handled here, as the next tick would
  // see no change.
  const int m = host_.Flag(HostFlag::MeterData);
  if (m == 0 || host_.Flag(HostFlag::InformationHold) == 1) {
    lastMeterData_ = m;
    host_.SetFlag(HostFlag::NeedsReading, 1);
    host_.SetFlag(HostFlag::MeterGone, 1);
    host_.SetFlag(HostFlag::InformationHold, 0);
    if (host_.CurrentGroup() != kMeterGroup || host_.CurrentScreen() != kScreenMeterInformation)
      goToInformationScreen(true);
    if (link) link->PublishState(kStateHandled);
    return;
  }
  host_.SetFlag(HostFlag::MeterGone, 0);
  // Changes the host's copy; nothing is sent to the meter here.
  SanitizeMeterClock(host_.Record());

  const bool setupDone = host_.Record().setupDone != 0;
  int group = kMeterGroup;
  // A result of 0 from the first call leads to the report tab. Otherwise the second call picks the
  // screen, with kScreenMeterReady in place of 0. A meter that isn't set up goes to
  // kScreenSetUpHome.
  if (setupDone && host_.ChooseMeterScreen(false, &group) == 0 && tabBar_) {
    tabBar_->ActivateReportTab();
  } else {
    int screen = kScreenSetUpHome;
    group = kMeterGroup;
    if (setupDone) {
      screen = host_.ChooseMeterScreen(true, &group);
      if (screen == 0) {
        // The group is put back because ChooseMeterScreen was given a pointer to it.
        group = kMeterGroup;
        screen = kScreenMeterReady;
      }
    }
    if (host_.CurrentGroup() != group || host_.CurrentScreen() != screen) host_.SetCurrentScreen(group, screen);
    host_.RunActions(group, screen);
    if (!host_.Flag(HostFlag::MeterData) && host_.Flag(HostFlag::InformationHold))
      host_.SetFlag(HostFlag::CameFromInformation, 1);
  }
  focusTabBar();
  if (hooks_.updateMarkerPresent && hooks_.updateMarkerPresent() && hooks_.restoreAfterUpdate)
    hooks_.restoreAfterUpdate();
}

void CBrelixView::meterLeft() {
  const int m = host_.Flag(HostFlag::MeterData);
  lastMeterData_ = m;
  host_.SetFlag(HostFlag::NeedsReading, 1);
  host_.SetFlag(HostFlag::InformationHold, 0);
  const int32_t firmwareState = host_.Record().firmwareState;
  // States 0 and kFirmwareDone mean no alert; with another value the record still shows an update
  // in progress.
  if (firmwareState != 0 && firmwareState != kFirmwareDone) {
    LogMessage("Meter disconnected abrubtly during upgrade in progress", 1);
    // Must be set before DoModal, as a tick inside the modal loop checks it before closing the
    // box. If the user closes the box, the mark stays 1 and the next CloseFirmwareAlert finds no
    // box and just clears it.
    firmwareAlertOpen_ = 1;
    host_.SetFlag(HostFlag::FirmwareUpdated, 0);
    host_.SetFlag(HostFlag::FirmwareSendRunning, 0);
    FirmwareAlertBox box(GetLocalizedString(kTextMeterGoneDuringUpdate), firmwareAlert_);
    box.DoModal();
    firmwareAlert_ = ui::WeakWindow<CTxAlertBox>();
  }
  // Read again because a meter may have come back while the alert was open. This screen is then
  // skipped, and since lastMeterData_ still holds the earlier value, the next tick sees the change
  // and runs meterArrived.
  if (host_.Flag(HostFlag::MeterData) == 0) {
    host_.SetFlag(HostFlag::MeterGone, 1);
    host_.RunActions(kMeterGroup, kScreenMeterInformation);
    focusTabBar();
    if (DeviceObject* link = linkRecord()) link->PublishState(kStateHandled);
  }
}
