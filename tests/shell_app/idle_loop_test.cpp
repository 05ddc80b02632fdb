/*
 * Tests the work done between messages: feeding the mouse-move handler while the cursor rests at
 * the screen edge, resending, and advancing an animated picture. The fixture puts a paint-counting
 * child window in place of the view, hooks that record calls in place of the real handlers, and a
 * manual clock in place of the system tick. Time therefore moves only when a test advances it, and
 * the frame times can be checked exactly.
 */
#include <gtest/gtest.h>

#include "ShellTestFixture.h"
#include "pictures/TQXImage.h"
#include "platform/win/tick.h"
#include "shell/IdleLoop.h"
#include "shell/state/PuzzleState.h"

namespace {

// A child of the frame that stands in for the view and counts its paints.
class CountingView : public win::Window {
  public:
    int paints = 0;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_PAINT) {
            // Opened although nothing is drawn: by Win32 rules this validates the window, and one
            // left invalid would get WM_PAINT again and spoil the count.
            win::PaintDC dc(this);
            ++paints;
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

class IdleLoopTest : public HeadlessShell {
  protected:
    void SetUp() override {
        HeadlessShell::SetUp();
        win::SetTickSource(clock_.Source());
        ASSERT_TRUE(view_.Create("", win::WS_CHILD | win::WS_VISIBLE, frame_->ClientRect(), frame_.get()));
        shell::SetViewWindow(&view_);
        shell::IdleHooks hooks;
        hooks.edgeMouseMove = [this](win::POINT p) { edgeCalls_.push_back(p); };
        hooks.resend = [this] { ++resends_; };
        shell::SetIdleHooks(hooks);
        // Delivers the paint caused by creating the view, so that the count reset below starts
        // from a settled window.
        win::PumpMessages();
        view_.paints = 0;
    }
    // The hooks, view pointer and tick source are globals that refer to members of this fixture,
    // so they are cleared before those members die. The view goes before its parent frame, which
    // the base class destroys.
    void TearDown() override {
        shell::SetIdleHooks({});
        shell::SetViewWindow(nullptr);
        shell::PictureAnimation.reset();
        shell::PuzzlePicture.reset();
        view_.DestroyWindow();
        win::SetTickSource(nullptr);
        HeadlessShell::TearDown();
    }

    win::ManualTickClock clock_{1000};
    CountingView view_;
    std::vector<win::POINT> edgeCalls_;
    int resends_ = 0;
};

TEST(IdleRules, EdgeZoneAndRates) {
    struct Case {
        win::POINT p;
        bool edge;
    };
    // Each row pair straddles one border. Left and top cover 0 to 19; right and bottom begin one
    // past size minus 20, so 1004 is outside and 1005 inside.
    const Case cases[] = {{{19, 400}, true},    {{20, 400}, false},  {{500, 19}, true},   {{500, 20}, false},
                          {{1004, 400}, false}, {{1005, 400}, true}, {{500, 748}, false}, {{500, 749}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(shell::InEdgeZone(c.p, 1024, 768), c.edge) << c.p.x << "," << c.p.y;
    EXPECT_EQ(shell::ViewFrameIntervalMs(shell::kGamePlaying), 200u);
    EXPECT_EQ(shell::ViewFrameIntervalMs(shell::kGameSolved), 33u);
}

TEST_F(IdleLoopTest, RestingCursorAtTheEdgeKeepsFeedingTheMoveHandler) {
    win::SetCursorPos(5, 300);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shell::OnIdle(i));
    ASSERT_EQ(edgeCalls_.size(), 3u);
    EXPECT_EQ(edgeCalls_[2], (win::POINT{5, 300}));
    win::SetCursorPos(500, 300);
    shell::OnIdle(0);
    EXPECT_EQ(edgeCalls_.size(), 3u);
    // Resending happens on every pass, including the fourth, where the cursor is away from the
    // edge.
    EXPECT_EQ(resends_, 4);
}

TEST_F(IdleLoopTest, MinimisedOnlyResends) {
    // This point lies in the edge zone, so the empty list below is due to the minimised frame
    // alone.
    win::SetCursorPos(5, 5);
    frame_->ShowWindow(win::SW_MINIMIZE);
    ASSERT_TRUE(frame_->IsIconic());
    shell::OnIdle(0);
    EXPECT_TRUE(edgeCalls_.empty());
    EXPECT_EQ(resends_, 1);
}

TEST_F(IdleLoopTest, AnimationAdvancesFifteenFramesASecondOneFramePerPass) {
    // The button pictures have four frames each.
    shell::PictureAnimation = std::make_unique<TQXImage>();
    ASSERT_EQ(shell::PictureAnimation->LoadResource(340), 1);
    ASSERT_EQ(shell::PictureAnimation->FrameCount(), 4);
    shell::PuzzlePicture = std::make_unique<DDSurface>();
    ASSERT_TRUE(
        shell::PuzzlePicture->Create(shell::PictureAnimation->Width(), shell::PictureAnimation->Height(), 8));
    shell::AnimationFrame = 0;
    shell::AnimationTick = clock_.Now();

    // Frame changes at 1000 / 15 ms steps within a loop; the loop starts again at the wrap.
    std::vector<uint32_t> changes;
    int32_t last = shell::AnimationFrame;
    const uint32_t start = clock_.Now();
    for (int pass = 0; pass < 100; ++pass) { // one second in 10 ms passes
        clock_.Advance(10);
        shell::IdleFrameWork();
        // Pumped on each pass so that every frame change gets its own paint; several invalidations
        // before a pump would merge into one.
        win::PumpMessages();
        if (shell::AnimationFrame != last) changes.push_back(clock_.Now() - start);
        last = shell::AnimationFrame;
    }
    // Steps fall due at 66.7, 133.3, 200 and 266.7 ms and are seen at the next 10 ms pass. The
    // wrap at 270 restarts the timing, so the sixth comes at 270 + 133.3 = 403.3, seen at 410, not
    // at 400.
    const std::vector<uint32_t> firstLoops = {70, 140, 200, 270, 340, 410, 470, 540};
    ASSERT_GE(changes.size(), firstLoops.size());
    EXPECT_EQ(std::vector<uint32_t>(changes.begin(), changes.begin() + 8), firstLoops);
    // Three loops of 270 ms give 12 changes by 810, then 880 and 950; the next would be at 1010.
    EXPECT_EQ(changes.size(), 14u);
    EXPECT_EQ(view_.paints, 14);

    // A slow pass delays the animation instead of skipping frames.
    const int32_t before = shell::AnimationFrame;
    // Enough time for 15 frames, yet a single pass may move on by one only.
    clock_.Advance(1000);
    shell::IdleFrameWork();
    EXPECT_EQ(shell::AnimationFrame, (before + 1) % 4);
}

} // namespace
