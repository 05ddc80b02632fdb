// The window system: the screen the windows are composed on, the GUI thread's message queue and loops,
// input routing and the decorations. Headless runs give it a MemoryScreen and inject input and time; the
// native front end gives it the same and feeds it real input.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/region.h"
#include "platform/win/screen.h"
#include "platform/win/window.h"

namespace win {

// Starts the layer on the calling thread, which becomes the GUI thread. The screen must outlive the layer.
void InitWindowSystem(Screen* screen);
// Destroys every window left and forgets the queues.
void ShutdownWindowSystem();
bool WindowSystemRunning();
Screen* GetScreen();

// How the loops wait and how other threads wake them: the native front end processes its own events
// here, so the layer's loops (the main loop and every modal loop) drive the native toolkit too.
struct PlatformHooks {
    // Handles native events; with `wait`, blocks until an event or a wake-up, at most timeoutMs (-1: no
    // limit).
    std::function<void(bool wait, int timeoutMs)> processEvents;
    // Called from any thread after a message was posted or a window invalidated.
    std::function<void()> wake;
    // A top-level window was minimised or restored (the native window follows it).
    std::function<void(HWND, bool minimized)> minimized;
    // The mouse cursor changed.
    std::function<void(HCURSOR)> cursorChanged;
};
void SetPlatformHooks(PlatformHooks hooks);

// The idle handler of the main loop: called back to back while no message waits, with a count that starts
// at 0 after each message; it returns true while it wants more idle time. Modal loops never call it.
void SetIdleHandler(std::function<bool(long count)> handler);

// The main loop: runs until WM_QUIT and returns its exit code.
int RunMessageLoop();
// Takes one step: a sent message from another thread, a posted message, an input event, a paint (only when
// neither posted nor input messages wait; bottom window first), or a due timer. False when nothing waited.
bool PumpOne();
// Pumps until nothing waits (headless tests). Returns the number of steps taken. Stops at WM_QUIT.
int PumpMessages(int maxSteps = 100000);
bool QuitRequested();
int QuitCode();
// Clears a consumed WM_QUIT so a later loop can run (tests).
void ResetQuit();

// Injected input, in screen coordinates; thread-safe (the native window and tests call these).
enum class MouseButton { Left, Right, Middle };
void InjectMouseMove(POINT screen);
void InjectMouseButton(MouseButton button, bool down, POINT screen);
void InjectMouseWheel(int delta, POINT screen);
// A key by virtual-key code; `autoRepeat` marks a repeated press while the key is held.
void InjectKey(UINT vk, bool down, bool autoRepeat = false);
// The application gained or lost the foreground: WM_ACTIVATEAPP to every top-level window.
void NotifyAppActivation(bool active);

// The top-level windows, topmost first.
std::vector<HWND> TopLevelWindows();

// Decorations as data, for whoever draws them natively: every visible window with non-client parts,
// bottom to top, with rectangles in screen coordinates and the region of the window that is visible.
struct ScrollBarPart {
    bool shown = false;
    RECT rect{};
    RECT thumb{};
    int minPos = 0, maxPos = 0, pos = 0;
    UINT page = 0;
};
struct MenuStripItem {
    std::string text;
    RECT rect{};
};
struct NonClientPart {
    HWND window = nullptr;
    RECT windowRect{};
    RECT clientRect{};
    int border = 0;
    bool thickFrame = false;
    bool hasCaption = false;
    bool active = false;
    RECT caption{};
    std::string text;
    bool hasCloseBox = false;
    RECT closeBox{};
    bool closePressed = false;
    bool hasMenu = false;
    RECT menuStrip{};
    std::vector<MenuStripItem> menuItems;
    ScrollBarPart vscroll, hscroll;
    Region visible; // of the whole window
};
std::vector<NonClientPart> GetNonClientParts();

// The geometry of the decorations of a window of the given style (window-relative rectangles).
struct FrameLayout {
    int border = 0;
    RECT caption{};
    RECT closeBox{};
    RECT menuStrip{};
    RECT client{};
    RECT vscroll{};
    RECT hscroll{};
    RECT sizeGrip{};
};
FrameLayout ComputeFrameLayout(DWORD style, DWORD exStyle, int width, int height, bool hasMenu, bool vscroll,
                               bool hscroll);
// The window rectangle that gives the client rectangle for a style (AdjustWindowRectEx).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// Colours of the plain decorations drawn into the screen (and so seen in headless frames).
namespace colors {
constexpr COLORREF kDesktop = RGB(0, 0, 0);
constexpr COLORREF kFrame = RGB(192, 192, 192);
constexpr COLORREF kCaptionActive = RGB(0, 0, 128);
constexpr COLORREF kCaptionInactive = RGB(128, 128, 128);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kButtonFace = RGB(192, 192, 192);
constexpr COLORREF kButtonShadow = RGB(128, 128, 128);
constexpr COLORREF kButtonText = RGB(0, 0, 0);
constexpr COLORREF kScrollTrack = RGB(224, 224, 224);
constexpr COLORREF kMenu = RGB(212, 208, 200);
} // namespace colors

// A paint: BeginPaint validates the update region, erases (WM_ERASEBKGND) when asked, and gives the clip
// box: the update region's bounds cut to what is visible, in client coordinates.
struct PAINTSTRUCT {
    RECT rcPaint{};
    BOOL fErase = FALSE;
};
void BeginPaint(HWND window, PAINTSTRUCT* ps);
void EndPaint(HWND window, const PAINTSTRUCT* ps);

class PaintDC {
  public:
    explicit PaintDC(Window* window);
    ~PaintDC();
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    RECT GetClipBox() const { return ps_.rcPaint; }
    const PAINTSTRUCT& Paint() const { return ps_; }

  private:
    Window* window_;
    PAINTSTRUCT ps_;
};

// Fills part of a window's client area on the layer's screen, cut to the visible region, and presents it.
void FillClientRect(HWND window, const RECT& client, COLORREF color);

// Why a layer-level default acted: seen by tests and the native decorations.
bool IsTrackingMoveOrSize();

} // namespace win
