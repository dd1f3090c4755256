#pragma once
// The controls gallery's pages: each page is a child window of the gallery
// that holds the controls it shows, each with a caption above it that says
// which state it is in, and a faint outline around its rectangle (so that
// fitting, alignment and transparency can be judged).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"

namespace gallery {

// The page's background (the panels of the program are light grey).
inline constexpr ui::COLORREF kPageColor = ui::RGB(0xF3, 0xF3, 0xF3);

class Page : public ui::Window {
 public:
  explicit Page(std::string title) : title_(std::move(title)) {}
  const std::string& Title() const { return title_; }

  // Makes a control of type T owned by the page; the caller creates its
  // window with the page as parent, inside rect, under the caption.
  template <typename T, typename... Args>
  T& Add(const std::string& caption, ui::Rect rect, Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *control;
    items_.push_back({caption, rect, &ref});
    owned_.push_back(std::move(control));
    return ref;
  }
  // A column heading at the point.
  void Heading(const std::string& text, ui::Point at) { headings_.push_back({text, at}); }
  // A coloured band painted under controls (to show what is transparent).
  void Band(ui::Rect r, ui::COLORREF color) { bands_.push_back({r, color}); }
  // A press held on a control while the page is photographed headless (a
  // pressed look that only real input gives); at a client point.
  void SetHeldPress(ui::Window* control, ui::Point at) {
    heldControl_ = control;
    heldPoint_ = at;
  }
  ui::Window* HeldControl() const { return heldControl_; }
  ui::Point HeldPoint() const { return heldPoint_; }

 protected:
  void OnPaint(ui::Painter& p) override;

 private:
  struct Item {
    std::string caption;
    ui::Rect rect;
    ui::Window* control;
  };
  struct Text {
    std::string text;
    ui::Point at;
  };
  struct Fill {
    ui::Rect rect;
    ui::COLORREF color;
  };
  std::string title_;
  std::vector<Item> items_;
  std::vector<std::unique_ptr<ui::Window>> owned_;
  std::vector<Text> headings_;
  std::vector<Fill> bands_;
  ui::Window* heldControl_ = nullptr;
  ui::Point heldPoint_;
};

// The page builders, one per group of controls. scratch is a folder for
// pictures the gallery draws itself (with its trailing '/').
void BuildTextPage(Page& page, const std::string& scratch);
void BuildButtonsPage(Page& page, const std::string& scratch);
void BuildSelectionPage(Page& page, const std::string& scratch);
void BuildGradientPage(Page& page, const std::string& scratch);
void BuildProgressPage(Page& page, const std::string& scratch);
void BuildEntryPage(Page& page, const std::string& scratch);
void BuildPanelsPage(Page& page, const std::string& scratch);
void BuildTabTimeCalendarPage(Page& page, const std::string& scratch);
void BuildGuidedPage(Page& page, const std::string& scratch);

}  // namespace gallery
