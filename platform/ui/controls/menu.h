#pragma once
// Menus (CMenu): a menu bar of a top-level window with its drop-down menus,
// each item a command id with a text, an enabled and a checked state, or a
// separator, or a drop-down menu of its own. A menu is a value: a window
// keeps its own copy (Window::SetMenu), which the program changes through
// Window::GetMenu and shows again with Window::DrawMenuBar.
//
// Texts keep the Win32 conventions: "&" marks the mnemonic ("&&" is an
// ampersand) and a tab separates the item's name from its key name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/messages.h"

namespace ui {

class Menu {
 public:
  struct Item {
    UINT id = 0;  // 0 for separators and drop-down menus
    std::string text;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    // The item carries a check: it was given a check state (MF_CHECKED, or
    // CheckMenuItem either way) at some time. A backend whose menus mark
    // check items even while unchecked (GTK's empty check box) shows only
    // these as check items; the others are plain commands.
    bool checkable = false;
    std::shared_ptr<Menu> popup;  // a drop-down menu (owned; copied deeply with the menu)
  };

  Menu() = default;
  Menu(const Menu& o);
  Menu& operator=(const Menu& o);
  Menu(Menu&&) noexcept = default;
  Menu& operator=(Menu&&) noexcept = default;

  // AppendMenu: MF_STRING (with id and text), MF_SEPARATOR, MF_GRAYED,
  // MF_CHECKED. A drop-down menu is appended with AppendPopup.
  void AppendMenu(UINT flags, UINT id = 0, std::string_view text = {});
  // Appends a drop-down menu (a copy of popup); returns the copy.
  Menu* AppendPopup(std::string_view text, const Menu& popup);

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  // The id of the item at a position; 0 for a separator, -1 (as UINT) for a
  // drop-down menu or a position outside the menu.
  UINT GetMenuItemID(int pos) const;
  Menu* GetSubMenu(int pos) const;
  const std::vector<Item>& Items() const { return items_; }

  // Items by command (MF_BYCOMMAND, searched in the drop-down menus too) or by
  // position (MF_BYPOSITION, this menu only). Each returns false (or -1 for
  // the state calls, as Win32) when there is no such item.
  bool ModifyMenu(UINT item, UINT flags, std::string_view text);  // the text (and MF_GRAYED/MF_CHECKED)
  bool SetMenuItemText(UINT item, UINT flags, std::string_view text);
  bool GetMenuString(UINT item, std::string* text, UINT flags) const;
  std::string GetMenuString(UINT item, UINT flags = MF_BYCOMMAND) const;
  // Returns the previous state (MF_ENABLED or MF_GRAYED), -1 when not found.
  int EnableMenuItem(UINT item, UINT flags);
  // Returns the previous state (MF_CHECKED or MF_UNCHECKED), -1 when not found.
  // The item carries a check from then on (Item::checkable).
  int CheckMenuItem(UINT item, UINT flags);
  // MF_GRAYED / MF_CHECKED / MF_POPUP / MF_SEPARATOR bits; -1 (as UINT) when not found.
  UINT GetMenuState(UINT item, UINT flags) const;

  // The item of a command anywhere in the menu, and the menu holding it.
  Item* FindCommand(UINT id, Menu** holder = nullptr);
  const Item* FindCommand(UINT id, const Menu** holder = nullptr) const;

 private:
  Item* find(UINT item, UINT flags);
  std::vector<Item> items_;
};

// The text of a menu item as shown: mnemonics resolved ("&&" -> "&", a lone
// "&" dropped); the key name after a tab kept.
std::string MenuTextWithoutMnemonics(std::string_view text);

}  // namespace ui
