/*
 * Builds a small panel with four number fields for before-meal and after-meal glucose targets,
 * checks what is typed and turns it back into mg/dL. Create has to succeed before there are fields
 * to use; Validate, Values, Fill and Tab then work on them until Forget drops the panel. The
 * fields, start_ and shown_ share one order: before low, before high, after low, after high.
 * start_ keeps the mg/dL figure behind a field and shown_ the rounded number on display, so that
 * Values can tell an untouched mmol/L field from an edited one. The free functions in mealpopup
 * carry the parts that do not depend on those fields.
 */
#include "app/wizard/meal_target_popup.h"

#include <algorithm>
#include <tuple>

#include "app/wizard/create_reports_rules.h"
#include "app/wizard/report_screen_kit.h"
#include "controls/tx_container.h"
#include "controls/tx_guided_dlg.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/glucose_units.h"
#include "shell/text_convert.h"
#include "shell/text_date_utils.h"

using namespace createreports;
using reportkit::kBody;
using reportkit::kGrey;
using reportkit::Trunc;

namespace {

constexpr int kPanelTemplate = 101;
constexpr int kTextMealTargets = 1571;
constexpr int kTextBeforeMeal = 1544;
constexpr int kTextAfterMeal = 1545;
constexpr int kTextUnitMgdl = 1180;
constexpr int kTextUnitMmol = 1537;

// Formatting and reading both ask this, so a figure written into a field with one decimal mark is
// read back with the same mark.
bool DecimalPoint() { return CTxEdit::IsDecimal() != 0; }

}  // namespace

namespace mealpopup {

CTxGuidedDlgOverlay* MakeTilePopup(ui::Window& parent, ui::Point anchor, ui::Size size, const char* failure) {
  auto* popup = new CTxGuidedDlgOverlay(kPanelTemplate, &parent, tx::PanelTemplate(ui::Rect(0, 0, size.cx, size.cy)));
  popup->CreateContainer(parent);
  if (!popup->GetSafeHwnd()) {
    // Without a window there is nothing whose destruction would free the panel, so it is deleted
    // by hand here.
    delete popup;
    LogMessage(failure, 2);
    return nullptr;
  }
  // The anchor comes in screen coordinates, while a child window is moved in its parent's client
  // coordinates.
  parent.ScreenToClient(&anchor);
  popup->MoveWindow(ui::Rect::FromXYWH(anchor.x, anchor.y, size.cx, size.cy), false);
  popup->ShowWindow(ui::SW_HIDE);
  return popup;
}

void SetTitleAndDoneLink(CTxGuidedDlg& popup, int titleText, ui::UINT linkId) {
  constexpr int kTextDone = 1085;
  popup.SetCaption(GetLocalizedString(titleText), reportkit::kPopupTitle);
  popup.SetEditOption(GetLocalizedString(kTextDone), linkId, reportkit::kLink, 14, 700, false);
}

void StyleErrorLine(CTxGuidedDlg& popup, ui::COLORREF fill) {
  CTxErrorCtrl* error = popup.GetErrorCtrl();
  if (!error) return;
  error->SetFontColor(14, "Arial", 100);
  error->SetBkColor(fill);
  error->ShowWindow(ui::SW_HIDE);
}

intptr_t HoldTilePopup(ui::Window* view, CTxGuidedDlg* popup, ui::Window* owner, const ui::Rect& screenRect,
                       ui::UINT linkId) {
  CDlgHolder holder(view);
  holder.child = popup;
  if (owner) holder.owner = owner;
  holder.screenRect = screenRect;
  holder.linkId = linkId;
  return holder.DoModal();
}

void SetTargets(REPORT_ITEM& item, const std::array<double, 4>& mgdl) {
  item.beforeMealLow = mgdl[0];
  item.beforeMealHigh = mgdl[1];
  item.afterMealLow = mgdl[2];
  item.afterMealHigh = mgdl[3];
}

std::array<int, 4> ConfiguredTargets() {
  static constexpr const char* kKeys[4] = {"beforeMealTargetMin", "beforeMealTargetMax", "afterMealTargetMin",
                                           "afterMealTargetMax"};
  std::array<int, 4> targets {};
  // The key order is the field order, so targets[i] belongs to the field with id 11 + i.
  for (size_t i = 0; i < 4; ++i) targets[i] = StringToInt(GetAppConfigValue(kKeys[i]));
  return targets;
}

std::array<int, 4> StartingTargets(const std::array<std::optional<REPORT_ITEM>, kReportItemCapacity>& items) {
  std::array<int, 4> targets = ConfiguredTargets();
  if (const REPORT_ITEM* item = FindReportItem6114(items)) {
    const double stored[4] = {item->beforeMealLow, item->beforeMealHigh, item->afterMealLow, item->afterMealHigh};
    // The integer part decides: a stored 0.6 counts as 0 and leaves the configured target, while
    // 70.9 replaces it with 70.
    for (size_t i = 0; i < 4; ++i)
      if (Trunc(stored[i]) != 0) targets[i] = Trunc(stored[i]);
  }
  return targets;
}

}  // namespace mealpopup

bool CMealTargetPopup::Create(ui::Window& parent, ui::Window* handler, ui::Point anchor, int viewWidth, bool mmol,
                              const std::array<int, 4>& start, const mealpopup::Ids& ids) {
  panel_ = mealpopup::MakeTilePopup(parent, anchor, ui::Size(350, 150), "Problem in adding controls");
  // Cleared before the panel is checked, so that a failed Create leaves no pointers to the fields
  // of an earlier panel.
  fields_ = {};
  if (!panel_) return false;
  mmol_ = mmol;
  start_ = start;
  CTxGuidedDlg& p = *panel_;
  p.SetSetting(0, 4, eThreeSections);
  mealpopup::SetTitleAndDoneLink(p, kTextMealTargets, ids.link);
  p.AddHeading(GetLocalizedString(kTextBeforeMeal), "Arial", 15, 700, 2, eFirstSection, ids.beforeHeading, 0, 0, 0, 7);
  p.AddHeading(GetLocalizedString(kTextAfterMeal), "Arial", 15, 700, 3, eFirstSection, ids.afterHeading, 0, 0, 0, 15);
  const bool italian = IsLayoutLanguage("IT_IT");
  for (const auto& [id, row, dy, dy2] :
       {std::tuple {ids.beforeHeading, 2, 8, 0}, std::tuple {ids.afterHeading, 3, 15, 15}}) {
    auto* heading = dynamic_cast<CTxStatic*>(p.GetControl(id));
    if (!heading) continue;
    // Italian headings keep the place AddHeading gave them and are only restyled. In the other
    // languages the before-meal heading has its top lowered by 8 with the bottom kept, the
    // after-meal one moves down whole by 15, and both reach 40 pixels further right.
    if (italian) {
      heading->SetFontColor(15, "Arial", kBody, 700, true, 0, 0);
      continue;
    }
    ui::Rect c;
    p.GetLocation(c, row, eFirstSection, 1);
    heading->MoveWindow(ui::Rect(c.left, c.top + dy, c.right + 40, c.bottom + dy2), true);
  }

  // Never narrower than a field that holds "180" or "10.0".
  const int width = std::max(Trunc(0.06 * viewWidth), reportkit::kTargetFieldWidth);
  struct Place {
    size_t index;
    int row;
    eSection section;
    float shift;
    int yOffset;
  };
  // Built in the order 11, 13, 12, 14.
  static constexpr Place kPlaces[4] = {{0, 2, eSecondSection, -10.0f, 5},
                                       {2, 3, eSecondSection, -10.0f, 8},
                                       {1, 2, eThirdSection, -2.0f, 5},
                                       {3, 3, eThirdSection, -2.0f, 8}};
  for (const Place& place : kPlaces) {
    // The index in the table, not the loop position, picks the id and the slot: the second field
    // built is id 13 and lands in fields_[2].
    const ui::UINT id = mealpopup::kFieldIds[place.index];
    p.AddEditCtrl("", width, place.row, place.section, id, place.shift, 0, place.yOffset, true);
    auto* f = dynamic_cast<CTxEdit*>(p.GetControl(id));
    // A field that could not be made stays null in fields_, which is why the other methods test
    // each pointer before using it.
    if (!f) continue;
    fields_[place.index] = f;
    f->SetEditFont(reportkit::kTargetFieldFont, ui::FW_NORMAL);
    if (mmol_)
      f->SetValidation(CTxEdit::kDecimal, 4);
    else
      f->SetValidation(CTxEdit::kDigits, 3);
    f->SetHintAsDefault(0);
    f->EnableHintedText(0);
    if (handler) f->SetMessageHandler(handler);
  }
  // Has to follow the loop and the setting of mmol_: showValue skips missing fields and picks the
  // number of decimals from the unit.
  Show(start_);
  ui::Rect c;
  p.GetLocation(c, 2, eThirdSection, 2);
  if (dashes_[0].CreateStaticControl("-", ui::Rect(c.left - 13, c.top - 4, c.right, c.bottom), &p, 0xFFFF, 0u))
    dashes_[0].SetFontColor(34, "Arial", kBody, 400, true, 0, 0);
  p.GetLocation(c, 3, eThirdSection, 1);
  if (dashes_[1].CreateStaticControl("-", ui::Rect(c.left - 13, c.top + 4, c.right, c.bottom), &p, 0xFFFF, 0u))
    dashes_[1].SetFontColor(34, "Arial", kBody, 400, true, 0, 0);
  // The unit after each row, clear of the high field's border.
  const std::string unit = GetLocalizedString(mmol_ ? kTextUnitMmol : kTextUnitMgdl);
  const int clientRight = p.GetClientRect().Width();
  for (size_t row = 0; row < 2; ++row) {
    p.GetLocation(c, static_cast<int>(row) + 2, eThirdSection, 1);
    ui::Rect r(c.left + 60, c.top + (row == 0 ? 15 : 25), c.right, c.top + (row == 0 ? 45 : 55));
    // Slots 1 and 3 hold the high fields. The label takes the field's top and bottom and starts at
    // least 8 pixels to its right; the fixed offsets above decide the height only when the field
    // is missing.
    if (CTxEdit* high = fields_[row == 0 ? 1 : 3]) {
      const ui::Rect f = high->GetRectInParent();
      r = ui::Rect(std::max(r.left, f.right + 8), f.top, clientRight - 4, f.bottom);
    }
    if (units_[row].CreateStaticControl(unit, r, &p, 0xFFFF, 0u))
      units_[row].SetFontColor(14, "Arial", kGrey, 400, false, 0, 0);
  }
  p.AddErrorCtrl("", p.GetClientRect().Width() - 20, 4, eFirstSection, ids.error, 2.0f, 0, 10, 0);
  // The error line must have been added by now, because it is looked up through the panel. It
  // stays hidden until Validate has something to report.
  mealpopup::StyleErrorLine(p, 0xF0F0F0);
  return true;
}

// Deletes nothing. Read Values before calling this: afterwards the typed figures can no longer be
// reached and each missing field counts as 0.
void CMealTargetPopup::Forget() {
  panel_ = nullptr;
  fields_ = {};
}

int CMealTargetPopup::Validate() {
  if (!panel_) return 1;
  CTxErrorCtrl* error = panel_->GetErrorCtrl();
  // An earlier message goes first, so that a check that passes leaves no old reason on the panel.
  if (error) error->ShowWindow(ui::SW_HIDE);
  double v[4] = {};
  for (int i = 0; i < 4; ++i) v[i] = field(i) ? ReadTypedNumber(field(i)->GetWindowText(), DecimalPoint()) : 0;
  // The figures are still in the unit on display, so the first argument tells the check whether
  // they are mg/dL.
  const MealTargetProblem problem = CheckMealTargets(!mmol_, v[0], v[1], v[2], v[3]);
  if (problem.textId == 0) return 1;
  const std::string text = GetLocalizedString(problem.textId);
  if (problem.logged) LogMessage(text, 2);
  if (error) {
    error->SetText(text);
    error->ShowWindow(ui::SW_SHOW);
  }
  return 0;
}

std::array<double, 4> CMealTargetPopup::Values() const {
  std::array<double, 4> values {};
  for (size_t i = 0; i < 4; ++i) {
    const double typed = fields_[i] ? ReadTypedNumber(fields_[i]->GetWindowText(), DecimalPoint()) : 0;
    // In mmol/L a start of 100 mg/dL shows as about 5.6, and 5.6 converted back lies nearer 101.
    // An unchanged number therefore returns start_ itself. The exact comparison works because
    // shown_ was rounded to the one decimal the field displays. In mg/dL the typed number is
    // converted without this test.
    values[i] = mmol_ && typed == shown_[i] ? start_[i] : ToMgdlGlucose(static_cast<float>(typed));
  }
  return values;
}

void CMealTargetPopup::showValue(size_t i, int mgdl) {
  if (!fields_[i]) return;
  // The conversion takes no unit argument, so the mmol flag given to Create must agree with the
  // unit it applies.
  fields_[i]->SetText(FormatTypedNumber(ToDisplayGlucose(mgdl), mmol_ ? 1 : 0, DecimalPoint()));
  // What the field shows now is its starting value: left as it is, it gives
  // back this very figure.
  start_[i] = mgdl;
  shown_[i] = mmol_ ? RoundToOneDecimal(ToDisplayGlucose(mgdl)) : 0;
}

void CMealTargetPopup::Show(const std::array<int, 4>& mgdl) {
  for (size_t i = 0; i < 4; ++i) showValue(i, mgdl[i]);
}

void CMealTargetPopup::Fill(const REPORT_ITEM& item) {
  const double values[4] = {item.beforeMealLow, item.beforeMealHigh, item.afterMealLow, item.afterMealHigh};
  // A skipped field keeps both its text and its starting value. An item value of 120.7 is cut to
  // 120, and 120 also becomes the new starting value.
  for (size_t i = 0; i < 4; ++i)
    if (Trunc(values[i]) > 0) showValue(i, Trunc(values[i]));
}

bool CMealTargetPopup::Tab(ui::UINT id, bool back) {
  if (!panel_ || id < 11 || id > 14) return false;
  static constexpr size_t kForward[4] = {1, 2, 3, 0};
  static constexpr size_t kBackward[4] = {2, 0, 3, 1};
  // Subtracting 11 turns the id into a slot: Tab from 14 reads kForward[3], which is 0, the field
  // with id 11.
  CTxEdit* target = fields_[(back ? kBackward : kForward)[id - 11]];
  if (target) {
    target->SetFocus();
    target->SetSel(0, -1);
  }
  // The key counts as handled even when the target field is missing and the focus stays where it
  // was.
  return true;
}
