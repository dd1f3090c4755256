// Dialogs: modal loops (nested, with timers, serving other threads' calls,
// ending with a result, passing WM_QUIT on), modeless dialogs, key
// navigation, and message boxes.

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>

#include "platform/ui/tests/test_support.h"

namespace uitest {
namespace {

DialogTemplate Small(std::string title) {
  DialogTemplate t;
  t.rect = Rect(0, 0, 240, 160);
  t.title = std::move(title);
  return t;
}

// A dialog whose timer calls back into the test.
class TimerDialog : public Dialog {
 public:
  using Dialog::Dialog;
  int ticks = 0;
  std::function<void(TimerDialog&)> onTick;

 protected:
  bool OnInitDialog() override {
    SetTimer(1, 100);
    return true;
  }
  void OnTimer(UINT_PTR) override {
    ++ticks;
    if (onTick) onTick(*this);
  }
};

class DialogTest : public UiTest {
 protected:
  TestWindow owner{"owner", &log};
  void SetUp() override { owner.CreateTop(Rect(0, 0, 600, 400)); }
};

TEST_F(DialogTest, ModalLoopsNestTwoDeepWithTimersFiringInside) {
  std::vector<std::string> events;
  TimerDialog outer(Small("outer"), &owner);
  outer.onTick = [&](TimerDialog& d) {
    if (d.ticks != 1) return;  // the outer timer keeps ticking under the inner loop
    events.push_back("outer tick");
    TimerDialog inner(Small("inner"), &d);
    inner.onTick = [&](TimerDialog& i) {
      events.push_back("inner tick " + std::to_string(i.ticks));
      EXPECT_FALSE(owner.IsWindowEnabled());
      EXPECT_FALSE(d.IsWindowEnabled());  // the outer dialog owns the inner one
      EXPECT_EQ(GetActiveWindow(), &i);
      if (i.ticks == 2) i.EndDialog(7);
    };
    intptr_t r = inner.DoModal();
    events.push_back("inner ended " + std::to_string(r));
    EXPECT_TRUE(d.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), &d);
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(events, (std::vector<std::string>{"outer tick", "inner tick 1", "inner tick 2", "inner ended 7"}));
  EXPECT_GE(outer.ticks, 2);
  EXPECT_EQ(ui.NowMs(), 300);  // 100 for the outer tick, two inner ticks of 100
  EXPECT_FALSE(IsWindow(outer.GetSafeHwnd()));
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(GetActiveWindow(), &owner);
}

// A modal loop that starts inside AdvanceClock (a task its pump runs) moves
// the virtual clock on by itself while it waits; the clock stays where that
// got it, so the timers set before keep their pace afterwards.
TEST_F(DialogTest, AModalLoopInsideAdvanceClockNeverTurnsTheClockBack) {
  int ownerTicks = 0;
  owner.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_TIMER && wp == 9) ++ownerTicks;
    return false;
  };
  owner.SetTimer(9, 1000);
  PostTask([&] {
    TimerDialog busy(Small("busy"), &owner);
    busy.onTick = [](TimerDialog& d) {
      if (d.ticks == 50) d.EndDialog(IDOK);  // 5 s of the virtual clock
    };
    busy.DoModal();
  });
  ui.AdvanceClock(100);
  EXPECT_GE(ui.NowMs(), 5000);
  const int before = ownerTicks;
  EXPECT_GE(before, 4);
  ui.AdvanceClock(1000);
  EXPECT_EQ(ownerTicks, before + 1);
}

// A worker's synchronous call reaches the GUI thread while a modal loop runs.
class WorkerDialog : public Dialog {
 public:
  using Dialog::Dialog;
  std::thread worker;
  std::vector<std::string> order;
  bool invoked = false;
  std::atomic<bool> invokeReturned{false};

 protected:
  bool OnInitDialog() override {
    HWND self = GetSafeHwnd();
    worker = std::thread([this, self] {
      ui::PostMessage(self, WM_APP + 1, 0, 0);
      invoked = InvokeSync([this] {
        order.push_back(IsGuiThread() ? "invoke on the GUI thread" : "invoke elsewhere");
        EndDialog(5);
      });
      invokeReturned = true;
    });
    return true;
  }
  LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    if (m == WM_APP + 1) {
      order.push_back("post");
      return 0;
    }
    return Dialog::WindowProc(m, wp, lp);
  }
};

TEST_F(DialogTest, AWorkersSynchronousInvokeIsServedInsideAModalLoop) {
  WorkerDialog dlg(Small("worker"), &owner);
  EXPECT_EQ(dlg.DoModal(), 5);
  dlg.worker.join();
  EXPECT_TRUE(dlg.invoked);
  EXPECT_TRUE(dlg.invokeReturned);
  EXPECT_EQ(dlg.order, (std::vector<std::string>{"post", "invoke on the GUI thread"}));
}

// The screen host's shape: its WM_DESTROY waits for a semaphore that a
// watcher thread holds while the watcher's own dialog runs (on the GUI
// thread, through InvokeSync) and while it sends to a window. The wait serves
// the GUI thread's messages, so nothing deadlocks.
TEST_F(DialogTest, AWaitOnTheGuiThreadServesAWorkersDialogAndSends) {
  std::binary_semaphore hostSemaphore(1);
  std::atomic<bool> holding{false};
  intptr_t dialogResult = 0;
  LRESULT sendResult = 0;
  bool sentOnGuiThread = false;
  owner.hook = [&](UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_APP + 2) return false;
    sentOnGuiThread = IsGuiThread();
    *r = 42;
    return true;
  };
  const HWND ownerHwnd = owner.GetSafeHwnd();
  TestWindow host("host", &log);
  host.CreateTop(Rect(0, 0, 200, 100));
  std::thread watcher;
  bool waited = false;
  host.hook = [&](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_DESTROY) waited = WaitServingMessages([&] { return hostSemaphore.try_acquire_for(std::chrono::seconds(20)); });
    return false;
  };
  watcher = std::thread([&] {
    hostSemaphore.acquire();
    holding = true;
    InvokeSync([&] {
      TimerDialog busy(Small("busy"), &owner);
      busy.onTick = [](TimerDialog& d) { d.EndDialog(IDOK); };
      dialogResult = busy.DoModal();
    });
    sendResult = SendMessage(ownerHwnd, WM_APP + 2, 0, 0);
    hostSemaphore.release();
  });
  while (!holding) std::this_thread::yield();
  host.DestroyWindow();
  watcher.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(dialogResult, IDOK);
  EXPECT_EQ(sendResult, 42);
  EXPECT_TRUE(sentOnGuiThread);
  EXPECT_FALSE(hostSemaphore.try_acquire());  // the host keeps it
}

// A quit that arrives during such a wait ends the wait's loop for nobody: it
// is kept for the loop outside, and sends to a window that is gone answer 0.
TEST_F(DialogTest, AQuitDuringAWaitReachesTheOuterLoop) {
  PostQuitMessage(4);
  HWND gone = nullptr;
  {
    TestWindow w("gone");
    w.CreateTop(Rect(0, 0, 10, 10));
    gone = w.GetSafeHwnd();
  }
  LRESULT r = -1;
  EXPECT_TRUE(WaitServingMessages([&] {
    r = SendMessage(gone, WM_APP, 0, 0);
    return true;
  }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(RunMessageLoop(), 4);
}

TEST_F(DialogTest, AQuitEndsTheModalLoopAndReachesTheOuterLoop) {
  TimerDialog dlg(Small("quit"), &owner);
  dlg.onTick = [](TimerDialog&) { PostQuitMessage(3); };
  dlg.DoModal();
  EXPECT_FALSE(IsWindow(dlg.GetSafeHwnd()));
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(RunMessageLoop(), 3);
}

// A form: two fields, OK (the default button) and Cancel, a label.
class FormDialog : public Dialog {
 public:
  using Dialog::Dialog;
  Edit first, second;
  Button ok, cancel;
  Static label;
  std::vector<std::string> calls;
  std::string typed;

 protected:
  bool OnInitDialog() override {
    label.Create("Name", WS_VISIBLE, Rect(10, 10, 60, 30), this);
    first.Create(WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Rect(70, 10, 200, 30), this, 100);
    second.Create(WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Rect(70, 40, 200, 60), this, 101);
    ok.Create("OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, Rect(70, 100, 130, 125), this, IDOK);
    cancel.Create("Cancel", WS_VISIBLE | WS_TABSTOP, Rect(140, 100, 200, 125), this, IDCANCEL);
    first.SetWindowText("Ann");
    second.SetWindowText("Lee");
    return true;
  }
  void OnOK() override {
    calls.push_back("OK");
    typed = first.GetWindowText();
    Dialog::OnOK();
  }
  void OnCancel() override {
    calls.push_back("Cancel");
    Dialog::OnCancel();
  }
};

TEST_F(DialogTest, KeysMoveTheFocusAndEnterAndEscapeEndTheDialog) {
  FormDialog form;
  DialogTemplate t = Small("form");
  t.style |= WS_VISIBLE;
  ASSERT_TRUE(form.Create(t, &owner));
  EXPECT_EQ(GetFocus(), &form.first);  // the first tab stop, its text selected
  int a, b;
  form.first.GetSel(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 3));

  const std::vector<std::pair<bool, Window*>> tabs = {
      {false, &form.second}, {false, &form.ok}, {false, &form.cancel}, {false, &form.first},  // wraps
      {true, &form.cancel},  {true, &form.ok},
  };
  for (auto [shift, expected] : tabs) {
    if (shift) ui.KeyDown(VK_SHIFT);
    ui.PressKey(VK_TAB);
    if (shift) ui.KeyUp(VK_SHIFT);
    EXPECT_EQ(GetFocus(), expected);
  }
  EXPECT_EQ(form.second.GetWindowText(), "Lee");  // no Tab typed into a field

  form.cancel.SetFocus();
  ui.PressKey(VK_RETURN);  // Enter on a focused button clicks it
  form.first.SetFocus();
  ui.PressKey(VK_RETURN);  // elsewhere the default button
  ui.PressKey(VK_ESCAPE);
  EXPECT_EQ(form.calls, (std::vector<std::string>{"Cancel", "OK", "Cancel"}));
  EXPECT_EQ(form.first.GetWindowText(), "Ann");
  EXPECT_FALSE(form.IsWindowVisible());  // EndDialog hides a modeless dialog

  form.ShowWindow(SW_SHOW);
  form.ok.EnableWindow(false);
  form.first.SetFocus();
  ui.PressKey(VK_RETURN);  // a disabled default button: nothing
  EXPECT_EQ(form.calls.size(), 3u);
}

TEST_F(DialogTest, AModalDialogIsDrivenByTasksQueuedBeforeIt) {
  FormDialog form(Small("modal form"), &owner);
  PostTask([&] {
    ui.TypeText("Bea");  // replaces the selected "Ann"
    ui.PressKey(VK_RETURN);
  });
  EXPECT_EQ(form.DoModal(), IDOK);
  EXPECT_EQ(form.typed, "Bea");
  EXPECT_EQ(form.calls, std::vector<std::string>{"OK"});
}

TEST_F(DialogTest, AChildDialogIsAPanelWhoseEscapeCanBeIgnored) {
  class Panel : public FormDialog {
   public:
    using FormDialog::FormDialog;
    void OnCancel() override { calls.push_back("ignored"); }
  } panel;
  DialogTemplate t = Small("");
  t.style = WS_CHILD | WS_VISIBLE;
  t.rect = Rect(10, 10, 250, 170);
  ASSERT_TRUE(panel.Create(t, &owner));
  EXPECT_EQ(panel.GetParent(), &owner);
  EXPECT_EQ(GetFocus(), &panel.first);
  ui.PressKey(VK_ESCAPE);
  panel.SendMessage(WM_CLOSE);
  ui.Pump();
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"ignored", "ignored"}));
  EXPECT_TRUE(panel.IsWindowVisible());
}

TEST_F(DialogTest, MessageBoxesAnswerFromTheScriptOrTheirDefaultButton) {
  ScriptedDialogs& script = ui.Dialogs();
  EXPECT_EQ(MessageBox(&owner, "Replace it?", "Save As", MB_YESNO | MB_ICONWARNING), IDYES);
  EXPECT_EQ(MessageBox(&owner, "Replace it?", "Save As", MB_YESNO | MB_DEFBUTTON2), IDNO);
  script.QueueMessageBox(IDNO);
  EXPECT_EQ(AfxMessageBox("Unable to Print."), IDNO);
  ASSERT_EQ(script.messageBoxes.size(), 3u);
  EXPECT_EQ(script.messageBoxes[0].caption, "Save As");
  EXPECT_EQ(script.messageBoxes[2].text, "Unable to Print.");
}

TEST_F(DialogTest, TheMessageBoxDialogShowsItsTextAndButtons) {
  ui.Dialogs().showMessageBoxes = true;
  SetMainWindow(&owner);
  owner.SetWindowText("Companion");
  std::string shownText, shownTitle;
  PostTask([&] {
    Window* text = ui.FindWindowByText("Is the meter connected?");
    ASSERT_NE(text, nullptr);
    shownText = text->GetWindowText();
    shownTitle = text->GetTopLevelParent()->GetWindowText();
    EXPECT_FALSE(owner.IsWindowEnabled());
    Window* no = ui.FindWindowByText("&No");
    ASSERT_NE(no, nullptr);
    ui.Click(*no);
  });
  EXPECT_EQ(MessageBox(nullptr, "Is the meter connected?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(shownTitle, "Companion");  // no caption: the main window's title
  EXPECT_TRUE(owner.IsWindowEnabled());
  // Escape answers OK on a box with only OK.
  PostTask([&] { ui.PressKey(VK_ESCAPE); });
  EXPECT_EQ(MessageBox(&owner, "Done.", "Export", MB_OK), IDOK);
  // Enter answers the default button.
  PostTask([&] { ui.PressKey(VK_RETURN); });
  EXPECT_EQ(MessageBox(&owner, "Retry?", "", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

}  // namespace
}  // namespace uitest
