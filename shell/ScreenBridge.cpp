/*
 * Connects a presenter to the window layer's screen. AttachDisplayToScreen builds one Bridge,
 * which PresentDisplay then drives; the presenter reaches the screen through ScreenSink, either by
 * handing over pixels or by writing into screen memory. Attaching also installs the query through
 * which a window's visible rectangles are looked up.
 */
#include "shell/ScreenBridge.h"

#include <memory>

#include "platform/ddraw/presenter.h"
#include "platform/ddraw/window_clipper.h"
#include "platform/win/window_system.h"

namespace shell {
namespace {

class ScreenSink : public ddraw::PresentSink {
  public:
    explicit ScreenSink(win::MemoryScreen* screen) : screen_(screen) {}
    // The screen keeps the desktop's size; a smaller mode shows in its top-left corner.
    void Resize(int, int) override {}
    void Present(const win::RECT& rect, const uint32_t* pixels, size_t stride) override {
        screen_->Blit(rect.left, rect.top, pixels, int(stride), rect.Width(), rect.Height());
        screen_->Present(rect);
    }
    // Lets the presenter write straight into the screen's rows. A rectangle that sticks out on any
    // side gets null, since the pointer would lead outside the pixels; right and bottom are
    // exclusive, so values equal to the size still fit.
    uint32_t* DirectTarget(const win::RECT& rect, size_t* stride) override {
        const win::SIZE size = screen_->Size();
        if (rect.left < 0 || rect.top < 0 || rect.right > size.cx || rect.bottom > size.cy) return nullptr;
        *stride = size_t(screen_->Pitch());
        return screen_->Row(rect.top) + rect.left;
    }
    void PresentedInPlace(const win::RECT& rect) override { screen_->Present(rect); }

  private:
    win::MemoryScreen* screen_;
};

// The presenter is built from a reference to sink, so sink must stay declared first: members are
// constructed in declaration order and destroyed in reverse.
struct Bridge {
    explicit Bridge(win::MemoryScreen* screen) : sink(screen), presenter(sink) {}
    ScreenSink sink;
    ddraw::Presenter presenter;
};
std::unique_ptr<Bridge> g_bridge;

} // namespace

void AttachDisplayToScreen(win::MemoryScreen* screen) {
    g_bridge.reset();
    if (!screen) return;
    g_bridge = std::make_unique<Bridge>(screen);
    ddraw::SetVisibleRegionQuery([](win::HWND window, std::vector<win::RECT>* out) {
        if (!win::IsWindow(window)) return false;
        const win::Region region = win::GetVisibleRegion(window, true);
        out->assign(region.Rects().begin(), region.Rects().end());
        return true;
    });
}

void DetachDisplayFromScreen() {
    ddraw::SetVisibleRegionQuery(nullptr);
    g_bridge.reset();
}

void PresentDisplay() {
    if (g_bridge) g_bridge->presenter.Present();
}

} // namespace shell
