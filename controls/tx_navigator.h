#pragma once
// CTxNavigatorPane: the vertical list of navigation links at the left of the
// main window, on a light gradient. Links are plain top-level links, parent
// links that own a group of child links (shown while the parent is
// expanded), or child links. A click on a link is forwarded to the pane's
// parent as WM_TX_LABELCLICK; the parent answers with WM_TX_NOTIFYSELECTION
// (0, link id), and the pane highlights that link (and its parent), expands
// or collapses groups and moves the links below. Read-only freezes it.
//
// Links are switched between the selected look (0xC07E00, bold) and the
// normal look (0xD3A247) by WM_TX_RESETSELECTION posted to their labels, so
// the looks show once the posted messages are handled.

#include <memory>
#include <string>
#include <vector>

#include "controls/tx_static.h"
#include "platform/ui/controls/dialog.h"

// One link: its label and ids, and (for a parent) its child links.
class CTxNavigationLink {
 public:
  // Appends the child when this link is a parent; otherwise nothing.
  void AddChild(std::unique_ptr<CTxNavigationLink> child);
  // Not a parent: 0. Otherwise toggles the group: shows or hides the child
  // labels; when it opens a group that has children it selects its own
  // label and returns the first child's id, else 0.
  int ShowChild();

  ui::UINT id = 0;         // the caller's id, also its label's identifier
  int controlId = 0;       // 100000 + the pane's label count when added
  ui::UINT parentId = 0;   // a child's parent link id
  int offset = 0;          // extra rows (or pixels) below its row
  int offsetInPixels = 0;  // offset counts pixels rather than rows
  int childCount = 0;
  int row = 0;             // 1-based row in the list
  bool isParent = false;
  bool expanded = false;
  CTxStatic label;
  std::vector<std::unique_ptr<CTxNavigationLink>> children;
};

class CTxNavigatorPane : public ui::Dialog {
 public:
  // The left indent of a link in pixels (the program uses 20 for top-level
  // links and 30 for child links).
  enum eLEVEL : int { eLEVEL_TOP = 20, eLEVEL_CHILD = 30 };

  static constexpr ui::COLORREF kNormalColor = 0xD3A247;
  static constexpr ui::COLORREF kSelectedColor = 0xC07E00;
  static constexpr int kFirstControlId = 100000;

  // The owner's template (tx::PanelTemplate) and parent; the owner creates
  // the window (Create(GetTemplate(), parent)), sizes and shows it.
  CTxNavigatorPane(ui::DialogTemplate paneTemplate, ui::Window* parent);
  ~CTxNavigatorPane() override;

  void AddLinkLabel(const std::string& text, ui::UINT id, bool isParent, int offset, eLEVEL indent,
                    int offsetInPixels);
  // A child of the top-level parent link with that id; nothing (and a line
  // in the log) when there is no such parent.
  void AddChildLinkLabel(const std::string& text, ui::UINT id, ui::UINT parentId, int offset, eLEVEL indent,
                         int offsetInPixels);
  // Deletes every link and forgets the selection and the expanded group.
  void DeleteAllLabels();
  // The selected link's id (top-level or child), 0 when none.
  ui::UINT GetSelLabel() const;
  void SetSize(int x, int y, int width, int height);
  void SetReadOnly(int readOnly) { readOnly_ = readOnly; }
  int GetReadOnly() const { return readOnly_; }

  // The link with that id (top-level or child), null when none.
  CTxNavigationLink* FindLink(ui::UINT id) const;
  // Gives the link with that id a new text (a language switch): its label
  // is sized for the new text where it stands and keeps its look (current or
  // not, shown or hidden). Nothing when there is no such link.
  void SetLinkText(ui::UINT id, const std::string& text);

  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  bool OnEraseBkgnd(ui::Painter& p) override;
  // WM_TX_LABELCLICK (label, label identifier).
  ui::LRESULT OnClickLink(ui::WPARAM wParam, ui::LPARAM lParam);
  // WM_TX_NOTIFYSELECTION (a window or 0, link id).
  ui::LRESULT OnNotifySelection(ui::WPARAM wParam, ui::LPARAM lParam);

 private:
  void initializeLayoutCal();
  ui::Rect computePosition(const std::string& text, int row, int offset, int indent, int offsetInPixels) const;
  // Moves a top-level link's label to its row (plus extraRows), indent 20.
  void moveToRow(CTxNavigationLink& link, int extraRows);
  void reposition(size_t index);
  void postLook(int controlId, bool selected);
  bool createLabel(CTxNavigationLink& link, const std::string& text, int controlId, int indent);

  bool measured_ = false;
  bool previousWasPlain_ = true;
  bool currentIsPlain_ = false;
  int labelCount_ = 0;
  int childLabelCount_ = 0;
  int selected_ = 0;
  int expandedParent_ = 0;
  int rowStep_ = 0;
  int rowHeight_ = 0;
  int charWidth_ = 0;
  int readOnly_ = 0;
  std::vector<std::unique_ptr<CTxNavigationLink>> links_;
};
