#pragma once
// The meal-target pop-up of the report screens that let the user choose the
// meal-event report: a small panel with the before-meal and after-meal low
// and high targets, its "done" link and an error line. Values are held in
// mg/dL and shown in the attached meter's unit; an mmol/L field still
// reading its starting value gives back the exact starting mg/dL figure
// (a field's starting value is the last one given to it: at its making, by
// `Show` or by `Fill`).

#include <array>
#include <string>

#include "app/screens/dlg_holder.h"
#include "controls/tx_edit.h"
#include "controls/tx_static.h"
#include "shell/report_settings.h"

namespace mealpopup {

// The four fields' ids: before-meal low and high, after-meal low and high.
inline constexpr ui::UINT kFieldIds[4] = {11, 12, 13, 14};

// The ids a screen gives the pop-up's link, headings and error line.
struct Ids {
  ui::UINT link;
  ui::UINT beforeHeading;
  ui::UINT afterHeading;
  ui::UINT error;
};

// A pop-up panel under parent, hidden, first placed at the anchor (a screen
// point); null (the failure logged) when its window cannot be made. The
// panel deletes itself with its window.
CTxGuidedDlgOverlay* MakeTilePopup(ui::Window& parent, ui::Point anchor, ui::Size size, const char* failure);
// A pop-up panel's title and its "done" link.
void SetTitleAndDoneLink(CTxGuidedDlg& popup, int titleText, ui::UINT linkId);
// A pop-up panel's error line (once added) in its small font on fill, hidden.
void StyleErrorLine(CTxGuidedDlg& popup, ui::COLORREF fill);

// Shows a pop-up panel modally in a bubble (CDlgHolder) at the screen rect;
// its notifications go to owner (none: the holder's parent, view). The
// holder's result.
intptr_t HoldTilePopup(ui::Window* view, CTxGuidedDlg* popup, ui::Window* owner, const ui::Rect& screenRect,
                       ui::UINT linkId);
// The four targets (mg/dL, field order) into a meal-event item.
void SetTargets(REPORT_ITEM& item, const std::array<double, 4>& mgdl);

// The configured targets (mg/dL) in field order.
std::array<int, 4> ConfiguredTargets();
// The targets of the first meal-event item of the list (a value whose
// integer part is 0 takes the configured one).
std::array<int, 4> StartingTargets(const std::array<std::optional<REPORT_ITEM>, kReportItemCapacity>& items);

}  // namespace mealpopup

class CMealTargetPopup {
 public:
  // Builds the pop-up under parent at the anchor (screen point); the fields
  // start at `start` (mg/dL) and report to handler. viewWidth sizes the
  // fields. False when its window could not be made.
  bool Create(ui::Window& parent, ui::Window* handler, ui::Point anchor, int viewWidth, bool mmol,
              const std::array<int, 4>& start, const mealpopup::Ids& ids);
  // Forgets the panel (its window went with its parent).
  void Forget();
  CTxGuidedDlgOverlay* panel() const { return panel_; }
  CTxEdit* field(int i) const { return fields_[static_cast<size_t>(i)]; }

  // 1 when the four fields may be used (or there is no panel); else 0 with
  // the reason in the error line.
  int Validate();
  // The four fields in mg/dL (see above).
  std::array<double, 4> Values() const;
  // Every field shows its value (mg/dL) in the display unit.
  void Show(const std::array<int, 4>& mgdl);
  // The fields whose item value has an integer part above 0 show it.
  void Fill(const REPORT_ITEM& item);
  // Tab: 11 -> 12 -> 13 -> 14 -> 11; Shift+Tab: 11 -> 13, 12 -> 11,
  // 13 -> 14, 14 -> 12. False for another id.
  bool Tab(ui::UINT id, bool back);

 private:
  // Field i shows the mg/dL value, which becomes its starting value.
  void showValue(size_t i, int mgdl);

  CTxGuidedDlgOverlay* panel_ = nullptr;
  std::array<CTxEdit*, 4> fields_ {};
  std::array<CTxStatic, 2> dashes_;
  std::array<CTxStatic, 2> units_;
  std::array<int, 4> start_ {};
  std::array<double, 4> shown_ {};
  bool mmol_ = false;
};
