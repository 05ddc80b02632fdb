/*
 * Drives a display through its whole life on a simulated screen: creation, mode changes, loss and
 * restoring of surfaces, switching between full screen and window, drawing and shutdown. A test
 * creates the display, steers the DirectDraw layer's answers through its setters, and then reads
 * the result from the primary surface, the palette or the current display mode. Those answers, the
 * system palette and the shared DirectDraw object are global, so a forced failure is taken back
 * before the step that is meant to succeed.
 */
#include <vector>

#include "display_fixture.h"

using ddraw::Format24;
using ddraw::Format565;
using ddraw::Format8;

namespace {

// Gives a palette that differs from the initial system palette and changes with the seed. The sums
// wrap at 256: entry 100 of Ramp(5) is {49, 97, 155}, from 305 - 256, 100 ^ 5 and 255 - 100.
std::array<win::PALETTEENTRY, 256> Ramp(int seed) {
    std::array<win::PALETTEENTRY, 256> e{};
    for (int i = 0; i < 256; ++i)
        e[size_t(i)] = win::PALETTEENTRY{uint8_t(i * 3 + seed), uint8_t(i ^ seed), uint8_t(255 - i), 0};
    return e;
}

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one.
std::array<win::PALETTEENTRY, 256> EntriesOf(const DDSurface& s) {
    std::array<win::PALETTEENTRY, 256> e{};
    EXPECT_TRUE(s.GetPaletteEntries(e.data()));
    return e;
}

// The flags byte is left out of the comparison. ASSERT ends just this helper at the first
// difference; the calling test runs on.
void ExpectSameColours(const std::array<win::PALETTEENTRY, 256>& a,
                       const std::array<win::PALETTEENTRY, 256>& b) {
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(a[i].peRed, b[i].peRed) << i;
        ASSERT_EQ(a[i].peGreen, b[i].peGreen) << i;
        ASSERT_EQ(a[i].peBlue, b[i].peBlue) << i;
    }
}

} // namespace

TEST_F(DisplayTest, FirstCreationSavesTheSystemPaletteAndUsesItAt8Bits) {
    DDDisplay& d = MakeDisplay();
    // Before the first creation the state is neither windowed (0) nor full screen (1).
    EXPECT_EQ(d.FullScreenState(), -1);
    EXPECT_TRUE(d.IsDisplay());
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    EXPECT_TRUE(d.SystemPaletteSaved());
    ExpectSameColours(EntriesOf(d), InitialSystemPalette());
    // The palette and clipper are attached to the primary surface; the clipper follows the window.
    std::shared_ptr<ddraw::Palette> p;
    ASSERT_EQ(d.DirectDrawSurface()->GetPalette(&p), ddraw::DD_OK);
    EXPECT_EQ(p.get(), d.DirectDrawPalette());
    std::shared_ptr<ddraw::Clipper> c;
    ASSERT_EQ(d.DirectDrawSurface()->GetClipper(&c), ddraw::DD_OK);
    EXPECT_EQ(c->GetHWnd(), window);
    EXPECT_EQ(SharedDirectDraw()->CooperativeLevel(), FullScreenCooperativeLevel);
}

TEST_F(DisplayTest, ChangeModeToTheCurrentModeDoesNothing) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    ddraw::Surface* before = d.DirectDrawSurface();
    // The surface pointer and this counter together show that no mode was set, not even the same
    // one again.
    const uint64_t modes = ddraw::DisplayModeGeneration();
    EXPECT_TRUE(d.ChangeMode(1024, 768, 8, 1));
    // Here -1 stands for the current depth and the current state, so this asks for the same mode
    // as the call above.
    EXPECT_TRUE(d.ChangeMode(1024, 768, -1, -1));
    EXPECT_EQ(d.DirectDrawSurface(), before);
    EXPECT_EQ(ddraw::DisplayModeGeneration(), modes);
}

TEST_F(DisplayTest, ChangingFrom8To8BitsAtAnotherSizeKeepsThePalette) {
    ddraw::ConfigureScreen(
        1024, 768, {Mode(1024, 768, Format8()), Mode(800, 600, Format8()), Mode(1024, 768, Format565())});
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    auto colours = Ramp(5);
    // Colours unlike the system palette are needed here, or a palette rebuilt from the system one
    // would pass as a kept one.
    ASSERT_TRUE(d.SetPaletteEntries(colours.data(), FALSE));
    ASSERT_TRUE(d.ChangeMode(800, 600, 8, -1));
    EXPECT_EQ(d.Width(), 800);
    EXPECT_EQ(d.Height(), 600);
    EXPECT_EQ(d.Depth(), 8);
    ExpectSameColours(EntriesOf(d), Ramp(5));
    std::shared_ptr<ddraw::Palette> attached;
    // The new primary surface must carry the display's palette object, not merely have equal
    // colours.
    ASSERT_EQ(d.DirectDrawSurface()->GetPalette(&attached), ddraw::DD_OK);
    EXPECT_EQ(attached.get(), d.DirectDrawPalette());

    // Through 16 bits and back the palette is the system one again.
    ASSERT_TRUE(d.ChangeMode(1024, 768, 16, -1));
    // Leaving 8 bits drops the palette, which is why the colours of Ramp(5) do not come back
    // below.
    EXPECT_FALSE(d.HasPalette());
    EXPECT_EQ(d.Depth(), 16);
    ASSERT_TRUE(d.ChangeMode(1024, 768, 8, -1));
    ExpectSameColours(EntriesOf(d), InitialSystemPalette());
}

TEST_F(DisplayTest, AModeChangeLosesOffScreenSurfacesAndTheyAreRestoredOnUse) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    DDSurface picture;
    // The picture has a depth of its own, 24 bits, while the display runs at 8.
    ASSERT_TRUE(picture.Create(16, 16, 24));
    ASSERT_TRUE(picture.Fill(0x123456, nullptr));
    ASSERT_TRUE(d.ChangeMode(1024, 768, 24, -1));
    EXPECT_EQ(picture.DirectDrawSurface()->IsLost(), ddraw::DDERR_SURFACELOST);
    // The new primary surface is in the new format and not lost.
    EXPECT_EQ(d.DirectDrawSurface()->IsLost(), ddraw::DD_OK);
    EXPECT_EQ(d.DirectDrawSurface()->Format().dwRGBBitCount, 24u);
    EXPECT_EQ(d.Depth(), 24);

    picture.Fill(0x00FF00, nullptr); // a fill restores first
    EXPECT_EQ(picture.DirectDrawSurface()->IsLost(), ddraw::DD_OK);
    d.Blit(picture, 10, 20);
    // Row 20, column 10, at 3 bytes a pixel: the top left corner of the blitted picture. Its bytes
    // lie in the order blue, green, red, so 0x00FF00 has its FF in the middle.
    const uint8_t* px = d.DirectDrawSurface()->Memory() + 20 * d.Pitch() + 10 * 3;
    EXPECT_EQ(px[0], 0x00);
    EXPECT_EQ(px[1], 0xFF);
    EXPECT_EQ(px[2], 0x00);
}

TEST_F(DisplayTest, RestorePrimarySurfaceOnlyWhenLost) {
    EXPECT_FALSE(RestorePrimarySurface()); // no display
    DDDisplay& d = MakeDisplay();
    EXPECT_FALSE(RestorePrimarySurface()); // no primary surface yet
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    EXPECT_FALSE(RestorePrimarySurface());
    d.DirectDrawSurface()->MarkLost();
    // The result tells that the surface was found lost. Once it is restored, the next call has
    // nothing to do and answers FALSE.
    EXPECT_TRUE(RestorePrimarySurface());
    EXPECT_EQ(d.DirectDrawSurface()->IsLost(), ddraw::DD_OK);
    EXPECT_FALSE(RestorePrimarySurface());
}

TEST_F(DisplayTest, MinimiseGivesTheDesktopModeBackAndReactivateTakesTheModeAgain) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 16, TRUE, TRUE));
    DDSurface back;
    ASSERT_TRUE(back.CreateCompatible(d, -1, -1));
    d.RestoreScreenMode();
    // 32 bits is the desktop's depth, to which the screen returns when the display gives up its
    // 16-bit mode.
    EXPECT_EQ(ddraw::CurrentDisplayMode().format.dwRGBBitCount, 32u);
    // The primary surface cannot come back while the screen is in another mode.
    EXPECT_TRUE(RestorePrimarySurface());
    // The TRUE above therefore does not mean that the surface is usable again; IsLost has to be
    // asked.
    EXPECT_EQ(d.DirectDrawSurface()->IsLost(), ddraw::DDERR_SURFACELOST);
    EXPECT_EQ(back.DirectDrawSurface()->IsLost(), ddraw::DDERR_SURFACELOST);

    // DirectDraw still remembers the window: the tolerated result is accepted.
    ddraw::QueueCooperativeLevelResults({ddraw::DDERR_HWNDALREADYSET});
    d.Reactivate();
    // The mode has to be back before the primary surface can be restored, so both are checked
    // after the one call.
    EXPECT_EQ(ddraw::CurrentDisplayMode().format.dwRGBBitCount, 16u);
    EXPECT_EQ(d.DirectDrawSurface()->IsLost(), ddraw::DD_OK);
    EXPECT_EQ(d.Depth(), 16);
    EXPECT_FALSE(RestorePrimarySurface());
}

// Two results of setting the cooperative level are tolerated, because they say that the window or
// the exclusive level is already held. The third stands for any real failure.
TEST_F(DisplayTest, ADisplayIsRecreatedWhileDirectDrawRemembersTheWindow) {
    struct Case {
        ddraw::HRESULT result;
        bool created;
    };
    for (const Case c :
         {Case{ddraw::DDERR_HWNDALREADYSET, true}, Case{ddraw::DDERR_EXCLUSIVEMODEALREADYSET, true},
          Case{ddraw::DDERR_GENERIC, false}}) {
        SCOPED_TRACE(c.result);
        DDDisplay first;
        ASSERT_TRUE(first.Create(window, 1024, 768, 8, TRUE, TRUE));
        // The first display gives up its interfaces, but the shared DirectDraw object must outlive
        // them for the second display to meet it.
        first.ReleaseInterfaces();
        // A new display on the same DirectDraw object, which still holds the exclusive level.
        DDDisplay second;
        ddraw::QueueCooperativeLevelResults({c.result});
        // Create returns an integer truth value; the comparison makes it a bool that can be
        // matched with the expected one.
        EXPECT_EQ(second.Create(window, 1024, 768, 8, TRUE, TRUE) != FALSE, c.created);
        // Any other failure drops the shared DirectDraw object; the next creation makes a new one.
        EXPECT_EQ(SharedDirectDraw() != nullptr, c.created);
        if (!c.created) {
            // The queued result has been used up, so the same call now succeeds on a new
            // DirectDraw object.
            EXPECT_TRUE(second.Create(window, 1024, 768, 8, TRUE, TRUE));
            EXPECT_NE(SharedDirectDraw(), nullptr);
        }
    }
}

// The old primary surface is given up before the new mode is known to work. After a failure the
// display has none, yet a later ChangeMode on the same object can still succeed.
TEST_F(DisplayTest, AFailedModeChangeLeavesNoPrimarySurface) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    EXPECT_FALSE(d.ChangeMode(1024, 768, 15, -1)); // no such mode
    EXPECT_EQ(d.DirectDrawSurface(), nullptr);
    // This result stays in force until it is set again, unlike the queued cooperative level
    // results.
    ddraw::SetDisplayModeResult(ddraw::DDERR_GENERIC);
    EXPECT_FALSE(d.ChangeMode(1024, 768, 16, -1));
    EXPECT_EQ(d.DirectDrawSurface(), nullptr);
    ddraw::SetDisplayModeResult(ddraw::DD_OK);
    EXPECT_TRUE(d.ChangeMode(1024, 768, 16, -1));
    EXPECT_NE(d.DirectDrawSurface(), nullptr);
}

TEST_F(DisplayTest, WindowedStateUsesTheClientOriginAndKeepsTheWindowOnScreen) {
    std::vector<win::RECT> moves;
    win::RECT windowRect{10, 50, 10 + 640, 50 + 480};
    // The four hooks give the client area's origin on the screen, the window's rectangle, the
    // window rectangle needed around a client area, and the move itself. The frame here is 4
    // pixels at the left, right and bottom and 26 at the top, so the client origin is (10 + 4, 50
    // + 26) = (14, 76).
    SetDisplayWindowHooks(
        DisplayWindowHooks{[](win::HWND) {
                               return win::POINT{14, 76};
                           },
                           [&](win::HWND) { return windowRect; },
                           [](const win::RECT& c) {
                               return win::RECT{c.left - 4, c.top - 26, c.right + 4, c.bottom + 4};
                           },
                           [&](win::HWND, const win::RECT& r) { moves.push_back(r); }});
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 640, 480, 32, FALSE, TRUE));
    EXPECT_EQ(d.FullScreenState(), 0);
    // In a window the draw offset is the client origin, because the primary surface covers the
    // whole desktop and drawing has to land inside the window.
    EXPECT_EQ(d.OffsetX(), 14);
    EXPECT_EQ(d.OffsetY(), 76);
    EXPECT_EQ(SharedDirectDraw()->CooperativeLevel(), ddraw::DDSCL_NORMAL);
    // Windowed, the primary surface is the desktop.
    EXPECT_EQ(d.Width(), 1024);
    EXPECT_EQ(d.RequestedWidth(), 640);

    ASSERT_TRUE(d.ChangeMode(800, 600, -1, -1));
    // Creation moved nothing; the one move comes from the new size.
    ASSERT_EQ(moves.size(), 1u);
    // Left edge 10 - 4 = 6 is moved to 30; the top edge 50 - 26 = 24 to 30.
    EXPECT_EQ(moves[0], (win::RECT{30, 30, 30 + 808, 30 + 630}));
}

TEST_F(DisplayTest, ToggleFullScreenSwitchesStateAndReportsAFailedCreation) {
    DDDisplay& d = MakeDisplay();
    EXPECT_FALSE(d.ToggleFullScreen()); // no primary surface
    ASSERT_TRUE(d.Create(window, 1024, 768, 16, TRUE, TRUE));
    ASSERT_TRUE(d.ToggleFullScreen());
    EXPECT_EQ(d.FullScreenState(), 0);
    // Going to a window gives the desktop its own mode back, 32 bits instead of the 16 the display
    // had set.
    EXPECT_EQ(ddraw::CurrentDisplayMode().format.dwRGBBitCount, 32u);
    ddraw::SetDisplayModeResult(ddraw::DDERR_GENERIC);
    // Returning to full screen has to set the display mode, so the forced result makes the toggle
    // fail.
    EXPECT_FALSE(d.ToggleFullScreen());
    ddraw::SetDisplayModeResult(ddraw::DD_OK);
    // ChangeMode across states ends in the requested state.
    ASSERT_TRUE(d.ChangeMode(1024, 768, 8, 1));
    EXPECT_EQ(d.FullScreenState(), 1);
    EXPECT_EQ(d.Depth(), 8);
}

TEST_F(DisplayTest, ShutdownGivesTheSystemPaletteBack) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    auto colours = Ramp(9);
    ASSERT_TRUE(d.SetPaletteEntries(colours.data(), FALSE));
    // Both the system palette and its use are changed here, so that Shutdown has two things to put
    // back.
    ddraw::SetSystemPalette(Ramp(9).data()); // the picture's palette was realised
    ddraw::SetSystemPaletteUse(ddraw::SYSPAL_NOSTATIC);
    d.Shutdown();
    std::array<win::PALETTEENTRY, 256> now{};
    ASSERT_EQ(ddraw::GetSystemPaletteEntries(window, 0, 256, now.data()), 256u);
    ExpectSameColours(now, InitialSystemPalette());
    EXPECT_EQ(ddraw::GetSystemPaletteUse(), ddraw::SYSPAL_STATIC);
    EXPECT_EQ(d.DirectDrawSurface(), nullptr);
}

TEST_F(DisplayTest, BlitsIntoTheDisplayAreCutToTheWindowsVisibleRegion) {
    win::HWND other = reinterpret_cast<win::HWND>(uintptr_t(0x2000));
    // The region has two parts with a gap at columns 4 and 5, so a blit cut to a single bounding
    // rectangle would be caught. Returning false means that the region cannot be found.
    ddraw::SetVisibleRegionQuery([&](win::HWND w, std::vector<win::RECT>* out) {
        if (w == other) return false; // destroyed
        out->push_back(win::RECT{0, 0, 4, 4});
        out->push_back(win::RECT{6, 0, 8, 2});
        return true;
    });
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    DDSurface src;
    ASSERT_TRUE(src.Create(8, 8, 8));
    ASSERT_TRUE(src.Fill(7, nullptr));
    d.Blit(src, 0, 0);
    const uint8_t* m = d.DirectDrawSurface()->Memory();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // Right and bottom edges are exclusive. Pixel (3, 3) is drawn, (4, 0) lies in the gap,
            // and (6, 2) is below the second part.
            const bool visible = (x < 4 && y < 4) || (x >= 6 && x < 8 && y < 2);
            ASSERT_EQ(m[y * d.Pitch() + x], visible ? 7 : 0) << x << "," << y;
        }
    // With no region to be had the blit draws nothing, so the 7 from the first blit stays where a
    // 9 would have gone.
    d.Clipper()->SetHWnd(0, other);
    ASSERT_TRUE(src.Fill(9, nullptr));
    d.Blit(src, 0, 0);
    EXPECT_EQ(m[0], 7);
}

TEST_F(DisplayTest, BlitWholeAndDrawOffset) {
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 24, TRUE, TRUE));
    DDSurface src;
    ASSERT_TRUE(src.Create(3, 2, 24));
    src.Fill(0xABCDEF, nullptr);
    d.BlitWhole(src);
    const uint8_t* m = d.DirectDrawSurface()->Memory();
    // The last pixel of the 3 x 2 source, in row 1 and column 2. Its first byte is blue, the EF of
    // 0xABCDEF.
    EXPECT_EQ(m[d.Pitch() + 2 * 3], 0xEF);
    // Row 2 is the first one below the source and must be untouched.
    EXPECT_EQ(m[2 * d.Pitch()], 0);
    // An offset is not taken on an axis where the display already has the requested size, so both
    // stay 0.
    d.SetDrawOffset(5, 6); // both axes have the requested size
    EXPECT_EQ(d.OffsetX(), 0);
    EXPECT_EQ(d.OffsetY(), 0);
}
