// Windows of our own, composed into one screen-sized surface: a tree of child windows under the view and
// owned pop-ups above their owners, with styles, client and non-client areas, z-order, update regions,
// message maps and Windows' message order.
//
// Windows belong to the GUI thread. Any thread may PostMessage and InvalidateRect; everything else is
// called on the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/message_map.h"
#include "platform/win/region.h"
#include "platform/win/window_defs.h"

namespace win {

class Menu;

using HCURSOR = intptr_t; // the cursor's id (a standard IDC_ value or a cursor resource id); 0 none

// What a window class would give: double clicks, the cursor of the client area, the background brush.
struct WindowClass {
    UINT style = CS_DBLCLKS;
    HCURSOR cursor = IDC_ARROW;
    bool hasBackground = false;
    COLORREF background = 0;
};

class Window {
  public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window. A WS_CHILD window is placed in its parent's client coordinates; any other window
    // is a top-level window in screen coordinates, owned by `parent` when one is given (it stays above it).
    // Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and WM_MOVE; WS_VISIBLE shows it after.
    // FALSE (and no window) when WM_NCCREATE returns 0 or WM_CREATE returns -1.
    BOOL Create(std::string_view text, DWORD style, const RECT& rect, Window* parent, UINT id = 0,
                DWORD exStyle = 0, void* createParams = nullptr);
    // Destroys the window and its children and owned windows (WM_DESTROY, WM_NCDESTROY, PostNcDestroy).
    BOOL DestroyWindow();
    // The window exists (created and not yet destroyed).
    bool IsWindow() const { return alive_.load(std::memory_order_acquire); }
    HWND GetSafeHwnd() { return IsWindow() ? this : nullptr; }

    // An auto-delete window's object is deleted once it is destroyed and every dispatch to it has returned.
    void SetAutoDelete(bool on) { autoDelete_ = on; }

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The default processing of the message being handled now.
    LRESULT Default();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called by the message loops for input messages before they are dispatched, on the target and then
    // on each parent and owner; TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }

    // Geometry.
    void GetWindowRect(RECT* out) const; // screen coordinates
    void GetClientRect(RECT* out) const; // (0, 0, width, height)
    RECT WindowRect() const {
        RECT r;
        GetWindowRect(&r);
        return r;
    }
    RECT ClientRect() const {
        RECT r;
        GetClientRect(&r);
        return r;
    }
    void ClientToScreen(POINT* p) const;
    void ClientToScreen(RECT* r) const;
    void ScreenToClient(POINT* p) const;
    void ScreenToClient(RECT* r) const;
    // The window rectangle in its parent's client coordinates (screen for top-level windows).
    RECT RectInParent() const { return rect_; }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) {
        return MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int command);
    bool IsWindowVisible() const; // visible itself and every parent
    bool IsIconic() const { return (style_ & WS_MINIMIZE) != 0; }
    void BringWindowToTop();
    BOOL EnableWindow(BOOL enable);
    bool IsWindowEnabled() const { return (style_ & WS_DISABLED) == 0; }

    // Text, style, relations.
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const { return text_; }
    DWORD GetStyle() const { return style_; }
    DWORD GetExStyle() const { return exStyle_; }
    // Changes the style bits; a change of the frame recomputes the client area (WM_SIZE when it changed).
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    UINT GetDlgCtrlID() const { return id_; }
    Window* GetParent() const { return parent_; }
    Window* GetOwner() const { return owner_; }
    Window* GetTopLevel();
    Window* GetDlgItem(int id) const;
    const std::vector<Window*>& Children() const { return children_; } // topmost first
    void SetWindowClass(const WindowClass& cls) { class_ = cls; }
    const WindowClass& GetWindowClass() const { return class_; }

    // Painting. Update regions are kept in client coordinates.
    void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    BOOL GetUpdateRect(RECT* out, BOOL erase = FALSE);
    // Sends WM_NCPAINT / WM_PAINT at once when anything is pending.
    void UpdateWindow();
    // Repaints the non-client parts (caption text, scroll bars, menu strip).
    void RedrawFrame();

    // Input.
    Window* SetFocus();
    Window* SetCapture();
    Window* SetActiveWindow();

    // Timers: WM_TIMER with the id, every `elapse` ms of the tick count, when nothing else waits.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // Scroll bars (SB_HORZ, SB_VERT). A bar shows while its range is not empty and hides otherwise; showing
    // or hiding one changes the client area.
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    int SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    void ShowScrollBar(int bar, BOOL show = TRUE);

    // The menu strip under the caption.
    void SetMenu(std::shared_ptr<Menu> menu);
    Menu* GetMenu() const { return menu_.get(); }

    // Runs a nested message loop (without the idle handler) until EndModalLoop.
    int RunModalLoop();
    void EndModalLoop(int result);
    bool InModalLoop() const { return modalDepth_ > 0; }

    // Native windows (dialogs shown by the native toolkit) receive messages but are not composed on the
    // screen, take no part in hit tests and have no geometry of their own here.
    bool IsNative() const { return native_; }

  protected:
    // Message maps: the generated override dispatches the class's own entries, then the base class's.
    virtual bool OnMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
    // After WM_NCDESTROY; the default deletes an auto-delete window once its dispatches have returned.
    virtual void PostNcDestroy();
    // Deletes this object after the dispatch that is running returns (at once when none runs).
    void DeleteAfterDispatch();
    void SetNative(bool on) { native_ = on; }

  private:
    friend struct WindowSystemAccess;

    std::atomic<bool> alive_{false};
    bool destroying_ = false;
    bool native_ = false;
    bool autoDelete_ = false;
    bool deletePending_ = false;
    uint64_t serial_ = 0;
    Window* parent_ = nullptr;
    Window* owner_ = nullptr;
    std::vector<Window*> children_; // topmost first
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    UINT id_ = 0;
    std::string text_;
    RECT rect_{};           // window rectangle in parent client (or screen) coordinates
    RECT clientInParent_{}; // the client area as last reported by WM_MOVE / WM_SIZE
    WindowClass class_;
    std::shared_ptr<Menu> menu_;
    SCROLLINFO scroll_[2];
    // Painting state, guarded by the layer's lock because other threads invalidate.
    RECT update_{};
    bool updateErase_ = false;
    bool ncDirty_ = false;
    int dispatchDepth_ = 0;
    std::vector<MSG> current_; // messages being handled, innermost last
    int modalDepth_ = 0;
    bool modalEnded_ = false;
    int modalResult_ = 0;
};

// Free functions over window handles, as the Windows API names them.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Thread-safe; messages from one thread arrive in the order posted. FALSE when the window does not exist.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// A task run on the GUI thread in the order of posted messages (thread-safe).
void PostTask(std::function<void()> task);
BOOL IsWindow(HWND window);
// Thread-safe; a null rect means the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void PostQuitMessage(int exitCode);

HWND GetFocus();
HWND GetCapture();
BOOL ReleaseCapture();
HWND GetActiveWindow();
HWND WindowFromPoint(POINT screen);
BOOL GetCursorPos(POINT* out);
BOOL SetCursorPos(int x, int y);
// High bit (0x8000 as SHORT, negative) while down; low bit toggles on each press. GetKeyState follows the
// messages taken so far; GetAsyncKeyState follows the input as it arrives.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
HCURSOR LoadCursor(int id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The visible region of a window in screen coordinates: its client area (or whole window) cut to its
// parents' client areas, minus the windows above it and its own children. Empty while hidden.
Region GetVisibleRegion(HWND window, bool clientOnly = true);
// Grows whenever any window's visible region may have changed, so clippers can cache theirs.
uint64_t VisibleRegionSerial();

} // namespace win
