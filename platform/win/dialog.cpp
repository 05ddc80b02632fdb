/*
 * Runs dialogs built from registered templates, modal or modeless, on top of a native backend that
 * holds the controls. A dialog first creates its window, then its backend, then gets
 * WM_INITDIALOG, and only after that is it shown; control calls are forwarded to the backend and
 * do nothing, or give a neutral value, while there is none. Input comes back as window messages,
 * which DefWindowProc turns into OK, Cancel and cleanup. The second half is a backend that keeps
 * its controls in memory and draws nothing on a screen, with the same rules for ranges, radio
 * groups and hit testing.
 */
#include "platform/win/dialog.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include "platform/win/window_system.h"

namespace win {

namespace {
// A function-local static is built on first use, so templates can be registered during static
// initialization whatever order the source files are initialized in.
std::mutex& TemplateLock() {
    static std::mutex m;
    return m;
}
std::map<int, DialogTemplate>& Templates() {
    static std::map<int, DialogTemplate> t;
    return t;
}
} // namespace

// Registering an id a second time replaces the earlier template.
void RegisterDialogTemplate(DialogTemplate tmpl) {
    std::lock_guard lock(TemplateLock());
    const int id = tmpl.id;
    Templates()[id] = std::move(tmpl);
}

// The pointer is used after the lock is released. Map nodes stay put when others are inserted, so
// it remains valid, but registering the same id again overwrites the template it points to.
const DialogTemplate* FindDialogTemplate(int id) {
    std::lock_guard lock(TemplateLock());
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

DWORD DialogWindowStyle(const DialogTemplate& tmpl) {
    DWORD style = WS_POPUP;
    if (tmpl.hasCaption) style |= WS_CAPTION | WS_SYSMENU;
    if (tmpl.sizingBorder) style |= WS_THICKFRAME;
    return style;
}

Dialog::Dialog(int templateId, Window* parent) : templateId_(templateId), parentWnd_(parent) {
    SetNative(true);
}

Dialog::~Dialog() {
    if (backend_) backend_->Close();
}

// Returns -1 when there is no template, the dialog already has a window, or the window or backend
// cannot be made; otherwise it blocks until the dialog ends and returns its result.
INT_PTR Dialog::DoModal() {
    const DialogTemplate* tmpl = Template();
    if (!tmpl || IsWindow()) return -1;
    // The owner is the top-level window, so disabling it blocks input to the whole window and not
    // just the child that was named as parent.
    Window* owner = parentWnd_ && parentWnd_->IsWindow() ? parentWnd_->GetTopLevel() : nullptr;
    if (!Create(tmpl->caption, DialogWindowStyle(*tmpl), RECT{0, 0, tmpl->cx, tmpl->cy}, owner)) return -1;
    backend_ = GetNativeUi().CreateDialogBackend(*this, *tmpl);
    if (!backend_) {
        DestroyWindow();
        return -1;
    }
    // Cleared before WM_INITDIALOG, because the handler may already call EndDialog and that must
    // not be overwritten.
    ended_ = false;
    modeless_ = false;
    // The owner takes no input while the dialog is up.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    // Only an owner found enabled is disabled and later enabled again. A second dialog over an
    // owner that is already disabled therefore leaves it disabled for the first one.
    if (ownerWasEnabled) owner->EnableWindow(FALSE);
    SendMessage(WM_INITDIALOG, 0, 0);
    // This stands if the window goes away during WM_INITDIALOG without EndDialog having been
    // called.
    int result = IDCANCEL;
    if (IsWindow() && !ended_) {
        if (!tmpl->centred) backend_->SetGeometry(WindowRect());
        backend_->Show();
        RunModalLoop();
        result = result_;
    } else if (ended_) {
        // Ended from within WM_INITDIALOG: the dialog is never shown and no loop is run, but the
        // result given to EndDialog still counts.
        result = result_;
    }
    if (backend_) backend_->Close();
    // The owner can lose its window while the loop runs, so it is asked again. Its object must
    // outlive this call.
    if (ownerWasEnabled && owner->IsWindow()) owner->EnableWindow(TRUE);
    backend_.reset();
    if (IsWindow()) DestroyWindow();
    return result;
}

// Makes the same start as DoModal but leaves the owner enabled and returns as soon as the dialog
// is shown.
BOOL Dialog::CreateModeless() {
    const DialogTemplate* tmpl = Template();
    if (!tmpl || IsWindow()) return FALSE;
    Window* owner = parentWnd_ && parentWnd_->IsWindow() ? parentWnd_->GetTopLevel() : nullptr;
    if (!Create(tmpl->caption, DialogWindowStyle(*tmpl), RECT{0, 0, tmpl->cx, tmpl->cy}, owner)) return FALSE;
    backend_ = GetNativeUi().CreateDialogBackend(*this, *tmpl);
    if (!backend_) {
        DestroyWindow();
        return FALSE;
    }
    ended_ = false;
    modeless_ = true;
    shownModeless_ = false;
    SendMessage(WM_INITDIALOG, 0, 0);
    // EndDialog in the WM_INITDIALOG handler destroys a modeless window at once, and WM_DESTROY
    // has then released the backend too. The caller gets FALSE although creation itself worked.
    if (!IsWindow()) return FALSE;
    if (backend_) {
        // A dialog that places itself is shown where its code put it.
        if (!tmpl->centred) backend_->SetGeometry(WindowRect());
        backend_->Show(false);
        shownModeless_ = true;
    }
    return TRUE;
}

// Records the outcome before anything is torn down, so DoModal finds it even when this is called
// before its loop has started.
void Dialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
    if (modeless_) {
        // A modeless dialog ends by going away; its object stays for its owner to delete.
        if (IsWindow()) DestroyWindow();
        return;
    }
    EndModalLoop(result);
}

// Supplies the standard behaviour: WM_INITDIALOG goes to OnInitDialog, and the OK and Cancel
// buttons go to their own handlers.
LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        // The notification code is compared as well as the id, so another notification from a
        // control with this id does not close the dialog.
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
            OnCancel();
            return 0;
        }
        // Other commands stop here and are not passed on to Window.
        return 0;
    // The backend follows the window only for dialogs that place themselves. For a centred
    // template, the window's position is not passed on.
    case WM_WINDOWPOSCHANGED:
        if (backend_)
            if (const DialogTemplate* tmpl = Template(); tmpl && !tmpl->centred)
                backend_->SetGeometry(WindowRect());
        return Window::DefWindowProc(message, wParam, lParam);
    // A modeless dialog has no loop to clean up after it, so its backend goes with the window. For
    // a modal one DoModal still holds the backend and releases it once the loop has returned.
    case WM_DESTROY:
        shownModeless_ = false;
        if (backend_ && modeless_) {
            backend_->Close();
            backend_.reset();
        }
        return Window::DefWindowProc(message, wParam, lParam);
    case WM_CLOSE:
        // The close box of a dialog is its Cancel.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    default:
        return Window::DefWindowProc(message, wParam, lParam);
    }
}

bool Dialog::HasControl(int id) const {
    return backend_ && backend_->HasControl(id);
}
void Dialog::SetDlgItemText(int id, std::string_view text) {
    if (backend_) backend_->SetText(id, text);
}
std::string Dialog::GetDlgItemText(int id) const {
    return backend_ ? backend_->GetText(id) : std::string();
}
void Dialog::SetDlgItemInt(int id, int value) {
    SetDlgItemText(id, std::to_string(value));
}
// Accepts a whole decimal number with spaces or tabs around it: " 42 " gives 42, while "42x",
// "+5", an empty text or a value too large for int gives 0 with translated set to FALSE. Without
// translated, a failure looks the same as a real 0.
int Dialog::GetDlgItemInt(int id, BOOL* translated) const {
    const std::string s = GetDlgItemText(id);
    size_t b = s.find_first_not_of(" \t");
    int v = 0;
    bool ok = false;
    if (b != std::string::npos) {
        auto r = std::from_chars(s.data() + b, s.data() + s.size(), v);
        ok = r.ec == std::errc() &&
             std::all_of(r.ptr, s.data() + s.size(), [](char c) { return c == ' ' || c == '\t'; });
    }
    if (translated) *translated = ok;
    return ok ? v : 0;
}
void Dialog::CheckDlgButton(int id, int state) {
    if (backend_) backend_->SetCheck(id, state);
}
int Dialog::IsDlgButtonChecked(int id) const {
    return backend_ ? backend_->GetCheck(id) : 0;
}
// Walks the ids in numeric order, both ends included, and skips gaps where no control exists. If
// check lies outside the range, all buttons in it end up cleared.
void Dialog::CheckRadioButton(int first, int last, int check) {
    if (!backend_) return;
    for (int id = first; id <= last; ++id)
        if (backend_->HasControl(id)) backend_->SetCheck(id, id == check ? 1 : 0);
}
// Gives the lowest checked id in the range, or 0 when none is checked.
int Dialog::GetCheckedRadioButton(int first, int last) const {
    if (!backend_) return 0;
    for (int id = first; id <= last; ++id)
        if (backend_->HasControl(id) && backend_->GetCheck(id)) return id;
    return 0;
}
void Dialog::SetControlRange(int id, int minPos, int maxPos) {
    if (backend_) backend_->SetRange(id, minPos, maxPos);
}
// A page of 0 or less would make paging stand still or run backwards, so it is raised to 1.
void Dialog::SetControlPageSize(int id, int page) {
    if (backend_) backend_->SetPageSize(id, std::max(1, page));
}
void Dialog::SetControlPos(int id, int pos) {
    if (backend_) backend_->SetPos(id, pos);
}
int Dialog::GetControlPos(int id) const {
    return backend_ ? backend_->GetPos(id) : 0;
}
int Dialog::AddString(int id, std::string_view text) {
    return backend_ ? backend_->AddString(id, text) : -1;
}
void Dialog::ResetContent(int id) {
    if (backend_) backend_->ResetContent(id);
}
int Dialog::GetCount(int id) const {
    return backend_ ? backend_->GetCount(id) : 0;
}
int Dialog::GetCurSel(int id) const {
    return backend_ ? backend_->GetCurSel(id) : -1;
}
void Dialog::SetCurSel(int id, int index) {
    if (backend_) backend_->SetCurSel(id, index);
}
std::string Dialog::GetLBText(int id, int index) const {
    return backend_ ? backend_->GetItemText(id, index) : std::string();
}
void Dialog::EnableControl(int id, bool on) {
    if (backend_) backend_->Enable(id, on);
}
bool Dialog::IsControlEnabled(int id) const {
    return backend_ && backend_->IsEnabled(id);
}
void Dialog::ShowControl(int id, bool on) {
    if (backend_) backend_->ShowControl(id, on);
}
void Dialog::GotoDlgCtrl(int id) {
    if (backend_) backend_->SetFocus(id);
}

int Dialog::GetFocusControl() const {
    return backend_ ? backend_->GetFocus() : 0;
}
void Dialog::RedrawControl(int id) {
    if (backend_) backend_->Redraw(id);
}

RECT Dialog::GetControlRect(int id) const {
    return backend_ ? backend_->GetControlRect(id) : RECT{};
}
void Dialog::MoveControl(int id, const RECT& rect, BOOL repaint) {
    if (backend_) backend_->MoveControl(id, rect, repaint != FALSE);
}
RECT Dialog::GetControlClientRect(int id) const {
    return backend_ ? backend_->GetControlClientRect(id) : RECT{};
}
int Dialog::GetItemHeight(int id) const {
    return backend_ ? backend_->GetItemHeight(id) : 0;
}
int Dialog::GetTextWidth(std::string_view text) const {
    return backend_ ? backend_->GetTextWidth(text) : 0;
}
// Prefers the size the backend reports, and falls back to the window's own client area when there
// is no backend or either side is not positive.
SIZE Dialog::GetDialogClientSize() const {
    if (backend_) {
        const SIZE shown = backend_->GetClientSize();
        if (shown.cx > 0 && shown.cy > 0) return shown;
    }
    const RECT c = ClientRect();
    return SIZE{c.Width(), c.Height()};
}

void Dialog::AppendText(int id, std::string_view text) {
    if (backend_) backend_->AppendText(id, text);
}

// Applies to modeless dialogs only, and does nothing when the state is already as asked. Hiding
// closes the backend but keeps the object, so the same one can be shown again.
void Dialog::ShowDialog(bool show) {
    if (!backend_ || !modeless_ || show == shownModeless_) return;
    shownModeless_ = show;
    if (show) {
        if (const DialogTemplate* tmpl = Template(); tmpl && !tmpl->centred)
            backend_->SetGeometry(WindowRect());
        backend_->Show(false);
    } else {
        backend_->Close();
    }
}

// Routes a mouse event given in screen coordinates to a control, the client area or the frame. A
// negative control means it must be looked up, 0 means the dialog itself, and a positive value
// names the control. Messages other than move, left up and right down are dropped.
void Dialog::DeliverMouse(UINT message, POINT screen, WPARAM keys, int control) {
    UINT nonClient = 0;
    switch (message) {
    case WM_MOUSEMOVE:
        nonClient = WM_NCMOUSEMOVE;
        break;
    case WM_LBUTTONUP:
        nonClient = WM_NCLBUTTONUP;
        break;
    case WM_RBUTTONDOWN:
        nonClient = WM_NCRBUTTONDOWN;
        break;
    default:
        return;
    }
    if (!IsWindow() || !backend_) return;
    POINT client = screen;
    ScreenToClient(&client);
    const RECT clientRect = ClientRect();
    const bool inClient = PtInRect(clientRect, client);
    if (control < 0) control = inClient ? backend_->ControlAt(client) : 0;
    // Controls and the frame get screen coordinates; only the client-area message below carries
    // client ones.
    const LPARAM screenParam = MAKELPARAM(screen.x, screen.y);
    if (control > 0) {
        SendMessage(WM_CONTROLMOUSE, MAKEWPARAM(int(message), control), screenParam);
        return;
    }
    if (inClient) {
        SendMessage(message, keys, MAKELPARAM(client.x, client.y));
        return;
    }
    // The frame: which edge, for a sizing frame.
    LRESULT hit = HTBORDER;
    // Top and bottom are tested before left and right, so corners count as horizontal edges: a
    // point at client (-3, -2) gives HTTOP, not HTLEFT. Frames that cannot be sized keep HTBORDER.
    if (GetStyle() & WS_THICKFRAME) {
        if (client.y < clientRect.top)
            hit = HTTOP;
        else if (client.y >= clientRect.bottom)
            hit = HTBOTTOM;
        else if (client.x < clientRect.left)
            hit = HTLEFT;
        else
            hit = HTRIGHT;
    }
    SendMessage(nonClient, WPARAM(hit), screenParam);
}

// The WM_SIZING handler may change the proposed rectangle through the pointer, so the local copy
// is read back afterwards. The handler may also destroy the window, hence the second check.
void Dialog::SizeFromEdge(WPARAM edge, RECT proposed) {
    if (!IsWindow()) return;
    SendMessage(WM_SIZING, edge, LPARAM(&proposed));
    if (!IsWindow()) return;
    if (!(proposed == WindowRect()))
        MoveWindow(proposed.left, proposed.top, proposed.Width(), proposed.Height(), TRUE);
}

// ---------------------------------------------------------------------------------------------------------

MemoryDialogBackend::MemoryDialogBackend(const DialogTemplate& tmpl) : title(tmpl.caption) {
    // Copies the template's controls in their order, which later decides radio groups and which of
    // two overlapping controls is hit.
    for (const DialogControl& c : tmpl.controls) {
        Control m;
        m.def = c;
        m.text = c.text;
        m.visible = !(c.style & kInitiallyHidden);
        m.rect = RECT{c.x, c.y, c.x + c.cx, c.y + c.cy};
        controls.push_back(std::move(m));
    }
}

// The first control with the id wins, so a later one sharing it cannot be reached through calls
// that take an id.
MemoryDialogBackend::Control* MemoryDialogBackend::Find(int id) {
    for (Control& c : controls)
        if (c.def.id == id) return &c;
    return nullptr;
}
const MemoryDialogBackend::Control* MemoryDialogBackend::Find(int id) const {
    for (const Control& c : controls)
        if (c.def.id == id) return &c;
    return nullptr;
}

void MemoryDialogBackend::SetText(int id, std::string_view text) {
    if (Control* c = Find(id)) {
        c->text = std::string(text);
        // New text puts the caret at the start, whereas AppendText moves it to the end.
        c->caret = 0;
    }
}
std::string MemoryDialogBackend::GetText(int id) const {
    const Control* c = Find(id);
    if (!c) return {};
    // A combo box with a valid selection reports the selected item; without one it reports the
    // text that was set.
    if (c->def.kind == ControlKind::ComboBox && c->sel >= 0 && size_t(c->sel) < c->items.size())
        return c->items[c->sel];
    return c->text;
}
// Clearing a button leaves the rest of its group alone; only checking one clears the others.
void MemoryDialogBackend::SetCheck(int id, int state) {
    Control* c = Find(id);
    if (!c) return;
    c->check = state;
    // Radio buttons of one group exclude each other.
    if (state && c->def.kind == ControlKind::RadioButton) {
        auto it =
            std::find_if(controls.begin(), controls.end(), [&](const Control& x) { return x.def.id == id; });
        auto start = it;
        // Steps back to the group's first button, stopping at one marked kGroupStart or where the
        // control before is not a radio button.
        while (start != controls.begin() && !(start->def.style & kGroupStart) &&
               std::prev(start)->def.kind == ControlKind::RadioButton)
            --start;
        // Clears forward until the next group. With A (start), B, C (start), checking B goes back
        // to A, clears A, keeps B and stops at C.
        for (auto x = start; x != controls.end() && x->def.kind == ControlKind::RadioButton; ++x) {
            if (x != start && (x->def.style & kGroupStart)) break;
            if (x->def.id != id) x->check = 0;
        }
    }
}
int MemoryDialogBackend::GetCheck(int id) const {
    const Control* c = Find(id);
    return c ? c->check : 0;
}
void MemoryDialogBackend::SetRange(int id, int minPos, int maxPos) {
    if (Control* c = Find(id)) {
        c->minPos = minPos;
        // std::clamp needs its low bound not above the high one, so a reversed range collapses: 10
        // to 3 becomes 10 to 10, and the position moves to 10.
        c->maxPos = std::max(minPos, maxPos);
        c->pos = std::clamp(c->pos, c->minPos, c->maxPos);
    }
}
void MemoryDialogBackend::SetPageSize(int id, int page) {
    if (Control* c = Find(id)) c->page = std::max(1, page);
}
// Sets the position silently; StepSlider is the one that notifies the owner.
void MemoryDialogBackend::SetPos(int id, int pos) {
    if (Control* c = Find(id)) c->pos = std::clamp(pos, c->minPos, c->maxPos);
}
// Moves a slider as the user would and reports it to the owner. Unknown codes and controls of
// other kinds are ignored.
void MemoryDialogBackend::StepSlider(int id, UINT code) {
    Control* c = Find(id);
    if (!c || c->def.kind != ControlKind::Slider) return;
    int pos = c->pos;
    switch (code) {
    case SB_LINEUP:
        pos -= 1;
        break;
    case SB_LINEDOWN:
        pos += 1;
        break;
    case SB_PAGEUP:
        pos -= c->page;
        break;
    case SB_PAGEDOWN:
        pos += c->page;
        break;
    case SB_TOP:
        pos = c->minPos;
        break;
    case SB_BOTTOM:
        pos = c->maxPos;
        break;
    default:
        return;
    }
    // Stored before the owner is told, so its handler reads the new position. At 95 with a page of
    // 10 and a maximum of 100, SB_PAGEDOWN reaches 105 and is cut to 100.
    c->pos = std::clamp(pos, c->minPos, c->maxPos);
    if (!owner_ || !IsWindow(owner_)) return;
    // A control taller than it is wide counts as vertical, a square one as horizontal. The message
    // carries the control's id in LPARAM.
    const UINT message = c->def.cy > c->def.cx ? WM_VSCROLL : WM_HSCROLL;
    owner_->SendMessage(message, MAKEWPARAM(int(code), 0), LPARAM(id));
    if (IsWindow(owner_)) owner_->SendMessage(message, MAKEWPARAM(int(SB_ENDSCROLL), 0), LPARAM(id));
}
int MemoryDialogBackend::GetPos(int id) const {
    const Control* c = Find(id);
    return c ? c->pos : 0;
}
int MemoryDialogBackend::AddString(int id, std::string_view text) {
    Control* c = Find(id);
    if (!c) return -1;
    c->items.emplace_back(text);
    // Items are kept in the order added, so the new one's index is the last.
    return int(c->items.size()) - 1;
}
void MemoryDialogBackend::ResetContent(int id) {
    // The selection goes with the items, as its index would no longer name one.
    if (Control* c = Find(id)) c->items.clear(), c->sel = -1;
}
int MemoryDialogBackend::GetCount(int id) const {
    const Control* c = Find(id);
    return c ? int(c->items.size()) : 0;
}
int MemoryDialogBackend::GetCurSel(int id) const {
    const Control* c = Find(id);
    return c ? c->sel : -1;
}
void MemoryDialogBackend::SetCurSel(int id, int index) {
    // An index outside the list clears the selection instead of being clamped to the nearest item.
    if (Control* c = Find(id)) c->sel = (index >= 0 && size_t(index) < c->items.size()) ? index : -1;
}
std::string MemoryDialogBackend::GetItemText(int id, int index) const {
    const Control* c = Find(id);
    if (!c || index < 0 || size_t(index) >= c->items.size()) return {};
    return c->items[index];
}
void MemoryDialogBackend::Enable(int id, bool on) {
    if (Control* c = Find(id)) c->enabled = on;
}
bool MemoryDialogBackend::IsEnabled(int id) const {
    const Control* c = Find(id);
    return c && c->enabled;
}
void MemoryDialogBackend::ShowControl(int id, bool on) {
    if (Control* c = Find(id)) c->visible = on;
}
// Has the owner paint an owner-drawn control through WM_DRAWITEM, in coordinates that start at the
// control's own top left corner.
void MemoryDialogBackend::Redraw(int id) {
    Control* c = Find(id);
    if (!c || c->def.kind != ControlKind::OwnerDraw || !owner_ || !IsWindow(owner_)) return;
    const int w = std::max(0, c->rect.Width()), h = std::max(0, c->rect.Height());
    // Zeroed before each paint, so nothing from the last one shows through; the pixels stay in
    // drawn afterwards.
    c->drawn.assign(size_t(w) * h, 0);
    // This buffer lives on the stack, so the handler must not keep hDC beyond the message.
    PixelBuffer buffer{c->drawn.data(), w, h, w};
    DRAWITEMSTRUCT dis;
    dis.CtlID = UINT(id);
    dis.hDC = &buffer;
    dis.rcItem = RECT{0, 0, w, h};
    owner_->SendMessage(WM_DRAWITEM, WPARAM(id), LPARAM(&dis));
}

bool MemoryDialogBackend::IsVisible(int id) const {
    const Control* c = Find(id);
    return c && c->visible;
}

RECT MemoryDialogBackend::GetControlRect(int id) const {
    const Control* c = Find(id);
    return c ? c->rect : RECT{};
}

// A rectangle whose right or bottom lies before its left or top becomes empty: left 50 with right
// 40 is stored as 50 to 50.
void MemoryDialogBackend::MoveControl(int id, const RECT& rect, bool) {
    if (Control* c = Find(id))
        c->rect = RECT{rect.left, rect.top, std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

namespace {
bool HasBorder(ControlKind kind) {
    return kind == ControlKind::ListBox || kind == ControlKind::Edit || kind == ControlKind::ComboBox;
}
} // namespace

RECT MemoryDialogBackend::GetControlClientRect(int id) const {
    const Control* c = Find(id);
    if (!c) return RECT{};
    // The border is taken off both sides, so a bordered control narrower than two borders has a
    // client width of 0, not a negative one.
    const int b = HasBorder(c->def.kind) ? kControlBorder : 0;
    return RECT{0, 0, std::max(0, c->rect.Width() - 2 * b), std::max(0, c->rect.Height() - 2 * b)};
}

// Only list and combo boxes have items of a height; other kinds and unknown ids give 0.
int MemoryDialogBackend::GetItemHeight(int id) const {
    const Control* c = Find(id);
    return c && (c->def.kind == ControlKind::ListBox || c->def.kind == ControlKind::ComboBox) ? kItemHeight
                                                                                              : 0;
}

void MemoryDialogBackend::AppendText(int id, std::string_view text) {
    if (Control* c = Find(id)) {
        c->text.append(text);
        c->caret = c->text.size();
    }
}

// Returns the first visible control under the point in template order, disabled ones included. The
// 0 for no hit is what DeliverMouse takes as the dialog itself.
int MemoryDialogBackend::ControlAt(POINT client) const {
    // Statics and group boxes let the mouse through to the dialog, as their native forms do.
    for (const Control& c : controls) {
        if (!c.visible || c.def.kind == ControlKind::Static || c.def.kind == ControlKind::GroupBox) continue;
        if (PtInRect(c.rect, client)) return c.def.id;
    }
    return 0;
}

} // namespace win
