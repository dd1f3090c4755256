/*
 * Carries messages from their sources to the windows. Posts, tasks and raw input share one locked
 * queue; TakeNext serves that queue first, then a pending quit, then paints, then timers, and Pump
 * passes each message through PreTranslate and on to Dispatch. Windows are found through a locked
 * handle table, so a queued message whose window is gone is dropped. Each delivery is counted in
 * the window's life record, which holds back the freeing of destroyed windows while they still
 * handle a message.
 */
#include "platform/ui/core/core.h"

#include <cstdio>
#include <cstdlib>

#include "platform/debug_output.h"
#include "platform/ui/core/message_loop.h"
#include "platform/ui/gfx/painter.h"

namespace ui::detail {

namespace {

std::atomic<Core*> gCore{nullptr};

constexpr int kMaxMessagesPerPump = 200000;
constexpr int kMaxPaintsInARow = 16;

// Keeps a window's life record counted while one of its messages is handled.
class DispatchGuard {
 public:
  // The guard shares ownership of the record, so the count can still be lowered after the handler
  // has deleted the window object itself.
  explicit DispatchGuard(std::shared_ptr<WindowLife> life) : life_(std::move(life)) { ++life_->depth; }
  ~DispatchGuard() { --life_->depth; }
  const std::shared_ptr<WindowLife>& life() const { return life_; }

 private:
  std::shared_ptr<WindowLife> life_;
};

}  // namespace

// Held while other threads post, and while the core is removed.
std::mutex& CoreMutex() {
  static std::mutex m;
  return m;
}

void Fatal(const char* what, const char* fn) {
  std::fprintf(stderr, "ui: %s: %s\n", fn ? fn : "?", what);
  std::fflush(stderr);
  std::abort();
}

// Runs when an item is dropped as well as when its task has run, so a waiting thread is woken
// either way; SyncState::ran tells the two apart. A moved-from item has a null sync and signals
// nothing.
QueueItem::~QueueItem() {
  if (sync) {
    std::lock_guard<std::mutex> g(sync->m);
    sync->done = true;
    sync->cv.notify_all();
  }
}

TopLevelState::TopLevelState() : dirty(cairo_region_create()) {}

TopLevelState::~TopLevelState() {
  if (surface) cairo_surface_destroy(surface);
  cairo_region_destroy(dirty);
}

Core::Core(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), guiThread_(std::this_thread::get_id()) {}

Core::~Core() = default;

Core* Core::Get(const char* fn) {
  // The acquire load pairs with the release store in Install, so a thread that sees the pointer
  // also sees the finished core. Before installation the result is null and no thread check is
  // made.
  Core* c = gCore.load(std::memory_order_acquire);
  if (c && !c->IsGuiThread()) Fatal("called off the GUI thread", fn);
  return c;
}

Core* Core::GetAnyThread() { return gCore.load(std::memory_order_acquire); }

void Core::Install(Core* c) {
  // A thread that holds this mutex while posting keeps the core from being replaced or removed in
  // the meantime.
  std::lock_guard<std::mutex> g(CoreMutex());
  gCore.store(c, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Handles

HWND Core::newHandle(Window* w) {
  std::lock_guard<std::mutex> g(handleMutex_);
  HWND h = reinterpret_cast<HWND>(nextHandle_);
  // Handles only count upward (0x10000, 0x10004, ...), so a stale handle finds nothing rather than
  // a newer window.
  nextHandle_ += 4;
  handles_[h] = w;
  return h;
}

void Core::dropHandle(HWND h) {
  std::lock_guard<std::mutex> g(handleMutex_);
  handles_.erase(h);
}

Window* Core::Lookup(HWND h) const {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> g(handleMutex_);
  auto it = handles_.find(h);
  return it == handles_.end() ? nullptr : it->second;
}

bool Core::Exists(HWND h) const {
  if (!h) return false;
  std::lock_guard<std::mutex> g(handleMutex_);
  return handles_.count(h) != 0;
}

void Core::SetClassStyle(std::string_view cls, UINT style) {
  std::lock_guard<std::mutex> g(handleMutex_);
  for (auto& [h, w] : handles_)
    if (w->d_->className == cls) w->d_->classStyle = style;
}

bool Core::Alive(const Window* w) { return w && w->d_->state == WindowData::State::Alive; }

// ---------------------------------------------------------------------------
// Sending

LRESULT Core::Send(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!w) return 0;
  WindowData::State st = w->d_->state;
  // A window being destroyed still receives messages; one not yet created, or already a zombie,
  // answers 0.
  if (st != WindowData::State::Alive && st != WindowData::State::Destroying) return 0;
  if (msg == WM_PAINT && wp == 0) {
    UpdateWindow(w);
    return 0;
  }
  return Deliver(w, msg, wp, lp);
}

LRESULT Core::Deliver(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  DispatchGuard guard(w->life_);
  // The stack of running messages lets DefaultOf find the arguments again. Pop removes the entry
  // on every way out, an exception included.
  current_.push_back({w, msg, wp, lp});
  struct Pop {
    std::vector<CurrentMessage>* v;
    ~Pop() { v->pop_back(); }
  } pop{&current_};
  LRESULT r = w->WindowProc(msg, wp, lp);
  const std::shared_ptr<WindowLife>& life = guard.life();
  // Depth 1 means this is the outermost handler of the window. objectGone has to be tested before
  // w is touched, since the handler may have deleted the object.
  if (life->depth == 1 && !life->objectGone && w->d_->group && w->d_->state == WindowData::State::Zombie) {
    std::shared_ptr<DestroyGroup> g = w->d_->group;
    --life->depth;  // let tryFree see this window as idle
    tryFree(g);
    // Raised again because the guard's destructor lowers it once more.
    ++life->depth;
  }
  return r;
}

LRESULT Core::DefaultOf(Window* w) {
  // The search starts at the innermost message: if window A gets a second message while handling
  // its first, the second one is used.
  for (auto it = current_.rbegin(); it != current_.rend(); ++it)
    if (it->w == w) return w->DefWindowProc(it->msg, it->wp, it->lp);
  return 0;
}

// ---------------------------------------------------------------------------
// The queue

bool Core::Post(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!Exists(h)) return false;
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    QueueItem it;
    it.kind = QueueItem::Post;
    it.hwnd = h;
    it.message = msg;
    it.wParam = wp;
    it.lParam = lp;
    queue_.push_back(std::move(it));
  }
  // Woken after the lock is released, so the GUI thread does not run straight into a held mutex.
  backend_->Wake();
  return true;
}

void Core::PostFront(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard<std::mutex> g(queueMutex_);
  QueueItem it;
  it.kind = QueueItem::Post;
  it.hwnd = h;
  it.message = msg;
  it.wParam = wp;
  it.lParam = lp;
  queue_.push_front(std::move(it));
}

void Core::PostTask(std::function<void()> fn, std::shared_ptr<SyncState> sync) {
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    QueueItem it;
    it.kind = QueueItem::Task;
    it.task = std::move(fn);
    it.sync = std::move(sync);
    queue_.push_back(std::move(it));
  }
  backend_->Wake();
}

void Core::QueueInput(const RawInput& in) {
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    QueueItem it;
    it.kind = QueueItem::Input;
    it.input = in;
    queue_.push_back(std::move(it));
  }
  backend_->Wake();
}

void Core::requeueFront(QueueItem item) {
  std::lock_guard<std::mutex> g(queueMutex_);
  queue_.push_front(std::move(item));
}

void Core::RequestQuit(int code) {
  // Quit is a flag and not a queue item, so everything queued is handled before TakeNext reports
  // it. A second request only replaces the exit code.
  quit_ = true;
  exitCode_ = code;
  backend_->Wake();
}

bool Core::takeQueued(MSG* out) {
  while (true) {
    QueueItem item;
    {
      // The lock covers only the removal. Tasks and input routing run without it, so they can post
      // to this queue without a deadlock.
      std::lock_guard<std::mutex> g(queueMutex_);
      if (queue_.empty()) return false;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    switch (item.kind) {
      case QueueItem::Task: {
        if (item.task) item.task();
        if (item.sync) {
          // Set only after the task has returned; the waiter is notified later, when item is
          // destroyed.
          std::lock_guard<std::mutex> g(item.sync->m);
          item.sync->ran = true;
        }
        // A task counts as a message (WM_NULL to no window), so that a loop
        // waiting for its end looks at its condition again.
        *out = MSG{};
        out->message = WM_NULL;
        out->time = static_cast<uint32_t>(backend_->NowMs());
        out->pt = cursorPos_;
        return true;
      }
      case QueueItem::Post: {
        if (!Lookup(item.hwnd)) continue;  // the window is gone: the message is dropped
        *out = MSG{};
        out->hwnd = item.hwnd;
        out->message = item.message;
        out->wParam = item.wParam;
        out->lParam = item.lParam;
        out->time = static_cast<uint32_t>(backend_->NowMs());
        out->pt = cursorPos_;
        return true;
      }
      case QueueItem::Input: {
        RawInput in = item.input;
        // Routing may use up the event without producing a message; the loop then goes on to the
        // next item.
        if (routeInput(in, out)) return true;
        continue;
      }
    }
  }
}

bool Core::takePaint(MSG* out) {
  // The marked area is not cleared here, so the same window is offered again until something
  // clears it.
  for (Window* top : topLevels_) {
    TopLevelState* ts = top->d_->top.get();
    if (!ts || cairo_region_is_empty(ts->dirty)) continue;
    if (!IsVisible(top)) continue;
    // With the limit at 16, the 17th paint in a row discards the marks of all top-level windows
    // and reports no message.
    if (++paintsInARow_ > kMaxPaintsInARow) {
      // A window that marks itself again every time it paints: stop here.
      platform::debugOutput("ui: repainting does not settle; dropping the rest of it\n");
      for (Window* t : topLevels_)
        if (t->d_->top) {
          cairo_region_destroy(t->d_->top->dirty);
          t->d_->top->dirty = cairo_region_create();
        }
      paintsInARow_ = 0;
      return false;
    }
    *out = MSG{};
    out->hwnd = top->d_->hwnd.load();
    out->message = WM_PAINT;
    out->time = static_cast<uint32_t>(backend_->NowMs());
    out->pt = cursorPos_;
    return true;
  }
  return false;
}

bool Core::takeTimer(MSG* out) {
  const int64_t now = backend_->NowMs();
  // The earliest due: the hover report or a timer.
  const Timer* best = nullptr;
  // Timers due at the same moment go by the lower seq. The hover report below wins a tie with a
  // timer.
  for (const Timer& t : timers_)
    if (t.due <= now && (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))) best = &t;
  bool hoverDue = tracking_.hwnd && (tracking_.flags & TME_HOVER) && tracking_.hoverDue <= now;
  if (hoverDue && (!best || tracking_.hoverDue <= best->due)) {
    HWND h = tracking_.hwnd;
    // Disarmed before the target is checked, so one arming gives at most one report.
    tracking_.flags &= ~TME_HOVER;
    if (!tracking_.flags) tracking_ = Tracking();
    WeakWindow<Window> ww(Lookup(h));
    Window* under = ww.get() ? HitTest(cursorPos_) : nullptr;
    // Read only after HitTest, so a window that went away during it is not used.
    Window* w = ww.get();
    if (w && under == w) {
      *out = MSG{};
      out->hwnd = h;
      out->message = WM_MOUSEHOVER;
      out->wParam = mouseKeyFlags();
      out->lParam = LParamFromPoint(cursorPos_ - ScreenOrigin(w));
      out->time = static_cast<uint32_t>(now);
      out->pt = cursorPos_;
      return true;
    }
    // The cursor is no longer over the window. With the hover disarmed, this second call can pick
    // a due timer.
    return takeTimer(out);
  }
  if (!best) return false;
  Timer& t = const_cast<Timer&>(*best);
  *out = MSG{};
  out->hwnd = t.hwnd;
  out->message = WM_TIMER;
  out->wParam = t.id;
  out->time = static_cast<uint32_t>(now);
  out->pt = cursorPos_;
  // With a period of 100 and due at 1000, a call at 1030 sets 1100. A call at 1250 finds 1100
  // already past and sets 1350, skipping the missed ticks.
  t.due += t.period;
  if (t.due <= now) t.due = now + t.period;  // behind (real clock): no catching up
  return true;
}

bool Core::TakeNext(MSG* out, bool remove) {
  // Fetching has effects even for a peek: tasks run and timers move on. The peeked message is
  // therefore stored and returned first until a call removes it.
  if (peeked_) {
    *out = *peeked_;
    if (remove) peeked_.reset();
    return true;
  }
  MSG m;
  bool got = false;
  if (takeQueued(&m)) {
    got = true;
    paintsInARow_ = 0;
  } else if (quit_) {
    quit_ = false;
    m = MSG{};
    m.message = WM_QUIT;
    m.wParam = static_cast<WPARAM>(exitCode_);
    got = true;
  } else if (takePaint(&m)) {
    got = true;
  } else if (takeTimer(&m)) {
    got = true;
    paintsInARow_ = 0;
  }
  if (!got) return false;
  if (!remove) peeked_ = m;
  *out = m;
  return true;
}

std::optional<int64_t> Core::NextTimerDue() const {
  std::optional<int64_t> due;
  for (const Timer& t : timers_)
    if (!due || t.due < *due) due = t.due;
  if (tracking_.hwnd && (tracking_.flags & TME_HOVER) && (!due || tracking_.hoverDue < *due)) due = tracking_.hoverDue;
  return due;
}

bool Core::HasWork() {
  if (peeked_ || quit_) return true;
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    if (!queue_.empty()) return true;
  }
  for (Window* top : topLevels_) {
    TopLevelState* ts = top->d_->top.get();
    if (ts && !cairo_region_is_empty(ts->dirty) && IsVisible(top)) return true;
  }
  std::optional<int64_t> due = NextTimerDue();
  return due && *due <= backend_->NowMs();
}

int64_t Core::NextDeadline() const {
  std::optional<int64_t> d = NextTimerDue();
  // -1 stands for no timer and no hover pending.
  return d ? *d : -1;
}

// Offers the message to the target and then to each parent up to the top-level window; owners are
// not asked. Paints and messages without a window skip this.
bool Core::PreTranslate(MSG* msg) {
  if (msg->message == WM_PAINT || !msg->hwnd) return false;
  Window* w = Lookup(msg->hwnd);
  while (w) {
    WeakWindow<Window> weak(w);
    bool handled;
    {
      DispatchGuard guard(w->life_);
      handled = w->PreTranslateMessage(msg);
    }
    if (handled) return true;
    // The window was destroyed by its own handler, so its parent link can't be followed. Dispatch
    // looks the handle up again and copes with a missing window.
    if (!weak.get()) return false;
    if (!w->d_->child) break;
    w = w->d_->parent;
  }
  return false;
}

LRESULT Core::Dispatch(const MSG* msg) {
  if (!msg->hwnd) return 0;
  Window* w = Lookup(msg->hwnd);
  if (!w) return 0;
  if (msg->message == WM_PAINT && msg->wParam == 0) {
    // A paint taken from the queue repaints the whole top-level window's marked area, whichever
    // window the handle names.
    PaintTopLevel(TopOf(w));
    return 0;
  }
  if (msg->message == WM_TIMER) {
    bool exists = false;
    for (const Timer& t : timers_)
      if (t.hwnd == msg->hwnd && t.id == msg->wParam) exists = true;
    if (!exists) return 0;  // killed after it was taken out
  }
  return Deliver(w, msg->message, msg->wParam, msg->lParam);
}

// Handles messages until none is ready and returns how many; a task counts as one, a quit does
// not.
int Core::Pump() {
  int n = 0;
  MSG m;
  while (TakeNext(&m, true)) {
    if (m.message == WM_QUIT) {
      // Leave it for the loop that waits for it.
      quit_ = true;
      exitCode_ = static_cast<int>(m.wParam);
      break;
    }
    if (!PreTranslate(&m)) {
      ui::TranslateMessage(&m);
      Dispatch(&m);
    }
    if (++n >= kMaxMessagesPerPump) {
      platform::debugOutput("ui: PumpMessages stopped: messages keep coming\n");
      break;
    }
  }
  return n;
}

}  // namespace ui::detail
