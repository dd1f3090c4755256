// Input: routing of mouse and keyboard input, focus, capture, activation,
// mouse tracking (hover and leave), the cursor, and timers.

#include <algorithm>
#include <cstdlib>

#include "platform/ui/core/core.h"

namespace ui::detail {

// ---------------------------------------------------------------------------
// Hit testing

bool Core::containsPoint(const Window* w, Point inParent) const {
  // inParent is in the parent's coordinates (screen coordinates for a top-level window), while the
  // region is held in the window's own. With the rectangle at (10,20), the point (15,25) is tested
  // against the region as (5,5).
  const WindowData& d = *w->d_;
  if (!d.rect.Contains(inParent)) return false;
  if (d.region && !d.region->Contains(inParent - d.rect.TopLeft())) return false;
  return true;
}

// w contains the point; returns the deepest window that takes it.
Window* Core::hitChild(Window* w, Point screen, Point origin) {
  // origin is w's top-left corner on the screen. Scroll bars sit at the right and bottom, so local
  // is also in w's client coordinates, which its children's rectangles use.
  Point local = screen - origin;
  Size client = ClientSize(w);
  if (local.x >= client.cx || local.y >= client.cy) return w;  // on its scroll bars
  // The children are held weakly because WM_NCHITTEST runs handlers that may destroy windows or
  // change the list. The list runs from the top of the z-order down, so the first child that takes
  // the point wins.
  std::vector<WeakWindow<Window>> kids;
  for (Window* c : w->d_->children) kids.emplace_back(c);
  for (auto& k : kids) {
    Window* c = k.get();
    if (!Alive(c) || !(c->d_->style & WS_VISIBLE) || !containsPoint(c, local)) continue;
    if (c->d_->style & WS_DISABLED) return w;  // a disabled child: the point goes to its parent
    Point co = origin + c->d_->rect.TopLeft();
    Window* r = hitChild(c, screen, co);
    // A window deeper than c took the point, so c itself is not asked with WM_NCHITTEST.
    if (r != c) return r;
    LRESULT ht = Send(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (!Alive(k.get())) continue;
    if (ht == HTTRANSPARENT) continue;  // passes the mouse to what lies under it
    return c;
  }
  return w;
}

// The frontmost visible top-level window containing the point decides, even when none of its
// children takes it: hitChild then returns the window itself, without sending it WM_NCHITTEST.
// Null means the point is outside them all.
Window* Core::HitTest(Point screen) {
  std::vector<WeakWindow<Window>> tops;
  for (Window* t : topLevels_) tops.emplace_back(t);
  for (auto& k : tops) {
    Window* t = k.get();
    if (!Alive(t) || !(t->d_->style & WS_VISIBLE)) continue;
    if (!containsPoint(t, screen)) continue;
    return hitChild(t, screen, t->d_->rect.TopLeft());
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Routing

UINT Core::mouseKeyFlags() const {
  // buttons_ already holds MK_ bits, so just the two modifier keys have to be added.
  UINT f = buttons_;
  if (keys_[VK_SHIFT]) f |= MK_SHIFT;
  if (keys_[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

void Core::sendSetCursor(Window* w, LRESULT hit, UINT msg) {
  Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->d_->hwnd.load()), MAKELPARAM(static_cast<int>(hit), msg));
}

// Turns one raw input into at most one message. False means there is nothing to dispatch, but the
// key and button state, the activation and the hooks may have taken effect by then.
bool Core::routeInput(const RawInput& in, MSG* out) {
  const int64_t now = backend_->NowMs();
  *out = MSG{};
  out->time = static_cast<uint32_t>(now);

  if (in.kind == RawInput::KeyDown || in.kind == RawInput::KeyUp || in.kind == RawInput::Char) {
    out->pt = cursorPos_;
    UINT vk = in.vk & 0xFF;
    // Read before the table is updated, because bit 30 of a key-down's lParam tells a repeat from
    // a first press.
    bool wasDown = keys_[vk];
    if (in.kind != RawInput::Char) {
      bool down = in.kind == RawInput::KeyDown;
      keys_[vk] = down;
      // The left and right keys also set the general entry, since the modifier tests here and in
      // mouseKeyFlags read that one alone.
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) keys_[VK_SHIFT] = down;
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) keys_[VK_CONTROL] = down;
      if (vk == VK_LMENU || vk == VK_RMENU) keys_[VK_MENU] = down;
    }
    // With Alt held (and not Ctrl, which makes AltGr) keys are system keys.
    const bool sys = keys_[VK_MENU] && !keys_[VK_CONTROL];
    // Without a focus window the active window gets the keys. With neither, the key is dropped,
    // though its state has been recorded.
    Window* target = Alive(focus_) ? focus_ : (Alive(active_) ? active_ : nullptr);
    if (!target) return false;
    out->hwnd = target->d_->hwnd.load();
    if (in.kind == RawInput::KeyDown) {
      out->message = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
      out->wParam = vk;
      // Bit 0 is a repeat count of 1, bit 30 the earlier state and bit 29 the Alt key. A key
      // repeating under Alt gives 0x60000001.
      out->lParam = 1 | (wasDown ? (1 << 30) : 0) | (sys ? (1 << 29) : 0);
      out->keyChar = in.ch;
    } else if (in.kind == RawInput::KeyUp) {
      // Releasing Alt has already cleared its entry, so sys is false by now. The tests on vk keep
      // that release a system key.
      out->message = (sys || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) && !keys_[VK_CONTROL] ? WM_SYSKEYUP
                                                                                                     : WM_KEYUP;
      out->wParam = vk;
      // The shifts are unsigned because bit 31 does not fit a signed int. A plain release gives
      // 0xC0000001.
      out->lParam = static_cast<LPARAM>(1u | (1u << 30) | (1u << 31) | (sys ? (1u << 29) : 0u));
    } else {
      out->message = WM_CHAR;
      out->wParam = in.ch;
      out->lParam = 1;
    }
    return true;
  }

  // Mouse
  const Point pt = in.pt;
  cursorPos_ = pt;
  out->pt = pt;
  // The other button messages are derived from this one by offset: for the left button 0x0201 is
  // the press, +1 the release and +2 the double click.
  const UINT downMsg = in.button == MouseButton::Left    ? WM_LBUTTONDOWN
                       : in.button == MouseButton::Right ? WM_RBUTTONDOWN
                                                         : WM_MBUTTONDOWN;
  // The mouse hooks see a press first, wherever it lands (a pop-up that
  // closes on a press elsewhere goes before the press is routed).
  if (in.kind == RawInput::Down && !mouseHooks_.empty()) CallMouseHooks(downMsg, &pt);
  // Hit testing comes after the hooks, because a hook that closes a pop-up changes what lies under
  // the pointer.
  Window* physical = HitTest(pt);

  // Tracking: leaving the tracked window ends it (WM_MOUSELEAVE first).
  if (tracking_.hwnd) {
    Window* tw = Lookup(tracking_.hwnd);
    if (!tw) {
      tracking_ = Tracking();
    } else if (physical != tw) {
      HWND h = tracking_.hwnd;
      bool leave = tracking_.flags & TME_LEAVE;
      tracking_ = Tracking();
      if (leave) {
        // One call yields one message, so the leave goes out now and the input returns to the
        // front of the queue. tracking_ is already cleared, so the second routing does not report
        // the leave again.
        QueueItem again;
        again.kind = QueueItem::Input;
        again.input = in;
        requeueFront(std::move(again));
        out->hwnd = h;
        out->message = WM_MOUSELEAVE;
        return true;
      }
    } else if ((tracking_.flags & TME_HOVER) &&
               (std::abs(pt.x - tracking_.anchor.x) > kHoverRectSize / 2 ||
                std::abs(pt.y - tracking_.anchor.y) > kHoverRectSize / 2)) {
      // Moving more than half of kHoverRectSize from the anchor on either axis restarts the wait
      // at the new point. Smaller movements leave hoverDue alone.
      tracking_.anchor = pt;
      tracking_.hoverDue = now + tracking_.hoverTime;
    }
  }

  Window* target = Alive(capture_) ? capture_ : physical;
  const bool captured = Alive(capture_);
  UINT msg = WM_MOUSEMOVE;
  UINT bit = 0;
  if (in.kind == RawInput::Down || in.kind == RawInput::Up) {
    bit = in.button == MouseButton::Left ? MK_LBUTTON : in.button == MouseButton::Right ? MK_RBUTTON : MK_MBUTTON;
    msg = in.kind == RawInput::Down ? downMsg : downMsg + 1;
  } else if (in.kind == RawInput::Wheel) {
    msg = WM_MOUSEWHEEL;
  }

  if (!captured) {
    if (!physical) {
      SetCursor(Cursor::Arrow);
      // The bit is cleared even though no window gets the release; otherwise mouseKeyFlags and
      // KeyState would go on reporting the button as held.
      if (in.kind == RawInput::Up) buttons_ &= ~bit;
      return false;
    }
    Window* top = TopOf(physical);
    if (top->d_->style & WS_DISABLED) {
      // A disabled top-level window (a modal loop's owner) takes no input.
      SetCursor(Cursor::Arrow);
      if (in.kind == RawInput::Up) buttons_ &= ~bit;
      return false;
    }
    // Activation comes before the press is delivered, so WM_ACTIVATE handlers have run when the
    // window gets its button message.
    if (in.kind == RawInput::Down && top != active_ && !(top->d_->exStyle & WS_EX_NOACTIVATE)) SetActive(top);
    if (in.kind == RawInput::Move || in.kind == RawInput::Down) {
      // The WM_SETCURSOR handler may destroy the window, hence the weak reference and the test
      // after the call. ScrollBarHit gives 0 away from the bars, which is reported as HTCLIENT.
      WeakWindow<Window> wp(physical);
      LRESULT ht = ScrollBarHit(physical, pt - ScreenOrigin(physical));
      if (!ht) ht = HTCLIENT;
      sendSetCursor(physical, ht, msg);
      if (!Alive(wp.get())) return false;
      target = physical;
    }
  }
  if (!Alive(target)) return false;

  // Updated before mouseKeyFlags is read, so a press carries its own button bit and a release does
  // not.
  if (in.kind == RawInput::Down) buttons_ |= bit;
  if (in.kind == RawInput::Up) buttons_ &= ~bit;

  // A window's own scroll bars are outside its client area: the mouse there
  // gives the non-client messages, which the default handling turns into
  // scrolling.
  if (!captured && in.kind != RawInput::Wheel) {
    LRESULT hit = ScrollBarHit(target, pt - ScreenOrigin(target));
    if (hit) {
      // Presses and releases of the other buttons do nothing on a scroll bar, but their bits in
      // buttons_ are already up to date.
      if (in.button != MouseButton::Left && in.kind != RawInput::Move) return false;
      out->hwnd = target->d_->hwnd.load();
      out->message = in.kind == RawInput::Move ? WM_NCMOUSEMOVE
                     : in.kind == RawInput::Down ? WM_NCLBUTTONDOWN
                                                 : WM_NCLBUTTONUP;
      out->wParam = static_cast<WPARAM>(hit);
      out->lParam = MAKELPARAM(pt.x, pt.y);
      return true;
    }
  }

  if (in.kind == RawInput::Down) {
    HWND h = target->d_->hwnd.load();
    // A double click needs the same window and button twice, close enough in time and place, and a
    // class that asks for it with CS_DBLCLKS.
    if ((target->d_->classStyle & CS_DBLCLKS) && lastClick_.hwnd == h && lastClick_.msg == msg &&
        now - lastClick_.time <= kDoubleClickTimeMs && std::abs(pt.x - lastClick_.pt.x) <= kDoubleClickSize / 2 &&
        std::abs(pt.y - lastClick_.pt.y) <= kDoubleClickSize / 2) {
      msg += 2;  // WM_xBUTTONDBLCLK
      // Forgotten, so a third quick press starts a new pair instead of making a second double
      // click.
      lastClick_ = LastClick();
    } else {
      lastClick_ = LastClick{h, msg, now, pt};
    }
  }

  out->hwnd = target->d_->hwnd.load();
  out->message = msg;
  if (msg == WM_MOUSEWHEEL) {
    // The delta travels as a signed 16-bit value in the high word: -120 becomes 0xFF88. The
    // wheel's position stays in screen coordinates, unlike that of the other client messages.
    out->wParam = MAKEWPARAM(mouseKeyFlags(), static_cast<unsigned>(static_cast<int16_t>(in.delta)));
    out->lParam = MAKELPARAM(pt.x, pt.y);
  } else {
    out->wParam = mouseKeyFlags();
    // Under capture the pointer may be outside the target, so these client coordinates can be
    // negative.
    out->lParam = LParamFromPoint(pt - ScreenOrigin(target));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Focus, capture, activation

Window* Core::SetFocus(Window* nw) {
  if (nw && !Alive(nw)) return nullptr;
  WeakWindow<Window> wn(nw);
  Window* old = focus_;
  if (nw == old) return old;
  if (nw) {
    Window* top = TopOf(nw);
    if (top != active_ && !(top->d_->exStyle & WS_EX_NOACTIVATE)) {
      SetActive(top);
      if (!wn.get()) return nullptr;
      // WM_ACTIVATE handlers may have moved the focus, so the old window is read again.
      old = focus_;
      if (nw == old) return old;
    }
  }
  HWND newHandle = nw ? nw->d_->hwnd.load() : nullptr;
  // killing_ names the window now handling WM_KILLFOCUS, so a nested SetFocus from its handler
  // does not send it the message twice. The earlier value is put back for nested calls.
  if (old && Alive(old) && old != killing_) {
    Window* prevKilling = killing_;
    killing_ = old;
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(newHandle), 0);
    killing_ = prevKilling;
    if (focus_ != old) return old;  // a handler moved the focus itself
  }
  // The new window was destroyed while the old one handled WM_KILLFOCUS, so nothing has the focus.
  if (nw && !wn.get()) {
    focus_ = nullptr;
    return old;
  }
  // focus_ still names the old window during WM_KILLFOCUS and changes just before WM_SETFOCUS.
  focus_ = nw;
  if (nw) Send(nw, WM_SETFOCUS, reinterpret_cast<WPARAM>(old && Alive(old) ? old->d_->hwnd.load() : nullptr), 0);
  return old;
}

Window* Core::SetCapture(Window* w) {
  if (w && !Alive(w)) return nullptr;
  Window* old = capture_;
  if (w == old) return old;
  // Set before WM_CAPTURECHANGED is sent, so a handler that asks or calls back sees the new state.
  capture_ = w;
  backend_->CaptureChanged(w);
  if (old && Alive(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w ? w->d_->hwnd.load() : nullptr));
  return old;
}

bool Core::ReleaseCapture() {
  Window* old = capture_;
  if (!old) return true;
  // Cleared first, so a handler that calls ReleaseCapture again returns at once.
  capture_ = nullptr;
  backend_->CaptureChanged(nullptr);
  if (Alive(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

Window* Core::SetActive(Window* top) {
  // A child cannot be active. Null is accepted and leaves no window active.
  if (top && (!Alive(top) || top->d_->child)) return nullptr;
  Window* old = active_;
  if (top == old) return old;
  // The focus is remembered as a handle, not a pointer, because the window may be destroyed before
  // the handle is used.
  if (old && Alive(old) && focus_ && IsDescendantOrSelf(old, focus_)) old->d_->savedFocus = focus_->d_->hwnd.load();
  active_ = top;
  WeakWindow<Window> wt(top);
  HWND th = top ? top->d_->hwnd.load() : nullptr;
  if (old && Alive(old)) Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(th));
  // The WA_INACTIVE handler may have destroyed top or activated another window; then top is not
  // told that it is active.
  if (top && wt.get() && active_ == top)
    Send(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0),
         reinterpret_cast<LPARAM>(old && Alive(old) ? old->d_->hwnd.load() : nullptr));
  return old;
}

// ---------------------------------------------------------------------------
// Mouse tracking

bool Core::TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return false;
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = tracking_.hwnd ? tracking_.flags : 0;
    tme->hwndTrack = tracking_.hwnd;
    tme->dwHoverTime = tracking_.hoverTime;
    return true;
  }
  Window* w = Lookup(tme->hwndTrack);
  if (!w) return false;
  DWORD want = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_CANCEL) {
    if (tracking_.hwnd == tme->hwndTrack) {
      // Just the named kinds of tracking end: cancelling TME_HOVER leaves a pending TME_LEAVE in
      // place.
      tracking_.flags &= ~want;
      if (!tracking_.flags) tracking_ = Tracking();
    }
    return true;
  }
  // One window is tracked at a time. A request for another replaces the old one, while a request
  // for the same window adds to its flags.
  if (tracking_.hwnd != tme->hwndTrack) tracking_ = Tracking();
  tracking_.hwnd = tme->hwndTrack;
  WeakWindow<Window> ww(w);
  Window* physical = HitTest(cursorPos_);
  // HitTest sends WM_NCHITTEST, whose handlers may have destroyed w.
  if (!ww.get()) {
    tracking_ = Tracking();
    return false;
  }
  if (want & TME_LEAVE) {
    if (physical != w)
      Post(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);  // not over it: the leave report comes at once
    else
      tracking_.flags |= TME_LEAVE;
  }
  if (want & TME_HOVER) {
    tracking_.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverTimeMs : tme->dwHoverTime;
    tracking_.anchor = cursorPos_;
    // An absolute time on the backend's clock: a request at 1000 for 400 ms falls due at 1400.
    tracking_.hoverDue = backend_->NowMs() + tracking_.hoverTime;
    tracking_.flags |= TME_HOVER;
  }
  // No flag is left when the leave was posted at once and no hover was wanted, so the tracking
  // ends here.
  if (!tracking_.flags) tracking_ = Tracking();
  return true;
}

Cursor Core::SetCursor(Cursor c) {
  Cursor old = cursor_;
  cursor_ = c;
  // The backend is told when the effective cursor changes, not at each call. The return value is
  // the previous requested cursor, not the shown one.
  if (CurrentCursor() != shownCursor_) {
    shownCursor_ = CurrentCursor();
    backend_->SetCursor(shownCursor_);
  }
  return old;
}

void Core::WaitCursor(bool begin) {
  // Calls nest by count, and the floor of 0 keeps an unmatched end from cancelling a later begin.
  waitCursors_ = std::max(0, waitCursors_ + (begin ? 1 : -1));
  // Passing cursor_ back changes no request but repeats the comparison with the shown cursor.
  SetCursor(cursor_);
}

int Core::AddMouseHook(MouseHook hook) {
  mouseHooks_.emplace_back(nextMouseHook_, std::move(hook));
  return nextMouseHook_++;
}

bool Core::RemoveMouseHook(int id) {
  auto it = std::find_if(mouseHooks_.begin(), mouseHooks_.end(), [id](const auto& h) { return h.first == id; });
  if (it == mouseHooks_.end()) return false;
  mouseHooks_.erase(it);
  return true;
}

void Core::CallMouseHooks(UINT msg, const Point* screen) {
  // A hook may remove itself or others: those removed meanwhile are skipped.
  std::vector<std::pair<int, MouseHook>> hooks = mouseHooks_;
  // Hooks added by a hook are not in the copy and first run at the next call.
  for (auto& [id, hook] : hooks) {
    const bool installed = std::any_of(mouseHooks_.begin(), mouseHooks_.end(), [id = id](const auto& h) { return h.first == id; });
    if (installed) hook(msg, screen);
  }
}

short Core::KeyState(UINT vk) const {
  // Mouse buttons are kept in buttons_, not in the key table. The down state is the top bit, so a
  // held key gives a negative short.
  if (vk == VK_LBUTTON) return (buttons_ & MK_LBUTTON) ? static_cast<short>(0x8000) : 0;
  if (vk == VK_RBUTTON) return (buttons_ & MK_RBUTTON) ? static_cast<short>(0x8000) : 0;
  if (vk == VK_MBUTTON) return (buttons_ & MK_MBUTTON) ? static_cast<short>(0x8000) : 0;
  return keys_[vk & 0xFF] ? static_cast<short>(0x8000) : 0;
}

// ---------------------------------------------------------------------------
// Timers

UINT_PTR Core::SetTimer(Window* w, UINT_PTR id, UINT ms) {
  if (!Alive(w)) return 0;
  HWND h = w->d_->hwnd.load();
  UINT period = std::max(ms, USER_TIMER_MINIMUM);
  int64_t due = backend_->NowMs() + period;
  // A timer with the same window and id is restarted with the new period instead of being added
  // twice.
  for (Timer& t : timers_)
    if (t.hwnd == h && t.id == id) {
      t.period = period;
      t.due = due;
      t.seq = ++timerSeq_;
      // 0 means failure to the caller, so a timer with id 0 reports 1. It is still stored under 0.
      return id ? id : 1;
    }
  timers_.push_back(Timer{h, id, period, due, ++timerSeq_});
  return id ? id : 1;
}

bool Core::KillTimer(Window* w, UINT_PTR id) {
  if (!w) return false;
  HWND h = w->d_->hwnd.load();
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == h && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

}  // namespace ui::detail
