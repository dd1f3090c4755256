#pragma once
// The library's drop-down choice: CTxComboCtrl, an owner-drawn button that
// shows the current choice (or its default text) over a white-to-grey
// background with its button picture at the right end, and CTxListCtrl, its
// list: a pop-up that opens under the button (above it when it would pass
// the screen's bottom edge and has more room there), highlights the row under the mouse and marks the
// chosen row with a check mark.
//
// Messages to the drop-down's parent:
// - WM_TX_COMBODROPPED (1 opened / 0 closed, the drop-down): a click on the
//   button.
// - WM_TX_CLICKED (id, row), then WM_TX_COMBOSELCHANGED (id, row): a row
//   picked in the list (which then closes), by a click on it or by Enter on
//   the row highlighted with the arrow keys.
// SetSelection chooses a row without any message. While the list is open
// the drop-down (it keeps the keyboard focus) takes Up, Down, Home, End,
// Enter and Escape (which closes the list without a pick).

#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"

class CTxComboCtrl;

class CTxListCtrl : public ui::PopupList {
 public:
  // The list's control id, the wParam of its WM_TX_CLICKED to the drop-down.
  static constexpr ui::UINT kListId = 18;

  // Hidden and empty, owned by the drop-down's top-level window, with the
  // check mark as its row picture and one column of columnWidth.
  bool CreateListBox(CTxComboCtrl& combo, const ui::Rect& screenRect, int columnWidth);

  // Shows the list at the rectangle (screen coordinates), on top, with the
  // mouse captured; remembers the rectangle.
  void Open(const ui::Rect& screenRect);
  // Moves the list (and what it remembers) to the rectangle and repaints it.
  void Place(const ui::Rect& screenRect);
  // Capture released, hidden, no row highlighted, the drop-down's dropped
  // flag cleared.
  void Close() override;
  bool IsShown() const { return shown_; }

  // The check mark on that row only (-1: on none) and the row chosen.
  void SelectRow(int row);
  int GetSelectedRow() const { return selected_; }
  // The row chosen before the last pick (the picked row itself before the
  // first); read by the parent while it handles the pick.
  int GetPreviousSelection() const { return previous_; }
  int GetRowPitch() const { return rowHeight_; }
  int GetTotalHeight() const { return totalHeight_; }
  // The pitch and total height from the first row (nothing without rows).
  void RecomputeHeights();
  // The highlight moved to that row (kept within the rows).
  void SetHot(int row);
  int GetHot() const { return hot_; }
  // Picks the highlighted row as a click on it does.
  void PickHot();

 protected:
  void OnMouseMove(ui::UINT flags, ui::Point p) override;
  void OnLButtonDown(ui::UINT flags, ui::Point p) override;

 private:
  // The row at a client point, as the hot tracking counts rows.
  int rowAt(ui::Point client) const;
  void pick(int row);

  CTxComboCtrl* combo_ = nullptr;
  int selected_ = -1;
  int rowHeight_ = 0;
  int hot_ = 0;
  int previous_ = -1;
  ui::Rect shownRect_;
  int totalHeight_ = 0;
  bool shown_ = false;
};

class CTxComboCtrl : public ui::Button {
 public:
  CTxComboCtrl();

  // The button at the rectangle, as high as its picture (without one, as a
  // line of its text and 8 pixels), with its list; shows defaultText while
  // nothing is chosen. False (and a line in the program's log) on failure.
  bool CreateComboCtrl(const std::string& picture, ui::Rect rect, ui::Window* parent, ui::UINT id,
                       const std::string& defaultText);
  // "Arial" of that height and weight for the button and the list's rows.
  void SetCtrlFont(ui::UINT height, ui::UINT weight);
  // Ignores an empty text and, with unique, a text the list holds already
  // (letter case aside).
  void InsertString(int index, const std::string& text, bool unique);
  // Appends to the item list and fills the list with all of it again.
  void AddString(const std::string& text);
  void DeleteString(int index);
  // Every row goes; the list keeps its height.
  void DeleteAllString();
  int GetCount() const { return list_.GetItemCount(); }
  std::string GetString(int index) const { return list_.GetItemText(index); }
  // Chooses a row (-1: none, the default text shows) without a message.
  void SetSelection(int index);
  int GetSelection() const { return list_.GetSelectedRow(); }
  // The text shown (no repaint); the choice stays.
  void SetText(const std::string& text) { text_ = text; }
  std::string GetText() const { return text_; }
  // Enabled in the normal text colour, else disabled and grey.
  void SetState(int enabled);
  // Opens (non-zero) or closes the list.
  void ShowComboBox(int show);
  void HideComboBox();
  // Moves the list to where it opens now.
  void MoveDropDown();
  bool IsDropped() const { return dropped_ != 0; }
  CTxListCtrl& GetListCtrl() { return list_; }

  void DrawItem(ui::DRAWITEMSTRUCT* dis) override;
  void PreSubclassWindow() override;
  void OnBnClicked() override;
  ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

 protected:
  ui::UINT OnGetDlgCode() override;

 private:
  friend class CTxListCtrl;
  // The open list's keys; false for a key it does not take.
  bool listKey(ui::UINT vk);
  // Where the list opens: under the button, or above it when it would pass
  // the screen's bottom edge and there is more room above (screen
  // coordinates); the rows take the button's width as it is now.
  ui::Rect listRect();
  void closeList();
  void onListPick(int row);

  std::string text_;
  ui::Font font_;
  std::vector<std::string> items_;  // what AddString collected
  std::string picture_;
  ui::COLORREF textColor_ = 0x363636;
  ui::COLORREF normalTextColor_ = 0x363636;
  std::string defaultText_;
  CTxListCtrl list_;
  int dropped_ = 0;
};
