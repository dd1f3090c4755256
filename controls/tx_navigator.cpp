/*
 * Lays out a column of text links, some of which are parents with a group of child links below
 * them, and tracks which link is current. Labels report clicks as WM_TX_LABELCLICK, which the pane
 * only passes on; the current link changes when WM_TX_NOTIFYSELECTION arrives. That handler opens
 * the chosen child's group, closes other groups and shifts the links below. Links are found by two
 * numbers: the caller's id and the control id given at creation. A parent has to be added before
 * its children.
 */
#include "controls/tx_navigator.h"

#include <algorithm>
#include <stdexcept>

#include "controls/tx_library.h"
#include "controls/tx_messages.h"
#include "platform/ui/text/utf8.h"

using namespace ui;

namespace {

const Font kLinkFont("Arial", 16, FW_NORMAL);

// The look is posted, not sent, so a label changes only after the running handler has returned to
// the message loop.
void postLookTo(Window& label, bool selected) {
  label.PostMessage(WM_TX_RESETSELECTION,
                    selected ? CTxNavigatorPane::kSelectedColor : CTxNavigatorPane::kNormalColor, selected ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// CTxNavigationLink

void CTxNavigationLink::AddChild(std::unique_ptr<CTxNavigationLink> child) {
  // The child was passed by value, so a link that is no parent destroys it, label included.
  if (!isParent) return;
  children.push_back(std::move(child));
  ++childCount;
}

int CTxNavigationLink::ShowChild() {
  if (!isParent) return 0;
  // This is a toggle: callers check expanded first when they want one particular state. The result
  // is the first child's id after opening, and 0 after closing or when there are no children.
  expanded = !expanded;
  for (const auto& child : children)
    if (child->label.GetSafeHwnd()) child->label.ShowWindow(expanded ? SW_SHOW : SW_HIDE);
  if (!expanded || children.empty()) return 0;
  if (label.GetSafeHwnd()) postLookTo(label, true);
  return static_cast<int>(children.front()->id);
}

// ---------------------------------------------------------------------------
// CTxNavigatorPane

CTxNavigatorPane::CTxNavigatorPane(DialogTemplate paneTemplate, Window* parent)
    : Dialog(std::move(paneTemplate), parent) {}

CTxNavigatorPane::~CTxNavigatorPane() = default;

void CTxNavigatorPane::initializeLayoutCal() {
  // The font is measured once; later calls keep the values, so all rows share one step.
  if (measured_) return;
  // The pane's own device context, with the font every context starts with.
  const TextMetrics tm = GetTextMetrics(Font::System());
  charWidth_ = tm.aveCharWidth + tm.internalLeading;
  rowStep_ = rowHeight_ = 2 * tm.height;
  measured_ = true;
}

Rect CTxNavigatorPane::computePosition(const std::string& text, int row, int offset, int indent,
                                       int offsetInPixels) const {
  const int paneWidth = GetClientRect().Width();
  int width = charWidth_ * static_cast<int>(utf8::CharCount(text)) + 10;
  // A text too long for the pane is cut to the pane's width (never below 0).
  if (width > paneWidth) width = std::max(0, paneWidth - indent - 25);
  const int extra = offsetInPixels ? offset : offset * rowStep_;
  // Rows count from 1. With a font height of 16 a row step is 32, so row 1 starts at 0 - 32 + 60 =
  // 28 and row 2 at 60. An offset of 1 adds a whole step of 32, or just 1 pixel when
  // offsetInPixels is set.
  const int top = (row - 1) * rowStep_ - rowHeight_ + extra + 60;
  return Rect(indent, top, indent + width, top + rowHeight_);
}

bool CTxNavigatorPane::createLabel(CTxNavigationLink& link, const std::string& text, int controlId, int indent) {
  const Rect r = computePosition(text, link.row, link.offset, indent, link.offsetInPixels);
  if (!link.label.CreateStaticControl(text, r, this, static_cast<UINT>(controlId), 0u)) return false;
  link.controlId = controlId;
  link.label.SetLabelIdentifier(static_cast<int>(link.id));
  return true;
}

void CTxNavigatorPane::AddLinkLabel(const std::string& text, UINT id, bool isParent, int offset, eLEVEL indent,
                                    int offsetInPixels) {
  initializeLayoutCal();
  auto link = std::make_unique<CTxNavigationLink>();
  link->id = id;
  link->isParent = isParent;
  link->offset = offset;
  link->offsetInPixels = offsetInPixels;
  // Children take no top-level row, so they are subtracted: after two top links and three children
  // the next link gets row 5 + 1 - 3 = 3, while its control id still counts all five.
  link->row = labelCount_ + 1 - childLabelCount_;
  // A link whose label cannot be made is dropped before the count advances, so its row and control
  // id go to the next link.
  if (!createLabel(*link, text, kFirstControlId + labelCount_ + 1, indent)) return;
  link->label.SetFontColor(kLinkFont.height, kLinkFont.face, kNormalColor, kLinkFont.weight, false, 0, 0);
  ++labelCount_;
  // The vector holds pointers, so a label keeps its address as links are added; OnClickLink
  // compares label addresses and depends on this.
  links_.push_back(std::move(link));
}

void CTxNavigatorPane::AddChildLinkLabel(const std::string& text, UINT id, UINT parentId, int offset,
                                         eLEVEL indent, int offsetInPixels) {
  initializeLayoutCal();
  // The counts advance first and stay advanced when the child cannot be
  // made: the control ids of later links skip its number, their rows stay.
  ++labelCount_;
  ++childLabelCount_;
  tx::Guarded("Child link not created properly", 2, [&] {
    auto parent = std::find_if(links_.begin(), links_.end(),
                               [&](const auto& l) { return l->isParent && l->id == parentId; });
    if (parent == links_.end()) throw std::runtime_error("no parent link");
    auto child = std::make_unique<CTxNavigationLink>();
    child->id = id;
    child->parentId = parentId;
    child->offset = offset;
    child->offsetInPixels = offsetInPixels;
    // The first child of a parent in row 2 gets row 3, which the next top link also uses while the
    // group is closed; reposition moves that link down when the group opens.
    child->row = (*parent)->row + (*parent)->childCount + 1;
    if (!createLabel(*child, text, kFirstControlId + labelCount_, indent))
      throw std::runtime_error("child label not created");
    child->label.SetFontColor(kLinkFont.height, kLinkFont.face, kNormalColor, kLinkFont.weight, true, 0, 0);
    // A child starts hidden because it shares its place with the links below; ShowChild reveals
    // it.
    child->label.ShowWindow(SW_HIDE);
    (*parent)->AddChild(std::move(child));
  });
}

void CTxNavigatorPane::DeleteAllLabels() {
  // Clearing the list destroys the links with their labels, so pointers from FindLink are invalid
  // afterwards.
  links_.clear();
  labelCount_ = childLabelCount_ = selected_ = 0;
  // A new set of links starts without a selection or an open group.
  expandedParent_ = 0;
  previousWasPlain_ = true;
  currentIsPlain_ = false;
}

CTxNavigationLink* CTxNavigatorPane::FindLink(UINT id) const {
  for (const auto& link : links_) {
    if (link->id == id) return link.get();
    for (const auto& child : link->children)
      if (child->id == id) return child.get();
  }
  return nullptr;
}

void CTxNavigatorPane::SetLinkText(UINT id, const std::string& text) {
  CTxNavigationLink* link = FindLink(id);
  if (!link || !link->label.GetSafeHwnd()) return;
  // The width a text is given, plus what the current (bold) look added to
  // the old one, so that a current link stays as wide as its look needs.
  const auto widthFor = [&](const std::string& t) {
    const int indent = link->parentId ? eLEVEL_CHILD : eLEVEL_TOP;
    return computePosition(t, link->row, link->offset, indent, link->offsetInPixels).Width();
  };
  Rect r = link->label.GetRectInParent();
  // Example: the old text needs 80 but the label is 92 wide, so the look added 12; a new text
  // needing 100 gets 112. The floor of 0 covers a label narrower than its text now needs, as after
  // the pane has grown.
  const int lookExtra = std::max(0, r.Width() - widthFor(link->label.GetWindowText()));
  r.right = r.left + widthFor(text) + lookExtra;
  link->label.SetWindowText(text);
  link->label.MoveWindow(r, true);
  link->label.Invalidate();
}

UINT CTxNavigatorPane::GetSelLabel() const {
  // selected_ holds a control id, with 0 for no selection, and is translated here to the caller's
  // link id.
  if (selected_ == 0) return 0;
  for (const auto& link : links_) {
    if (link->controlId == selected_) return link->id;
    for (const auto& child : link->children)
      if (child->controlId == selected_) return child->id;
  }
  return 0;
}

void CTxNavigatorPane::SetSize(int x, int y, int width, int height) { MoveWindow(x, y, width, height, true); }

void CTxNavigatorPane::postLook(int controlId, bool selected) {
  if (Window* label = GetDlgItem(static_cast<UINT>(controlId))) postLookTo(*label, selected);
}

void CTxNavigatorPane::moveToRow(CTxNavigationLink& link, int extraRows) {
  if (!link.label.GetSafeHwnd()) return;
  // Only the row changes: the label keeps its width, which a current
  // (bold) link has widened; a width made anew here would be narrowed again
  // when the link stops being current, and cut its text.
  Rect r =
      computePosition(link.label.GetWindowText(), link.row + extraRows, link.offset, eLEVEL_TOP, link.offsetInPixels);
  r.right = r.left + link.label.GetRectInParent().Width();
  link.label.MoveWindow(r, true);
}

void CTxNavigatorPane::reposition(size_t index) {
  // Going from one plain link to another neither opens nor closes a group, so no row changes.
  if (previousWasPlain_ && currentIsPlain_) return;
  tx::Guarded("Reposition problem in navigation", 2, [&] {
    // Links below the chosen one move down by its number of children, which is 0 for a plain link.
    // If row 1 opens two children, rows 2 and 3 move to 4 and 5.
    const int shift = links_[index]->childCount;
    for (size_t i = 0; i < links_.size(); ++i) {
      if (i == index) continue;
      CTxNavigationLink& link = *links_[i];
      if (link.isParent && link.expanded) {
        postLook(link.controlId, false);
        // The group is known to be open, so the toggle closes it. The chosen link was skipped
        // above; otherwise its newly opened group would be closed again.
        link.ShowChild();
        Invalidate(true);
        // A parent above the chosen link is already in its own row; one below still has to make
        // room for the opened group.
        if (i < index) continue;
      }
      moveToRow(link, i < index ? 0 : shift);
    }
  });
}

LRESULT CTxNavigatorPane::OnClickLink(WPARAM wParam, LPARAM lParam) {
  if (readOnly_) return 0;
  LRESULT result = 0;
  tx::Guarded("Navigation click not handled", 2, [&] {
    const auto* clicked = reinterpret_cast<const CTxStatic*>(wParam);
    for (const auto& link : links_) {
      if (&link->label != clicked) continue;
      if (link->isParent) {
        // A parent stands for its first child: that child reports the click.
        if (!link->children.empty()) link->children.front()->label.OnStnClicked();
        // Leaves only the lambda, with result still 0: the parent's own click is not passed on,
        // and a parent without children reports nothing.
        return;
      }
      break;
    }
    // Plain links and children arrive here; the loop looks at top-level labels only, so a child's
    // click matches none of them.
    tx::SendTxNotification(*this, WM_TX_LABELCLICK, wParam, lParam);
    result = 1;
  });
  return result;
}

LRESULT CTxNavigatorPane::OnNotifySelection(WPARAM wParam, LPARAM lParam) {
  if (readOnly_) return 0;
  LRESULT result = 0;
  tx::Guarded("Navigation selection not handled", 2, [&] {
    const auto* given = reinterpret_cast<Window*>(wParam);
    // The target may be given as a window in wParam or as a link id in lParam. Without a usable
    // window it is -1, and only the id can match.
    int target = given && given->GetSafeHwnd() ? static_cast<int>(given->GetDlgCtrlID()) : -1;
    const UINT id = static_cast<UINT>(lParam);
    int newParent = expandedParent_;
    for (size_t i = 0; i < links_.size(); ++i) {
      CTxNavigationLink& link = *links_[i];
      if (link.isParent) {
        auto child = std::find_if(link.children.begin(), link.children.end(),
                                  [&](const auto& c) { return c->controlId == target || c->id == id; });
        if (child == link.children.end()) continue;
        postLookTo(link.label, true);
        postLookTo((*child)->label, true);
        // After a child selection this parent may have been shifted by another open group, so it
        // returns to its own row; after a plain one no group was open.
        if (!previousWasPlain_) moveToRow(link, 0);
        newParent = link.controlId;
        currentIsPlain_ = false;
        target = (*child)->controlId;
        // Selecting a child opens its group, never closes it; the links
        // below move when the group opens or another group was open.
        if (!link.expanded || expandedParent_ != newParent) {
          if (!link.expanded) link.ShowChild();
          reposition(i);
        }
        previousWasPlain_ = false;
        break;
      }
      if (link.controlId == target || link.id == id) {
        currentIsPlain_ = true;
        postLookTo(link.label, true);
        moveToRow(link, 0);
        // reposition reads previousWasPlain_ as the state before this selection, so the flag may
        // be updated only afterwards.
        reposition(i);
        newParent = 0;
        target = link.controlId;
        previousWasPlain_ = true;
        break;
      }
    }
    // Reached without a match too: the old link then loses its look and target stays as given. The
    // result is 1 only when an earlier selection was replaced, so the first selection returns 0.
    if (selected_ != target && selected_ != 0) {
      // Within one group the parent keeps its look; it is cleared only when the selection moves to
      // another group. For a plain link, reposition has already reset the open parent.
      if (expandedParent_ != 0 && newParent != 0 && expandedParent_ != newParent) postLook(expandedParent_, false);
      postLook(selected_, false);
      result = 1;
    }
    selected_ = target;
    expandedParent_ = newParent;
    Invalidate(true);
  });
  return result;
}

LRESULT CTxNavigatorPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TX_LABELCLICK) return OnClickLink(wParam, lParam);
  if (message == WM_TX_NOTIFYSELECTION) return OnNotifySelection(wParam, lParam);
  return Dialog::WindowProc(message, wParam, lParam);
}

bool CTxNavigatorPane::OnEraseBkgnd(Painter& p) {
  const Rect c = GetClientRect();
  p.FillGradientV(c, RGB(255, 255, 255), RGB(230, 230, 230));
  // A one-pixel strip with its own gradient marks the pane's right edge.
  p.FillGradientVArgb(Rect(c.right - 1, 0, c.right, c.bottom), 0xFFFDFDFD, 0xFFD2D2D2);
  return true;
}
