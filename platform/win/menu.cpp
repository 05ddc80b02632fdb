/*
 * Builds menu trees from registered tables, edits their items and shows them as popups. The tables
 * sit in one process-wide map behind a mutex, and LoadMenu makes a fresh tree from a table, so
 * edits to a loaded menu don't reach the table or other menus. Edits to existing items go through
 * Locate first, which gives the menu that holds the item and its index there, so a command id can
 * reach into a submenu. TrackPopupMenu lets the front end take the choice, then returns the
 * command or posts it to the owner.
 */
#include "platform/win/menu.h"

#include <map>
#include <mutex>

#include "platform/win/native_ui.h"
#include "platform/win/window.h"

namespace win {

namespace {
// Built on first use, so a registration made from another file's static initialiser finds a ready
// mutex; Tables() works the same way.
std::mutex& TableLock() {
    static std::mutex m;
    return m;
}
std::map<int, std::vector<MenuTemplateItem>>& Tables() {
    static std::map<int, std::vector<MenuTemplateItem>> t;
    return t;
}
} // namespace

std::shared_ptr<Menu> Menu::FromTemplate(const std::vector<MenuTemplateItem>& items) {
    auto menu = std::make_shared<Menu>();
    for (const MenuTemplateItem& t : items) {
        MenuItem item;
        item.text = t.text;
        item.id = t.id;
        item.flags = t.flags;
        // Either children or the flag makes a popup, so a flagged entry without children gets an
        // empty submenu rather than a null one.
        if (!t.children.empty() || (t.flags & MF_POPUP)) {
            item.flags |= MF_POPUP;
            item.popup = FromTemplate(t.children);
            item.id = 0;
        }
        menu->items_.push_back(std::move(item));
    }
    return menu;
}

UINT Menu::GetMenuItemID(int position) const {
    if (position < 0 || size_t(position) >= items_.size()) return kMenuNotFound;
    const MenuItem& it = items_[position];
    if (it.popup) return kMenuNotFound;
    if (it.flags & MF_SEPARATOR) return 0;
    return it.id;
}

Menu* Menu::GetSubMenu(int position) const {
    if (position < 0 || size_t(position) >= items_.size()) return nullptr;
    return items_[position].popup.get();
}

// By position, only this menu's own items count. By command, a popup is searched before the item
// after it: with a popup holding id 5 at index 0 and a plain item 5 at index 1, the one inside the
// popup wins. Popups and separators never match by id. The outputs are written only when the
// result is true.
bool Menu::Locate(UINT item, UINT flags, Menu** owner, size_t* index) const {
    Menu* self = const_cast<Menu*>(this);
    if (flags & MF_BYPOSITION) {
        if (item >= items_.size()) return false;
        *owner = self;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        const MenuItem& it = items_[i];
        if (!it.popup && !(it.flags & MF_SEPARATOR) && it.id == item) {
            *owner = self;
            *index = i;
            return true;
        }
        if (it.popup && it.popup->Locate(item, flags, owner, index)) return true;
    }
    return false;
}

UINT Menu::GetMenuState(UINT item, UINT flags) const {
    Menu* m;
    size_t i;
    if (!Locate(item, flags, &m, &i)) return kMenuNotFound;
    return m->items_[i].flags;
}

std::string Menu::GetMenuString(UINT item, UINT flags) const {
    Menu* m;
    size_t i;
    if (!Locate(item, flags, &m, &i)) return {};
    return m->items_[i].text;
}

UINT Menu::EnableMenuItem(UINT item, UINT enable) {
    Menu* m;
    size_t i;
    // Only the addressing bit goes to Locate; the rest of the argument is the new state.
    if (!Locate(item, enable & MF_BYPOSITION, &m, &i)) return kMenuNotFound;
    UINT& f = m->items_[i].flags;
    const UINT previous = f & (MF_GRAYED | MF_DISABLED);
    // Other bits survive: flags 0x0009 (checked, grayed) with MF_ENABLED become 0x0008, and 0x0001
    // is returned.
    f = (f & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT Menu::CheckMenuItem(UINT item, UINT check) {
    Menu* m;
    size_t i;
    if (!Locate(item, check & MF_BYPOSITION, &m, &i)) return kMenuNotFound;
    UINT& f = m->items_[i].flags;
    const UINT previous = f & MF_CHECKED;
    f = (f & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL Menu::RemoveMenu(UINT item, UINT flags) {
    Menu* m;
    size_t i;
    if (!Locate(item, flags, &m, &i)) return FALSE;
    // Later items move down by one, so positions taken before this call may name a different item.
    m->items_.erase(m->items_.begin() + ptrdiff_t(i));
    return TRUE;
}

BOOL Menu::InsertMenu(UINT item, UINT flags, UINT newId, std::string_view text) {
    MenuItem fresh;
    fresh.text = std::string(text);
    fresh.id = newId;
    // MF_BYPOSITION says how to find the place and is no state of the item, so it is not stored.
    fresh.flags = flags & ~MF_BYPOSITION;
    if ((flags & MF_BYPOSITION) && item == kMenuNotFound) {
        items_.push_back(std::move(fresh));
        return TRUE;
    }
    Menu* m;
    size_t i;
    if (!Locate(item, flags, &m, &i)) {
        // A position past the end appends to this menu, while an unknown command id fails and
        // inserts nothing.
        if (flags & MF_BYPOSITION) {
            items_.push_back(std::move(fresh));
            return TRUE;
        }
        return FALSE;
    }
    m->items_.insert(m->items_.begin() + ptrdiff_t(i), std::move(fresh));
    return TRUE;
}

BOOL Menu::AppendMenu(UINT flags, UINT newId, std::string_view text) {
    return InsertMenu(kMenuNotFound, flags | MF_BYPOSITION, newId, text);
}

BOOL Menu::ModifyMenu(UINT item, UINT flags, UINT newId, std::string_view text) {
    Menu* m;
    size_t i;
    if (!Locate(item, flags, &m, &i)) return FALSE;
    MenuItem& it = m->items_[i];
    it.id = newId;
    it.text = std::string(text);
    // The state bits come from the caller alone, so a check mark not passed again is lost.
    // MF_POPUP is put back for an item that has a submenu, keeping flag and pointer in step.
    it.flags = (flags & ~MF_BYPOSITION) | (it.popup ? MF_POPUP : 0);
    return TRUE;
}

int Menu::FindPosition(UINT id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].popup && !(items_[i].flags & MF_SEPARATOR) && items_[i].id == id) return int(i);
    return -1;
}

void RegisterMenuTemplate(int id, std::vector<MenuTemplateItem> items) {
    std::lock_guard lock(TableLock());
    // A second registration under the same id replaces the table; menus already loaded keep their
    // items.
    Tables()[id] = std::move(items);
}

std::shared_ptr<Menu> LoadMenu(int id) {
    std::lock_guard lock(TableLock());
    auto it = Tables().find(id);
    if (it == Tables().end()) return nullptr;
    return Menu::FromTemplate(it->second);
}

UINT TrackPopupMenu(Menu* menu, UINT flags, int x, int y, Window* owner) {
    if (!menu || menu->GetMenuItemCount() == 0) return 0;
    // Sent before the front end gets the menu, so changes the owner makes in its handler show up
    // in the popup.
    if (owner && owner->IsWindow()) owner->SendMessage(WM_INITMENUPOPUP, WPARAM(menu), 0);
    const UINT id = GetNativeUi().TrackPopupMenu(*menu, flags, POINT{x, y}, owner);
    if (flags & TPM_RETURNCMD) return id;
    // The owner is tested again because it may have been destroyed while the menu was up. The
    // result still reports the choice in that case.
    if (id != 0 && owner && owner->IsWindow()) owner->PostMessage(WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
    return id != 0 ? 1 : 0;
}

std::string StripMnemonic(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A pair gives one '&' and a single one is dropped, even at the end: "&Cut && E&xit"
        // becomes "Cut & Exit".
        if (text[i] == '&') {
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

} // namespace win
