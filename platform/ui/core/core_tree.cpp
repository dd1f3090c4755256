// The window tree: creation, destruction, visibility, geometry, z-order,
// regions, styles, and painting.

#include <algorithm>

#include "platform/debug_output.h"
#include "platform/ui/core/core.h"
#include "platform/ui/gfx/painter.h"

namespace ui::detail {

// ---------------------------------------------------------------------------
// Geometry helpers

Window* Core::TopOf(const Window* w) const {
  while (w && w->d_->child && w->d_->parent) w = w->d_->parent;
  // The walk follows parents, not owners, so an owned window is its own top. A child without a
  // parent also ends the walk, and null gives null.
  return const_cast<Window*>(w);
}

bool Core::IsVisible(const Window* w) const {
  // A window shows when it and each ancestor up to the top-level window have WS_VISIBLE. The
  // owner's visibility does not count.
  for (; w; w = w->d_->child ? w->d_->parent : nullptr)
    if (!(w->d_->style & WS_VISIBLE)) return false;
  return true;
}

Point Core::OriginInTop(const Window* w) const {
  Point p;
  // The top-level window adds nothing, because its surface starts at its own corner. A child at
  // (5,5) inside a child at (10,20) gives (15,25).
  for (; w && w->d_->child; w = w->d_->parent) p = p + w->d_->rect.TopLeft();
  return p;
}

Rect Core::VisibleRectInTop(const Window* w) const {
  Point o = OriginInTop(w);
  Rect r(o, w->d_->rect.GetSize());
  // Each ancestor's client area cuts the rectangle, so nothing reaches onto an ancestor's scroll
  // bars. Regions and covering siblings are not considered. A child 50 wide at x 80 in a client
  // area 100 wide keeps 80 to 100.
  for (const Window* a = w; a->d_->child && a->d_->parent; a = a->d_->parent) {
    const Window* p = a->d_->parent;
    Point po = OriginInTop(p);
    r = r.Intersect(Rect(po, ClientSize(p)));
  }
  return r;
}

Size Core::ClientSize(const Window* w) const {
  const WindowData& d = *w->d_;
  // Bars take their strip from the right and bottom, so the client origin is the window's origin.
  // A window smaller than its bars gets a client size of 0, not a negative one.
  int cx = d.rect.Width() - ((d.style & WS_VSCROLL) ? kScrollBarSize : 0);
  int cy = d.rect.Height() - ((d.style & WS_HSCROLL) ? kScrollBarSize : 0);
  return Size(std::max(0, cx), std::max(0, cy));
}

LRESULT Core::ScrollBarHit(const Window* w, Point p) const {
  const WindowData& d = *w->d_;
  Size c = ClientSize(w);
  // p is relative to the window's top-left corner. The square where both bars meet belongs to
  // neither and gives 0.
  if (p.x < 0 || p.y < 0 || p.x >= d.rect.Width() || p.y >= d.rect.Height()) return 0;
  if ((d.style & WS_VSCROLL) && p.x >= c.cx && p.y < c.cy) return HTVSCROLL;
  if ((d.style & WS_HSCROLL) && p.y >= c.cy && p.x < c.cx) return HTHSCROLL;
  return 0;
}

void Core::sendSize(Window* w) {
  Size c = ClientSize(w);
  Deliver(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy));
}

void Core::ShowScrollBar(Window* w, int bar, bool show) {
  if (!Alive(w)) return;
  WindowData& d = *w->d_;
  // Any value other than SB_VERT and SB_HORZ stands for both bars.
  DWORD bits = (bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL));
  DWORD ns = show ? (d.style | bits) : (d.style & ~bits);
  if (ns == d.style) return;
  InvalidateWindow(w);
  d.style = ns;
  // The whole window is marked, since the client area gains or loses the bar's strip. WM_SIZE then
  // reports the new client size though the window's rectangle is the same.
  InvalidateWindow(w);
  sendSize(w);
}

void Core::InvalidateScrollBars(Window* w) {
  if (!Alive(w)) return;
  if (w->d_->style & (WS_VSCROLL | WS_HSCROLL)) InvalidateWindow(w);
}

Point Core::ScreenOrigin(const Window* w) const {
  const Window* top = TopOf(w);
  // The top-level rectangle is in screen coordinates, so adding the offset inside it gives a
  // screen position.
  return top->d_->rect.TopLeft() + OriginInTop(w);
}

bool Core::IsDescendantOrSelf(const Window* ancestor, const Window* w) const {
  // The climb ends at the top-level window, so an owned window is not a descendant of its owner.
  for (; w; w = w->d_->child ? w->d_->parent : nullptr)
    if (w == ancestor) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Creation

void Core::newSurface(Window* top) {
  TopLevelState& ts = *top->d_->top;
  // This drops just the window's own reference. A paint pass in progress holds another, so it can
  // finish on the old surface.
  if (ts.surface) cairo_surface_destroy(ts.surface);
  // An empty window still gets a surface of 1 by 1, so there is always something to draw on.
  int w = std::max(1, top->d_->rect.Width()), h = std::max(1, top->d_->rect.Height());
  ts.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(ts.surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_region_destroy(ts.dirty);
  cairo_rectangle_int_t all{0, 0, w, h};
  // The new surface holds no earlier picture, so all of it is marked for painting.
  ts.dirty = cairo_region_create_rectangle(&all);
}

bool Core::CreateWindow(Window* w, DWORD exStyle, std::string_view clsName, std::string_view text, DWORD style,
                        const Rect& rect, Window* parent, UINT id) {
  WindowData& d = *w->d_;
  // An object whose window has ended may be used again, but not one whose window is alive or still
  // being destroyed.
  if (d.state == WindowData::State::Alive || d.state == WindowData::State::Destroying) return false;
  WindowClass clsInfo;
  if (!FindClass(clsName, &clsInfo)) return false;
  const WindowClass* cls = &clsInfo;
  const bool child = style & WS_CHILD;
  if (child && !Alive(parent)) return false;
  if (!child && parent && !Alive(parent)) return false;
  if (d.group) {
    // Made again before its last incarnation was freed: that one is forgotten.
    for (Window*& m : d.group->members)
      if (m == w) m = nullptr;
    // tryFree skips null entries, so the old group sends no WM_NCDESTROY to the window made now.
    d.group.reset();
  }

  d.Reset();
  d.state = WindowData::State::Alive;
  d.child = child;
  d.className = std::string(clsName);
  d.classStyle = cls->style;
  d.classCursor = cls->cursor;
  d.background = cls->background;
  d.text = std::string(text);
  // WS_VISIBLE is held back until WM_CREATE, WM_SIZE and WM_MOVE are handled, so a half-built
  // window is not painted. The CREATESTRUCT still carries the requested bit.
  d.style = style & ~WS_VISIBLE;
  d.exStyle = exStyle;
  d.id = id;
  // Reversed edges give an empty rectangle: left 50 and right 30 become 50 and 50.
  d.rect = Rect(rect.left, rect.top, std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
  d.hwnd = newHandle(w);
  // Kept so that ModifyStyle can find the parent again if WS_CHILD is added later.
  d.createdUnder = parent ? parent->d_->hwnd.load() : nullptr;

  if (child) {
    d.parent = parent;
    parent->d_->children.push_back(w);  // bottom of the z-order
  } else {
    // An owner is a top-level window; when a child is passed as the parent, the top-level window
    // above it becomes the owner.
    d.owner = parent ? TopOf(parent) : nullptr;
    if (d.owner) d.owner->d_->owned.push_back(w);
    // Windows owned by a topmost window stay above it, so they are topmost too.
    if (d.owner && (d.owner->d_->exStyle & WS_EX_TOPMOST)) d.exStyle |= WS_EX_TOPMOST;
    d.top = std::make_unique<TopLevelState>();
    newSurface(w);
    // On top of the other windows of its rank (topmost windows stay above).
    auto pos = topLevels_.begin();
    // The list holds topmost windows first. With two topmost windows in front, a new ordinary
    // window goes in at index 2.
    if (!(d.exStyle & WS_EX_TOPMOST))
      while (pos != topLevels_.end() && ((*pos)->d_->exStyle & WS_EX_TOPMOST)) ++pos;
    topLevels_.insert(pos, w);
    // The backend is told once the handle, surface and place in the z-order are all set.
    backend_->TopLevelCreated(*w);
  }

  WeakWindow<Window> weak(w);
  w->PreSubclassWindow();
  if (!Alive(weak.get())) return false;

  // cs.name points into this copy, because a handler may change d.text while WM_CREATE is being
  // handled.
  std::string textCopy = d.text;
  CREATESTRUCT cs;
  cs.parent = parent;
  cs.id = id;
  cs.x = d.rect.left;
  cs.y = d.rect.top;
  cs.cx = d.rect.Width();
  cs.cy = d.rect.Height();
  cs.style = d.style | (style & WS_VISIBLE);
  cs.exStyle = d.exStyle;
  cs.name = textCopy.c_str();
  cs.className = d.className.c_str();
  // An answer of -1 refuses the creation, and the window is destroyed again unless the handler has
  // already deleted the object.
  if (Deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (weak.get()) DestroyWindow(w);
    return false;
  }
  // Each delivery may end in the object's deletion, so the weak reference is tested before w or d
  // is used again.
  if (!weak.get()) return false;
  sendSize(w);
  if (!weak.get()) return false;
  Deliver(w, WM_MOVE, 0, MAKELPARAM(d.rect.left, d.rect.top));
  if (!weak.get()) return false;
  if (style & WS_VISIBLE) {
    d.style |= WS_VISIBLE;
    if (IsVisible(w)) Invalidate(w, nullptr);
    if (!d.child) {  // PreSubclassWindow may have made it a child
      backend_->TopLevelChanged(*w, kTopLevelVisibility);
      if (!(d.exStyle & WS_EX_NOACTIVATE)) SetActive(w);
    }
  }
  return weak.get() != nullptr;
}

// ---------------------------------------------------------------------------
// Destruction

void Core::collectSubtree(Window* w, std::vector<Window*>* preorder) {
  // Parents come before their descendants. DestroyWindow walks this order forwards for WM_DESTROY
  // and backwards to build the group to free.
  preorder->push_back(w);
  for (Window* c : w->d_->children) collectSubtree(c, preorder);
}

void Core::killTimersOf(HWND h) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [h](const Timer& t) { return t.hwnd == h; }),
                timers_.end());
}

bool Core::DestroyWindow(Window* w) {
  if (!Alive(w)) return false;
  WeakWindow<Window> weak(w);

  // Owned top-level windows go first.
  std::vector<Window*> owned = w->d_->owned;
  // The walk uses a copy, because destroying an owned window removes it from w's list.
  for (Window* o : owned) {
    WeakWindow<Window> wo(o);
    if (wo.get()) DestroyWindow(o);
  }
  if (!weak.get() || !Alive(w)) return false;

  // Hidden first (the focus goes back to the parent, as ShowWindow(SW_HIDE) does).
  if (w->d_->style & WS_VISIBLE) {
    // Tested while WS_VISIBLE is still set; afterwards IsVisible would be false and the parent
    // would not be repainted under w.
    if (IsVisible(w)) InvalidateInParent(w);
    w->d_->style &= ~WS_VISIBLE;
    if (!w->d_->child) backend_->TopLevelChanged(*w, kTopLevelVisibility);
  }
  if (focus_ && IsDescendantOrSelf(w, focus_)) {
    Window* parent = w->d_->child ? w->d_->parent : nullptr;
    // The focus goes to the parent when w itself holds it, and to no window when a descendant
    // does.
    if (focus_ == w && Alive(parent))
      SetFocus(parent);
    else
      SetFocus(nullptr);
  }
  if (capture_ && IsDescendantOrSelf(w, capture_)) ReleaseCapture();
  if (!weak.get() || !Alive(w)) return false;  // a handler destroyed it already

  const bool topLevel = !w->d_->child;
  // Remembered now, because w's owner link is cleared before another window is activated.
  WeakWindow<Window> owner(topLevel ? w->d_->owner : nullptr);
  std::vector<Window*> sub;
  collectSubtree(w, &sub);
  // The whole subtree is marked before the first WM_DESTROY, so handlers find each of its windows
  // already ending.
  for (Window* s : sub) s->d_->state = WindowData::State::Destroying;
  if (tracking_.hwnd) {
    Window* tw = Lookup(tracking_.hwnd);
    // Tracking of a window in the subtree ends here without a leave message.
    if (!tw || IsDescendantOrSelf(w, tw)) tracking_ = Tracking();
  }
  for (Window* s : sub) killTimersOf(s->d_->hwnd.load());

  // WM_DESTROY, parent first. Handlers may destroy windows of the subtree
  // themselves; each is sent once.
  std::vector<std::shared_ptr<WindowLife>> lives;
  // The life record is shared and outlasts its window object, so objectGone can be read after a
  // handler has deleted the window.
  for (Window* s : sub) lives.push_back(s->life_);
  for (size_t i = 0; i < sub.size(); ++i) {
    if (lives[i]->objectGone) continue;
    Window* s = sub[i];
    if (s->d_->state != WindowData::State::Destroying) continue;
    Deliver(s, WM_DESTROY, 0, 0);
  }

  // Unlink: the subtree leaves the tree and the handle table at once.
  if (!lives[0]->objectGone) {
    // Just w has to leave a list outside the subtree; the links among the windows below it are
    // cleared in the next loop.
    WindowData& d = *w->d_;
    if (d.child && d.parent) {
      auto& sib = d.parent->d_->children;
      sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    } else if (!d.child) {
      topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
      if (d.owner) {
        auto& o = d.owner->d_->owned;
        o.erase(std::remove(o.begin(), o.end(), w), o.end());
      }
      backend_->TopLevelDestroyed(*w);
    }
  }
  auto group = std::make_shared<DestroyGroup>();
  // Walking the preorder backwards puts descendants first: w, a, a1, b gives the members b, a1, a,
  // w.
  for (size_t i = sub.size(); i-- > 0;) {
    if (lives[i]->objectGone) continue;
    Window* s = sub[i];
    if (s->d_->state != WindowData::State::Destroying) continue;
    if (mainWindow_ && mainWindow_ == s->d_->hwnd.load()) {
      // The main window's end ends the program's message loop (MFC's rule).
      mainWindow_ = nullptr;
      RequestQuit(0);
    }
    dropHandle(s->d_->hwnd.load());
    s->d_->hwnd = nullptr;
    // The object stays as a Zombie, without handle or links, until tryFree sends WM_NCDESTROY.
    s->d_->state = WindowData::State::Zombie;
    s->d_->parent = nullptr;
    s->d_->owner = nullptr;
    s->d_->children.clear();
    s->d_->owned.clear();
    s->d_->top.reset();
    // No shared pointer may go on naming a window that has left the tree.
    if (focus_ == s) focus_ = nullptr;
    if (capture_ == s) capture_ = nullptr;
    if (killing_ == s) killing_ = nullptr;
    if (active_ == s) active_ = nullptr;
    s->d_->group = group;
    group->members.push_back(s);  // children before parents
  }
  // With no active window left, a visible and enabled owner is preferred. Null is passed to
  // activateAnother because w is already out of topLevels_.
  if (!active_ && topLevel) {
    Window* o = owner.get();
    if (o && IsVisible(o) && !(o->d_->style & WS_DISABLED))
      SetActive(o);
    else
      activateAnother(nullptr);
  }
  // The windows are freed now unless one of them is still handling a message, in which case the
  // group waits for a later call.
  tryFree(group);
  return true;
}

void Core::tryFree(const std::shared_ptr<DestroyGroup>& g) {
  // The flag stops a nested call, made while a handler runs in the loop below, from going through
  // the same members again.
  if (g->freeing) return;
  for (Window* m : g->members)
    if (m && m->life_->depth > 0) return;  // a message of the group is being handled
  g->freeing = true;
  // Walked by index, because handlers may set entries to null meanwhile through ObjectDeleted or
  // CreateWindow.
  for (size_t i = 0; i < g->members.size(); ++i) {
    Window* m = g->members[i];
    if (!m) continue;
    // Holding the life record keeps objectGone readable even if the handler deletes m.
    std::shared_ptr<WindowLife> life = m->life_;
    Deliver(m, WM_NCDESTROY, 0, 0);
    // An entry turned null means the object was deleted or made into a new window, so it must not
    // be finished here.
    if (life->objectGone || !g->members[i]) continue;
    m->d_->group.reset();
    g->members[i] = nullptr;
    m->d_->state = WindowData::State::None;
    // Read before PostNcDestroy, which may delete the object. The group link and state are settled
    // by then too, so that call may also create the window anew.
    bool del = m->d_->deleteLater;
    m->PostNcDestroy();
    // objectGone guards against a second delete when PostNcDestroy has already deleted the object.
    if (del && !life->objectGone) delete m;
  }
}

void Core::ObjectDeleted(Window* w) {
  WindowData& d = *w->d_;
  if (d.group) {
    // Entries are set to null, not erased, so the indexes of a tryFree loop in progress stay
    // valid.
    for (Window*& m : d.group->members)
      if (m == w) m = nullptr;
    d.group.reset();
  }
  // A record of a dispatch in progress may still name w; it is only compared,
  // never followed.
}

void Core::DestroyAll() {
  while (!topLevels_.empty()) {
    // The front is taken anew each round, because destroying one window also destroys those it
    // owns.
    Window* t = topLevels_.front();
    if (!DestroyWindow(t)) topLevels_.erase(topLevels_.begin());
  }
}

// ---------------------------------------------------------------------------
// Visibility, enabling

void Core::activateAnother(Window* leaving) {
  Window* next = nullptr;
  // The leaving window's owner comes first, if visible and enabled. Otherwise the frontmost
  // suitable window is taken, and if there is none, no window is active.
  if (leaving && Alive(leaving->d_->owner) && IsVisible(leaving->d_->owner) &&
      !(leaving->d_->owner->d_->style & WS_DISABLED))
    next = leaving->d_->owner;
  if (!next)
    for (Window* t : topLevels_)
      if (t != leaving && IsVisible(t) && !(t->d_->exStyle & WS_EX_NOACTIVATE) && !(t->d_->style & WS_DISABLED)) {
        next = t;
        break;
      }
  SetActive(next);
}

bool Core::ShowWindow(Window* w, int cmd) {
  if (!Alive(w)) return false;
  WindowData& d = *w->d_;
  // This is the window's own bit, not whether it can be seen: a child shown inside a hidden parent
  // counts as visible here and in the return value.
  const bool was = d.style & WS_VISIBLE;
  const bool show = cmd != SW_HIDE;
  const bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                        cmd != SW_HIDE && !(d.exStyle & WS_EX_NOACTIVATE);
  // Without a change no WM_SHOWWINDOW is sent, but showing a visible top-level window can still
  // activate it.
  if (show == was) {
    if (show && !d.child && activate) SetActive(w);
    return was;
  }
  WeakWindow<Window> weak(w);
  // Sent before the style bit changes, so the handler still sees the old state. It may also
  // destroy the window.
  Deliver(w, WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (!Alive(weak.get())) return was;
  if (!show) {
    // The visibility test has to precede the clearing of WS_VISIBLE, or the uncovered area would
    // not be marked.
    if (IsVisible(w)) InvalidateInParent(w);
    d.style &= ~WS_VISIBLE;
    if (capture_ && IsDescendantOrSelf(w, capture_)) ReleaseCapture();
    if (focus_ == w) SetFocus(d.child && Alive(d.parent) ? d.parent : nullptr);
    if (!d.child) {
      backend_->TopLevelChanged(*w, kTopLevelVisibility);
      if (active_ == w) activateAnother(w);
    }
  } else {
    d.style |= WS_VISIBLE;
    if (IsVisible(w)) Invalidate(w, nullptr);
    if (!d.child) {
      // The backend learns that the window is visible before SetActive runs the WM_ACTIVATE
      // handlers.
      backend_->TopLevelChanged(*w, kTopLevelVisibility);
      if (activate) SetActive(w);
    }
  }
  return was;
}

bool Core::EnableWindow(Window* w, bool enable) {
  if (!Alive(w)) return false;
  WindowData& d = *w->d_;
  const bool wasDisabled = d.style & WS_DISABLED;
  // Equal values mean a change is needed: enable true with wasDisabled true, or both false.
  // Otherwise the window is already in the wanted state and gets no message.
  if (enable != wasDisabled) return wasDisabled;
  WeakWindow<Window> weak(w);
  if (!enable) {
    // The window can drop an operation in progress before it is disabled. That handler, like the
    // one for losing the focus, may destroy it, so both are followed by a test.
    Deliver(w, WM_CANCELMODE, 0, 0);
    if (!Alive(weak.get())) return wasDisabled;
    if (focus_ == w) SetFocus(nullptr);
    if (!Alive(weak.get())) return wasDisabled;
    d.style |= WS_DISABLED;
  } else {
    d.style &= ~WS_DISABLED;
  }
  Deliver(w, WM_ENABLE, enable ? 1 : 0, 0);
  if (Alive(weak.get()) && !d.child) backend_->TopLevelChanged(*w, kTopLevelEnabled);
  return wasDisabled;
}

// ---------------------------------------------------------------------------
// Geometry and z-order

void Core::reorderSibling(Window* w, HWND after) {
  auto& sib = w->d_->parent->d_->children;
  // w leaves the list before the search, so the insertion point is right in the shortened list.
  // Moving A after B in A, B, C gives B, C and then B, A, C.
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    sib.insert(sib.begin(), w);
  } else if (after == HWND_BOTTOM) {
    sib.push_back(w);
  } else {
    Window* a = Lookup(after);
    auto it = std::find(sib.begin(), sib.end(), a);
    // after names the sibling that ends up directly above w. A handle that is not a sibling puts w
    // at the top.
    sib.insert(it == sib.end() ? sib.begin() : it + 1, w);
  }
}

void Core::reorderTopLevel(Window* w, HWND after) {
  DWORD& ex = w->d_->exStyle;
  // The rank bit is changed first, because firstOfRank reads it through the reference ex.
  if (after == HWND_TOPMOST) ex |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) ex &= ~WS_EX_TOPMOST;
  topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
  auto firstOfRank = [&] {
    auto pos = topLevels_.begin();
    // An ordinary window skips past the topmost ones; a topmost window goes to the very front.
    if (!(ex & WS_EX_TOPMOST))
      while (pos != topLevels_.end() && ((*pos)->d_->exStyle & WS_EX_TOPMOST)) ++pos;
    return pos;
  };
  if (after == HWND_BOTTOM) {
    topLevels_.push_back(w);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    topLevels_.insert(firstOfRank(), w);
  } else {
    Window* a = Lookup(after);
    auto it = std::find(topLevels_.begin(), topLevels_.end(), a);
    // If the named window is not in the list, w goes to the front of its own rank.
    topLevels_.insert(it == topLevels_.end() ? firstOfRank() : it + 1, w);
  }
}

bool Core::SetWindowPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!Alive(w)) return false;
  WindowData& d = *w->d_;
  WeakWindow<Window> weak(w);
  Rect old = d.rect;
  Rect nr = old;
  // A move keeps the size, and a new size is measured from the new corner. (10,10,30,40) moved to
  // (50,60) gives (50,60,70,90); resizing that to 5 by -3 gives (50,60,55,60).
  if (!(flags & SWP_NOMOVE)) nr = Rect(x, y, x + old.Width(), y + old.Height());
  if (!(flags & SWP_NOSIZE)) nr.right = nr.left + std::max(0, cx), nr.bottom = nr.top + std::max(0, cy);
  const bool moved = nr.TopLeft() != old.TopLeft();
  const bool sized = nr.GetSize() != old.GetSize();
  const bool zorder = !(flags & SWP_NOZORDER);
  const bool redraw = !(flags & SWP_NOREDRAW);
  const bool visible = IsVisible(w);

  // The old place is marked before d.rect changes, since the area is worked out from that
  // rectangle.
  if ((moved || sized || zorder) && redraw && visible && d.child) InvalidateInParent(w);
  d.rect = nr;
  if (zorder) {
    if (d.child)
      reorderSibling(w, after);
    else
      reorderTopLevel(w, after);
  }
  // The surface has to match the window's size. A plain move keeps it, and with it the picture
  // already painted.
  if (!d.child && sized) newSurface(w);
  unsigned changes = 0;
  if (!d.child && (moved || sized)) changes |= kTopLevelGeometry;
  if (!d.child && zorder) changes |= kTopLevelZOrder;
  if (changes) backend_->TopLevelChanged(*w, changes);
  // WM_SIZE and WM_MOVE go out for real changes alone, after the tree and the backend have the new
  // state. Either handler may destroy the window.
  if (sized) sendSize(w);
  if (!Alive(weak.get())) return true;
  if (moved) Deliver(w, WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
  if (!Alive(weak.get())) return true;
  // Visibility is asked again, because the handlers may have shown or hidden the window since it
  // was stored.
  if ((moved || sized || zorder) && redraw && IsVisible(w)) Invalidate(w, nullptr);
  if (flags & SWP_SHOWWINDOW) ShowWindow(w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(w, SW_HIDE);
  // Bringing a top-level window to the front also activates it, unless SWP_NOACTIVATE is given or
  // a show or hide flag has already settled the matter.
  if ((flags & (SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) == 0 && !d.child && zorder && IsVisible(w) &&
      !(d.exStyle & WS_EX_NOACTIVATE) && (after == HWND_TOP || after == HWND_TOPMOST))
    SetActive(w);
  return true;
}

void Core::relink(Window* w, Window* parent, bool child) {
  WindowData& d = *w->d_;
  // Marked while the old links stand, because the area is found through the old parent.
  if (d.child && IsVisible(w)) InvalidateInParent(w);
  if (d.child) {
    auto& sib = d.parent->d_->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  } else {
    topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
    if (d.owner) {
      auto& o = d.owner->d_->owned;
      o.erase(std::remove(o.begin(), o.end(), w), o.end());
    }
    // The backend lets go of the window before its surface state is freed.
    backend_->TopLevelDestroyed(*w);
    d.top.reset();
  }
  // The new links are set first, so that TopOf(w) below climbs through the new parent.
  d.child = child;
  d.parent = child ? parent : nullptr;
  d.owner = !child && parent ? TopOf(parent) : nullptr;
  if (child) {
    parent->d_->children.push_back(w);  // bottom of the z-order, as a new child
    // Windows it owned belong to its new top-level window.
    Window* top = TopOf(w);
    // A child cannot own windows, so its owned windows pass to the top-level window above it, with
    // both ends of each link updated.
    for (Window* o : d.owned) {
      o->d_->owner = top;
      top->d_->owned.push_back(o);
    }
    d.owned.clear();
  } else {
    if (d.owner) d.owner->d_->owned.push_back(w);
    d.top = std::make_unique<TopLevelState>();
    newSurface(w);
    // w is in no list at this point, so the removal inside finds nothing and the call simply
    // inserts it at the front of its rank.
    reorderTopLevel(w, HWND_TOP);
    backend_->TopLevelCreated(*w);
    // The window may have been visible before the change, and the backend's new top-level window
    // has to be told so.
    if (d.style & WS_VISIBLE) backend_->TopLevelChanged(*w, kTopLevelVisibility);
  }
  // A child cannot be the active window, so another one has to take over.
  if (active_ == w && child) activateAnother(nullptr);
  if (IsVisible(w)) InvalidateWindow(w);
}

Window* Core::SetParent(Window* w, Window* parent) {
  // A parent inside w's own subtree is refused, because the link would close a ring that the walks
  // up the tree could not leave.
  if (!Alive(w) || (parent && (!Alive(parent) || IsDescendantOrSelf(w, parent)))) return nullptr;
  WindowData& d = *w->d_;
  // The result is the parent for a child but the owner for a top-level window, so null can also
  // mean there was none.
  Window* old = d.child ? d.parent : d.owner;
  if (parent) d.createdUnder = parent->d_->hwnd.load();
  // With WS_CHILD the window becomes a child of parent, or a top-level window if parent is null.
  // Without it the window stays top-level and parent decides just its owner.
  if (d.style & WS_CHILD)
    relink(w, parent, parent != nullptr);
  else
    relink(w, parent, false);
  return old;
}

void Core::SetRegion(Window* w, std::optional<Region> rgn, bool redraw) {
  if (!Alive(w)) return;
  WindowData& d = *w->d_;
  // An unchanged region causes no repaint and no call to the backend.
  if (d.region == rgn) return;
  const bool visible = IsVisible(w);
  // The area is marked before the region changes, so the parent also repaints what the new shape
  // leaves uncovered.
  if (redraw && visible) InvalidateInParent(w);
  d.region = std::move(rgn);
  if (!d.child) backend_->TopLevelChanged(*w, kTopLevelShape);
  if (redraw && visible) Invalidate(w, nullptr);
}

bool Core::ModifyStyle(Window* w, bool ex, DWORD remove, DWORD add, UINT flags) {
  if (!Alive(w)) return false;
  WindowData& d = *w->d_;
  DWORD& s = ex ? d.exStyle : d.style;
  // WS_VISIBLE and WS_DISABLED cannot be changed here, because ShowWindow and EnableWindow send
  // messages and move the focus along with them.
  DWORD keep = ex ? 0 : (WS_VISIBLE | WS_DISABLED);
  // A bit in both remove and add ends up set. The next line then puts the kept bits back, so
  // removing WS_VISIBLE from a visible window changes nothing.
  DWORD ns = ((s & ~remove) | add);
  ns = (ns & ~keep) | (s & keep);
  if (ns == s) return false;
  WeakWindow<Window> weak(w);
  // -16 and -20 are the Windows values GWL_STYLE and GWL_EXSTYLE, which tell the handler which
  // style word changes.
  Deliver(w, WM_STYLECHANGING, ex ? static_cast<WPARAM>(-20) : static_cast<WPARAM>(-16), 0);
  if (!Alive(weak.get())) return true;
  const DWORD was = s;
  s = ns;
  if (!ex && ((was ^ ns) & WS_CHILD)) {
    // WS_CHILD added: a child of the parent it was made under (none: it stays
    // a top-level window until SetParent gives it one); removed: a top-level
    // window owned by its parent's top-level window.
    Window* under = Lookup(d.createdUnder);
    // d.child, not the style bit, tells how the window is linked now. The descendant test keeps
    // the window from being put under itself.
    if ((ns & WS_CHILD) && !d.child && Alive(under) && !IsDescendantOrSelf(w, under))
      relink(w, under, true);
    else if (!(ns & WS_CHILD) && d.child)
      relink(w, d.parent, false);
  }
  if (ex && !d.child) {
    if ((ns & WS_EX_TOPMOST) != 0) reorderTopLevel(w, HWND_TOPMOST);
  }
  Deliver(w, WM_STYLECHANGED, ex ? static_cast<WPARAM>(-20) : static_cast<WPARAM>(-16), 0);
  if (Alive(weak.get()) && !d.child) backend_->TopLevelChanged(*w, kTopLevelStyle);
  // Flags of 0 ask for no repaint at all; any others repaint unless SWP_NOREDRAW is among them.
  if (Alive(weak.get()) && flags && !(flags & SWP_NOREDRAW) && IsVisible(w)) Invalidate(w, nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Painting

void Core::Invalidate(Window* w, const Rect* r) {
  if (!Alive(w) || !IsVisible(w)) return;
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  Rect client(Point(), ClientSize(w));
  // r is in client coordinates, and null means the whole client area. For a child at (15,25) in
  // the top-level window, (0,0,10,10) is marked as (15,25,25,35), less what its ancestors cut off.
  Rect area = r ? r->Intersect(client) : client;
  if (area.IsEmpty()) return;
  area.Offset(OriginInTop(w));
  area = area.Intersect(VisibleRectInTop(w));
  if (area.IsEmpty()) return;
  // During a paint pass, a window not yet painted in it whose area the pass
  // covers will be painted anyway.
  cairo_rectangle_int_t cr{area.left, area.top, area.Width(), area.Height()};
  // Once the window has its turn its serial equals the pass's, so a later change is marked for the
  // next pass. The area must lie wholly inside the pass's region; a partial overlap is marked as
  // well.
  if (pass_.top == top && w->d_->paintSerial != pass_.serial &&
      cairo_region_contains_rectangle(pass_.dirty, &cr) == CAIRO_REGION_OVERLAP_IN)
    return;
  markDirty(top, area);
}

void Core::markDirty(Window* top, const Rect& area) {
  cairo_rectangle_int_t cr{area.left, area.top, area.Width(), area.Height()};
  cairo_region_union_rectangle(top->d_->top->dirty, &cr);
  // A change made outside painting starts a new count of repaints.
  if (!pass_.top) paintsInARow_ = 0;
}

void Core::InvalidateWindow(Window* w) {
  if (!Alive(w) || !IsVisible(w)) return;
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  // Unlike Invalidate this covers the scroll bars too, and it marks the area even during a pass
  // that would still reach it.
  Rect area = VisibleRectInTop(w);
  if (area.IsEmpty()) return;
  markDirty(top, area);
}

void Core::InvalidateInParent(Window* w) {
  // A window being destroyed is accepted as well, since its place in the parent still has to be
  // repainted. Visibility is left to the caller to test.
  if (!Alive(w) && w->d_->state != WindowData::State::Destroying) return;
  if (!w->d_->child) return;  // a top-level window: the backend shows what lies under it
  Window* top = TopOf(w);
  if (!top->d_->top) return;
  Rect area = VisibleRectInTop(w);
  if (area.IsEmpty()) return;
  markDirty(top, area);
}

void Core::ClipTo(cairo_t* cr, const Window* w) const {
  // Ancestors' rectangles and regions, outermost first, then w's own.
  std::vector<const Window*> chain;
  for (const Window* a = w; a; a = a->d_->child ? a->d_->parent : nullptr) chain.push_back(a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Window* a = *it;
    Point o = OriginInTop(a);
    Size cs = ClientSize(a);
    cairo_new_path(cr);
    cairo_rectangle(cr, o.x, o.y, cs.cx, cs.cy);
    // Each clip is intersected with those before it, so what remains is the part inside all the
    // ancestors and w.
    cairo_clip(cr);
    if (a->d_->region) {
      cairo_matrix_t m;
      // The matrix is saved by hand, because cairo_save and cairo_restore would take back the new
      // clip as well.
      cairo_get_matrix(cr, &m);
      cairo_translate(cr, o.x, o.y);
      a->d_->region->Clip(cr);
      cairo_set_matrix(cr, &m);
    }
  }
  Point o = OriginInTop(w);
  // The context is left moved to w's origin, so the caller draws in w's client coordinates. The
  // caller has to save and restore it to undo this and the clip.
  cairo_translate(cr, o.x, o.y);
  cairo_new_path(cr);
}

void Core::paintWindow(Window* w, cairo_t* cr, Point origin, const Rect& clip,
                       std::vector<std::pair<Region, Point>>* regions, const PaintPass& pass) {
  if (!Alive(w) || !(w->d_->style & WS_VISIBLE)) return;
  WindowData& d = *w->d_;
  // origin is the parent's corner on the surface. A top-level window starts at (0,0), wherever it
  // is on the screen.
  Point o = w->d_->child ? origin + d.rect.TopLeft() : Point();
  Rect wr(o, d.rect.GetSize());
  Rect area = wr.Intersect(clip);
  if (area.IsEmpty()) return;
  cairo_rectangle_int_t ar{area.left, area.top, area.Width(), area.Height()};
  // Nothing marked touches the window, so its children, which are clipped to it, are skipped too.
  if (cairo_region_contains_rectangle(pass.dirty, &ar) == CAIRO_REGION_OVERLAP_OUT) return;

  const bool pushed = d.region.has_value();
  // The stack holds the regions of w and its ancestors, each with its own origin. There is no
  // return between this push and the pop at the end, so it stays balanced.
  if (pushed) regions->push_back({*d.region, o});
  // Set before the handlers run, so a window that invalidates itself while painting is marked for
  // the next pass.
  d.paintSerial = pass.serial;
  WeakWindow<Window> weak(w);
  const Rect clientArea = Rect(o, ClientSize(w)).Intersect(clip);
  auto clipToRegions = [&] {
    for (const auto& [rgn, ro] : *regions) {
      // The move back does not disturb the clip, which cairo keeps in device coordinates.
      cairo_translate(cr, ro.x, ro.y);
      rgn.Clip(cr);
      cairo_translate(cr, -ro.x, -ro.y);
    }
  };
  // With WS_CLIPCHILDREN the window paints only what its visible children
  // leave uncovered, so a child's repaint does not repaint its ancestors.
  // (A child with a region may not cover its rectangle: the parent paints
  // under it.)
  cairo_region_t* own = nullptr;
  if ((d.style & WS_CLIPCHILDREN) && !clientArea.IsEmpty()) {
    cairo_rectangle_int_t ca{clientArea.left, clientArea.top, clientArea.Width(), clientArea.Height()};
    own = cairo_region_create_rectangle(&ca);
    cairo_region_intersect(own, pass.dirty);
    for (Window* c : d.children) {
      if (!Alive(c) || !(c->d_->style & WS_VISIBLE) || c->d_->region) continue;
      cairo_rectangle_int_t cr2{o.x + c->d_->rect.left, o.y + c->d_->rect.top, c->d_->rect.Width(),
                                c->d_->rect.Height()};
      // In a client area of 100 by 100, a child covering x 0 to 40 over the full height leaves x
      // 40 to 100 for the parent.
      cairo_region_subtract_rectangle(own, &cr2);
    }
  }
  for (UINT msg : {WM_ERASEBKGND, WM_PAINT}) {
    // An own region left empty means the children cover all that is marked. The window gets
    // neither message, but its children are still painted.
    if (clientArea.IsEmpty() || (own && cairo_region_is_empty(own))) break;
    // Each message gets a fresh state, so what the erase handler does to the clip or matrix does
    // not carry over to WM_PAINT.
    cairo_save(cr);
    cairo_new_path(cr);
    if (own) {
      for (int i = 0, n = cairo_region_num_rectangles(own); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(own, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      }
    } else {
      cairo_rectangle(cr, clientArea.left, clientArea.top, clientArea.Width(), clientArea.Height());
    }
    cairo_clip(cr);
    clipToRegions();
    cairo_translate(cr, o.x, o.y);
    cairo_new_path(cr);
    {
      Painter p(cr);
      Deliver(w, msg, reinterpret_cast<WPARAM>(&p), 0);
    }
    cairo_restore(cr);
    if (!Alive(weak.get())) break;
  }
  if (own) cairo_region_destroy(own);
  if (Alive(weak.get()) && !clientArea.IsEmpty()) {
    // Children from the bottom of the z-order up.
    std::vector<WeakWindow<Window>> kids;
    // The list has the top of the z-order first, so it is walked backwards and upper children
    // paint over lower ones. Weak references allow a paint handler to destroy siblings.
    for (auto it = d.children.rbegin(); it != d.children.rend(); ++it) kids.emplace_back(*it);
    for (auto& k : kids)
      if (Window* c = k.get()) paintWindow(c, cr, o, clientArea, regions, pass);
  }
  if (Alive(weak.get()) && (d.style & (WS_VSCROLL | WS_HSCROLL))) {
    cairo_save(cr);
    cairo_new_path(cr);
    // The bars lie outside the client area, so the clip is the window's whole visible part. They
    // are painted after the children.
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_clip(cr);
    clipToRegions();
    cairo_translate(cr, o.x, o.y);
    cairo_new_path(cr);
    PaintScrollBars(w, cr);
    cairo_restore(cr);
  }
  // pushed is a local value, so the stack is restored even when a handler has destroyed w.
  if (pushed) regions->pop_back();
}

void Core::PaintTopLevel(Window* top) {
  // Passes do not nest: while one is running, a call from a paint handler does nothing.
  if (!Alive(top) || !top->d_->top || pass_.top) return;
  TopLevelState& ts = *top->d_->top;
  if (cairo_region_is_empty(ts.dirty) || !IsVisible(top)) return;
  WeakWindow<Window> weakTop(top);
  PaintPass pass;
  pass.top = top;
  pass.dirty = ts.dirty;
  pass.serial = ++paintSerial_;
  // The pass takes over the old region and frees it at the end. Areas marked by handlers meanwhile
  // collect in this new one for the next pass.
  ts.dirty = cairo_region_create();
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(pass.dirty, &ext);
  pass_ = pass;

  // The extra reference keeps the surface alive if a handler resizes or destroys the window during
  // the pass.
  cairo_surface_t* surface = cairo_surface_reference(ts.surface);
  cairo_t* cr = cairo_create(surface);
  // Only the marked area is painted.
  int n = cairo_region_num_rectangles(pass.dirty);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(pass.dirty, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  std::vector<std::pair<Region, Point>> regions;
  Rect all(0, 0, top->d_->rect.Width(), top->d_->rect.Height());
  paintWindow(top, cr, Point(), all, &regions, pass);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);

  // Cleared before the region is freed, because pass_ holds the same pointer, which Invalidate
  // would otherwise read.
  pass_ = PaintPass();
  cairo_region_destroy(pass.dirty);
  // The backend gets the bounding box, which may be larger than the marked area: 10 by 10 squares
  // at (0,0) and (90,90) are reported as 100 by 100.
  if (Window* t = weakTop.get()) SurfaceUpdated(t, Rect::FromXYWH(ext.x, ext.y, ext.width, ext.height));
}

void Core::SurfaceUpdated(Window* top, const Rect& area) {
  if (Alive(top) && !area.IsEmpty()) backend_->SurfaceUpdated(*top, area);
}

void Core::UpdateWindow(Window* w) {
  if (!Alive(w)) return;
  // All that is marked in the top-level window is painted, not just w's part.
  PaintTopLevel(TopOf(w));
}

}  // namespace ui::detail
