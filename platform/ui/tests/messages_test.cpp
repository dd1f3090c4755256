// The queue: posted-message order across threads, tasks, the loop with
// pre-translation, and timers on the virtual clock.

#include <atomic>
#include <map>
#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

// Runs the queue from both sides: worker threads post messages, tasks and synchronous calls, while
// the test's own thread, which is the GUI thread, handles them by pumping, by running the loop or
// through the session's key and clock calls. Hooks on the windows record what arrives and return
// true for a message they have taken. Most of what they record is plain, unlocked data, because
// hooks and tasks run on the GUI thread and the tests read the results there after the pump or the
// join. The timer tests never sleep: AdvanceClock moves the time, so ticks can be checked to the
// millisecond.
class Messages : public UiTest {};

TEST_F(Messages, PostedMessagesKeepTheirOrderPerWindowAcrossThreads) {
  TestWindow top("top"), a("a"), b("b");
  top.CreateTop(Rect(0, 0, 100, 100));
  a.CreateChild(&top, Rect(0, 0, 10, 10));
  b.CreateChild(&top, Rect(0, 0, 10, 10));
  std::map<HWND, std::map<int, std::vector<int>>> got;  // window -> thread -> sequence
  auto record = [&](TestWindow& w) {
    w.hook = [&got, &w](UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
      if (m != WM_APP + 7) return false;
      got[w.GetSafeHwnd()][static_cast<int>(wp)].push_back(static_cast<int>(lp));
      return true;
    };
  };
  record(a);
  record(b);
  constexpr int kThreads = 4, kPerThread = 2000;
  // The handles are read before the threads start, so the workers use plain values and leave the
  // window objects to the GUI thread.
  HWND ha = a.GetSafeHwnd(), hb = b.GetSafeHwnd();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        // Every third message goes to b, shifted by the thread number: thread 1 sends 2, 5, 8 to b
        // and 0, 1, 3, 4 to a.
        EXPECT_TRUE(PostMessage((i + t) % 3 ? ha : hb, WM_APP + 7, t, i));
      }
    });
  go = true;
  // The GUI thread keeps handling messages while the threads post.
  while (true) {
    PumpMessages();
    // The loop ends by count, not when the threads end: all 4 * 2000 = 8000 messages must have
    // been handled before the sequences are compared.
    size_t total = 0;
    for (auto& [h, per] : got)
      for (auto& [t, seq] : per) total += seq.size();
    if (total == size_t(kThreads) * kPerThread) break;
    std::this_thread::yield();
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> wantA, wantB;
    // Splits the numbers by the same rule as the posting loop. Order is checked per thread and
    // window only; how different threads interleave is left open.
    for (int i = 0; i < kPerThread; ++i) ((i + t) % 3 ? wantA : wantB).push_back(i);
    EXPECT_EQ(got[ha][t], wantA) << "thread " << t;
    EXPECT_EQ(got[hb][t], wantB) << "thread " << t;
  }
}

TEST_F(Messages, PostingToADestroyedWindowFailsFromAnyThread) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 10, 10));
  HWND h = top.GetSafeHwnd();
  top.DestroyWindow();
  // Starts as true, so the false below can only come from PostMessage.
  bool posted = true;
  std::thread([&] { posted = PostMessage(h, WM_APP); }).join();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Messages, PostsFromOneThreadInterleaveInOrderWithTasks) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 10, 10));
  std::vector<std::string> seen;
  top.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m != WM_APP) return false;
    seen.push_back("post" + std::to_string(wp));
    return true;
  };
  // The thread is joined before anything is pumped, so all three entries are waiting together. The
  // result then shows that tasks and messages share one order, with neither kind going first.
  std::thread([&] {
    PostMessage(top.GetSafeHwnd(), WM_APP, 1);
    PostTask([&] { seen.push_back("task"); });
    PostMessage(top.GetSafeHwnd(), WM_APP, 2);
  }).join();
  PumpMessages();
  EXPECT_EQ(seen, (std::vector<std::string>{"post1", "task", "post2"}));
}

TEST_F(Messages, InvokeSyncRunsOnTheGuiThreadAndWaits) {
  std::thread::id guiId = std::this_thread::get_id(), ranOn;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_FALSE(IsGuiThread());
    EXPECT_TRUE(InvokeSync([&] { ranOn = std::this_thread::get_id(); }));
    returned = true;
  });
  // The GUI thread has to pump here. Joining at once would deadlock: the worker waits for its call
  // to run, and this thread would wait for the worker.
  while (!returned) {
    PumpMessages();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(ranOn, guiId);
  bool inline_ = false;
  EXPECT_TRUE(InvokeSync([&] { inline_ = true; }));  // on the GUI thread: at once
  EXPECT_TRUE(inline_);
}

TEST(MessagesShutdown, InvokeSyncReturnsFalseWhenTheLayerShutsDownFirst) {
  std::atomic<bool> posted{false};
  bool result = true;
  // Declared outside the block so that the thread outlives the session and can be joined after the
  // shutdown.
  std::thread worker;
  {
    HeadlessSession session;
    worker = std::thread([&] {
      posted = true;
      result = InvokeSync([] {});
    });
    while (!posted) std::this_thread::yield();
    // The flag is set just before InvokeSync is called, so this pause gives the call time to get
    // into the queue. The block never pumps, so the call is still waiting when the session ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  worker.join();
  EXPECT_FALSE(result);
}

TEST_F(Messages, TheLoopPreTranslatesFromTheTargetUpAndTranslatesKeysToCharacters) {
  // The first window of the chain swallows Tab before it is dispatched (as a dialog's navigation).
  std::vector<std::string> pre;
  class Filter : public TestWindow {
   public:
    using TestWindow::TestWindow;
    std::vector<std::string>* trace = nullptr;
    bool PreTranslateMessage(MSG* m) override {
      if (m->message == WM_KEYDOWN) trace->push_back(name + " pre " + std::to_string(m->wParam));
      // True ends the chain and drops the message; false passes it on to the parent's filter, and
      // after the last one to dispatch.
      return m->message == WM_KEYDOWN && m->wParam == VK_TAB;
    }
  };
  Filter top2("top2", &log), panel2("panel2", &log), edit2("edit2", &log);
  // Needed before the first key, since the filter writes through trace without checking it for
  // null.
  top2.trace = panel2.trace = edit2.trace = &pre;
  top2.CreateTop(Rect(200, 0, 300, 100));
  panel2.CreateChild(&top2, Rect(0, 0, 50, 50));
  edit2.CreateChild(&panel2, Rect(0, 0, 20, 20));
  edit2.SetFocus();
  log.Clear();
  ui.PressKey('A');
  EXPECT_EQ(pre, (std::vector<std::string>{"edit2 pre 65", "panel2 pre 65", "top2 pre 65"}));
  // The key code 65 stays the same with or without Shift; only the character differs, 97 for "a"
  // here and 66 for the shifted "B" below.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"edit2:WM_KEYDOWN(65)", "edit2:WM_CHAR(97)", "edit2:WM_KEYUP"}));
  log.Clear();
  pre.clear();
  ui.PressKey(VK_TAB);  // swallowed by the first filter: no WM_KEYDOWN, no WM_CHAR
  EXPECT_EQ(log.lines, (std::vector<std::string>{"edit2:WM_KEYUP"}));
  log.Clear();
  ui.KeyDown(VK_SHIFT);
  ui.PressKey('B');
  ui.KeyUp(VK_SHIFT);
  EXPECT_EQ(log.Matching("WM_CHAR"), (std::vector<std::string>{"edit2:WM_CHAR(66)"}));
  log.Clear();
  ui.TypeText("é1");
  // Typed text arrives as characters alone, without key messages, and "é" is a single character,
  // 233.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"edit2:WM_CHAR(233)", "edit2:WM_CHAR(49)"}));
}

TEST_F(Messages, RunMessageLoopEndsWithPostQuitMessage) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 10, 10));
  int ticks = 0;
  top.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    // The count rises only for WM_TIMER, as the left side is tested first. With a period of 250
    // the third tick falls at 750, and 42 becomes the loop's result.
    if (m == WM_TIMER && ++ticks == 3) PostQuitMessage(42);
    return false;
  };
  top.SetTimer(5, 250);
  // The headless clock jumps to the next timer while the loop waits.
  EXPECT_EQ(RunMessageLoop(), 42);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(ui.NowMs(), 750);
}

class Timers : public UiTest {};

TEST_F(Timers, FireInDueOrderOnTheVirtualClock) {
  TestWindow top("top"), other("other");
  top.CreateTop(Rect(0, 0, 10, 10));
  other.CreateChild(&top, Rect(0, 0, 5, 5));
  std::vector<std::string> fired;
  auto rec = [&](TestWindow& w) {
    w.hook = [&fired, &w](UINT m, WPARAM id, LPARAM, LRESULT*) {
      if (m == WM_TIMER) fired.push_back(w.name + std::to_string(id) + "@" + std::to_string(GetBackend()->NowMs()));
      return false;
    };
  };
  rec(top);
  rec(other);
  // Set out of due order, so that the expected list can't simply follow the order of creation.
  top.SetTimer(3, 300);
  top.SetTimer(1, 100);
  other.SetTimer(2, 200);
  ui.AdvanceClock(99);
  EXPECT_TRUE(fired.empty());
  ui.AdvanceClock(501);
  // Timers due at the same moment fire in the order they were set (3, 1, 2): at 300 top3 comes
  // before top1, and at 600 other2 comes last.
  EXPECT_EQ(fired, (std::vector<std::string>{"top1@100", "top1@200", "other2@200", "top3@300", "top1@300",
                                             "top1@400", "other2@400", "top1@500", "top3@600", "top1@600",
                                             "other2@600"}));
  EXPECT_EQ(ui.NowMs(), 600);
}

TEST_F(Timers, SameIdReplacesKillStopsAndShortPeriodsAreRaised) {
  TestWindow top("top", &log);
  top.CreateTop(Rect(0, 0, 10, 10));
  EXPECT_EQ(top.SetTimer(7, 100), 7u);
  ui.AdvanceClock(50);
  top.SetTimer(7, 100);  // restarts: next at 150
  // The clock is now at 149. The first setting would have fired at 100, so a count of zero shows
  // that it was replaced.
  ui.AdvanceClock(99);
  EXPECT_EQ(top.Count(WM_TIMER), 0);
  ui.AdvanceClock(1);
  EXPECT_EQ(top.Count(WM_TIMER), 1);
  EXPECT_TRUE(top.KillTimer(7));
  EXPECT_FALSE(top.KillTimer(7));
  // Long enough for ten more ticks of the killed timer, had it still been running.
  ui.AdvanceClock(1000);
  EXPECT_EQ(top.Count(WM_TIMER), 1);
  top.SetTimer(8, 1);  // at least USER_TIMER_MINIMUM
  // The period of 1 is raised to 10: nothing after 9 ms, one tick after 10. The final count of 2
  // includes the earlier tick of timer 7.
  ui.AdvanceClock(9);
  EXPECT_EQ(top.Count(WM_TIMER), 1);
  ui.AdvanceClock(1);
  EXPECT_EQ(top.Count(WM_TIMER), 2);
}

TEST_F(Timers, AOneShotTimerKillsItselfAndMessagesRunBetweenTicks) {
  TestWindow top("top");
  top.CreateTop(Rect(0, 0, 10, 10));
  std::vector<std::string> seen;
  top.hook = [&](UINT m, WPARAM id, LPARAM, LRESULT*) {
    if (m == WM_TIMER) {
      seen.push_back("timer" + std::to_string(id) + "@" + std::to_string(GetBackend()->NowMs()));
      // Timers repeat until killed, so killing it in its own handler is what makes it one-shot.
      if (id == 1) top.KillTimer(1);
      // Passes the timer's id on as wParam, so the posted entry can be matched to its tick. Each
      // one is expected at the same time as its tick, which means the queue is emptied before the
      // clock moves on.
      top.PostMessage(WM_APP, id);
    }
    if (m == WM_APP) seen.push_back("posted" + std::to_string(id) + "@" + std::to_string(GetBackend()->NowMs()));
    return false;
  };
  top.SetTimer(1, 10000);  // the meter link's one-shot 10 s timer
  top.SetTimer(2, 6000);
  ui.AdvanceClock(13000);
  EXPECT_EQ(seen, (std::vector<std::string>{"timer2@6000", "posted2@6000", "timer1@10000", "posted1@10000",
                                            "timer2@12000", "posted2@12000"}));
}

}  // namespace
}  // namespace uitest
