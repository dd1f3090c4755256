#pragma once
// The pattern every meter screen follows. A screen is a Model and a View:
// the factory makes the Model on its stack with the screen host, calls its
// create operations (each makes one window as a child of the host and
// returns it; the factory stores it in its host slot) and drops the Model.
// The View is the window the user sees; it lives in its slot until the next
// screen change destroys it, and deletes itself once its window is gone.
//
// CScreenView is the base of the Views: created through CreateScreenWindow,
// which checks the creation (a View whose creation fails is deleted and
// nothing is stored) and shows it. CScreenModel is the base of the Models:
// it holds the host and places windows by the rules of screen_layout.h.

#include <string>

#include "app/screens/screen_layout.h"
#include "platform/ui/ui.h"

class CTxGuidedDlg;
class CTxStaticWnd;
class CUIRenderer;

// Creates view (made with new) as a child (WS_CHILD | WS_CLIPCHILDREN, id 0)
// of parent at rect and shows it; the view owns itself from then on. When
// the creation fails the view is deleted and null returned.
template <typename V>
V* CreateScreenWindow(V* view, ui::Window& parent, const ui::Rect& rect, const std::string& title = "");

class CScreenView : public ui::View {
 public:
  CScreenView() = default;

 protected:
  // The screen host: the parent window, else the program's screen host.
  CUIRenderer* Host() const;
  // Deletes the object once its window is gone, when the window was made.
  void PostNcDestroy() override;
  void OnDraw(ui::Painter&) override {}

 private:
  template <typename V>
  friend V* CreateScreenWindow(V* view, ui::Window& parent, const ui::Rect& rect, const std::string& title);
  bool ownsSelf_ = false;
};

template <typename V>
V* CreateScreenWindow(V* view, ui::Window& parent, const ui::Rect& rect, const std::string& title) {
  if (!view) return nullptr;
  // Until the window stands the object is the caller's: a window refused in
  // WM_CREATE is destroyed by the layer without deleting the object.
  view->ownsSelf_ = false;
  if (!view->Create("", title, ui::WS_CHILD | ui::WS_CLIPCHILDREN, rect, &parent, 0)) {
    if (view->GetSafeHwnd()) view->DestroyWindow();
    delete view;
    return nullptr;
  }
  view->ownsSelf_ = true;
  view->ShowWindow(ui::SW_SHOWNORMAL);
  return view;
}

class CScreenModel {
 public:
  explicit CScreenModel(CUIRenderer& host) : host(&host) {}
  ~CScreenModel() { host = nullptr; }
  CScreenModel(const CScreenModel&) = delete;
  CScreenModel& operator=(const CScreenModel&) = delete;

  // The place of a kind in the host's client rectangle now.
  ui::Rect Place(ScreenPlace place) const;
  int HostWidth() const;
  int HostHeight() const;

  CUIRenderer* host;
};

// A form panel of the screens (the control library's CTxGuidedDlg on the
// program's panel template 101) as a child of parent at rect: shown at once,
// or left hidden for the caller to show once its controls stand. The panel
// deletes itself with its window. Throws std::runtime_error when the window
// could not be made.
CTxGuidedDlg* MakeFormPanel(ui::Window& parent, const ui::Rect& rect, bool visible);
// The same panel left hidden, with one section under a 65-pixel heading
// band (the panels of the backup, informatics and dose-increment screens).
CTxGuidedDlg* MakeOneSectionPanel(ui::Window& parent, const ui::Rect& rect);

// A text of the screens ("Arial" at height and weight, colour on white) as a
// child of parent at r, with control id id (0 without). Throws
// std::runtime_error when the window could not be made.
void ScreenText(CTxStaticWnd& text, const std::string& value, const ui::Rect& r, ui::Window* parent, ui::UINT id,
                int height, int weight, ui::COLORREF colour);
inline void ScreenText(CTxStaticWnd& text, const std::string& value, const ui::Rect& r, ui::Window* parent, int height,
                       int weight, ui::COLORREF colour) {
  ScreenText(text, value, r, parent, 0, height, weight, colour);
}
