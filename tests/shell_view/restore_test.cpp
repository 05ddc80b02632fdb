// The view's first paint after Minimize makes the display again: the windows that stand over the
// view on their own (the tool palette, owned by the view) are drawn again too, children and all.
#include <gtest/gtest.h>

#include "shell/ScreenBridge.h"
#include "tests/shell_view/view_fixture.h"

namespace {

constexpr win::UINT kMinimize = 32847;
constexpr win::COLORREF kRed = 0x0000FF; // COLORREF 0x00BBGGRR

// A window that fills its client area with one colour whenever it paints.
class PlainWindow : public win::Window {
  public:
    explicit PlainWindow(win::COLORREF colour) : colour_(colour) {}
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message != win::WM_PAINT) return Window::WindowProc(message, wParam, lParam);
        win::PaintDC dc(this);
        win::FillClientRect(this, ClientRect(), colour_);
        return 0;
    }

  private:
    win::COLORREF colour_;
};

// The display presented onto the layer's screen, as in the program.
class RestoreTest : public ViewFixture {
  protected:
    void TearDown() override {
        shell::DetachDisplayFromScreen();
        ViewFixture::TearDown();
    }
};

TEST_F(RestoreTest, WindowsOverTheViewAreDrawnAgainAfterARestore) {
    Start(320, 240, 24);
    shell::AttachDisplayToScreen(screen.get());
    shell::GetViewHooks().present = [] { shell::PresentDisplay(); };
    PaintAll();
    // A palette-like window owned by the view, with a child button.
    PlainWindow owned(0x808080);
    ASSERT_TRUE(
        owned.Create("Tools", win::WS_POPUP | win::WS_VISIBLE, win::RECT{20, 20, 120, 120}, view.get()));
    PlainWindow button(kRed);
    ASSERT_TRUE(button.Create("", win::WS_CHILD | win::WS_VISIBLE, win::RECT{10, 10, 60, 60}, &owned));
    win::PumpMessages();
    ASSERT_EQ(screen->Pixel(50, 50), 0xFF0000u) << "the button is not drawn to begin with";

    view->SendMessage(win::WM_COMMAND, kMinimize);
    win::PumpMessages();
    ASSERT_TRUE(frame->IsIconic());
    frame->ShowWindow(win::SW_RESTORE);
    PaintAll();
    PaintAll();
    EXPECT_EQ(shell::RestorePending, 0u);
    EXPECT_EQ(screen->Pixel(50, 50), 0xFF0000u) << "the button was not drawn again after the restore";
    EXPECT_EQ(screen->Pixel(25, 25), 0x808080u) << "the owned window was not drawn again after the restore";
    button.DestroyWindow();
    owned.DestroyWindow();
}

} // namespace
