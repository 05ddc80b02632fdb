/*
 * Tests the start-up screen in two parts: the layout functions and button pictures on their own,
 * then the whole dialog on a headless display. Each dialog test posts a task and enters the modal
 * loop, where the task injects mouse and key input or reads pixels. The task has to bring the
 * screen to an end, by a choice or by OnCancel, or the loop would go on. The return value and
 * Choice() are then checked after the loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestFixture.h"
#include "pictures/DDSurface.h"
#include "pictures/StandardPalette.h"
#include "pictures/TQXImage.h"
#include "shell/CStartupDlg.h"

namespace {

// One display size and the button, as an index into kStartupButtons, whose scaled rectangle is
// checked.
struct RectCase {
    int width, height, index;
    win::RECT expected;
};

// The two axes scale separately, by width / 800 and height / 600, and fractions are dropped. At
// 1920 x 1080 the factors are 2.4 and 1.8, so a right edge of 109 becomes 261.6 and then 261.
TEST(StartupLayout, ButtonRectanglesScaleWithTheDisplay) {
    const RectCase cases[] = {
        {1024, 768, 1, {12, 133, 139, 249}}, // 10*1.28=12.8, 104*1.28=133.12, 109*1.28=139.52, 195*1.28=249.6
        {800, 600, 0, {10, 7, 109, 104}},    // the design screen itself
        {800, 600, 5, {10, 479, 109, 574}},
        {1920, 1080, 2, {24, 351, 261, 520}}, // 195*1.8=351, 289*1.8=520.2
        {640, 480, 4, {8, 308, 87, 383}},     // 386*0.8=308.8, 479*0.8=383.2
    };
    for (const RectCase& c : cases) {
        const win::RECT r = ScaleStartupRect(kStartupButtons[size_t(c.index)].design, c.width, c.height);
        EXPECT_EQ(r, c.expected) << c.width << "x" << c.height << " button " << c.index;
    }
}

TEST(StartupLayout, FocusDecidesWhatEnterChooses) {
    EXPECT_EQ(StartupChoiceForFocus(kStartupNewPuzzleId), kChoiceNewPuzzle);
    EXPECT_EQ(StartupChoiceForFocus(kStartupLoadId), kChoiceLoad);
    EXPECT_EQ(StartupChoiceForFocus(kStartupNewNetGameId), kChoiceHostNetGame);
    EXPECT_EQ(StartupChoiceForFocus(kStartupJoinId), kChoiceJoinNetGame);
    EXPECT_EQ(StartupChoiceForFocus(kStartupExitId), kChoiceQuit);
    EXPECT_EQ(StartupChoiceForFocus(kStartupContinueId), kChoiceContinue);
    // With no button focused, Enter means the same as on Continue.
    EXPECT_EQ(StartupChoiceForFocus(0), kChoiceContinue);
}

TEST(StartupLayout, FrameByButtonState) {
    // The first flag outranks the others: when it is false, frame 0 is used even with both of them
    // set.
    EXPECT_EQ(StartupButtonFrame(false, true, true), 0);
    EXPECT_EQ(StartupButtonFrame(true, false, false), 1);
    EXPECT_EQ(StartupButtonFrame(true, true, false), 2);
    EXPECT_EQ(StartupButtonFrame(true, true, true), 3);
}

// A button's frame is drawn at its drawing position but shows only through its own window, which
// is shorter than the frame: every drawn pixel (panel, emblem, words) must fall within the rows the
// window shows, else the next button hides it. The rest of the frame stays transparent.
TEST(StartupLayout, ButtonPicturesStayWithinTheRowsTheirWindowsShow) {
    constexpr uint8_t kUnwritten = 0xFE; // a static colour the artwork never uses
    for (int b = 0; b < 6; ++b) {
        const StartupButtonLayout& button = kStartupButtons[size_t(b)];
        // Subtracting the drawing position turns design rows into rows counted from the top of the
        // frame. The end row is exclusive.
        const int firstShown = button.design.top - button.drawAt.y;
        const int endShown = button.design.bottom - button.drawAt.y;
        TQXImage picture;
        ASSERT_EQ(picture.LoadResource(button.pictureId), 1) << button.pictureId;
        ASSERT_EQ(picture.FrameCount(), 4);
        for (int f = 0; f < 4; ++f) {
            const win::SIZE size = picture.FrameSize(f);
            DDSurface s;
            ASSERT_TRUE(s.Create(size.cx, size.cy, 8));
            // Filling first makes it possible to tell what Draw wrote: a pixel that still holds
            // this value afterwards was transparent.
            s.Fill(kUnwritten, nullptr);
            picture.Draw(s, f, 0, 0);
            const uint8_t* p = static_cast<const uint8_t*>(s.Lock());
            ASSERT_NE(p, nullptr);
            int outside = 0, lastDrawnRow = -1, drawnInside = 0;
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x) {
                    // Rows are stepped by the surface's pitch, which can be larger than its width.
                    if (p[size_t(y) * s.Pitch() + x] == kUnwritten) continue;
                    lastDrawnRow = y;
                    if (y < firstShown || y >= endShown)
                        ++outside;
                    else
                        ++drawnInside;
                }
            s.Unlock();
            EXPECT_EQ(outside, 0) << "button " << b << " frame " << f << ": drawn down to row "
                                  << lastDrawnRow << ", its window shows rows " << firstShown << " to "
                                  << endShown - 1;
            // More than half of the visible area must be drawn; otherwise an empty picture would
            // pass the check above.
            EXPECT_GT(drawnInside, size.cx * (endShown - firstShown) / 2) << "button " << b << " frame " << f;
        }
    }
}

// Halves are cut to whole pixels: {10, 7, 109, 104} gives 59, 55.
win::POINT Centre(const win::RECT& r) {
    return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class StartupScreenTest : public HeadlessShell {
  protected:
    // Runs the screen; `act` runs inside its modal loop once it is up.
    int Run(CStartupDlg& dialog, std::function<void()> act) {
        // The task has to be queued first, because DoModal does not return until the screen has
        // ended.
        win::PostTask(std::move(act));
        return dialog.DoModal();
    }
};

// There is no click here: moving the mouse over a button gives it the focus, and Enter chooses the
// focused button.
TEST_F(StartupScreenTest, EnterPicksTheButtonUnderTheMouse) {
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    const win::POINT load = Centre(dialog.ButtonRect(2));
    const int result = Run(dialog, [&] {
        // The global pointer is set only while the screen is up, and must be null again once
        // DoModal has returned.
        EXPECT_EQ(shell::StartupScreen, &dialog);
        win::InjectMouseMove(load);
        win::InjectKey(win::VK_RETURN, true);
        win::InjectKey(win::VK_RETURN, false);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(dialog.Choice(), kChoiceLoad);
    EXPECT_EQ(shell::StartupScreen, nullptr);
}

// Shows where the focus starts: on the new puzzle button, although Continue is enabled here.
TEST_F(StartupScreenTest, EnterWithoutMovingChoosesTheNewPuzzleButton) {
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    const int result = Run(dialog, [] {
        win::InjectKey(win::VK_RETURN, true);
        win::InjectKey(win::VK_RETURN, false);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(dialog.Choice(), kChoiceNewPuzzle);
}

TEST_F(StartupScreenTest, ClicksAndEscape) {
    struct Case {
        int button;
        int result;
        int32_t choice;
    };
    // Exit is the only button that ends the screen with IDCANCEL. Button 2, Load, is left out
    // because the Enter test above covers it.
    const Case cases[] = {
        {1, win::IDOK, kChoiceNewPuzzle},   {3, win::IDOK, kChoiceHostNetGame},
        {4, win::IDOK, kChoiceJoinNetGame}, {5, win::IDCANCEL, kChoiceQuit},
        {0, win::IDOK, kChoiceContinue},
    };
    // A click ends the dialog, so each case needs a new one.
    for (const Case& c : cases) {
        CStartupDlg dialog(frame_.get(), kWidth, kHeight);
        const win::POINT p = Centre(dialog.ButtonRect(c.button));
        const int result = Run(dialog, [p] {
            win::InjectMouseMove(p);
            win::InjectMouseButton(win::MouseButton::Left, true, p);
            win::InjectMouseButton(win::MouseButton::Left, false, p);
        });
        EXPECT_EQ(result, c.result) << "button " << c.button;
        EXPECT_EQ(dialog.Choice(), c.choice) << "button " << c.button;
    }
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    // Pressing the key is enough, and the outcome is the same as for Exit.
    EXPECT_EQ(Run(dialog, [] { win::InjectKey(win::VK_ESCAPE, true); }), win::IDCANCEL);
    EXPECT_EQ(dialog.Choice(), kChoiceQuit);
}

TEST_F(StartupScreenTest, DisabledContinueKeepsTheFocusAndIgnoresClicks) {
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    dialog.SetContinueEnabled(false);
    const win::POINT cont = Centre(dialog.ButtonRect(0));
    const win::POINT join = Centre(dialog.ButtonRect(4));
    const int result = Run(dialog, [&] {
        // The focus is first moved to Join, so that the later checks can tell an unchanged focus
        // from one taken by Continue.
        win::InjectMouseMove(join);
        win::PumpMessages();
        EXPECT_EQ(win::GetFocus(), &dialog.Button(4));
        win::InjectMouseMove(cont);
        win::InjectMouseButton(win::MouseButton::Left, true, cont);
        win::InjectMouseButton(win::MouseButton::Left, false, cont);
        // Lets the click be handled completely before the checks, which would otherwise prove
        // nothing.
        win::PumpMessages();
        EXPECT_TRUE(dialog.IsWindow()) << "a click on the disabled button ended the screen";
        EXPECT_EQ(win::GetFocus(), &dialog.Button(4));
        // Ends the screen and confirms the focus a second time, since the choice must be Join.
        win::InjectKey(win::VK_RETURN, true);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(dialog.Choice(), kChoiceJoinNetGame);
}

// Each button window is painted whole, also where it reaches past its picture's frame (the Exit
// button's window is two design rows taller than its frame): nothing the display held before may
// stay visible. The display is first filled with a static colour the artwork never uses.
TEST_F(StartupScreenTest, TheScreenAndItsButtonsCoverEveryPixel) {
    constexpr uint8_t kStaleIndex = 250;
    win::PALETTEENTRY standard[256];
    GetStandardPaletteEntries(standard);
    // The screen reports colours and not palette indices, so the index is turned into its red,
    // green and blue value for comparison.
    const uint32_t stalePixel = uint32_t(standard[kStaleIndex].peRed) << 16 |
                                uint32_t(standard[kStaleIndex].peGreen) << 8 | standard[kStaleIndex].peBlue;
    // Has to happen before the dialog paints, so that whatever it fails to cover keeps this
    // colour.
    shell::GameDisplay->Fill(kStaleIndex, nullptr);
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    dialog.SetContinueEnabled(false);
    std::vector<std::string> stale;
    Run(dialog, [&] {
        win::PumpMessages();
        for (int b = 0; b < 6; ++b) {
            const win::RECT r = dialog.ButtonRect(b);
            // Counting row by row lets a failure name the button and the rows that were left
            // unpainted.
            for (int y = r.top; y < r.bottom; ++y) {
                int count = 0;
                for (int x = r.left; x < r.right; ++x)
                    count += screen_->Pixel(x, y) == stalePixel;
                if (count)
                    stale.push_back("button " + std::to_string(b) + " row " + std::to_string(y) + ": " +
                                    std::to_string(count) + " pixels");
            }
        }
        // The second count takes in the whole display, including the splash between and beside the
        // buttons.
        int all = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                all += screen_->Pixel(x, y) == stalePixel;
        if (all) stale.push_back(std::to_string(all) + " pixels of the screen in all");
        dialog.OnCancel();
    });
    EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
}

TEST_F(StartupScreenTest, ButtonsShowTheirPicturesOnTheScreen) {
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    dialog.SetContinueEnabled(false);
    // The Load button's middle, normal and then focused: the pictures differ there.
    const win::RECT load = dialog.ButtonRect(2);
    const win::POINT probe = Centre(load);
    uint32_t normal = 0, focused = 0, splashAt = 0;
    Run(dialog, [&] {
        win::PumpMessages();
        normal = screen_->Pixel(probe.x, probe.y);
        splashAt = screen_->Pixel(600, 700);
        win::InjectMouseMove(probe);
        // A second task is used so that control returns to the modal loop after the mouse move and
        // the focused picture can be painted. The captured locals are still alive then, because
        // Run does not return before this task calls OnCancel.
        win::PostTask([&] {
            win::PumpMessages();
            focused = screen_->Pixel(probe.x, probe.y);
            dialog.OnCancel();
        });
    });
    // Zero is black and also the starting value, so this fails as well if the task never read the
    // screen.
    EXPECT_NE(normal, 0u) << "the button was not drawn";
    EXPECT_NE(normal, focused) << "focus did not change the picture";
    EXPECT_NE(splashAt, 0u) << "no splash behind the buttons";
}

} // namespace

namespace {

TEST_F(StartupScreenTest, SwitchingAwayHidesTheScreenAndComingBackShowsIt) {
    CStartupDlg dialog(frame_.get(), kWidth, kHeight);
    // Since shown starts as false, the test also fails if the task never runs.
    bool hidden = true, shown = false;
    Run(dialog, [&] {
        win::NotifyAppActivation(false);
        // Activation changes take effect through messages, so each one is pumped before the
        // visibility is read.
        win::PumpMessages();
        hidden = !dialog.IsWindowVisible();
        win::NotifyAppActivation(true);
        win::PumpMessages();
        shown = dialog.IsWindowVisible();
        dialog.OnCancel();
    });
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown);
}

} // namespace
