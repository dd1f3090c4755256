/*
 * Builds, searches and changes menus, each a vector of items in which a drop-down menu hangs from
 * its item by a shared pointer. Copying a menu clones the whole tree, so a change to the copy does
 * not reach the source. Calls that take an item with flags look it up through find, either by
 * position in this menu or by command id in the whole tree. Item pointers point into the vector,
 * so appending to that menu can invalidate them.
 */
#include "platform/ui/controls/menu.h"

namespace ui {

namespace {

// Copying the vector copies only the shared pointers. Each is replaced by a new Menu, whose copy
// constructor calls this again for the level below.
void deepCopy(std::vector<Menu::Item>& items) {
  for (Menu::Item& it : items)
    if (it.popup) it.popup = std::make_shared<Menu>(*it.popup);
}

}  // namespace

Menu::Menu(const Menu& o) : items_(o.items_) { deepCopy(items_); }

Menu& Menu::operator=(const Menu& o) {
  // Without this test, assigning a menu to itself would replace its drop-down menus and leave
  // pointers from GetSubMenu dangling.
  if (this != &o) {
    items_ = o.items_;
    deepCopy(items_);
  }
  return *this;
}

void Menu::AppendMenu(UINT flags, UINT id, std::string_view text) {
  Item it;
  if (flags & MF_SEPARATOR) {
    it.separator = true;
  } else {
    it.id = id;
    it.text = std::string(text);
    it.enabled = !(flags & (MF_GRAYED | MF_DISABLED));
    it.checked = flags & MF_CHECKED;
    it.checkable = it.checked;
  }
  items_.push_back(std::move(it));
}

Menu* Menu::AppendPopup(std::string_view text, const Menu& popup) {
  Item it;
  it.text = std::string(text);
  it.popup = std::make_shared<Menu>(popup);
  items_.push_back(std::move(it));
  // The copy lives outside the vector, so this pointer stays good when more items are appended.
  return items_.back().popup.get();
}

UINT Menu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const Item& it = items_[pos];
  if (it.popup) return static_cast<UINT>(-1);
  return it.separator ? 0 : it.id;
}

Menu* Menu::GetSubMenu(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
  return items_[pos].popup.get();
}

// Searches depth first in item order, and the first match wins. An item with a drop-down menu
// never matches itself; holder is written only on a match.
Menu::Item* Menu::FindCommand(UINT id, Menu** holder) {
  for (Item& it : items_) {
    if (it.popup) {
      if (Item* f = it.popup->FindCommand(id, holder)) return f;
    } else if (!it.separator && it.id == id) {
      if (holder) *holder = this;
      return &it;
    }
  }
  return nullptr;
}

const Menu::Item* Menu::FindCommand(UINT id, const Menu** holder) const {
  Menu* h = nullptr;
  const Item* it = const_cast<Menu*>(this)->FindCommand(id, &h);
  // Unlike the other overload, this one sets holder to null when nothing is found.
  if (holder) *holder = h;
  return it;
}

Menu::Item* Menu::find(UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) {
    // A negative position arrives as a huge UINT and fails this test as well.
    if (item >= items_.size()) return nullptr;
    return &items_[item];
  }
  return FindCommand(item);
}

bool Menu::ModifyMenu(UINT item, UINT flags, std::string_view text) {
  Item* it = find(item, flags);
  if (!it) return false;
  it->text = std::string(text);
  it->enabled = !(flags & (MF_GRAYED | MF_DISABLED));
  it->checked = flags & MF_CHECKED;
  // Once a check item, the item stays one, even when this call clears its check.
  it->checkable = it->checkable || it->checked;
  return true;
}

bool Menu::SetMenuItemText(UINT item, UINT flags, std::string_view text) {
  Item* it = find(item, flags);
  if (!it) return false;
  it->text = std::string(text);
  return true;
}

bool Menu::GetMenuString(UINT item, std::string* text, UINT flags) const {
  const Item* it = const_cast<Menu*>(this)->find(item, flags);
  if (!it) return false;
  if (text) *text = it->text;
  return true;
}

std::string Menu::GetMenuString(UINT item, UINT flags) const {
  std::string s;
  GetMenuString(item, &s, flags);
  return s;
}

int Menu::EnableMenuItem(UINT item, UINT flags) {
  Item* it = find(item, flags);
  if (!it) return -1;
  // MF_ENABLED is 0 in Win32, so callers must compare the result with -1 to see a failure.
  int prev = it->enabled ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
  it->enabled = !(flags & (MF_GRAYED | MF_DISABLED));
  return prev;
}

int Menu::CheckMenuItem(UINT item, UINT flags) {
  Item* it = find(item, flags);
  if (!it) return -1;
  int prev = it->checked ? static_cast<int>(MF_CHECKED) : static_cast<int>(MF_UNCHECKED);
  it->checked = flags & MF_CHECKED;
  it->checkable = true;
  return prev;
}

UINT Menu::GetMenuState(UINT item, UINT flags) const {
  const Item* it = const_cast<Menu*>(this)->find(item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT s = 0;
  if (!it->enabled) s |= MF_GRAYED;
  if (it->checked) s |= MF_CHECKED;
  if (it->popup) s |= MF_POPUP;
  if (it->separator) s |= MF_SEPARATOR;
  return s;
}

std::string MenuTextWithoutMnemonics(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A pair gives one ampersand and is skipped whole: "Save && E&xit" becomes "Save & Exit". A
      // single one at the end of the text is dropped.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace ui
