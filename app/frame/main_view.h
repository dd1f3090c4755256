#pragma once
// CBrelixView: the single view of the main frame. It lays out the three child
// windows that make up the program's window: the tab bar at the top, the
// screen host in the middle and the status bar at the bottom. It starts the
// meter link, a poll thread that mirrors the link's state into the screen
// host every 100 ms, and a 1-second timer that notices when meter data
// arrives or goes away, brings the host's copy of the record up to date and
// chooses the screen to show. Screens read, refresh and write the meter
// through it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/frame/frame_hooks.h"
#include "app/frame/view_host.h"
#include "platform/ui/ui.h"

class CStatusBarView;
class StatusBarActions;
class CTabBarView;
class CTxAlertBox;
class TVQELClient;
struct DeviceObject;

inline constexpr ui::UINT_PTR kMeterTimerId = 1;
inline constexpr int kMeterTimerMs = 1000;
inline constexpr int kPollIntervalMs = 100;
// WriteMeterDataAndWait: copies of the record, 100 ms apart (about 30 s).
inline constexpr int kWriteWaitPasses = 300;
// RefreshMeterTime: copies of the record, 10 ms apart (about 3 s), and never
// past the meter's leaving.
inline constexpr int kClockRefreshPasses = 300;
inline constexpr int kClockRefreshPauseMs = 10;
// The change results that a read after a write looks at.
inline constexpr int kCheckedChangeResults = 43;

// The meter's clock against the computer's (local time): in sync when they
// differ by less than 6 minutes, the meter's seconds taken as 10. Clock
// fields out of range are out of sync (and logged). now: the computer's time.
bool IsMeterClockInSync(const DeviceObject& record, std::time_t now);
// Brings clock fields out of range to fixed values (year 10, month and day 1,
// hour 1, minute 10).
void SanitizeMeterClock(DeviceObject& record);
// The language text ids of the four default notes of a meter language
// (0..8); nullptr for any other language.
const int* DefaultNoteTextIds(int meterLanguage);

class CBrelixView : public ui::View {
 public:
  // startLink starts the meter link and returns its client (the program's:
  // StartMeterLink); none: the view runs without a link.
  using LinkStarter = std::function<TVQELClient*()>;
  CBrelixView(MainViewHost& host, FrameHooks& hooks, LinkStarter startLink);
  ~CBrelixView() override;

  // A child of the frame filling rect.
  bool CreateView(ui::Window& frame, const ui::Rect& rect);

  // Read, refresh and write operations of the screens (GUI thread).
  bool ReadMeterData(bool ignoreFailedItems);
  // Refreshes the host's copy of the meter clock from the link. False when
  // there is no meter data, the meter left, the refresh failed or did not
  // answer within kClockRefreshPasses.
  bool RefreshMeterTime();
  int CheckMeterClock();
  bool WriteMeterDataAndWait(DeviceObject& request);
  void WriteDefaultNotes();

  // The poll thread: stops within one poll interval (the frame's close).
  void StopPolling();
  bool IsPolling() const { return pollThread_.joinable(); }
  // The pause handshake: the poll thread is parked and writes nothing until
  // ResumePolling. Both return at once when no poll thread runs.
  void PausePolling();
  void ResumePolling();

  CStatusBarView* StatusBar() { return statusBar_.get(); }
  CTabBarView* TabBar() { return tabBar_.get(); }
  MainViewHost& Host() { return host_; }
  TVQELClient* Client() const { return client_; }
  int LastMeterData() const { return lastMeterData_; }
  bool FirmwareAlertOpen() const { return firmwareAlertOpen_ != 0; }
  // Ticks of the meter timer that found another tick still running.
  int SkippedTimerTicks() const { return skippedTicks_; }
  // The timer's work, as one tick of timer 1.
  void MeterTimerTick();
  // The link has just read the meter's record set: the poll step and the
  // timer's step run now, so the meter shows without waiting for the next
  // tick (which still runs as before). Nothing while a tick is running.
  void RecordSetComplete();

  // The frame's leave check, used by the tab bar (set by the frame).
  void SetLeaveCheck(std::function<bool()> check) { leaveCheck_ = std::move(check); }
  // Closes the alert about a meter removed during a firmware update.
  void CloseFirmwareAlert();

  // Page size of the layout.
  static constexpr int kPageWidth = 1024;
  int PageHeight() const { return pageHeight_; }
  // The scroll offsets of the page (horizontal, vertical).
  int ScrollOffset(int bar) const { return scrollPos_[bar == ui::SB_VERT ? 1 : 0]; }

 protected:
  int OnCreate(const ui::CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;
  void OnTimer(ui::UINT_PTR id) override;
  // A window smaller than the page scrolls it.
  void OnSize(ui::UINT type, int cx, int cy) override;
  void OnVScroll(ui::UINT code, ui::UINT pos) override;
  void OnHScroll(ui::UINT code, ui::UINT pos) override;
  // The poll thread ends before the screen host, whose flags it writes.
  void OnDestroy() override;
  void OnDraw(ui::Painter&) override {}
  bool OnEraseBkgnd(ui::Painter&) override { return true; }

 private:
  // Copies the link's record into the host's copy with the poll thread
  // paused; true when the copy is complete (`state` 8).
  bool copyRecord();
  void setScrollRange(int bar, int client, int page);
  void scrollBy(int bar, ui::UINT code, ui::UINT pos, bool followTracking);
  void scrollTo(int bar, int pos);
  void goToInformationScreen(bool record);
  void focusTabBar();
  void meterArrived();
  void meterLeft();
  void pollLoop();
  DeviceObject* linkRecord() const;

  MainViewHost& host_;
  FrameHooks& hooks_;
  LinkStarter startLink_;
  TVQELClient* client_ = nullptr;
  std::function<bool()> leaveCheck_;

  // What the status bar's buttons do (declared before the bar, which uses it).
  std::unique_ptr<StatusBarActions> statusActions_;
  std::unique_ptr<CStatusBarView> statusBar_;
  std::unique_ptr<CTabBarView> tabBar_;

  int lastMeterData_ = 0;
  int firmwareAlertOpen_ = 0;
  ui::WeakWindow<CTxAlertBox> firmwareAlert_;
  bool inTimer_ = false;
  int skippedTicks_ = 0;
  int pageHeight_ = 0;
  int scrollRange_[2] = {0, 0};  // horizontal, vertical
  int scrollPos_[2] = {0, 0};

  std::thread pollThread_;
  std::mutex pollMutex_;
  std::condition_variable pollCv_;
  bool pollStop_ = false;
  bool pauseRequested_ = false;
  bool pollPaused_ = false;
  int pauseDepth_ = 0;
};
