#pragma once
// The GUI thread's message queue and loops.
//
// One queue holds, in order: posted messages (any thread), native input
// (routed to its window when it is taken out: capture and hit testing are
// decided then, as on Windows) and tasks from other threads (each task, once
// run, is handed out as a WM_NULL without a window, so loops look at their
// end conditions again). When it is
// empty, windows marked for painting are painted (WM_PAINT to the top-level
// window, which paints it and its children), then due timers fire (WM_TIMER),
// earliest first, in the order they were set on a tie.
//
// A loop runs: GetMessage, PreTranslate (the target's PreTranslateMessage up
// to its top-level window), TranslateMessage (WM_KEYDOWN -> WM_CHAR),
// DispatchMessage. RunMessageLoop does exactly that until WM_QUIT; a modal
// loop does the same until its own end, so tasks and posts are served in
// nested loops too.

#include <functional>

#include "platform/ui/core/messages.h"

namespace ui {

// Takes the next message, waiting for one; false for WM_QUIT.
bool GetMessage(MSG* msg);
// Takes (remove = true) or looks at the next message without waiting.
bool PeekMessage(MSG* msg, bool remove = true);
// Runs the PreTranslateMessage chain; true when a window handled the message.
bool PreTranslate(MSG* msg);
// Queues WM_CHAR right after a WM_KEYDOWN that types a character.
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Loops until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);

// Handles every message that is ready (posts, input, tasks, paints, due
// timers) without waiting; returns how many. For tests and idle pumping.
int PumpMessages();

// Runs fn on the GUI thread after what is queued (any thread).
void PostTask(std::function<void()> fn);
// Runs fn on the GUI thread and waits for it (any thread; on the GUI thread
// it runs at once). False when the layer shut down before running it.
//
// This is how worker code touches windows or runs a dialog: everything in fn
// happens on the GUI thread, so a worker's dialog is
//   intptr_t r = 0;
//   InvokeSync([&] { MyDialog dlg(owner); r = dlg.DoModal(); });
// Every loop of the GUI thread serves the call (modal loops and
// WaitServingMessages included), in order with posted messages. The GUI
// thread must not block on the worker meanwhile (it would wait for itself):
// it waits with WaitServingMessages.
bool InvokeSync(const std::function<void()>& fn);

// Waits on the GUI thread for something another thread ends (a semaphore,
// an event, a thread's end) while serving the GUI thread's messages, so that
// the other thread may meanwhile send to windows, InvokeSync and run dialogs
// without a deadlock. wait (a blocking wait, e.g. sem.acquire() or
// sem.try_acquire_for(...)) runs on a helper thread; its answer is returned.
// Not for a mutex, which the helper thread would own. A WM_QUIT that arrives
// meanwhile is kept for the loop outside. Off the GUI thread wait just runs.
bool WaitServingMessages(const std::function<bool()>& wait);

// Runs a nested loop (GetMessage, PreTranslate, TranslateMessage,
// DispatchMessage) until done() answers true, checked before every message.
// A WM_QUIT ends the loop and is posted again for the loops outside it;
// returns false then. Modal dialogs, message boxes and scroll-bar tracking
// run in such loops, so posts, tasks, timers and InvokeSync calls are served
// while they are open.
bool RunModalLoop(const std::function<bool()>& done);

// Whether the calling thread is the GUI thread.
bool IsGuiThread();

}  // namespace ui
