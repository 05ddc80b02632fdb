// The About box drawn headless on an 8-bit display: the picture at the client area's origin, the
// strip below it the dialog's face, and the game's palette back once it closes.
#include <gtest/gtest.h>

#include <memory>

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/TQXImage.h"
#include "platform/ddraw/palette.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CAboutDlg.h"
#include "shell/CMainFrame.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"

namespace {

// The memory screen, the display and the back buffer are all made this size.
constexpr int kWidth = 1024, kHeight = 768;

// Each test gets a window system, a frame window, an 8-bit display and a back buffer, built in
// order of dependence: the display takes the frame as its window, and the back buffer is made
// compatible with the display.
class AboutBox : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = std::make_unique<win::MemoryScreen>(kWidth, kHeight);
        win::InitWindowSystem(screen_.get());
        // Starts from default headless settings, so nothing set by an earlier test carries over.
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        shell::AttachDisplayToScreen(screen_.get());
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->CreateFrame());
        frame_->ShowWindow(win::SW_SHOW);
        shell::GameDisplay = std::make_unique<DDDisplay>();
        ASSERT_TRUE(shell::GameDisplay->Create(frame_.get(), kWidth, kHeight, 8, TRUE, TRUE));
        shell::BackBuffer = std::make_unique<DDSurface>();
        ASSERT_TRUE(shell::BackBuffer->CreateCompatible(*shell::GameDisplay, kWidth, kHeight));
        // The game's colours: a grey ramp, unlike the About picture's.
        for (int i = 0; i < 256; ++i)
            game_[i] = win::PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        // The ramp goes into the back buffer first and is copied from there to the display, so
        // both hold the colours that must return after the dialog closes.
        ASSERT_TRUE(shell::BackBuffer->SetPaletteEntries(game_, FALSE));
        ASSERT_TRUE(shell::GameDisplay->CopyPaletteFrom(*shell::BackBuffer, FALSE));
    }
    // Undoes SetUp in reverse: surface, display, frame, window system, and last the screen, whose
    // raw pointer the window system was given. The null checks matter because googletest runs
    // TearDown even when an ASSERT stopped SetUp halfway.
    void TearDown() override {
        shell::BackBuffer.reset();
        if (shell::GameDisplay) shell::GameDisplay->Shutdown();
        shell::GameDisplay.reset();
        if (frame_ && frame_->IsWindow()) frame_->DestroyWindow();
        frame_.reset();
        shell::DetachDisplayFromScreen();
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
    }
    win::PALETTEENTRY DisplayEntry(int index) {
        win::PALETTEENTRY e{};
        shell::GameDisplay->DirectDrawPalette()->GetEntries(0, win::DWORD(index), 1, &e);
        return e;
    }

    std::unique_ptr<win::MemoryScreen> screen_;
    std::unique_ptr<CMainFrame> frame_;
    // Kept for the whole test as the reference for the palette check after closing.
    win::PALETTEENTRY game_[256];
};

TEST_F(AboutBox, PictureDrawnAtTheClientOriginAndGameColoursBackAfterClose) {
    TQXImage image;
    ASSERT_EQ(image.LoadResource(kAboutPictureId), 1);
    ASSERT_EQ(image.FrameSize(0).cx, kAboutPictureWidth);
    ASSERT_EQ(image.FrameSize(0).cy, kAboutPictureHeight);
    DDSurface reference;
    // An 8-bit surface holds palette indices, so the expected colours come from the image's own
    // palette and not from the display's.
    ASSERT_TRUE(reference.Create(kAboutPictureWidth, kAboutPictureHeight, 8));
    image.Draw(reference, 0, 0, 0);
    const auto palette = image.Palette();
    // 256 colours of three bytes make 768, so the highest index, 255, reads bytes 765 to 767 and
    // stays in range.
    ASSERT_GE(palette.size(), 768u);

    CAboutDlg about(frame_.get());
    bool checked = false;
    // DoModal returns only once the dialog has closed, so the checks are posted beforehand and run
    // inside its message loop. The flag checked shows that they got to the end.
    win::PostTask([&] {
        ASSERT_TRUE(about.IsWindow());
        EXPECT_EQ(about.GetWindowText(), "About Varnacle Vesk");
        EXPECT_TRUE(about.PictureReady());
        const win::RECT client = about.ClientRect();
        EXPECT_GE(client.right, kAboutPictureWidth);
        const win::RECT ok = about.OkButton().RectInParent();
        EXPECT_EQ(ok.left, 218);
        EXPECT_EQ(ok.top, 92);
        EXPECT_EQ(ok.Width(), 62);
        EXPECT_EQ(ok.Height(), 24);
        EXPECT_EQ(about.VersionLine().GetDlgCtrlID(), win::UINT(kAboutVersionId));
        EXPECT_EQ(about.VersionLine().RectInParent().left, 12);
        EXPECT_EQ(about.VersionLine().RectInParent().top, 376);
        EXPECT_EQ(about.VersionLine().GetWindowText().rfind("Version 1.0", 0), 0u);
        // Handles the messages still waiting, painting included, before pixels are read from the
        // screen.
        win::PumpMessages();
        win::POINT origin{0, 0};
        about.ClientToScreen(&origin);
        // Pixels of the picture away from the OK button, the bottom row included.
        const win::POINT samples[] = {{0, 0}, {40, 60}, {164, 290}, {300, 200}, {5, 371}, {327, 10}};
        uint8_t* bits = reference.Lock();
        ASSERT_NE(bits, nullptr);
        for (const win::POINT p : samples) {
            // Rows are Pitch bytes apart, which may be more than the width: sample (40, 60) is the
            // byte at 60 * Pitch + 40.
            const uint8_t index = bits[size_t(p.y) * reference.Pitch() + size_t(p.x)];
            // Packs red, green and blue into 0x00RRGGBB, the form compared with the screen pixel.
            // Index 2, for instance, takes bytes 6, 7 and 8.
            const uint32_t expected = uint32_t(palette[index * 3]) << 16 |
                                      uint32_t(palette[index * 3 + 1]) << 8 |
                                      uint32_t(palette[index * 3 + 2]);
            EXPECT_EQ(screen_->Pixel(origin.x + p.x, origin.y + p.y), expected) << p.x << "," << p.y;
        }
        reference.Unlock();
        // Below the picture: the dialog's own face, left of the version line.
        EXPECT_EQ(screen_->Pixel(origin.x + 4, origin.y + 385), win::ToRgb32(win::colors::kButtonFace))
            << "client " << client.right << "x" << client.bottom << " at " << origin.x << "," << origin.y;
        // The version line and the OK button carry their words in dark ink.
        auto inkIn = [&](win::Window& child) {
            win::RECT r = child.ClientRect();
            child.ClientToScreen(&r);
            int ink = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ink += screen_->Pixel(x, y) == 0 ? 1 : 0;
            return ink;
        };
        EXPECT_GT(inkIn(about.VersionLine()), 20);
        EXPECT_GT(inkIn(about.OkButton()), 20);
        checked = true;
        // Posted, not sent, so the dialog handles the click after this task has returned; it then
        // ends DoModal with IDOK.
        about.PostMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED));
    });
    EXPECT_EQ(about.DoModal(), win::IDOK);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(about.PictureReady());
    // Both ends of the ramp and some entries between; entry 17, for example, must again be 17 in
    // red and blue.
    for (int i : {0, 17, 128, 200, 255}) {
        const win::PALETTEENTRY e = DisplayEntry(i);
        EXPECT_EQ(e.peRed, game_[i].peRed) << i;
        EXPECT_EQ(e.peBlue, game_[i].peBlue) << i;
    }
}

TEST_F(AboutBox, EscapeAndTheCloseBoxCancel) {
    CAboutDlg about(frame_.get());
    win::PostTask([] { win::InjectKey(win::VK_ESCAPE, true); });
    EXPECT_EQ(about.DoModal(), win::IDCANCEL);
    CAboutDlg again(frame_.get());
    // Goes straight to the second dialog's window, whereas the Escape key above is injected as
    // keyboard input.
    win::PostTask([&] { again.PostMessage(win::WM_CLOSE); });
    EXPECT_EQ(again.DoModal(), win::IDCANCEL);
}

} // namespace
