// The window layer: window tree, geometry, message delivery, the GUI thread's queue and loops, input
// routing, painting order and the default decorations.
#include "platform/win/window.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/win/menu.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"

namespace win {

void WaitForWork();

// SetWindowPos sets these two in WINDOWPOS::flags when the client area kept its size or its place;
// the default handling of WM_WINDOWPOSCHANGED then leaves out WM_SIZE or WM_MOVE.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

// The metrics are fixed except for the screen size, which comes from the attached screen or falls
// back to 640 x 480. Frame layout and hit tests both take their sizes from here, so what is drawn
// and what is hit agree. An unlisted index gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        Screen* s = GetScreen();
        SIZE sz = s ? s->Size() : SIZE{640, 480};
        return index == SM_CXSCREEN ? sz.cx : sz.cy;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Frame geometry

static int BorderOf(DWORD style, DWORD ex) {
    // The order decides when several bits are set: a sizing frame gives 4, then a dialog frame 3,
    // then a plain border 1. WS_CAPTION includes the WS_DLGFRAME bit, so a captioned window
    // without a sizing frame gets 3.
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return 1;
    return 0;
}

// Works inward from the outer edge: border, caption, menu strip, scroll bars; what is left is the
// client area. Results are relative to the window's top-left corner. A 200 x 100 window with a
// sizing frame and a caption gets the caption (4, 4)-(196, 23) and the client area (4, 23)-(196,
// 96).
FrameLayout ComputeFrameLayout(DWORD style, DWORD exStyle, int width, int height, bool hasMenu, bool vscroll,
                               bool hscroll) {
    FrameLayout f;
    const int b = BorderOf(style, exStyle);
    f.border = b;
    int top = b;
    // WS_CAPTION is made of two bits, so the test needs both; one of them alone only gives a
    // border.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f.caption = RECT{b, b, std::max(b, width - b), b + GetSystemMetrics(SM_CYCAPTION)};
        top = f.caption.bottom;
        if (style & WS_SYSMENU) {
            // With a 19 pixel caption, size is 14 and the box comes out 16 wide and 14 high, 2
            // pixels in from the caption's top and right edges.
            const int size = GetSystemMetrics(SM_CYCAPTION) - 5;
            f.closeBox = RECT{f.caption.right - 2 - (size + 2), f.caption.top + 2, f.caption.right - 2,
                              f.caption.top + 2 + size};
        }
    }
    // A child window gets no strip even when it has a menu; AdjustWindowRectEx applies the same
    // test, so the two stay in step.
    if (hasMenu && !(style & WS_CHILD)) {
        f.menuStrip = RECT{b, top, std::max(b, width - b), top + GetSystemMetrics(SM_CYMENU)};
        top = f.menuStrip.bottom;
    }
    RECT c{b, top, width - b, height - b};
    if (vscroll) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (hscroll) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window too small for its decorations ends up with an empty client area, not one of
    // negative size. The scroll bars and the size grip are then placed from these corrected edges.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    f.client = c;
    if (vscroll) f.vscroll = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (hscroll) f.hscroll = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    if (vscroll && hscroll) f.sizeGrip = RECT{c.right, c.bottom, f.vscroll.right, f.hscroll.bottom};
    return f;
}

// The reverse of ComputeFrameLayout: grows a client rectangle to the window rectangle around it,
// so both must count the same parts. A client area of 192 x 73 with a sizing frame and a caption
// becomes 200 x 100.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    const int b = BorderOf(style, exStyle);
    int top = b;
    if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
    if (menu && !(style & WS_CHILD)) top += GetSystemMetrics(SM_CYMENU);
    rect->left -= b;
    rect->right += b;
    rect->top -= top;
    rect->bottom += b;
    if (style & WS_VSCROLL) rect->right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) rect->bottom += GetSystemMetrics(SM_CYHSCROLL);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// The system's state

namespace {

// A queued message or task. `serial` is the window's number at the time of posting, so delivery
// can tell that window from a later one built at the same address. When `task` is set, it is run
// and the message fields are ignored.
struct Posted {
    HWND hwnd = nullptr;
    uint64_t serial = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    std::function<void()> task;
};

// A message from another thread, which blocks until `result` is set. The promise lives on the
// sender's stack, so an entry must not be dropped without giving it a value, and the pointer is
// dead once the value is set.
struct Sent {
    HWND hwnd;
    uint64_t serial;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::promise<LRESULT>* result;
};

enum class InputKind { Move, Button, Wheel, Key };
// Input as it was injected, before any window is chosen. ProcessPointer and ProcessKey pick the
// target only when they take it from the queue, so it goes to the window that is right at that
// moment.
struct RawInput {
    InputKind kind = InputKind::Move;
    POINT pt{};
    MouseButton button = MouseButton::Left;
    bool down = false;
    int delta = 0;
    UINT vk = 0;
    bool repeat = false;
    DWORD time = 0;
};

// `next` is the tick at which the timer is due; it is compared by signed difference so that it
// stays right across the wrap of the tick count.
struct Timer {
    HWND hwnd;
    uint64_t serial;
    UINT_PTR id;
    UINT elapse;
    DWORD next;
};

enum class TrackKind { None, Move, Size, Close, ScrollStep, ScrollThumb };
// A press or drag on a non-client part, from button down to button up. While kind is not None,
// ProcessPointer keeps pointer input away from the windows. `start` and `startRect` stay fixed, so
// each step works from the whole distance moved and errors do not add up.
struct Tracking {
    TrackKind kind = TrackKind::None;
    HWND hwnd = nullptr;
    uint64_t serial = 0;
    WPARAM edge = 0;
    POINT start{};
    RECT startRect{}; // screen
    int bar = SB_VERT;
    int grab = 0; // pointer offset inside the thumb
    int trackPos = 0;
    bool inside = false;
    UINT code = 0; // the scroll code repeated while the button stays down on an arrow or the track
    DWORD nextRepeat = 0;
};

constexpr UINT kScrollRepeatDelay = 400; // ms before a held arrow or track repeats
constexpr UINT kScrollRepeatRate = 50;   // ms between repeats

// Window handlers run with `mu` released, because they may call functions such as PostMessage or
// InvalidateRect that lock it, and std::mutex is not recursive. Keep it so: take what is needed
// under the lock, let go, then send.
struct Sys {
    bool running = false;
    Screen* screen = nullptr;
    std::thread::id gui;

    std::mutex mu; // guards the queues, the object table, update regions and the quit flag
    std::condition_variable cv;
    std::unordered_map<const Window*, uint64_t> objects;
    uint64_t nextSerial = 1;
    std::deque<Posted> posted;
    std::deque<RawInput> input;
    std::deque<Sent> sent;
    // Set when something may need painting, so that WaitForWork does not sleep over it; PaintStep
    // clears it before it looks.
    bool paintHint = false;
    bool quit = false;
    int quitCode = 0;
    // Changes as soon as input is injected, while `keys` below changes only when that input is
    // processed. GetAsyncKeyState reads this one and GetKeyState the other.
    uint8_t asyncKeys[256] = {};
    POINT asyncCursor{}; // where the pointer is now, ahead of the messages taken so far

    // GUI thread only.
    std::vector<Window*> tops; // topmost first
    Window* focus = nullptr;
    Window* capture = nullptr;
    Window* active = nullptr;
    POINT cursor{};
    // Bit 0x80 means the key is down; bit 1 flips on each new press and gives the toggle state.
    uint8_t keys[256] = {};
    std::vector<Timer> timers;
    HCURSOR cursorShape = IDC_ARROW;
    Tracking track;
    UINT lastClickMsg = 0;
    Window* lastClickWnd = nullptr;
    DWORD lastClickTime = 0;
    POINT lastClickPt{};
    std::function<bool(long)> idle;
    PlatformHooks hooks;
    Region desktopDirty;
    // The client rectangle that WM_ERASEBKGND has to fill. BeginPaint sets it just for the length
    // of that send.
    RECT eraseRect{};
    // Grows when stacking, visibility or geometry may have changed, so a caller can compare a
    // saved value instead of building a visible region again.
    std::atomic<uint64_t> regionSerial{1};
    Window* lastMouseWnd = nullptr;
};

// A local static is built on first use, so a Window constructed during static initialisation finds
// the state ready.
Sys& S() {
    static Sys s;
    return s;
}

// False on every thread before InitWindowSystem and after ShutdownWindowSystem, so Create,
// SetWindowPos and ShowWindow refuse to work outside that span.
bool OnGuiThread() {
    return S().running && std::this_thread::get_id() == S().gui;
}

// The GUI thread may be waiting on the condition variable or inside the platform's own event wait,
// so both are signalled. Callers let go of `mu` first.
void Wake() {
    S().cv.notify_all();
    if (S().hooks.wake) S().hooks.wake();
}

} // namespace

// Reaches into windows for the layer's own code.
struct WindowSystemAccess {
    static uint64_t Serial(const Window* w) { return w->serial_; }
    static Window*& Parent(Window* w) { return w->parent_; }
    static std::vector<Window*>& Kids(Window* w) { return w->children_; }
    static RECT& Rect(Window* w) { return w->rect_; }
    static RECT& Update(Window* w) { return w->update_; }
    static bool& Erase(Window* w) { return w->updateErase_; }
    static bool& NcDirty(Window* w) { return w->ncDirty_; }
    static DWORD& Style(Window* w) { return w->style_; }
    static SCROLLINFO* Scroll(Window* w) { return w->scroll_; }
    static bool Native(const Window* w) { return w->native_; }
    static int& Depth(Window* w) { return w->dispatchDepth_; }
    static bool& DeletePending(Window* w) { return w->deletePending_; }
    static std::vector<MSG>& Current(Window* w) { return w->current_; }
    static bool HasMenu(const Window* w) { return w->menu_ != nullptr; }
};
using A = WindowSystemAccess;

namespace {

// Whether the object is the live one of that serial (it may have been deleted inside a handler).
bool SameObject(const Window* w, uint64_t serial) {
    // The pointer is only looked up, not dereferenced, so it may be dangling. Comparing the serial
    // catches a new window at the same address. Serials start at 1, so a default of 0 never
    // matches. It takes `mu` and must not be called with the lock held.
    std::lock_guard lock(S().mu);
    auto it = S().objects.find(w);
    return it != S().objects.end() && it->second == serial;
}

// Worked out afresh on each call from the current style, size and menu, so no stored layout has to
// be kept in step with them.
FrameLayout LayoutOf(const Window* w) {
    const RECT r = w->RectInParent();
    return ComputeFrameLayout(w->GetStyle(), w->GetExStyle(), r.Width(), r.Height(), A::HasMenu(w),
                              (w->GetStyle() & WS_VSCROLL) != 0, (w->GetStyle() & WS_HSCROLL) != 0);
}

// Screen position of a window's top-left corner.
POINT WindowOrigin(const Window* w) {
    // A child's rectangle is relative to its parent's client area, so each step up adds the
    // parent's corner and its client offset. A child at (10, 10) in a top-level window at (100,
    // 50) whose client area starts at (4, 23) lies at (114, 83) on the screen.
    POINT p{w->RectInParent().left, w->RectInParent().top};
    for (const Window* parent = w->GetParent(); parent; parent = parent->GetParent()) {
        const FrameLayout f = LayoutOf(parent);
        p.x += parent->RectInParent().left + f.client.left;
        p.y += parent->RectInParent().top + f.client.top;
    }
    return p;
}

RECT ScreenRectOf(const Window* w) {
    const POINT o = WindowOrigin(w);
    const RECT r = w->RectInParent();
    return RECT{o.x, o.y, o.x + r.Width(), o.y + r.Height()};
}

RECT ClientScreenRectOf(const Window* w) {
    const POINT o = WindowOrigin(w);
    RECT c = LayoutOf(w).client;
    OffsetRect(c, o.x, o.y);
    return c;
}

// Shown on the screen: visible, not minimised, and so is every parent.
bool Shown(const Window* w) {
    for (; w; w = w->GetParent()) {
        // A window with native_ set counts as not shown here, and so does anything inside it.
        if (!w->IsWindow() || A::Native(w)) return false;
        if (!(w->GetStyle() & WS_VISIBLE) || (w->GetStyle() & WS_MINIMIZE)) return false;
    }
    return true;
}

// Children are kept topmost first, so they are walked backwards to come out bottom first. A hidden
// or minimised window ends the walk, which leaves out its whole subtree.
void CollectPaintOrder(Window* w, std::vector<Window*>& out) {
    if (!(w->GetStyle() & WS_VISIBLE) || (w->GetStyle() & WS_MINIMIZE)) return;
    out.push_back(w);
    auto& kids = A::Kids(w);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        CollectPaintOrder(*it, out);
}

// Every shown window, bottom to top, parents before their children.
std::vector<Window*> PaintOrder() {
    std::vector<Window*> out;
    for (auto it = S().tops.rbegin(); it != S().tops.rend(); ++it)
        CollectPaintOrder(*it, out);
    return out;
}

// Call with `mu` held. A window has a single bounding rectangle for its update area, so marking
// two opposite corners marks everything between them too.
void AddUpdateLocked(Window* w, const RECT& client, bool erase) {
    RECT& u = A::Update(w);
    u = UnionRect(u, client);
    if (erase) A::Erase(w) = true;
    S().paintHint = true;
}

// Marks a screen area for repainting in every window it meets, and the bare desktop under it.
void InvalidateScreenArea(const RECT& area) {
    if (area.IsEmpty()) return;
    S().regionSerial++;
    // Starts as the whole area and loses the rectangle of each top-level window; what remains is
    // bare desktop. Children show only within their top-level window, so they need no subtracting.
    Region desktop(area);
    std::vector<Window*> order = PaintOrder();
    std::lock_guard lock(S().mu);
    for (Window* w : order) {
        RECT wr = ScreenRectOf(w);
        RECT hit;
        if (!IntersectRect(hit, wr, area)) continue;
        if (!w->GetParent()) desktop.Subtract(wr);
        const RECT cr = ClientScreenRectOf(w);
        // Damage wholly inside the client area leaves the frame alone; if any of it lies outside,
        // the frame has to be drawn again as well.
        const bool insideClient =
            hit.left >= cr.left && hit.top >= cr.top && hit.right <= cr.right && hit.bottom <= cr.bottom;
        if (!insideClient) A::NcDirty(w) = true;
        RECT ch;
        if (IntersectRect(ch, cr, hit)) {
            // Update rectangles are kept in client coordinates, so the screen position is taken
            // off first.
            OffsetRect(ch, -cr.left, -cr.top);
            AddUpdateLocked(w, ch, true);
        }
    }
    for (const RECT& r : desktop.Rects())
        S().desktopDirty.Add(r);
    S().paintHint = true;
}

// Marks the frame and the full client area of a window and all its descendants. The lock is let go
// before the recursion because each level takes it again. With an empty client area only the frame
// is marked.
void InvalidateWholeTree(Window* w) {
    const RECT c = LayoutOf(w).client;
    {
        std::lock_guard lock(S().mu);
        A::NcDirty(w) = true;
        if (!c.IsEmpty()) AddUpdateLocked(w, RECT{0, 0, c.Width(), c.Height()}, true);
        S().paintHint = true;
    }
    for (Window* c : A::Kids(w))
        InvalidateWholeTree(c);
}

// Messages reach WindowProc through here. The depth count and the stack of current messages are
// what Default and DeleteAfterDispatch rely on: the one repeats the top entry, the other puts off
// deletion while the depth is above 0.
LRESULT Deliver(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    const uint64_t serial = A::Serial(w);
    ++A::Depth(w);
    A::Current(w).push_back(MSG{w, message, wParam, lParam, GetTickCount(), S().cursor});
    const LRESULT r = w->WindowProc(message, wParam, lParam);
    if (!SameObject(w, serial)) return r; // deleted by its handler
    A::Current(w).pop_back();
    // A deletion asked for inside nested messages waits until the outermost one returns and the
    // window is no longer alive. After it `w` is gone, so nothing but the result is used.
    if (--A::Depth(w) == 0 && A::DeletePending(w) && !w->IsWindow()) delete w;
    return r;
}

// A null or destroyed window gives 0. The pointer is dereferenced, so one that may be stale has to
// pass SameObject or the free IsWindow first.
LRESULT SendInternal(Window* w, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    if (!w || !w->IsWindow()) return 0;
    return Deliver(w, message, wParam, lParam);
}

Window* TopLevelOf(Window* w) {
    while (w && w->GetParent())
        w = w->GetParent();
    return w;
}

// A window counts as within itself, and a null `w` is within nothing. Only parents are followed,
// so an owned pop-up is not within its owner.
bool IsWithin(const Window* w, const Window* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

// Inserts a top-level window at the top of its band: topmost windows above the others, owned windows
// above their owners.
void InsertTop(Window* w) {
    auto& tops = S().tops;
    // Taking the window out first lets the same code place a new window and raise one that is
    // already listed.
    tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
    size_t pos = 0;
    // A window without WS_EX_TOPMOST goes below the leading topmost ones: with two of them at the
    // front, pos ends at 2.
    if (!(w->GetExStyle() & WS_EX_TOPMOST))
        while (pos < tops.size() && (tops[pos]->GetExStyle() & WS_EX_TOPMOST))
            ++pos;
    tops.insert(tops.begin() + ptrdiff_t(pos), w);
    // Windows owned by w stay above it.
    std::vector<Window*> owned;
    for (Window* t : tops)
        if (t != w && t->GetOwner() == w) owned.push_back(t);
    // Each owned window goes directly in front of w, which keeps their order among themselves: w,
    // o1, o2 becomes o1, o2, w. They are collected beforehand because this loop changes the list.
    for (Window* o : owned) {
        tops.erase(std::remove(tops.begin(), tops.end(), o), tops.end());
        auto at = std::find(tops.begin(), tops.end(), w);
        tops.insert(at, o);
    }
}

// Returns whether the order really changed, so that callers can skip repainting when the window
// was already in front.
bool Raise(Window* w) {
    if (Window* p = w->GetParent()) {
        auto& kids = A::Kids(p);
        if (!kids.empty() && kids.front() == w) return false;
        kids.erase(std::remove(kids.begin(), kids.end(), w), kids.end());
        kids.insert(kids.begin(), w);
    } else {
        // InsertTop can move owned windows too, or put w below topmost ones, so comparing the
        // whole list is the way to tell whether anything changed.
        auto before = S().tops;
        InsertTop(w);
        if (before == S().tops) return false;
    }
    S().regionSerial++;
    return true;
}

// Reads `keys`, so the flags describe the moment of the input being processed and not what is held
// down by now.
WPARAM MouseKeyFlags() {
    WPARAM f = 0;
    if (S().keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (S().keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (S().keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (S().keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (S().keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Draws `r` only where the region allows it, leaving covered pixels alone. Nothing is presented
// here; the caller does that once its drawing is finished.
void FillClipped(const Region& visible, const RECT& r, COLORREF c) {
    Screen* s = S().screen;
    if (!s) return;
    for (const RECT& v : visible.Rects()) {
        RECT i;
        if (IntersectRect(i, v, r)) s->Fill(i, c);
    }
}

// Scroll bar parts in window-relative coordinates.
struct ScrollGeometry {
    RECT bar{}, arrow1{}, arrow2{}, thumb{};
    int trackStart = 0, trackLen = 0, thumbLen = 0;
    int posMax = 0;
    bool vertical = true;
};

// Drawing, dragging and button repeat all take their scroll bar geometry from here, so they cannot
// disagree. For a bar that is not shown, every rectangle stays empty and the lengths stay 0, and
// callers test `bar` for that.
ScrollGeometry ScrollGeometryOf(const Window* w, int bar, const SCROLLINFO& si) {
    ScrollGeometry g;
    const FrameLayout f = LayoutOf(w);
    g.vertical = bar == SB_VERT;
    g.bar = g.vertical ? f.vscroll : f.hscroll;
    if (g.bar.IsEmpty()) return g;
    const int len = g.vertical ? g.bar.Height() : g.bar.Width();
    // On a bar shorter than 32 pixels the two arrows share the length between them and the track
    // is empty.
    const int arrow = std::min(16, len / 2);
    if (g.vertical) {
        g.arrow1 = RECT{g.bar.left, g.bar.top, g.bar.right, g.bar.top + arrow};
        g.arrow2 = RECT{g.bar.left, g.bar.bottom - arrow, g.bar.right, g.bar.bottom};
        g.trackStart = g.arrow1.bottom;
    } else {
        g.arrow1 = RECT{g.bar.left, g.bar.top, g.bar.left + arrow, g.bar.bottom};
        g.arrow2 = RECT{g.bar.right - arrow, g.bar.top, g.bar.right, g.bar.bottom};
        g.trackStart = g.arrow1.right;
    }
    g.trackLen = std::max(0, len - 2 * arrow);
    // Both ends count, so 0 to 99 is 100 positions. 64-bit arithmetic keeps a very wide range from
    // overflowing.
    const long long range = (long long)si.nMax - si.nMin + 1;
    // The thumb takes the share of the track that the page takes of the range, but at least 8
    // pixels: page 25 of 0 to 99 on a 200 pixel track gives 50. Without a page it is 16.
    g.thumbLen =
        si.nPage
            ? int(std::max<long long>(8, g.trackLen * (long long)si.nPage / std::max<long long>(range, 1)))
            : 16;
    g.thumbLen = std::min(g.thumbLen, g.trackLen);
    // The last position is the one at which the final page ends at nMax: 0 to 99 with page 25
    // gives 99 - 24 = 75.
    g.posMax = si.nMax - std::max(int(si.nPage) - 1, 0);
    int offset = 0;
    // Maps the position onto the free part of the track: with 150 free pixels and positions 0 to
    // 75, position 30 lands at 150 * 30 / 75 = 60. The test also keeps the divisor above 0.
    if (g.posMax > si.nMin && g.trackLen > g.thumbLen)
        offset = int((long long)(g.trackLen - g.thumbLen) * (si.nPos - si.nMin) / (g.posMax - si.nMin));
    offset = std::clamp(offset, 0, std::max(0, g.trackLen - g.thumbLen));
    if (g.vertical)
        g.thumb = RECT{g.bar.left, g.trackStart + offset, g.bar.right, g.trackStart + offset + g.thumbLen};
    else
        g.thumb = RECT{g.trackStart + offset, g.bar.top, g.trackStart + offset + g.thumbLen, g.bar.bottom};
    return g;
}

// The items come out in the menu's order, which lets OpenMenuStrip use the same index for the
// menu's own items.
std::vector<MenuStripItem> MenuStripItems(const Window* w, const FrameLayout& f) {
    std::vector<MenuStripItem> out;
    Menu* m = w->GetMenu();
    if (!m || f.menuStrip.IsEmpty()) return out;
    // Widths by a fixed measure, so hit tests do not depend on fonts; a strip too narrow for its items
    // shares its width out among them.
    std::vector<int> widths;
    long long total = 0;
    for (const MenuItem& it : m->Items()) {
        // A text of 4 characters, not counting its mnemonic mark, gets 6 * 4 + 10 = 34 pixels.
        widths.push_back(6 * int(StripMnemonic(it.text).size()) + 10);
        total += widths.back();
    }
    const int room = f.menuStrip.Width();
    int x = f.menuStrip.left;
    for (size_t i = 0; i < widths.size(); ++i) {
        int w = widths[i];
        // With items of 300 pixels in all and room for 150, an item of 34 becomes 17. Rounding
        // down keeps the sum within the strip.
        if (total > room) w = int(widths[i] * (long long)room / total);
        out.push_back(MenuStripItem{m->Items()[i].text, RECT{x, f.menuStrip.top, x + w, f.menuStrip.bottom}});
        x += w;
    }
    return out;
}

// The shadow colour fills the whole button, then the face covers all but the last column and row,
// which leaves a one pixel shadow on the right and at the bottom.
void DrawButtonFace(const Region& vis, RECT r) {
    FillClipped(vis, r, colors::kButtonShadow);
    FillClipped(vis, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, colors::kButtonFace);
}

// The plain decorations, drawn into the screen; the native front end draws its own over them.
void DrawFrame(Window* w) {
    if (!Shown(w) || !S().screen) return;
    // The region leaves out child windows and whatever lies above, so the frame can be drawn
    // without regard to stacking.
    const Region vis = GetVisibleRegion(w, false);
    if (vis.IsEmpty()) return;
    const FrameLayout f = LayoutOf(w);
    const POINT o = WindowOrigin(w);
    auto at = [&](RECT r) {
        OffsetRect(r, o.x, o.y);
        return r;
    };
    const RECT whole = ScreenRectOf(w);
    // The ring is the window without its client area, so filling it does not touch what the
    // program has drawn. The parts that follow are drawn over it, which is why it comes first.
    Region ring(whole);
    ring.Subtract(at(f.client));
    for (const RECT& r : ring.Rects())
        FillClipped(vis, r, colors::kFrame);
    if (f.border > 0) {
        FillClipped(vis, RECT{whole.left, whole.top, whole.right, whole.top + 1}, colors::kButtonShadow);
        FillClipped(vis, RECT{whole.left, whole.bottom - 1, whole.right, whole.bottom},
                    colors::kButtonShadow);
        FillClipped(vis, RECT{whole.left, whole.top, whole.left + 1, whole.bottom}, colors::kButtonShadow);
        FillClipped(vis, RECT{whole.right - 1, whole.top, whole.right, whole.bottom}, colors::kButtonShadow);
    }
    if (!f.caption.IsEmpty()) {
        Window* top = TopLevelOf(w);
        // A top-level caption is active along with its window; a child's caption also needs the
        // focus to be inside that child.
        const bool active = top == S().active && (!w->GetParent() || IsWithin(S().focus, w));
        FillClipped(vis, at(f.caption), active ? colors::kCaptionActive : colors::kCaptionInactive);
        if (!f.closeBox.IsEmpty()) {
            RECT cb = at(f.closeBox);
            DrawButtonFace(vis, cb);
            // The cross, one pixel per step of each diagonal.
            const int n = std::min(cb.Width(), cb.Height()) - 8;
            // Each step puts a mark 2 pixels wide and 1 high on both diagonals. The 16 x 14 box
            // gives 14 - 8 = 6 steps; a box of 8 or less draws no cross.
            for (int i = 0; i < n; ++i) {
                FillClipped(vis, RECT{cb.left + 4 + i, cb.top + 4 + i, cb.left + 6 + i, cb.top + 5 + i},
                            colors::kButtonText);
                FillClipped(
                    vis,
                    RECT{cb.left + 4 + n - 1 - i, cb.top + 4 + i, cb.left + 6 + n - 1 - i, cb.top + 5 + i},
                    colors::kButtonText);
            }
        }
    }
    if (!f.menuStrip.IsEmpty()) FillClipped(vis, at(f.menuStrip), colors::kMenu);
    for (int bar : {SB_VERT, SB_HORZ}) {
        const ScrollGeometry g = ScrollGeometryOf(w, bar, A::Scroll(w)[bar]);
        if (g.bar.IsEmpty()) continue;
        FillClipped(vis, at(g.bar), colors::kScrollTrack);
        DrawButtonFace(vis, at(g.arrow1));
        DrawButtonFace(vis, at(g.arrow2));
        if (!g.thumb.IsEmpty()) DrawButtonFace(vis, at(g.thumb));
    }
    if (!f.sizeGrip.IsEmpty()) FillClipped(vis, at(f.sizeGrip), colors::kButtonFace);
    S().screen->Present(whole);
}

// Takes a window out of the tree and out of every reference the layer keeps to it.
void UnlinkWindow(Window* w) {
    if (Window* p = w->GetParent()) {
        auto& kids = A::Kids(p);
        kids.erase(std::remove(kids.begin(), kids.end(), w), kids.end());
    }
    // Later code uses these pointers without looking them up, so each one that names the window
    // has to go. A new window pointer in Sys needs clearing here too. Queued messages need
    // nothing, since delivery checks their serial.
    Sys& s = S();
    s.tops.erase(std::remove(s.tops.begin(), s.tops.end(), w), s.tops.end());
    if (s.focus == w) s.focus = nullptr;
    if (s.capture == w) s.capture = nullptr;
    if (s.active == w) s.active = nullptr;
    if (s.lastClickWnd == w) s.lastClickWnd = nullptr;
    if (s.lastMouseWnd == w) s.lastMouseWnd = nullptr;
    if (s.track.hwnd == w) s.track = Tracking{};
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == w; }),
        s.timers.end());
    s.regionSerial++;
}

// Applies a new frame (scroll bars, menu, style) and reports client changes as Windows does.
void FrameChanged(Window* w) {
    // Place, size and order stay as they are, but SWP_FRAMECHANGED makes SetWindowPos repaint and
    // work out the client area again. WM_SIZE or WM_MOVE then follows only if that area really
    // changed.
    w->SetWindowPos(nullptr, 0, 0, 0, 0,
                    SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Window

Window::Window() {
    // The object gets its serial and its table entry on construction, before any window is created
    // for it, and this may happen on any thread.
    std::lock_guard lock(S().mu);
    serial_ = S().nextSerial++;
    S().objects[this] = serial_;
    scroll_[0].nMax = scroll_[1].nMax = 100;
}

Window::~Window() {
    if (OnGuiThread()) {
        if (IsWindow() && !destroying_) DestroyWindow();
        // Deleted in the middle of its own destruction: finish taking it out of the tree.
        while (!children_.empty()) {
            Window* c = children_.front();
            // DestroyWindow returns FALSE for a child that is already being destroyed further up
            // the call stack. Dropping it from the list keeps the loop from going round for ever.
            if (!c->DestroyWindow()) children_.erase(children_.begin());
        }
        if (IsWindow()) {
            const bool shown = Shown(this) && !native_;
            const RECT area = native_ ? RECT{} : ScreenRectOf(this);
            UnlinkWindow(this);
            alive_.store(false);
            if (shown) InvalidateScreenArea(area);
        } else {
            UnlinkWindow(this);
        }
    }
    alive_.store(false);
    std::lock_guard lock(S().mu);
    S().objects.erase(this);
    // Queued messages for this window are turned into empty ones, which PumpOne takes and drops.
    // Entries in `sent` stay, because their senders are waiting; PumpOne finds the serial gone and
    // answers 0.
    for (Posted& p : S().posted)
        if (p.hwnd == this) p.hwnd = nullptr, p.message = WM_NULL, p.task = nullptr;
}

// Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE in this order and then shows
// the window. Handlers may destroy or even delete it on the way, which is why the saved serial is
// checked between steps. It fails off the GUI thread, on a window that already exists and for a
// child without a live parent.
BOOL Window::Create(std::string_view text, DWORD style, const RECT& rect, Window* parent, UINT id,
                    DWORD exStyle, void* createParams) {
    if (IsWindow() || !OnGuiThread()) return FALSE;
    if ((style & WS_CHILD) && (!parent || !parent->IsWindow())) return FALSE;
    parent_ = (style & WS_CHILD) ? parent : nullptr;
    // The owner is the top-level window above the one given, so ownership links top-level windows
    // only. DestroyWindow and InsertTop look for owned windows in `tops` and depend on that.
    owner_ = (style & WS_CHILD) ? nullptr : (parent ? TopLevelOf(parent) : nullptr);
    // The visible bit is held back so that nothing is painted before the creation messages are
    // done; ShowWindow sets it at the end.
    style_ = style & ~WS_VISIBLE;
    exStyle_ = exStyle;
    id_ = id;
    text_ = std::string(text);
    // A rectangle with reversed edges becomes an empty one at its left and top, never one of
    // negative size.
    rect_ = RECT{rect.left, rect.top, std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    destroying_ = false;
    // SendInternal ignores a window that is not alive, so this has to come before WM_NCCREATE.
    alive_.store(true, std::memory_order_release);
    if (!native_) {
        // A new child goes to the front of the list, which puts it above its siblings; InsertTop
        // does the same for a top-level window within its band.
        if (parent_)
            parent_->children_.insert(parent_->children_.begin(), this);
        else
            InsertTop(this);
    }
    S().regionSerial++;
    const uint64_t serial = serial_;

    CREATESTRUCT cs;
    cs.lpCreateParams = createParams;
    cs.hwndParent = parent;
    cs.x = rect_.left;
    cs.y = rect_.top;
    cs.cx = rect_.Width();
    cs.cy = rect_.Height();
    cs.style = style;
    cs.lpszName = text_.c_str();
    cs.dwExStyle = exStyle;
    // A result of 0 from WM_NCCREATE, like -1 from WM_CREATE below, refuses the window. It is
    // taken down only if the handler has not deleted it already.
    if (!SendInternal(this, WM_NCCREATE, 0, LPARAM(&cs))) {
        if (SameObject(this, serial)) DestroyWindow();
        return FALSE;
    }
    SendInternal(this, WM_NCCALCSIZE, 0, 0);
    if (SendInternal(this, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        if (SameObject(this, serial)) DestroyWindow();
        return FALSE;
    }
    if (!SameObject(this, serial) || !IsWindow()) return FALSE;
    const FrameLayout f = LayoutOf(this);
    // The starting value against which SetWindowPos later compares to decide whether the client
    // area moved or changed size.
    clientInParent_ = f.client;
    OffsetRect(clientInParent_, rect_.left, rect_.top);
    SendInternal(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(f.client.Width(), f.client.Height()));
    if (!SameObject(this, serial) || !IsWindow()) return FALSE;
    SendInternal(this, WM_MOVE, 0, MAKELPARAM(rect_.left + f.client.left, rect_.top + f.client.top));
    if (!SameObject(this, serial) || !IsWindow()) return FALSE;
    if (style & WS_VISIBLE) ShowWindow((style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
    return SameObject(this, serial) && IsWindow();
}

// The order is: owned windows, capture and focus, WM_DESTROY, children, unlinking, WM_NCDESTROY,
// and only then does the window stop being alive. Handlers can therefore still use it throughout.
// destroying_ makes a second call from one of them return FALSE.
BOOL Window::DestroyWindow() {
    if (!IsWindow() || destroying_) return FALSE;
    destroying_ = true;
    const uint64_t serial = serial_;
    // Owned windows go first.
    for (bool again = true; again;) {
        again = false;
        // Destroying an owned window changes `tops`, so the scan starts again from the front after
        // each one.
        for (Window* t : S().tops)
            if (t->owner_ == this && t->IsWindow()) {
                t->DestroyWindow();
                again = true;
                break;
            }
    }
    // Visibility and place are noted now, before handlers and the unlinking can change them; they
    // are needed for the repaint at the end.
    const bool wasShown = Shown(this);
    const RECT area = native_ ? RECT{} : ScreenRectOf(this);
    if (S().capture && IsWithin(S().capture, this)) {
        Window* old = S().capture;
        // Cleared before the message goes out, so a handler that asks GetCapture no longer finds
        // the old holder. The focus is treated in the same way.
        S().capture = nullptr;
        SendInternal(old, WM_CAPTURECHANGED, 0, 0);
    }
    if (S().focus && IsWithin(S().focus, this)) {
        Window* old = S().focus;
        S().focus = nullptr;
        SendInternal(old, WM_KILLFOCUS, 0, 0);
    }
    SendInternal(this, WM_DESTROY, 0, 0);
    if (!SameObject(this, serial)) return TRUE;
    while (!children_.empty()) {
        Window* c = children_.front();
        if (!c->DestroyWindow()) children_.erase(children_.begin());
    }
    const bool wasActive = S().active == this;
    UnlinkWindow(this);
    // UnlinkWindow has already cleared `active`, so the owner takes over without a WM_ACTIVATE
    // being sent to the window that is going away.
    if (wasActive && owner_ && owner_->IsWindow()) owner_->SetActiveWindow();
    // A window destroyed while its own RunModalLoop is running ends that loop with the result -1.
    if (modalDepth_ > 0) {
        modalEnded_ = true;
        modalResult_ = -1;
    }
    // Deliver WM_NCDESTROY while the object still counts as a window for its own handler.
    SendInternal(this, WM_NCDESTROY, 0, 0);
    if (!SameObject(this, serial)) return TRUE;
    alive_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(S().mu);
        update_ = RECT{};
        ncDirty_ = false;
    }
    S().regionSerial++;
    // By now the window is off the lists, so this marks the windows and the desktop that were
    // underneath it.
    if (wasShown) InvalidateScreenArea(area);
    // May delete the object, so no member may be used after this call.
    PostNcDestroy();
    return TRUE;
}

void Window::PostNcDestroy() {
    if (autoDelete_) DeleteAfterDispatch();
}

// Inside a handler the object has to survive the way back through WindowProc, so it is only marked
// and Deliver deletes it at depth 0. Outside one it is deleted at once. Either way the caller must
// not use it afterwards.
void Window::DeleteAfterDispatch() {
    if (dispatchDepth_ > 0)
        deletePending_ = true;
    else
        delete this;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return win::SendMessage(this, message, wParam, lParam);
}

BOOL Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return win::PostMessage(this, message, wParam, lParam);
}

LRESULT Window::Default() {
    if (current_.empty()) return 0;
    // The innermost message is on top, since each nested send pushes its own. It is copied because
    // the default handling can send further messages, and pushing those may move the vector's
    // storage.
    const MSG m = current_.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// The message map comes first; DefWindowProc sees only what the map did not take, or what a
// handler passes on through Default.
LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnMessageMap(message, wParam, lParam, result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

void Window::GetWindowRect(RECT* out) const {
    // With native_ set, rect_ is used as it stands; for other windows the parent chain gives the
    // screen position.
    if (out) *out = native_ ? rect_ : ScreenRectOf(this);
}

void Window::GetClientRect(RECT* out) const {
    if (!out) return;
    const FrameLayout f = LayoutOf(this);
    *out = RECT{0, 0, f.client.Width(), f.client.Height()};
}

void Window::ClientToScreen(POINT* p) const {
    if (!p) return;
    const RECT c = ClientScreenRectOf(this);
    p->x += c.left;
    p->y += c.top;
}

void Window::ClientToScreen(RECT* r) const {
    if (!r) return;
    const RECT c = ClientScreenRectOf(this);
    OffsetRect(*r, c.left, c.top);
}

void Window::ScreenToClient(POINT* p) const {
    if (!p) return;
    const RECT c = ClientScreenRectOf(this);
    p->x -= c.left;
    p->y -= c.top;
}

void Window::ScreenToClient(RECT* r) const {
    if (!r) return;
    const RECT c = ClientScreenRectOf(this);
    OffsetRect(*r, -c.left, -c.top);
}

BOOL Window::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// WM_WINDOWPOSCHANGING lets a handler alter the request, so from there on the code goes by `wp`
// and not by the arguments. WM_WINDOWPOSCHANGED then reports the outcome, and its default handling
// turns it into WM_MOVE and WM_SIZE.
BOOL Window::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow() || !OnGuiThread()) return FALSE;
    const uint64_t serial = serial_;
    WINDOWPOS wp{this, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    // Filling in the present values gives the handler real numbers to look at and lets rect_ be
    // set below without testing the flags again.
    if (flags & SWP_NOMOVE) wp.x = rect_.left, wp.y = rect_.top;
    if (flags & SWP_NOSIZE) wp.cx = rect_.Width(), wp.cy = rect_.Height();
    SendInternal(this, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    if (!SameObject(this, serial) || !IsWindow()) return FALSE;
    const bool wasShown = !native_ && Shown(this);
    const RECT oldScreen = native_ ? rect_ : ScreenRectOf(this);
    const RECT oldRect = rect_;
    rect_ = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    bool zChanged = false;
    if (!(wp.flags & SWP_NOZORDER) && !native_) {
        if (wp.hwndInsertAfter == HWND_TOP) {
            // Raise keeps the window within its band and takes its owned windows along, so
            // HWND_TOP does not lift a plain window above topmost ones.
            zChanged = Raise(this);
        } else if (wp.hwndInsertAfter == HWND_BOTTOM) {
            auto& list = parent_ ? parent_->children_ : S().tops;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            list.push_back(this);
            zChanged = true;
        } else {
            auto& list = parent_ ? parent_->children_ : S().tops;
            if (std::find(list.begin(), list.end(), wp.hwndInsertAfter) != list.end()) {
                list.erase(std::remove(list.begin(), list.end(), this), list.end());
                auto at = std::find(list.begin(), list.end(), wp.hwndInsertAfter);
                list.insert(at + 1, this);
                zChanged = true;
            }
        }
    }
    if (wp.flags & SWP_SHOWWINDOW) style_ |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) style_ &= ~WS_VISIBLE;
    // A style or menu change can move the client area inside an unchanged rectangle, so
    // SWP_FRAMECHANGED counts as a change of geometry.
    const bool geometryChanged = !(rect_ == oldRect) || (wp.flags & SWP_FRAMECHANGED);
    if (geometryChanged || zChanged || (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
        S().regionSerial++;
        if (!native_ && !(wp.flags & SWP_NOREDRAW)) {
            // The old place is repainted by whatever shows there now; the new place is repainted
            // by this window and its children.
            if (wasShown) InvalidateScreenArea(oldScreen);
            if (Shown(this)) InvalidateWholeTree(this);
        }
    }
    const FrameLayout f = LayoutOf(this);
    RECT client = f.client;
    OffsetRect(client, rect_.left, rect_.top);
    const RECT before = clientInParent_;
    clientInParent_ = client;
    // The client areas are compared in parent coordinates. Adding a caption leaves rect_ alone but
    // moves the client area down by 19 pixels and more, so the move is still reported.
    if (before.left == client.left && before.top == client.top) wp.flags |= SWP_NOCLIENTMOVE;
    if (before.Width() == client.Width() && before.Height() == client.Height()) wp.flags |= SWP_NOCLIENTSIZE;
    wp.x = rect_.left;
    wp.y = rect_.top;
    wp.cx = rect_.Width();
    wp.cy = rect_.Height();
    SendInternal(this, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    return TRUE;
}

// The result says whether the window was visible before the call, not whether the call worked.
BOOL Window::ShowWindow(int command) {
    if (!IsWindow() || !OnGuiThread()) return FALSE;
    const uint64_t serial = serial_;
    const bool wasVisible = (style_ & WS_VISIBLE) != 0;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
        if (!(style_ & WS_MINIMIZE)) {
            const RECT area = ScreenRectOf(this);
            // The style changes before the area is marked, so PaintOrder leaves this window out
            // and what was under it gets repainted. WS_VISIBLE is set as well: a minimised window
            // still counts as visible.
            style_ |= WS_MINIMIZE | WS_VISIBLE;
            InvalidateScreenArea(area);
            if (S().hooks.minimized && !parent_) S().hooks.minimized(this, true);
            SendInternal(this, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return wasVisible;
    }
    if (command == SW_RESTORE && (style_ & WS_MINIMIZE)) {
        // Since minimising left WS_VISIBLE set, a restored window normally skips the show step
        // below and goes straight on to activation.
        style_ &= ~WS_MINIMIZE;
        if (S().hooks.minimized && !parent_) S().hooks.minimized(this, false);
        InvalidateWholeTree(this);
        const FrameLayout f = LayoutOf(this);
        SendInternal(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(f.client.Width(), f.client.Height()));
        if (!SameObject(this, serial) || !IsWindow()) return wasVisible;
    }
    const bool show = command != SW_HIDE;
    if (show != wasVisible) {
        // Sent before the style bit changes, so the handler still finds the old state. It is left
        // out when the visibility stays the same.
        SendInternal(this, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (!SameObject(this, serial) || !IsWindow()) return wasVisible;
        const RECT area = native_ ? RECT{} : ScreenRectOf(this);
        if (show) {
            style_ |= WS_VISIBLE;
            S().regionSerial++;
            if (Shown(this)) InvalidateWholeTree(this);
        } else {
            // Shown has to be asked while the visible bit is still set, but the area is marked
            // after the bit is gone, so that this window is not asked to paint it.
            const bool wasShown = Shown(this);
            style_ &= ~WS_VISIBLE;
            S().regionSerial++;
            if (wasShown) InvalidateScreenArea(area);
            // A hidden window may keep neither the focus nor the capture, even when one of its
            // descendants holds them.
            if (S().focus && IsWithin(S().focus, this)) {
                Window* old = S().focus;
                S().focus = nullptr;
                SendInternal(old, WM_KILLFOCUS, 0, 0);
            }
            if (S().capture && IsWithin(S().capture, this)) ReleaseCapture();
        }
    }
    // Children are never activated from here, and SW_SHOWNA and SW_SHOWNOACTIVATE ask for no
    // activation. The serial is checked again because the messages above may have removed the
    // window.
    if (show && !parent_ && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        SameObject(this, serial) && IsWindow())
        SetActiveWindow();
    return wasVisible;
}

bool Window::IsWindowVisible() const {
    // Unlike Shown, this does not look at the minimised bit, so a minimised window counts as
    // visible.
    for (const Window* w = this; w; w = w->parent_)
        if (!w->IsWindow() || !(w->style_ & WS_VISIBLE)) return false;
    return true;
}

void Window::BringWindowToTop() {
    if (!IsWindow() || native_) return;
    if (Raise(this) && Shown(this)) InvalidateWholeTree(this);
}

BOOL Window::EnableWindow(BOOL enable) {
    const bool wasDisabled = (style_ & WS_DISABLED) != 0;
    if (enable)
        style_ &= ~WS_DISABLED;
    else
        style_ |= WS_DISABLED;
    // Already in the wanted state: no WM_ENABLE is sent. The result is the former disabled state
    // in either case.
    if (wasDisabled == !enable) return wasDisabled;
    // A disabled window cannot keep the focus; key input then goes to the active window until the
    // focus is set again.
    if (!enable && S().focus && IsWithin(S().focus, this)) S().focus = nullptr;
    SendInternal(this, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

void Window::SetWindowText(std::string_view text) {
    text_ = std::string(text);
    RedrawFrame();
}

BOOL Window::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
    const DWORD old = style_;
    style_ = (style_ & ~remove) | add;
    if (style_ == old) return FALSE;
    if (IsWindow()) FrameChanged(this);
    return TRUE;
}

Window* Window::GetTopLevel() {
    return TopLevelOf(this);
}

Window* Window::GetDlgItem(int id) const {
    for (Window* c : children_)
        if (int(c->id_) == id) return c;
    return nullptr;
}

void Window::InvalidateRect(const RECT* rect, BOOL erase) {
    win::InvalidateRect(this, rect, erase);
}

void Window::ValidateRect(const RECT* rect) {
    std::lock_guard lock(S().mu);
    if (!rect) {
        update_ = RECT{};
        updateErase_ = false;
        return;
    }
    // A bounding rectangle cannot lose a middle part; only a cover of it clears it.
    if (rect->left <= update_.left && rect->top <= update_.top && rect->right >= update_.right &&
        rect->bottom >= update_.bottom)
        update_ = RECT{}, updateErase_ = false;
}

BOOL Window::GetUpdateRect(RECT* out, BOOL erase) {
    RECT u;
    {
        std::lock_guard lock(S().mu);
        RECT c;
        GetClientRect(&c);
        IntersectRect(u, update_, c);
    }
    if (out) *out = u;
    return !u.IsEmpty();
}

// Paints at once and does not wait for PaintStep: first the frame, then the client area. The marks
// are read under the lock and the messages sent after it is released. The final ValidateRect
// clears whatever the handler left unpainted.
void Window::UpdateWindow() {
    if (!IsWindow() || !Shown(this)) return;
    const uint64_t serial = serial_;
    bool nc;
    bool paint;
    {
        std::lock_guard lock(S().mu);
        nc = ncDirty_;
        ncDirty_ = false;
        paint = !update_.IsEmpty();
    }
    if (nc) SendInternal(this, WM_NCPAINT, 1, 0);
    if (paint && SameObject(this, serial) && IsWindow()) {
        SendInternal(this, WM_PAINT, 0, 0);
        if (SameObject(this, serial)) ValidateRect(nullptr);
    }
}

// Only marks the frame; WM_NCPAINT follows from PaintStep or UpdateWindow, so several changes in a
// row cost one drawing. It takes `mu`, so the caller must not hold it.
void Window::RedrawFrame() {
    if (!IsWindow()) return;
    std::lock_guard lock(S().mu);
    ncDirty_ = true;
    S().paintHint = true;
}

Window* Window::SetFocus() {
    Window* old = S().focus;
    if (!IsWindow() || old == this) return old;
    // Focus in a window of an inactive top-level window activates that one first.
    if (Window* top = TopLevelOf(this); top && top != S().active && !native_) {
        const uint64_t serial = serial_;
        top->SetActiveWindow();
        if (!SameObject(this, serial) || !IsWindow()) return old;
        // Activation can move the focus through WM_ACTIVATE, possibly to this very window, so the
        // earlier value no longer holds.
        old = S().focus;
        if (old == this) return old;
    }
    // Set before WM_KILLFOCUS, so that handler already finds the new focus. It may give the focus
    // to another window or delete this one, which clears the pointer; the comparison below covers
    // both and then leaves WM_SETFOCUS out.
    S().focus = this;
    if (old && old->IsWindow()) {
        SendInternal(old, WM_KILLFOCUS, WPARAM(this), 0);
        old->RedrawFrame();
    }
    if (S().focus == this) {
        SendInternal(this, WM_SETFOCUS, WPARAM(old), 0);
        RedrawFrame();
    }
    return old;
}

// From here on ProcessPointer sends mouse input to this window without a hit test. The former
// holder is told with the new one in lParam; capturing again from the same window sends nothing.
Window* Window::SetCapture() {
    Window* old = S().capture;
    if (!IsWindow()) return old;
    S().capture = this;
    if (old && old != this) SendInternal(old, WM_CAPTURECHANGED, 0, LPARAM(this));
    return old;
}

// Only a top-level window can be active, so a child passes the call up. The stacking order is not
// changed here; that is BringWindowToTop's work.
Window* Window::SetActiveWindow() {
    Window* top = TopLevelOf(this);
    Window* old = S().active;
    if (!top || !top->IsWindow() || old == top) return old;
    S().active = top;
    if (old && old->IsWindow()) {
        SendInternal(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(top));
        old->RedrawFrame();
    }
    // The deactivated window's handler may have activated something else or destroyed `top`; in
    // both cases the comparison fails and no stale WM_ACTIVATE goes out.
    if (S().active == top) {
        SendInternal(top, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
        top->RedrawFrame();
    }
    return old;
}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT elapse) {
    if (!IsWindow()) return 0;
    elapse = std::max<UINT>(elapse, 10);
    // A timer with the same id is replaced, so setting it again starts its period afresh. Periods
    // below 10 ms have been raised to 10.
    KillTimer(id);
    S().timers.push_back(Timer{this, serial_, id, elapse, GetTickCount() + elapse});
    return id;
}

BOOL Window::KillTimer(UINT_PTR id) {
    auto& t = S().timers;
    const auto n = t.size();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == this && x.id == id; }),
            t.end());
    return t.size() != n;
}

static bool BarWanted(const SCROLLINFO& si) {
    // A bar is needed when the range holds more than one page: 0 to 99 needs one with page 99 but
    // not with page 100. Without a page size, any range of more than one position needs it.
    return si.nMax > si.nMin && (si.nPage == 0 || si.nPage <= UINT(si.nMax - si.nMin));
}

static int ClampPos(const SCROLLINFO& si, int pos) {
    // The upper limit leaves room for the last page: 0 to 99 with page 25 stops at 75. A page
    // larger than the range leaves nMin as the only position.
    const int maxPos = si.nMax - std::max(int(si.nPage) - 1, 0);
    return std::clamp(pos, si.nMin, std::max(si.nMin, maxPos));
}

// Takes only the fields named in fMask and returns the position that results, which may differ
// from the one asked for.
int Window::SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw) {
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    SCROLLINFO& si = scroll_[bar];
    if (info.fMask & SIF_RANGE) {
        si.nMin = info.nMin;
        si.nMax = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) si.nPage = info.nPage;
    if (info.fMask & SIF_POS) si.nPos = info.nPos;
    // Applied even when no position was given, since a new range or page can leave the old one out
    // of bounds.
    si.nPos = ClampPos(si, si.nPos);
    const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // Setting only the position never shows or hides the bar. A new range or page may, and the
    // style bit then changes the client area, so this call can send WM_SIZE to the window.
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
        const bool want = BarWanted(si) || (info.fMask & SIF_DISABLENOSCROLL);
        if (want != ((style_ & bit) != 0)) {
            if (want)
                style_ |= bit;
            else
                style_ &= ~bit;
            if (IsWindow()) FrameChanged(this);
        }
    }
    if (redraw) RedrawFrame();
    return si.nPos;
}

BOOL Window::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    // `bar` indexes an array of two, so anything but SB_HORZ and SB_VERT, SB_BOTH included, has to
    // be refused first.
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) return FALSE;
    const SCROLLINFO& si = scroll_[bar];
    if (mask & SIF_RANGE) info->nMin = si.nMin, info->nMax = si.nMax;
    if (mask & SIF_PAGE) info->nPage = si.nPage;
    if (mask & SIF_POS) info->nPos = si.nPos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = si.nTrackPos;
    info->fMask = mask;
    return TRUE;
}

int Window::SetScrollPos(int bar, int pos, BOOL redraw) {
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    const int old = scroll_[bar].nPos;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(bar, si, redraw);
    // The position from before the call; the new one may have been cut to the range by
    // SetScrollInfo.
    return old;
}

int Window::GetScrollPos(int bar) const {
    return (bar == SB_HORZ || bar == SB_VERT) ? scroll_[bar].nPos : 0;
}

void Window::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(bar, si, redraw);
}

void Window::GetScrollRange(int bar, int* minPos, int* maxPos) const {
    if (bar != SB_HORZ && bar != SB_VERT) return;
    if (minPos) *minPos = scroll_[bar].nMin;
    if (maxPos) *maxPos = scroll_[bar].nMax;
}

void Window::ShowScrollBar(int bar, BOOL show) {
    DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    ModifyStyle(show ? 0 : bits, show ? bits : 0);
}

void Window::SetMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    if (IsWindow()) FrameChanged(this);
}

// Runs a nested loop until EndModalLoop, the destruction of the window or a quit request. It takes
// one step at a time so that the end is noticed right after the step that caused it. Each step may
// delete the window, so members are read only after the serial has been checked.
int Window::RunModalLoop() {
    const uint64_t serial = serial_;
    ++modalDepth_;
    modalEnded_ = false;
    for (;;) {
        if (S().hooks.processEvents) S().hooks.processEvents(false, 0);
        if (!SameObject(this, serial)) return -1;
        // The quit flag is only read, not cleared, so the loops outside this one end as well.
        if (modalEnded_ || QuitRequested()) break;
        if (!PumpOne()) {
            if (!SameObject(this, serial)) return -1;
            if (modalEnded_ || QuitRequested()) break;
            extern void WaitForWork();
            WaitForWork();
        }
        if (!SameObject(this, serial)) return -1;
    }
    --modalDepth_;
    modalEnded_ = false;
    return modalResult_;
}

void Window::EndModalLoop(int result) {
    modalResult_ = result;
    modalEnded_ = true;
    Wake();
}

// ---------------------------------------------------------------------------------------------------------
// Default processing

namespace {

LRESULT HitTest(Window* w, POINT screen) {
    // The tests run from the most particular part to the least, and the first match counts: the
    // close box comes before the caption it lies in, and the sizing edges come before the caption
    // too. HTBORDER is what remains.
    const RECT wr = ScreenRectOf(w);
    if (!PtInRect(wr, screen)) return HTNOWHERE;
    const FrameLayout f = LayoutOf(w);
    const POINT p{screen.x - wr.left, screen.y - wr.top};
    if (PtInRect(f.client, p)) return HTCLIENT;
    if (!f.closeBox.IsEmpty() && PtInRect(f.closeBox, p)) return HTCLOSE;
    const int width = wr.Width(), height = wr.Height();
    if ((w->GetStyle() & WS_THICKFRAME) && !w->IsIconic()) {
        const int b = f.border;
        // The corners reach 18 + 4 = 22 pixels along each edge, which makes them easier to catch
        // than the 4 pixel border alone: the point (2, 15) is on the left edge but gives
        // HTTOPLEFT.
        const int corner = GetSystemMetrics(SM_CXSIZE) + b;
        const bool left = p.x < b, right = p.x >= width - b, top = p.y < b, bottom = p.y >= height - b;
        if (left || right || top || bottom) {
            const bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
            const bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
            if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
            if (left) return HTLEFT;
            if (right) return HTRIGHT;
            if (top) return HTTOP;
            return HTBOTTOM;
        }
        if (!f.sizeGrip.IsEmpty() && PtInRect(f.sizeGrip, p)) return HTBOTTOMRIGHT;
    }
    if (!f.caption.IsEmpty() && PtInRect(f.caption, p)) return HTCAPTION;
    if (!f.menuStrip.IsEmpty() && PtInRect(f.menuStrip, p)) return HTMENU;
    if (!f.vscroll.IsEmpty() && PtInRect(f.vscroll, p)) return HTVSCROLL;
    if (!f.hscroll.IsEmpty() && PtInRect(f.hscroll, p)) return HTHSCROLL;
    if (f.border > 0) return HTBORDER;
    return HTNOWHERE;
}

HCURSOR CursorForHit(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    default:
        return IDC_ARROW;
    }
}

// 0 means that the hit is not a sizing edge, and BeginTracking uses it as a test.
WPARAM EdgeOf(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
        return WMSZ_LEFT;
    case HTRIGHT:
        return WMSZ_RIGHT;
    case HTTOP:
        return WMSZ_TOP;
    case HTTOPLEFT:
        return WMSZ_TOPLEFT;
    case HTTOPRIGHT:
        return WMSZ_TOPRIGHT;
    case HTBOTTOM:
        return WMSZ_BOTTOM;
    case HTBOTTOMLEFT:
        return WMSZ_BOTTOMLEFT;
    case HTBOTTOMRIGHT:
        return WMSZ_BOTTOMRIGHT;
    default:
        return 0;
    }
}

void SendScroll(Window* w, int bar, UINT code, int pos) {
    // The code goes into the low word and the position into the high word, so a position reaches
    // the handler with 16 bits only. The full value of a thumb drag is in nTrackPos.
    SendInternal(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), 0);
}

void OpenMenuStrip(Window* w, POINT screen) {
    const FrameLayout f = LayoutOf(w);
    const RECT wr = ScreenRectOf(w);
    const POINT p{screen.x - wr.left, screen.y - wr.top};
    const std::vector<MenuStripItem> items = MenuStripItems(w, f);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!PtInRect(items[i].rect, p)) continue;
        std::shared_ptr<Menu> keep = nullptr;
        Menu* menu = w->GetMenu();
        if (!menu) return;
        const uint64_t serial = A::Serial(w);
        SendInternal(w, WM_INITMENU, WPARAM(menu), 0);
        if (!SameObject(w, serial) || !w->IsWindow() || !w->GetMenu()) return;
        // The WM_INITMENU handler may have changed or replaced the menu, so the pointer is fetched
        // again and the index checked before it is used.
        menu = w->GetMenu();
        if (i >= menu->Items().size()) return;
        const MenuItem& item = menu->Items()[i];
        if (item.flags & (MF_GRAYED | MF_DISABLED)) return;
        if (Menu* sub = item.popup.get()) {
            // TPM_RETURNCMD brings the chosen id back as the result, and WM_COMMAND is sent from
            // here; 0 means that nothing was chosen.
            const UINT id = TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_RETURNCMD, wr.left + items[i].rect.left,
                                           wr.top + items[i].rect.bottom, w);
            if (!SameObject(w, serial) || !w->IsWindow()) return;
            SendInternal(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
            if (id && SameObject(w, serial)) SendInternal(w, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
        } else if (item.id) {
            SendInternal(w, WM_COMMAND, MAKEWPARAM(int(item.id), 0), 0);
        }
        return;
    }
}

// Turns a press on a non-client part into the shared Tracking record, which TrackStep and TrackEnd
// then work from. A hit that cannot be dragged, such as a plain border, starts nothing.
void BeginTracking(Window* w, LRESULT hit, POINT screen) {
    Tracking t;
    t.hwnd = w;
    t.serial = A::Serial(w);
    t.start = screen;
    t.startRect = ScreenRectOf(w);
    if (hit == HTCAPTION) {
        t.kind = TrackKind::Move;
    } else if (EdgeOf(hit) && (w->GetStyle() & WS_THICKFRAME)) {
        t.kind = TrackKind::Size;
        t.edge = EdgeOf(hit);
    } else if (hit == HTCLOSE) {
        t.kind = TrackKind::Close;
        t.inside = true;
    } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
        t.bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
        const ScrollGeometry g = ScrollGeometryOf(w, t.bar, A::Scroll(w)[t.bar]);
        const POINT p{screen.x - t.startRect.left, screen.y - t.startRect.top};
        const int along = g.vertical ? p.y : p.x;
        if (PtInRect(g.thumb, p)) {
            t.kind = TrackKind::ScrollThumb;
            // Remembers where inside the thumb it was taken, so the thumb does not jump to put its
            // top or left edge under the pointer.
            t.grab = along - (g.vertical ? g.thumb.top : g.thumb.left);
            t.trackPos = A::Scroll(w)[t.bar].nPos;
        } else {
            t.kind = TrackKind::ScrollStep;
            UINT code;
            if (PtInRect(g.arrow1, p))
                code = SB_LINEUP;
            else if (PtInRect(g.arrow2, p))
                code = SB_LINEDOWN;
            else
                code = along < (g.vertical ? g.thumb.top : g.thumb.left) ? SB_PAGEUP : SB_PAGEDOWN;
            t.code = code;
            t.nextRepeat = GetTickCount() + kScrollRepeatDelay;
            // Stored before the message goes out. If the handler destroys the window, UnlinkWindow
            // clears the record, and returning at once keeps it from being written again with a
            // dead pointer.
            S().track = t;
            SendScroll(w, t.bar, code, 0);
            return;
        }
    } else {
        return;
    }
    S().track = t;
    if (t.kind == TrackKind::Move || t.kind == TrackKind::Size) {
        w->BringWindowToTop();
        SendInternal(w, WM_ENTERSIZEMOVE, 0, 0);
    }
    if (t.kind == TrackKind::Close) w->RedrawFrame();
}

// Screen rectangle to the window's parent client coordinates.
RECT ToParent(Window* w, RECT r) {
    if (Window* p = w->GetParent()) {
        const RECT c = ClientScreenRectOf(p);
        OffsetRect(r, -c.left, -c.top);
    }
    return r;
}

void TrackStep(POINT pt) {
    // A reference to the shared record, not a copy. When a handler destroys the window,
    // UnlinkWindow resets the record, its serial becomes 0, and the next SameObject test ends the
    // step.
    Tracking& t = S().track;
    Window* w = t.hwnd;
    if (!SameObject(w, t.serial) || !w->IsWindow()) {
        t = Tracking{};
        return;
    }
    const int dx = pt.x - t.start.x, dy = pt.y - t.start.y;
    switch (t.kind) {
    case TrackKind::Move: {
        RECT r = t.startRect;
        OffsetRect(r, dx, dy);
        // The handler may change `r`, for instance to keep the window within bounds, and the
        // changed rectangle is the one used.
        SendInternal(w, WM_MOVING, 0, LPARAM(&r));
        if (!SameObject(w, t.serial) || !w->IsWindow()) return;
        const RECT pr = ToParent(w, r);
        if (!(pr == w->RectInParent()))
            w->SetWindowPos(nullptr, pr.left, pr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case TrackKind::Size: {
        RECT r = t.startRect;
        const WPARAM e = t.edge;
        // A corner moves two edges, so each edge is tested against the three codes that contain
        // it.
        const bool left = e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
        const bool right = e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
        const bool top = e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
        const bool bottom = e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
        if (left) r.left += dx;
        if (right) r.right += dx;
        if (top) r.top += dy;
        if (bottom) r.bottom += dy;
        MINMAXINFO mm;
        mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        // By default a window may grow to 8 pixels more than the screen in each direction, room
        // for a 4 pixel sizing frame on both sides.
        mm.ptMaxTrackSize =
            POINT{GetSystemMetrics(SM_CXSCREEN) + 2 * 4, GetSystemMetrics(SM_CYSCREEN) + 2 * 4};
        SendInternal(w, WM_GETMINMAXINFO, 0, LPARAM(&mm));
        if (!SameObject(w, t.serial) || !w->IsWindow()) return;
        const int minW = mm.ptMinTrackSize.x, minH = mm.ptMinTrackSize.y;
        const int maxW = std::max(minW, mm.ptMaxTrackSize.x), maxH = std::max(minH, mm.ptMaxTrackSize.y);
        // The edge being dragged stops at the track limits; the opposite edge stays.
        if (r.Width() < minW || r.Width() > maxW) {
            // Dragging the left edge of a 300 wide window 250 to the right leaves 50; that is
            // raised to 112 and the left edge ends up at right - 112.
            const int wdt = std::clamp(r.Width(), minW, maxW);
            if (left)
                r.left = r.right - wdt;
            else
                r.right = r.left + wdt;
        }
        if (r.Height() < minH || r.Height() > maxH) {
            const int hgt = std::clamp(r.Height(), minH, maxH);
            if (top)
                r.top = r.bottom - hgt;
            else
                r.bottom = r.top + hgt;
        }
        SendInternal(w, WM_SIZING, e, LPARAM(&r));
        if (!SameObject(w, t.serial) || !w->IsWindow()) return;
        const RECT pr = ToParent(w, r);
        if (!(pr == w->RectInParent()))
            w->SetWindowPos(nullptr, pr.left, pr.top, pr.Width(), pr.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case TrackKind::Close: {
        const RECT wr = ScreenRectOf(w);
        RECT cb = LayoutOf(w).closeBox;
        OffsetRect(cb, wr.left, wr.top);
        const bool inside = PtInRect(cb, pt);
        // The button is only followed here; whether it closes the window is decided on release. A
        // redraw is asked for only when the pointer crosses the edge of the box.
        if (inside != t.inside) {
            t.inside = inside;
            w->RedrawFrame();
        }
        break;
    }
    case TrackKind::ScrollThumb: {
        const SCROLLINFO& si = A::Scroll(w)[t.bar];
        const ScrollGeometry g = ScrollGeometryOf(w, t.bar, si);
        const RECT wr = ScreenRectOf(w);
        // Where the thumb would start within the track, if the point first taken stays under the
        // pointer.
        const int along = (g.vertical ? pt.y - wr.top : pt.x - wr.left) - t.grab - g.trackStart;
        const int span = g.trackLen - g.thumbLen;
        int pos = si.nMin;
        // The reverse of the mapping in ScrollGeometryOf, rounded to the nearest position by
        // adding half the span. With a span of 150 and positions 0 to 75, offset 61 gives (61 * 75
        // + 75) / 150 = 31.
        if (span > 0 && g.posMax > si.nMin)
            pos = si.nMin +
                  int(((long long)std::clamp(along, 0, span) * (g.posMax - si.nMin) + span / 2) / span);
        // Several pixels can stand for one position, and only a new position is reported. nPos
        // stays as it is; the program sets it in its handler.
        if (pos != t.trackPos) {
            t.trackPos = pos;
            A::Scroll(w)[t.bar].nTrackPos = pos;
            SendScroll(w, t.bar, SB_THUMBTRACK, pos);
        }
        break;
    }
    default:
        break;
    }
}

void TrackEnd(POINT pt) {
    // Copied and cleared before anything is sent, so a handler that runs its own loop, such as a
    // question on closing, gets pointer input in the ordinary way.
    Tracking t = S().track;
    S().track = Tracking{};
    Window* w = t.hwnd;
    if (!SameObject(w, t.serial) || !w->IsWindow()) return;
    switch (t.kind) {
    case TrackKind::Move:
    case TrackKind::Size:
        SendInternal(w, WM_EXITSIZEMOVE, 0, 0);
        break;
    case TrackKind::Close:
        w->RedrawFrame();
        // Moving off the box before letting go cancels the closing.
        if (t.inside) SendInternal(w, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(pt.x, pt.y));
        break;
    case TrackKind::ScrollThumb:
        SendScroll(w, t.bar, SB_THUMBPOSITION, t.trackPos);
        // The handler of the final position may have deleted the window, so the closing message
        // needs a fresh check.
        if (SameObject(w, t.serial)) SendScroll(w, t.bar, SB_ENDSCROLL, 0);
        break;
    case TrackKind::ScrollStep:
        SendScroll(w, t.bar, SB_ENDSCROLL, 0);
        break;
    default:
        break;
    }
}

} // namespace

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        // Create takes 0 from this message as a refusal.
        return TRUE;
    case WM_NCHITTEST:
        return HitTest(this, PointFromLParam(lParam));
    case WM_NCPAINT:
        DrawFrame(this);
        return 0;
    case WM_ERASEBKGND: {
        // 0 tells BeginPaint that the background was not erased, so fErase stays set for the
        // program.
        if (!class_.hasBackground) return 0;
        RECT r = S().eraseRect;
        ClientToScreen(&r);
        FillClipped(GetVisibleRegion(this, true), r, class_.background);
        if (S().screen) S().screen->Present(r);
        return 1;
    }
    case WM_PAINT: {
        // Constructing the object runs BeginPaint, which takes over the update area and erases the
        // background. Nothing else is drawn by default.
        PaintDC dc(this);
        return 0;
    }
    case WM_SETCURSOR: {
        // The parent is asked first, and it asks its own parent in turn, so an outer window can
        // overrule the cursor. Only the window named in wParam sets one; the parents asked on the
        // way answer FALSE.
        if (parent_ && SendInternal(parent_, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (HWND(wParam) != this) return FALSE;
        // The hit code is read as signed 16 bits, because codes such as HTTRANSPARENT are
        // negative.
        const LRESULT hit = int16_t(LOWORD(uintptr_t(lParam)));
        win::SetCursor(hit == HTCLIENT ? class_.cursor : CursorForHit(hit));
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are reserved for the system in this message, so they are
        // masked off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendInternal(this, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDOWN: {
        const LRESULT hit = LRESULT(wParam);
        if (hit == HTMENU)
            OpenMenuStrip(this, PointFromLParam(lParam));
        else
            BeginTracking(this, hit, PointFromLParam(lParam));
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        const uint64_t serial = serial_;
        const FrameLayout f = LayoutOf(this);
        // WM_MOVE and WM_SIZE come only from here after a SetWindowPos, so a class that handles
        // WM_WINDOWPOSCHANGED without calling the default does not get them.
        if (!(wp->flags & SWP_NOCLIENTMOVE))
            SendInternal(this, WM_MOVE, 0, MAKELPARAM(rect_.left + f.client.left, rect_.top + f.client.top));
        if (!SameObject(this, serial) || !IsWindow()) return 0;
        if (!(wp->flags & SWP_NOCLIENTSIZE))
            SendInternal(this, WM_SIZE, IsIconic() ? SIZE_MINIMIZED : SIZE_RESTORED,
                         MAKELPARAM(f.client.Width(), f.client.Height()));
        return 0;
    }
    case WM_ACTIVATE:
        // If a descendant already has the focus it is left there; otherwise the activated window
        // takes it.
        if (LOWORD(wParam) != WA_INACTIVE && !(S().focus && IsWithin(S().focus, this))) SetFocus();
        return 0;
    case WM_SETTEXT:
        SetWindowText(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_SYSKEYDOWN:
        // VK_F1 + 3 is F4, and 0x2000 in the high word is bit 29, which ProcessKey sets while Alt
        // is down. The close command is posted, so it runs after this key message has been
        // finished.
        if (wParam == VK_F1 + 3 && (HIWORD(uintptr_t(lParam)) & 0x2000)) // Alt+F4
            if (Window* top = TopLevelOf(this)) top->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Free functions

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || !S().running) return 0;
    if (OnGuiThread()) return SendInternal(window, message, wParam, lParam);
    // Another thread waits until the GUI thread has handled it, as a cross-thread send does.
    std::promise<LRESULT> result;
    auto future = result.get_future();
    {
        std::lock_guard lock(S().mu);
        auto it = S().objects.find(window);
        // The destructor takes the window out of the table under the same lock, so a window found
        // here still exists while it is asked whether it is alive.
        if (it == S().objects.end() || !window->IsWindow()) return 0;
        S().sent.push_back(Sent{window, it->second, message, wParam, lParam, &result});
    }
    Wake();
    return future.get();
}

// Works from any thread. A null window is accepted, but such a message reaches no window; PumpOne
// acts on it only when it is WM_QUIT.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard lock(S().mu);
        if (!S().running) return FALSE;
        uint64_t serial = 0;
        if (window) {
            auto it = S().objects.find(window);
            if (it == S().objects.end() || !window->IsWindow()) return FALSE;
            serial = it->second;
        }
        S().posted.push_back(Posted{window, serial, message, wParam, lParam, GetTickCount(), nullptr});
    }
    Wake();
    return TRUE;
}

// The task runs on the GUI thread, in order with posted messages. It is dropped without notice
// when the system is not running.
void PostTask(std::function<void()> task) {
    {
        std::lock_guard lock(S().mu);
        if (!S().running) return;
        Posted p;
        p.task = std::move(task);
        S().posted.push_back(std::move(p));
    }
    Wake();
}

// Goes through the ordinary queue, so messages posted earlier are still handled before the loop
// ends.
void PostQuitMessage(int exitCode) {
    PostMessage(nullptr, WM_QUIT, WPARAM(exitCode), 0);
}

BOOL IsWindow(HWND window) {
    if (!window) return FALSE;
    std::lock_guard lock(S().mu);
    // The table is searched before the pointer is dereferenced, so unlike the member function this
    // accepts a pointer to a deleted window.
    return S().objects.count(window) && window->IsWindow();
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!window) return FALSE;
    const bool gui = OnGuiThread();
    {
        std::lock_guard lock(S().mu);
        if (!S().objects.count(window) || !window->IsWindow()) return FALSE;
        // The client size is read on the GUI thread only; other threads mark the whole area by a huge rect,
        // which BeginPaint cuts to the client area.
        RECT r = rect ? *rect : RECT{0, 0, 1 << 24, 1 << 24};
        if (gui) {
            RECT c;
            window->GetClientRect(&c);
            // An area wholly outside the client area needs no painting, and the call still counts
            // as successful.
            if (!IntersectRect(r, r, c)) return TRUE;
        }
        if (r.IsEmpty()) return TRUE;
        AddUpdateLocked(window, r, erase != FALSE);
    }
    // The GUI thread needs no waking by itself, since it sees paintHint before it goes to sleep.
    if (!gui) Wake();
    return TRUE;
}

HWND GetFocus() {
    return S().focus;
}
HWND GetCapture() {
    return S().capture;
}
HWND GetActiveWindow() {
    return S().active;
}

BOOL ReleaseCapture() {
    Window* old = S().capture;
    // Cleared before the message, so the handler already finds no capture.
    S().capture = nullptr;
    if (old && old->IsWindow()) SendInternal(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

namespace {
Window* Descend(Window* w, POINT pt) {
    // Children can be hit only inside the client area. They are listed topmost first, so the first
    // one containing the point is the one in view, and the search goes on inside it.
    if (PtInRect(ClientScreenRectOf(w), pt))
        for (Window* c : A::Kids(w))
            if ((c->GetStyle() & WS_VISIBLE) && PtInRect(ScreenRectOf(c), pt)) return Descend(c, pt);
    return w;
}
} // namespace

HWND WindowFromPoint(POINT screen) {
    for (Window* t : S().tops)
        if ((t->GetStyle() & WS_VISIBLE) && !(t->GetStyle() & WS_MINIMIZE) &&
            PtInRect(ScreenRectOf(t), screen))
            return Descend(t, screen);
    return nullptr;
}

BOOL GetCursorPos(POINT* out) {
    std::lock_guard lock(S().mu);
    if (out) *out = S().asyncCursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Sets both positions, the one that goes with messages and the one ahead of them, but queues
    // no mouse move.
    S().cursor = POINT{x, y};
    std::lock_guard lock(S().mu);
    S().asyncCursor = POINT{x, y};
    return TRUE;
}

int16_t GetKeyState(int vk) {
    const uint8_t k = S().keys[vk & 0xFF];
    // 0x8000 is the sign bit of the result, so a key that is down gives a negative value; bit 1 is
    // the toggle state.
    return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

int16_t GetAsyncKeyState(int vk) {
    std::lock_guard lock(S().mu);
    const uint8_t k = S().asyncKeys[vk & 0xFF];
    return int16_t((k & 0x80) ? 0x8000 : 0);
}

HCURSOR LoadCursor(int id) {
    return HCURSOR(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR old = S().cursorShape;
    S().cursorShape = cursor;
    // The hook is called only when the shape really changes, so setting the same cursor on every
    // mouse move costs nothing.
    if (old != cursor && S().hooks.cursorChanged) S().hooks.cursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    return S().cursorShape;
}

// Starts from the window's rectangle, or its client area, cut by every ancestor's client area and
// by the screen. Then it takes away what lies on top: its children, the siblings above it at each
// level, and the top-level windows above its own.
Region GetVisibleRegion(HWND w, bool clientOnly) {
    if (!w || !Shown(w)) return Region{};
    RECT r = clientOnly ? ClientScreenRectOf(w) : ScreenRectOf(w);
    for (Window* p = w->GetParent(); p; p = p->GetParent()) {
        if (!IntersectRect(r, r, ClientScreenRectOf(p))) return Region{};
    }
    if (S().screen) {
        const SIZE s = S().screen->Size();
        if (!IntersectRect(r, r, RECT{0, 0, s.cx, s.cy})) return Region{};
    }
    Region reg(r);
    for (Window* c : A::Kids(w))
        if (c->GetStyle() & WS_VISIBLE) reg.Subtract(ScreenRectOf(c));
    Window* x = w;
    // Lists run topmost first, so the windows before x are the ones covering it, and the walk
    // stops at x. At the end x is the top-level ancestor, which the last loop needs.
    while (Window* p = x->GetParent()) {
        for (Window* s : A::Kids(p)) {
            if (s == x) break;
            if (s->GetStyle() & WS_VISIBLE) reg.Subtract(ScreenRectOf(s));
        }
        x = p;
    }
    for (Window* t : S().tops) {
        if (t == x) break;
        if ((t->GetStyle() & WS_VISIBLE) && !(t->GetStyle() & WS_MINIMIZE)) reg.Subtract(ScreenRectOf(t));
    }
    return reg;
}

uint64_t VisibleRegionSerial() {
    return S().regionSerial.load();
}

// ---------------------------------------------------------------------------------------------------------
// The loops

void InitWindowSystem(Screen* screen) {
    Sys& s = S();
    s.running = true;
    s.screen = screen;
    // The calling thread becomes the GUI thread; window calls are accepted from it alone.
    s.gui = std::this_thread::get_id();
    s.quit = false;
    s.quitCode = 0;
    s.track = Tracking{};
    s.focus = s.capture = s.active = nullptr;
    std::fill(std::begin(s.keys), std::end(s.keys), 0);
    std::fill(std::begin(s.asyncKeys), std::end(s.asyncKeys), 0);
    s.desktopDirty = Region{};
    if (screen) {
        const SIZE sz = screen->Size();
        // The whole desktop starts as damaged, so the first paint step fills it even when there is
        // no window yet.
        s.desktopDirty.Add(RECT{0, 0, sz.cx, sz.cy});
        s.paintHint = true;
    }
}

void ShutdownWindowSystem() {
    Sys& s = S();
    if (!s.running) return;
    // Windows go first, while the system still counts as running and their handlers can work. The
    // queues and hooks are cleared only after that.
    while (!s.tops.empty()) {
        Window* t = s.tops.front();
        // A window already being destroyed returns FALSE; taking it off the list lets the loop
        // end.
        if (!t->DestroyWindow()) s.tops.erase(s.tops.begin());
    }
    std::lock_guard lock(s.mu);
    s.posted.clear();
    s.input.clear();
    // Threads waiting in SendMessage get 0 as their answer; without it they would wait for ever.
    for (Sent& m : s.sent)
        m.result->set_value(0);
    s.sent.clear();
    s.timers.clear();
    s.running = false;
    s.screen = nullptr;
    s.idle = nullptr;
    s.hooks = PlatformHooks{};
}

bool WindowSystemRunning() {
    return S().running;
}
Screen* GetScreen() {
    return S().screen;
}
void SetPlatformHooks(PlatformHooks hooks) {
    S().hooks = std::move(hooks);
}
void SetIdleHandler(std::function<bool(long)> handler) {
    S().idle = std::move(handler);
}

bool QuitRequested() {
    std::lock_guard lock(S().mu);
    return S().quit;
}
int QuitCode() {
    std::lock_guard lock(S().mu);
    return S().quitCode;
}
void ResetQuit() {
    std::lock_guard lock(S().mu);
    S().quit = false;
}

void InjectMouseMove(POINT screen) {
    {
        std::lock_guard lock(S().mu);
        S().asyncCursor = screen;
        RawInput in;
        in.kind = InputKind::Move;
        in.pt = screen;
        in.time = GetTickCount();
        // Moves not yet taken collapse into the latest one, so a busy GUI thread does not lag behind.
        if (!S().input.empty() && S().input.back().kind == InputKind::Move)
            S().input.back() = in;
        else
            S().input.push_back(in);
    }
    Wake();
}

void InjectMouseButton(MouseButton button, bool down, POINT screen) {
    {
        std::lock_guard lock(S().mu);
        S().asyncCursor = screen;
        RawInput in;
        in.kind = InputKind::Button;
        in.pt = screen;
        in.button = button;
        in.down = down;
        in.time = GetTickCount();
        const UINT vk = button == MouseButton::Left    ? VK_LBUTTON
                        : button == MouseButton::Right ? VK_RBUTTON
                                                       : VK_MBUTTON;
        if (down)
            S().asyncKeys[vk] |= 0x80;
        else
            S().asyncKeys[vk] &= ~0x80;
        S().input.push_back(in);
    }
    Wake();
}

void InjectMouseWheel(int delta, POINT screen) {
    {
        std::lock_guard lock(S().mu);
        RawInput in;
        in.kind = InputKind::Wheel;
        in.pt = screen;
        in.delta = delta;
        in.time = GetTickCount();
        S().input.push_back(in);
    }
    Wake();
}

void InjectKey(UINT vk, bool down, bool autoRepeat) {
    {
        std::lock_guard lock(S().mu);
        RawInput in;
        in.kind = InputKind::Key;
        // Cut to 8 bits because it indexes the key tables of 256 entries.
        in.vk = vk & 0xFF;
        in.down = down;
        in.repeat = autoRepeat;
        in.time = GetTickCount();
        if (down)
            S().asyncKeys[in.vk] |= 0x80;
        else
            S().asyncKeys[in.vk] &= ~0x80;
        S().input.push_back(in);
    }
    Wake();
}

void NotifyAppActivation(bool active) {
    if (!OnGuiThread()) {
        // Called from another thread, it repeats itself on the GUI thread, since sending messages
        // is that thread's business.
        PostTask([active] { NotifyAppActivation(active); });
        return;
    }
    // A copy, because a handler may create, destroy or raise windows. IsWindow then skips those
    // that have gone in the meantime.
    std::vector<Window*> tops = S().tops;
    for (Window* t : tops)
        if (IsWindow(t)) SendInternal(t, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

std::vector<HWND> TopLevelWindows() {
    return S().tops;
}

// Describes the decorations for a front end that draws its own. It uses the same layout functions
// as DrawFrame and HitTest, so what is drawn this way still matches what is hit. The windows come
// bottom to top, and `visible` says where each may draw.
std::vector<NonClientPart> GetNonClientParts() {
    std::vector<NonClientPart> out;
    for (Window* w : PaintOrder()) {
        const FrameLayout f = LayoutOf(w);
        const RECT wr = ScreenRectOf(w);
        RECT client = f.client;
        OffsetRect(client, wr.left, wr.top);
        if (client == wr) continue; // nothing outside the client area
        NonClientPart p;
        p.window = w;
        p.windowRect = wr;
        p.clientRect = client;
        p.border = f.border;
        p.thickFrame = (w->GetStyle() & WS_THICKFRAME) != 0;
        auto at = [&](RECT r) {
            // Empty parts keep their values and are not moved to the window's corner.
            if (!r.IsEmpty()) OffsetRect(r, wr.left, wr.top);
            return r;
        };
        p.hasCaption = !f.caption.IsEmpty();
        p.caption = at(f.caption);
        p.active = TopLevelOf(w) == S().active && (!w->GetParent() || IsWithin(S().focus, w));
        p.text = w->GetWindowText();
        p.hasCloseBox = !f.closeBox.IsEmpty();
        p.closeBox = at(f.closeBox);
        p.closePressed = S().track.kind == TrackKind::Close && S().track.hwnd == w && S().track.inside;
        p.hasMenu = !f.menuStrip.IsEmpty();
        p.menuStrip = at(f.menuStrip);
        for (MenuStripItem item : MenuStripItems(w, f)) {
            item.rect = at(item.rect);
            p.menuItems.push_back(item);
        }
        for (int bar : {SB_VERT, SB_HORZ}) {
            const SCROLLINFO& si = A::Scroll(w)[bar];
            const ScrollGeometry g = ScrollGeometryOf(w, bar, si);
            ScrollBarPart& part = bar == SB_VERT ? p.vscroll : p.hscroll;
            part.shown = !g.bar.IsEmpty();
            part.rect = at(g.bar);
            part.thumb = at(g.thumb);
            part.minPos = si.nMin;
            part.maxPos = si.nMax;
            part.pos = si.nPos;
            part.page = si.nPage;
        }
        p.visible = GetVisibleRegion(w, false);
        out.push_back(std::move(p));
    }
    return out;
}

bool IsTrackingMoveOrSize() {
    return S().track.kind == TrackKind::Move || S().track.kind == TrackKind::Size;
}

// Takes over the update area: it is read and cleared together with the erase flag under one lock.
// For a null or destroyed window the caller gets a default PAINTSTRUCT.
void BeginPaint(HWND w, PAINTSTRUCT* ps) {
    PAINTSTRUCT out;
    if (w && w->IsWindow()) {
        RECT c;
        w->GetClientRect(&c);
        RECT u;
        bool erase;
        {
            std::lock_guard lock(S().mu);
            IntersectRect(u, A::Update(w), c);
            erase = A::Erase(w);
            A::Update(w) = RECT{};
            A::Erase(w) = false;
        }
        // Cutting to the bounds of the visible part spares the program from painting what is
        // covered. If nothing is visible, rcPaint is empty and the background is not erased.
        RECT vis = GetVisibleRegion(w, true).Bounds();
        w->ScreenToClient(&vis);
        IntersectRect(out.rcPaint, u, vis);
        out.fErase = erase;
        if (erase && !out.rcPaint.IsEmpty()) {
            // Erasing can lead to another paint inside it, so the outer rectangle is kept and put
            // back afterwards.
            const RECT saved = S().eraseRect;
            S().eraseRect = out.rcPaint;
            if (SendInternal(w, WM_ERASEBKGND, 0, 0)) out.fErase = FALSE;
            S().eraseRect = saved;
        }
    }
    if (ps) *ps = out;
}

void EndPaint(HWND, const PAINTSTRUCT*) {}

PaintDC::PaintDC(Window* window) : window_(window) {
    BeginPaint(window, &ps_);
}
PaintDC::~PaintDC() {
    EndPaint(window_, &ps_);
}

// Fills only what is visible of the client rectangle and presents it at once, without waiting for
// a paint message.
void FillClientRect(HWND w, const RECT& client, COLORREF color) {
    if (!w || !S().screen) return;
    RECT r = client;
    w->ClientToScreen(&r);
    FillClipped(GetVisibleRegion(w, true), r, color);
    S().screen->Present(r);
}

namespace {

// Offers the message to its target, then to each parent, and from a top-level window on to its
// owner; the first PreTranslateMessage that returns true uses it up. Messages sent directly do not
// pass through here.
void DispatchQueued(MSG& msg) {
    Window* target = msg.hwnd;
    for (Window* t = target; t;) {
        // A filter may have destroyed the next window in the chain, so each one is looked up
        // before use.
        if (!IsWindow(t)) break;
        if (t->PreTranslateMessage(&msg)) return;
        t = t->GetParent() ? t->GetParent() : t->GetOwner();
    }
    if (IsWindow(msg.hwnd)) Deliver(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void DispatchInput(Window* w, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
    MSG m{w, message, wParam, lParam, time, S().cursor};
    DispatchQueued(m);
}

UINT ButtonMessage(MouseButton b, bool down, bool dbl, bool nc) {
    if (nc) {
        if (b == MouseButton::Left)
            return dbl ? WM_NCLBUTTONDBLCLK : down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP;
        if (b == MouseButton::Right) return down ? WM_NCRBUTTONDOWN : WM_NCRBUTTONUP;
        // No message exists here for the middle button outside the client area; ProcessPointer
        // drops the event on 0.
        return 0;
    }
    switch (b) {
    case MouseButton::Left:
        return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case MouseButton::Right:
        return dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    default:
        return dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
}

// The window under the point for input, skipping windows that answer HTTRANSPARENT.
Window* InputTarget(POINT pt, LRESULT* hit) {
    Window* w = WindowFromPoint(pt);
    while (w) {
        // The handler can destroy the window it is asked about, so it is looked up again before
        // its answer is used. A transparent window passes the point to its parent, not to a
        // sibling beneath it.
        const LRESULT h = SendInternal(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (!IsWindow(w)) return nullptr;
        if (h != HTTRANSPARENT) {
            *hit = h;
            return w;
        }
        w = w->GetParent();
    }
    return nullptr;
}

void ProcessPointer(const RawInput& in) {
    Sys& s = S();
    // Set first, since Deliver puts this position on the messages that follow.
    s.cursor = in.pt;
    if (in.kind == InputKind::Button) {
        const UINT vk = in.button == MouseButton::Left    ? VK_LBUTTON
                        : in.button == MouseButton::Right ? VK_RBUTTON
                                                          : VK_MBUTTON;
        if (in.down) {
            s.keys[vk] = uint8_t((s.keys[vk] ^ 1) | 0x80);
        } else {
            s.keys[vk] &= ~0x80;
        }
    }
    // The key state above is kept up even during a drag, but the windows see none of the pointer
    // input. Only the release of the left button ends the drag.
    if (s.track.kind != TrackKind::None) {
        if (in.kind == InputKind::Move)
            TrackStep(in.pt);
        else if (in.kind == InputKind::Button && !in.down && in.button == MouseButton::Left)
            TrackEnd(in.pt);
        return;
    }
    if (in.kind == InputKind::Wheel) {
        // The wheel follows the focus and not the pointer, and its coordinates stay in screen
        // terms.
        Window* t = s.focus ? s.focus : s.active;
        if (t)
            DispatchInput(t, WM_MOUSEWHEEL, MAKEWPARAM(int(MouseKeyFlags()), in.delta),
                          MAKELPARAM(in.pt.x, in.pt.y), in.time);
        return;
    }
    LRESULT hit = HTCLIENT;
    // With a capture there is no hit test: `hit` stays HTCLIENT, so the holder gets client
    // messages, with coordinates that may be negative or beyond its size.
    Window* target = s.capture;
    if (!target) target = InputTarget(in.pt, &hit);
    if (!target || !target->IsWindow()) return;
    // Input for a disabled window is dropped, and so is input for any child of a disabled
    // top-level window, as when a modal dialog has disabled its owner.
    if (!target->IsWindowEnabled() || (TopLevelOf(target) && !TopLevelOf(target)->IsWindowEnabled())) return;
    const uint64_t serial = A::Serial(target);
    const UINT mouseMsg =
        in.kind == InputKind::Move ? WM_MOUSEMOVE : ButtonMessage(in.button, in.down, false, false);
    if (!s.capture) {
        // The cursor is settled before the mouse message itself. During a capture this is left
        // out, so the shape stays as the holder set it.
        SendInternal(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(int(hit), int(mouseMsg)));
        if (!SameObject(target, serial) || !target->IsWindow()) return;
    }
    const bool nc = hit != HTCLIENT;
    POINT client = in.pt;
    target->ScreenToClient(&client);
    if (in.kind == InputKind::Move) {
        s.lastMouseWnd = target;
        if (nc)
            DispatchInput(target, WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(in.pt.x, in.pt.y), in.time);
        else
            DispatchInput(target, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(client.x, client.y), in.time);
        return;
    }
    bool dbl = false;
    if (in.down) {
        // Mouse activation: the top-level window comes forward and becomes active.
        Window* top = TopLevelOf(target);
        if (top && top != s.active) {
            top->SetActiveWindow();
            if (!SameObject(target, serial) || !target->IsWindow()) return;
        }
        // An active window can still lie behind another one, so raising is tested apart from
        // activation.
        if (top && !s.tops.empty() && s.tops.front() != top) top->BringWindowToTop();
        const UINT downMsg = ButtonMessage(in.button, true, false, nc);
        // Outside the client area double clicks are always recognised; inside it the class has to
        // ask for them with CS_DBLCLKS.
        const bool classTakesDbl = nc || (target->GetWindowClass().style & CS_DBLCLKS);
        const int dx = std::abs(in.pt.x - s.lastClickPt.x), dy = std::abs(in.pt.y - s.lastClickPt.y);
        // A second press counts when it is the same button on the same window, soon enough, and at
        // most 4 / 2 = 2 pixels away in each direction.
        if (classTakesDbl && s.lastClickMsg == downMsg && s.lastClickWnd == target &&
            TicksBetween(s.lastClickTime, in.time) <= kDoubleClickTime &&
            dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 && dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
            dbl = true;
            // Forgetting the click makes a third press start a new sequence instead of being a
            // second double click.
            s.lastClickMsg = 0;
        } else {
            s.lastClickMsg = downMsg;
            s.lastClickWnd = target;
            s.lastClickTime = in.time;
            s.lastClickPt = in.pt;
        }
    }
    const UINT msg = ButtonMessage(in.button, in.down, dbl, nc);
    if (!msg) return;
    if (nc)
        DispatchInput(target, msg, WPARAM(hit), MAKELPARAM(in.pt.x, in.pt.y), in.time);
    else
        DispatchInput(target, msg, MouseKeyFlags(), MAKELPARAM(client.x, client.y), in.time);
}

void ProcessKey(const RawInput& in) {
    Sys& s = S();
    uint8_t& k = s.keys[in.vk];
    const bool wasDown = (k & 0x80) != 0;
    if (in.down) {
        // Only the first press flips the toggle state; automatic repeats arrive with the key
        // already down and leave it.
        if (!wasDown) k ^= 1;
        k |= 0x80;
    } else {
        k &= ~0x80;
    }
    if (in.vk == VK_SHIFT || in.vk == VK_CONTROL || in.vk == VK_MENU) {
        // Keep the generic and the side keys in step for GetKeyState of either.
    }
    Window* target = s.focus ? s.focus : s.active;
    if (!target || !target->IsWindow()) return;
    const bool alt = (s.keys[VK_MENU] & 0x80) != 0;
    // VK_F1 + 9 is F10. It and Alt itself count as system keys, as does any key pressed while Alt
    // is down.
    const bool sys = alt || in.vk == VK_F1 + 9 || in.vk == VK_MENU;
    UINT msg = in.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Builds the key data of WM_KEYDOWN: bit 29 is Alt, bit 30 says the key was down before, bit
    // 31 marks a release. A first press without Alt gives 1, its release 0xC0000001.
    uint32_t l = 1; // repeat count
    if (alt) l |= 1u << 29;
    if (in.down ? (wasDown || in.repeat) : true) l |= 1u << 30;
    if (!in.down) l |= 1u << 31;
    DispatchInput(target, msg, in.vk, LPARAM(int32_t(l)), in.time);
}

// Sends at most one paint message per call and then returns true, so PumpOne looks at the queues
// again before the next one and input does not wait for a full repaint.
bool PaintStep() {
    Sys& s = S();
    Region desktop;
    {
        std::lock_guard lock(s.mu);
        // Cleared before the search, so that anything marked from now on sets it again and is not
        // slept over.
        s.paintHint = false;
        desktop = s.desktopDirty;
        s.desktopDirty = Region{};
    }
    if (!desktop.IsEmpty() && s.screen) {
        // Only desktop that no window covers is filled; drawing over the windows would destroy
        // their pixels.
        for (Window* t : s.tops)
            if ((t->GetStyle() & WS_VISIBLE) && !(t->GetStyle() & WS_MINIMIZE))
                desktop.Subtract(ScreenRectOf(t));
        for (const RECT& r : desktop.Rects())
            s.screen->Fill(r, colors::kDesktop);
        s.screen->Present(desktop.Bounds());
    }
    // The order is worked out anew on each call, and the loop is left after any send, because a
    // handler may change the window tree.
    for (Window* w : PaintOrder()) {
        bool nc, paint;
        {
            std::lock_guard lock(s.mu);
            nc = A::NcDirty(w);
            A::NcDirty(w) = false;
            RECT c;
            w->GetClientRect(&c);
            RECT u;
            paint = IntersectRect(u, A::Update(w), c);
            // What is marked lies wholly outside the client area and could never be painted, so it
            // is dropped.
            if (!paint) A::Update(w) = RECT{}, A::Erase(w) = false;
        }
        if (nc) {
            SendInternal(w, WM_NCPAINT, 1, 0);
            // Other windows, or this one's client area, may still be waiting, so the hint is set
            // again and the next call goes on.
            std::lock_guard lock(s.mu);
            s.paintHint = true;
            return true;
        }
        if (paint) {
            const uint64_t serial = A::Serial(w);
            SendInternal(w, WM_PAINT, 0, 0);
            // A handler that did not validate would be asked again for ever.
            if (SameObject(w, serial) && w->IsWindow()) {
                std::lock_guard lock(s.mu);
                A::Update(w) = RECT{};
                A::Erase(w) = false;
            }
            std::lock_guard lock(s.mu);
            s.paintHint = true;
            return true;
        }
    }
    return false;
}

// Whether the pointer is still over the part of the scroll bar that a held button repeats.
bool OverScrollPart(const Tracking& t) {
    Window* w = t.hwnd;
    const ScrollGeometry g = ScrollGeometryOf(w, t.bar, A::Scroll(w)[t.bar]);
    const RECT wr = ScreenRectOf(w);
    const POINT p{S().cursor.x - wr.left, S().cursor.y - wr.top};
    if (!PtInRect(g.bar, p)) return false;
    const int along = g.vertical ? p.y : p.x;
    switch (t.code) {
    case SB_LINEUP:
        return PtInRect(g.arrow1, p);
    case SB_LINEDOWN:
        return PtInRect(g.arrow2, p);
    case SB_PAGEUP:
        // Paging brings the thumb nearer until it reaches the pointer; then this turns false and
        // the repeats stop there.
        return !PtInRect(g.arrow1, p) && along < (g.vertical ? g.thumb.top : g.thumb.left);
    case SB_PAGEDOWN:
        return !PtInRect(g.arrow2, p) && along >= (g.vertical ? g.thumb.bottom : g.thumb.right);
    default:
        return false;
    }
}

bool ScrollRepeatStep() {
    Tracking& t = S().track;
    if (t.kind != TrackKind::ScrollStep) return false;
    const DWORD now = GetTickCount();
    if (!TickReached(now, t.nextRepeat)) return false;
    // Moved on even when nothing is sent, so the repeats pause while the pointer is off the part
    // and go on once it returns. The first repeat comes after 400 ms, the next ones every 50.
    t.nextRepeat = now + kScrollRepeatRate;
    // The window is checked before OverScrollPart, which uses it without asking.
    if (!SameObject(t.hwnd, t.serial) || !t.hwnd->IsWindow()) {
        t = Tracking{};
        return false;
    }
    if (!OverScrollPart(t)) return false;
    SendScroll(t.hwnd, t.bar, t.code, 0);
    return true;
}

// Sends at most one WM_TIMER per call, for the timer that has been due longest. The signed
// difference keeps that choice right across the wrap of the tick count.
bool TimerStep() {
    Sys& s = S();
    if (s.timers.empty()) return false;
    const DWORD now = GetTickCount();
    size_t best = s.timers.size();
    for (size_t i = 0; i < s.timers.size(); ++i)
        if (TickReached(now, s.timers[i].next) &&
            (best == s.timers.size() || int32_t(s.timers[i].next - s.timers[best].next) < 0))
            best = i;
    if (best == s.timers.size()) return false;
    Timer& t = s.timers[best];
    // Counted from now and not from the due time, so missed periods are not made up: a 100 ms
    // timer noticed 350 ms late fires once. It is set before the message because the handler may
    // change the list.
    t.next = now + t.elapse;
    Window* w = t.hwnd;
    const UINT_PTR id = t.id;
    if (!SameObject(w, t.serial)) {
        s.timers.erase(s.timers.begin() + ptrdiff_t(best));
        return true;
    }
    DispatchInput(w, WM_TIMER, id, 0, now);
    return true;
}

// -1 means that there is nothing to wait for, and 0 that something is already due. A held scroll
// button counts like a timer.
int MsUntilNextTimer() {
    const DWORD now = GetTickCount();
    int best = INT32_MAX;
    if (S().track.kind == TrackKind::ScrollStep) best = std::max(0, int32_t(S().track.nextRepeat - now));
    if (S().timers.empty()) return best == INT32_MAX ? -1 : best;
    for (const Timer& t : S().timers)
        best = std::min(best, std::max(0, int32_t(t.next - now)));
    return best;
}

} // namespace

void WaitForWork() {
    Sys& s = S();
    const int timeout = MsUntilNextTimer();
    if (s.hooks.processEvents) {
        {
            std::lock_guard lock(s.mu);
            // The platform's wait knows nothing of these queues, so they are looked at before
            // going to sleep in it.
            if (!s.posted.empty() || !s.input.empty() || !s.sent.empty() || s.paintHint || s.quit) return;
        }
        s.hooks.processEvents(true, timeout);
        return;
    }
    std::unique_lock lock(s.mu);
    auto ready = [&] {
        return !s.posted.empty() || !s.input.empty() || !s.sent.empty() || s.paintHint || s.quit;
    };
    // Without a timer the wait still ends after 200 ms, and the caller's loop takes another look.
    // With one it lasts at least 1 ms, even when the timer is due.
    if (timeout < 0)
        s.cv.wait_for(lock, std::chrono::milliseconds(200), ready);
    else
        s.cv.wait_for(lock, std::chrono::milliseconds(std::max(timeout, 1)), ready);
}

// Does one piece of work and returns whether there was any. The order sets the priority: sent
// messages, posted ones, input, painting, scroll repeats, timers. The lock is held only while an
// entry is taken, since its handler may use the queues.
bool PumpOne() {
    Sys& s = S();
    if (!OnGuiThread()) return false;
    Sent sent{};
    bool haveSent = false;
    Posted posted;
    bool havePosted = false;
    RawInput input;
    bool haveInput = false;
    {
        std::lock_guard lock(s.mu);
        if (!s.sent.empty()) {
            sent = s.sent.front();
            s.sent.pop_front();
            haveSent = true;
        } else if (!s.posted.empty()) {
            posted = std::move(s.posted.front());
            s.posted.pop_front();
            havePosted = true;
            // Ends the loops through the flag and reaches no window; a window's own WM_QUIT
            // message is treated like any other.
            if (!posted.hwnd && posted.message == WM_QUIT && !posted.task) {
                s.quit = true;
                s.quitCode = int(posted.wParam);
                return true;
            }
        } else if (!s.input.empty()) {
            input = s.input.front();
            s.input.pop_front();
            haveInput = true;
        }
    }
    if (haveSent) {
        LRESULT r = 0;
        if (SameObject(sent.hwnd, sent.serial))
            r = SendInternal(sent.hwnd, sent.message, sent.wParam, sent.lParam);
        // Set even when the window has gone, because the sending thread is blocked on it.
        sent.result->set_value(r);
        return true;
    }
    if (havePosted) {
        if (posted.task) {
            // An exception from a task is not caught here and would pass out through the message
            // loop.
            posted.task();
        } else if (posted.hwnd && SameObject(posted.hwnd, posted.serial) && posted.hwnd->IsWindow()) {
            MSG m{posted.hwnd, posted.message, posted.wParam, posted.lParam, posted.time, s.cursor};
            DispatchQueued(m);
        }
        return true;
    }
    if (haveInput) {
        if (input.kind == InputKind::Key)
            ProcessKey(input);
        else
            ProcessPointer(input);
        return true;
    }
    if (PaintStep()) return true;
    if (ScrollRepeatStep()) return true;
    return TimerStep();
}

// Returns how many pieces of work were done. The limit keeps it finite when handlers go on posting
// new messages; a quit request stops it early.
int PumpMessages(int maxSteps) {
    int steps = 0;
    while (steps < maxSteps && !QuitRequested() && PumpOne())
        ++steps;
    return steps;
}

int RunMessageLoop() {
    Sys& s = S();
    long idleCount = 0;
    bool wantIdle = true;
    for (;;) {
        if (s.hooks.processEvents) s.hooks.processEvents(false, 0);
        if (QuitRequested()) break;
        if (PumpOne()) {
            idleCount = 0;
            wantIdle = true;
            continue;
        }
        if (QuitRequested()) break;
        // The idle handler is called with a rising count for as long as it returns true, with the
        // queues checked between calls. Once it returns false it rests until PumpOne has done some
        // work, which also starts the count from 0.
        if (wantIdle && s.idle) {
            if (s.idle(idleCount++)) continue;
            wantIdle = false;
        }
        WaitForWork();
    }
    return QuitCode();
}

} // namespace win
