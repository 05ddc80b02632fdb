/*
 * Checks which depth is chosen from the modes a screen offers and how the layout of 16-bit pixels
 * is settled. A test hands a mode list to ConfigureScreen and reads the answer back, from the free
 * query functions or from surfaces and a display created on that list. The 5-6-5 answer can
 * outlive a change of the list, so the order of configuring, asking and forgetting matters.
 */
#include "display_fixture.h"

using ddraw::Format24;
using ddraw::Format32;
using ddraw::Format555;
using ddraw::Format565;
using ddraw::Format8;

// A mode serves when it is at least as wide and as high as asked and no deeper than the maximum;
// -1 means that none does. With a maximum of 16, the 24-bit mode is passed over and 5-5-5 counts
// as 16.
TEST_F(DisplayTest, FindBestDepthTakesTheDeepestModeOfAtMost24Bits) {
    struct Case {
        const char* name;
        std::vector<ddraw::DisplayMode> modes;
        int width, height, maximum, expected;
    };
    const std::vector<Case> cases = {
        {"8, 16, 32: 16",
         {Mode(1024, 768, Format8()), Mode(1024, 768, Format565()), Mode(1024, 768, Format32())},
         1024,
         768,
         24,
         16},
        {"maximum 32 counts as 24",
         {Mode(1024, 768, Format8()), Mode(1024, 768, Format565()), Mode(1024, 768, Format32())},
         1024,
         768,
         32,
         16},
        {"24 offered",
         {Mode(1024, 768, Format8()), Mode(1024, 768, Format24()), Mode(1024, 768, Format565())},
         1024,
         768,
         24,
         24},
        {"maximum 16", {Mode(1024, 768, Format24()), Mode(1024, 768, Format555())}, 1024, 768, 16, 16},
        {"8 only", {Mode(1024, 768, Format8())}, 1024, 768, 24, 8},
        {"no mode that large", {Mode(1024, 768, Format8()), Mode(1024, 768, Format24())}, 1280, 768, 24, -1},
        {"larger mode serves a smaller size",
         {Mode(1280, 1024, Format24()), Mode(800, 600, Format8())},
         1024,
         768,
         24,
         24},
        {"maximum 8 with only true colour", {Mode(1024, 768, Format24())}, 1024, 768, 8, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ddraw::ConfigureScreen(1024, 768, c.modes);
        EXPECT_EQ(FindBestDepth(c.width, c.height, c.maximum), c.expected);
    }
}

TEST_F(DisplayTest, Has565ModeIsFalseOnEveryCallWithOnly555Modes) {
    ddraw::ConfigureScreen(1024, 768, {Mode(1024, 768, Format8()), Mode(1024, 768, Format555())});
    EXPECT_FALSE(Has565Mode());
    EXPECT_FALSE(Has565Mode());
    // A FALSE answer is asked again: a 5-6-5 mode that appears is seen.
    ddraw::ConfigureScreen(1024, 768, {Mode(1024, 768, Format565())});
    EXPECT_TRUE(Has565Mode());
    // A TRUE answer is remembered.
    ddraw::ConfigureScreen(1024, 768, {Mode(1024, 768, Format555())});
    EXPECT_TRUE(Has565Mode());
    // The list has held no 5-6-5 mode since the last ConfigureScreen, but the remembered TRUE
    // hides that until it is forgotten.
    ForgetHas565Mode();
    EXPECT_FALSE(Has565Mode());
}

// No display is created here: the form follows from the screen's mode list alone, so the second
// surface differs once the default modes are back.
TEST_F(DisplayTest, Plain16BitSurfacesFollowTheDisplaysForm) {
    InstallDisplayQueries();
    ddraw::ConfigureScreen(1024, 768, {Mode(1024, 768, Format8()), Mode(1024, 768, Format555())});
    DDSurface s;
    ASSERT_TRUE(s.Create(8, 8, 16));
    EXPECT_TRUE(s.Is555());

    ddraw::ConfigureScreen(1024, 768);
    DDSurface t;
    ASSERT_TRUE(t.Create(8, 8, 16));
    EXPECT_FALSE(t.Is555());
}

TEST_F(DisplayTest, StartUpLearnsThe16BitFormThenRunsAt8Bits) {
    ddraw::ConfigureScreen(
        1024, 768, {Mode(1024, 768, Format8()), Mode(1024, 768, Format555()), Mode(1024, 768, Format24())});
    DDDisplay& d = MakeDisplay();
    ASSERT_TRUE(d.Create(window, 1024, 768, 16, TRUE, FALSE));
    EXPECT_TRUE(d.Is555());
    EXPECT_EQ(d.Depth(), 16);
    EXPECT_EQ(d.FullScreenState(), 1);
    // The same object is created a second time without a release between; the new depth replaces
    // the old one.
    ASSERT_TRUE(d.Create(window, 1024, 768, 8, TRUE, TRUE));
    EXPECT_EQ(d.Depth(), 8);
    EXPECT_EQ(d.Width(), 1024);
    EXPECT_EQ(d.Height(), 768);
    // Rows may be padded, so the pitch is checked as a lower bound.
    EXPECT_GE(d.Pitch(), 1024);
    EXPECT_EQ(ddraw::CurrentDisplayMode().format.dwRGBBitCount, 8u);
    EXPECT_EQ(FindBestDepth(1024, 768, 24), 24);

    DDSurface back;
    // The arguments -1, -1 take the size from the display.
    ASSERT_TRUE(back.CreateCompatible(d, -1, -1));
    EXPECT_EQ(back.Depth(), 8);
    EXPECT_EQ(back.Width(), 1024);
}
