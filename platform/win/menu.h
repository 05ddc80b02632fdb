// Menus built from menu tables kept as data: popups with items by command id, as the menu resources of
// the program define them. Items are found by id in submenus too.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/window_defs.h"

namespace win {

class Window;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT kMenuNotFound = 0xFFFFFFFF;

// One entry of a menu table: a command (id), a separator (MF_SEPARATOR) or a popup (children).
struct MenuTemplateItem {
    MenuTemplateItem() = default;
    MenuTemplateItem(std::string text_, UINT id_ = 0, UINT flags_ = 0, std::vector<MenuTemplateItem> children_ = {})
        : text(std::move(text_)), id(id_), flags(flags_), children(std::move(children_)) {}
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuTemplateItem> children;
};

class Menu;
struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::shared_ptr<Menu> popup;
};

class Menu {
  public:
    static std::shared_ptr<Menu> FromTemplate(const std::vector<MenuTemplateItem>& items);

    int GetMenuItemCount() const { return int(items_.size()); }
    // The id of the item at a position: 0 for a separator, kMenuNotFound for a popup or a bad position.
    UINT GetMenuItemID(int position) const;
    Menu* GetSubMenu(int position) const;
    // The state flags of an item (by command: the first item with the id, searching submenus depth-first).
    UINT GetMenuState(UINT item, UINT flags) const;
    std::string GetMenuString(UINT item, UINT flags) const;

    // The previous state (MF_GRAYED / MF_CHECKED bits), kMenuNotFound when the item is missing.
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);
    // Removes an item (a popup's submenu stays alive for whoever holds it).
    BOOL RemoveMenu(UINT item, UINT flags);
    BOOL DeleteMenu(UINT item, UINT flags) { return RemoveMenu(item, flags); }
    // Inserts before `item` (by command or position); kMenuNotFound by position appends.
    BOOL InsertMenu(UINT item, UINT flags, UINT newId, std::string_view text);
    BOOL AppendMenu(UINT flags, UINT newId, std::string_view text);
    BOOL ModifyMenu(UINT item, UINT flags, UINT newId, std::string_view text);
    // The position of a command among this menu's own items; -1 when absent.
    int FindPosition(UINT id) const;

    const std::vector<MenuItem>& Items() const { return items_; }

  private:
    // The menu holding the item and its index there, searching submenus for MF_BYCOMMAND.
    bool Locate(UINT item, UINT flags, Menu** owner, size_t* index) const;
    std::vector<MenuItem> items_;
};

// The program's menu tables by resource id.
void RegisterMenuTemplate(int id, std::vector<MenuTemplateItem> items);
// A fresh menu made from the table; null when no table has that id.
std::shared_ptr<Menu> LoadMenu(int id);

constexpr UINT TPM_CENTERALIGN = 0x0004;
// Shows a popup menu at a screen point with `owner` receiving the command. With TPM_RETURNCMD the chosen id
// is returned (0 for none); otherwise WM_COMMAND is posted to the owner and the result is non-zero when an
// item was chosen. WM_INITMENUPOPUP is sent to the owner first.
UINT TrackPopupMenu(Menu* menu, UINT flags, int x, int y, Window* owner);

// The text of an item without the '&' marks of its mnemonic ("&&" stays one '&').
std::string StripMnemonic(std::string_view text);

} // namespace win
