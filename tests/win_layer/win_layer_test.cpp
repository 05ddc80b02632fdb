// Headless tests of the window layer: real windows on an in-memory screen with injected input and time.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/tooltip.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace win;

namespace {

// Drives real windows of the window layer on a 640 x 480 memory screen and checks the messages,
// geometry, painting, input routing, menus and dialogs that come out. TestWnd writes what reaches
// its procedure into a log that the fixture's windows share, so the order between different
// windows can be compared as well. A typical test creates its windows, pumps until the start-up
// messages are gone, clears the log, injects input or moves the manual clock, pumps again and
// picks the interesting entries out with Only. Nothing injected or posted reaches a window before
// the next pump, while sent messages arrive at once. Dialogs, popup menus and message boxes are
// answered by the headless UI, which holds the scripts and records that a test sets or reads.
struct Entry {
    std::string who;
    UINT msg;
    WPARAM w;
    LPARAM l;
    // Filled for WM_PAINT when TestWnd paints by itself; it stays all zero when a hook answers the
    // paint.
    RECT clip{};
    // A copy of the rectangle that WM_SIZING or WM_MOVING points to, taken before the hook runs,
    // so it shows the proposal and not what a handler made of it.
    RECT rect{};
};

// A window that logs its messages and lets a test answer them first through `hook`. An entry goes
// into the log before the base class handles the message, so messages sent from that default
// processing are listed after the one that caused them. Messages sent from inside a hook come out
// the other way round, ahead of the entry being handled.
class TestWnd : public Window {
  public:
    // The log is borrowed, not owned, and has to outlive the window; null turns logging off.
    TestWnd(std::string n, std::vector<Entry>* log) : name(std::move(n)), log_(log) {}
    std::string name;
    // Returns true to end the message with the result it stored in the last argument, false to let
    // normal handling go on. To see the creation messages it has to be set before Create, which
    // sends them while it runs.
    std::function<bool(TestWnd&, UINT, WPARAM, LPARAM, LRESULT&)> hook;
    // When false, WM_PAINT goes on to the base class like other messages.
    bool paintWithDC = true;

    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        Entry e{name, m, w, l};
        // The pointer is valid just for the duration of the message, so the rectangle is copied
        // rather than the address kept.
        if ((m == WM_SIZING || m == WM_MOVING) && l) e.rect = *reinterpret_cast<RECT*>(l);
        LRESULT r = 0;
        if (hook && hook(*this, m, w, l, r)) {
            // Reads a member after the hook has returned, so a window destroyed in its own hook
            // must not be deleted until the dispatch is over.
            if (log_) log_->push_back(e);
            return r;
        }
        // The paint context is opened before the entry is logged because the clip box comes from
        // it. Returning here keeps the base class from painting the same window a second time.
        if (m == WM_PAINT && paintWithDC) {
            PaintDC dc(this);
            e.clip = dc.GetClipBox();
            if (log_) log_->push_back(e);
            return 0;
        }
        if (log_) log_->push_back(e);
        return Window::WindowProc(m, w, l);
    }

  private:
    std::vector<Entry>* log_;
};

// Picks the entries with one of the given messages, in log order whatever the order of `msgs`. The
// result holds copies, so it stays usable after the log is cleared. It does not filter by window;
// a test that cares checks `who`.
std::vector<Entry> Only(const std::vector<Entry>& log, std::initializer_list<UINT> msgs) {
    std::vector<Entry> out;
    for (const Entry& e : log)
        for (UINT m : msgs)
            if (e.msg == m) out.push_back(e);
    return out;
}

// Sets up the window system on a memory screen with a clock that moves when told to. Windows made
// by the helpers belong to `owned`; a window with auto-delete on must stay out of it, or it would
// be deleted twice.
class WinLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The manual clock goes in before the window system starts, so that time read during
        // start-up already comes from it.
        SetTickSource(clock.Source());
        InitWindowSystem(&screen);
        // The headless UI is global, so records and scripts left by an earlier test are dropped
        // before this one begins.
        GetHeadlessUi() = HeadlessUi{};
    }
    void TearDown() override {
        // Shut down while the screen and the clock still exist, as both are members of the fixture
        // and go after TearDown. The tick source is then taken away because it depends on this
        // clock.
        ShutdownWindowSystem();
        SetTickSource({});
        // Scripts often capture a test's local variables by reference, so they must not stay
        // behind in the global state.
        GetHeadlessUi() = HeadlessUi{};
    }
    // A full-screen view with no decorations, as the game's view.
    TestWnd* MakeView() {
        auto* v = new TestWnd("view", &log);
        // Ownership is taken before Create, so the object is freed even when creation fails.
        owned.emplace_back(v);
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(
            v->Create("view", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 640, 480}, nullptr));
        return v;
    }
    // `r` is the outer rectangle in the parent's client coordinates. With style 0 there is no
    // frame and the client area is the whole of it: in a window at (100, 100) the screen point
    // (150, 150) is (50, 50). With the default style the caption and border are taken off first.
    TestWnd* MakeChild(const char* name, Window* parent, RECT r, DWORD style = WS_CAPTION | WS_SYSMENU) {
        auto* w = new TestWnd(name, &log);
        owned.emplace_back(w);
        EXPECT_TRUE(w->Create(name, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r, parent));
        return w;
    }
    // Pumps after the one move, so two calls in a row give two messages; moves injected without a
    // pump between them are merged.
    void Move(int x, int y) {
        InjectMouseMove(POINT{x, y});
        PumpMessages();
    }
    // The button event carries its own position, so no move has to come before it.
    void Button(bool down, int x, int y, MouseButton b = MouseButton::Left) {
        InjectMouseButton(b, down, POINT{x, y});
        PumpMessages();
    }

    ManualTickClock clock{1000};
    MemoryScreen screen{640, 480};
    std::vector<Entry> log;
    // Declared last and so destroyed first: the windows go while the log they point to still
    // exists.
    std::vector<std::unique_ptr<Window>> owned;
};

} // namespace

// Checks the order of the creation messages and that the client origin, the client size and
// AdjustWindowRectEx agree about the decorations.
TEST_F(WinLayer, CreationSendsWindowsOrderAndGeometry) {
    TestWnd* view = MakeView();
    log.clear();
    TestWnd* box = MakeChild("box", view, RECT{60, 60, 260, 260}, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    std::vector<UINT> order;
    // The view writes to the same log, so the box's messages are singled out by name.
    for (const Entry& e : log)
        if (e.who == "box") order.push_back(e.msg);
    const std::vector<UINT> expect{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
    std::vector<UINT> got;
    // Messages outside the expected list are skipped, which leaves the layer free to send others
    // in between; a repeat of a listed one would still fail the comparison.
    for (UINT m : order)
        if (std::find(expect.begin(), expect.end(), m) != expect.end()) got.push_back(m);
    EXPECT_EQ(got, expect);
    // Thick frame 4, caption 19: client is 192 x 173 at (64, 83) of the view.
    RECT c = box->ClientRect();
    EXPECT_EQ(c, (RECT{0, 0, 192, 173}));
    auto size = Only(log, {WM_SIZE});
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size[0].l, MAKELPARAM(192, 173));
    auto move = Only(log, {WM_MOVE});
    EXPECT_EQ(move[0].l, MAKELPARAM(64, 83));
    POINT p{0, 0};
    box->ClientToScreen(&p);
    EXPECT_EQ(p, (POINT{64, 83}));
    box->ScreenToClient(&p);
    EXPECT_EQ(p, (POINT{0, 0}));
    // The reverse calculation, from client to outer rectangle: 4 of frame on the left, right and
    // bottom, and 4 + 19 = 23 on top, so 192 x 173 grows to (-4, -23, 196, 177).
    RECT adjusted{0, 0, 192, 173};
    AdjustWindowRectEx(&adjusted, WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, 0);
    EXPECT_EQ(adjusted, (RECT{-4, -23, 196, 177}));
}

TEST_F(WinLayer, CreateFailsWhenCreateReturnsMinusOne) {
    TestWnd* view = MakeView();
    auto* w = new TestWnd("bad", &log);
    owned.emplace_back(w);
    // Set before Create, because WM_CREATE is sent from inside it. The other creation messages
    // return false and are handled normally, so the -1 is the sole reason for the failure.
    w->hook = [](TestWnd&, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_CREATE) return false;
        r = -1;
        return true;
    };
    EXPECT_FALSE(w->Create("bad", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, view));
    EXPECT_FALSE(w->IsWindow());
    EXPECT_TRUE(view->Children().empty());
}

// Pressing a button does not capture the pointer by itself: without SetCapture, moves and the
// release go to whatever window lies under the cursor, in that window's client coordinates.
TEST_F(WinLayer, DragFromOneWindowOverAnotherGoesToTheWindowUnderTheCursor) {
    TestWnd* view = MakeView();
    TestWnd* a = MakeChild("a", view, RECT{100, 100, 200, 200}, 0);
    TestWnd* b = MakeChild("b", view, RECT{300, 100, 400, 200}, 0);
    PumpMessages();
    log.clear();
    Move(150, 150);
    Button(true, 150, 150);
    for (int x : {180, 220, 310, 350})
        Move(x, 160);
    Button(false, 350, 160);
    auto mouse = Only(log, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
    // Fatal on a wrong count, since the loop below uses the same index for the seven entries of
    // `want`.
    ASSERT_EQ(mouse.size(), 7u);
    struct Want {
        const char* who;
        UINT msg;
        int x, y;
    };
    // The x values follow from the windows' left edges: 180 is 80 in a, which starts at 100; 220
    // lies between the two and belongs to the view; 310 and 350 are 10 and 50 in b, which starts
    // at 300.
    const Want want[] = {{"a", WM_MOUSEMOVE, 50, 50}, {"a", WM_LBUTTONDOWN, 50, 50},
                         {"a", WM_MOUSEMOVE, 80, 60}, {"view", WM_MOUSEMOVE, 220, 160},
                         {"b", WM_MOUSEMOVE, 10, 60}, {"b", WM_MOUSEMOVE, 50, 60},
                         {"b", WM_LBUTTONUP, 50, 60}};
    for (size_t i = 0; i < mouse.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mouse[i].who, want[i].who);
        EXPECT_EQ(mouse[i].msg, want[i].msg);
        EXPECT_EQ(GET_X_LPARAM(mouse[i].l), want[i].x);
        EXPECT_EQ(GET_Y_LPARAM(mouse[i].l), want[i].y);
    }
    // The moves during the drag carry the button flag.
    EXPECT_TRUE(mouse[4].w & MK_LBUTTON);
    // The flags of a release describe the state after it, so the button is no longer set.
    EXPECT_FALSE(mouse[6].w & MK_LBUTTON);
    EXPECT_EQ(GetCapture(), nullptr);
    (void)a;
    (void)b;
}

// Five events are queued before one pump: the moves to 10 and 20 become one, the press stays, and
// the moves to 30 and 40 become another. Moves are not merged across the press, otherwise it would
// arrive with the pointer in the wrong place.
TEST_F(WinLayer, MovesWaitingTogetherCollapseIntoTheLatest) {
    TestWnd* view = MakeView();
    PumpMessages();
    log.clear();
    InjectMouseMove(POINT{10, 10});
    InjectMouseMove(POINT{20, 10});
    POINT now;
    GetCursorPos(&now);
    EXPECT_EQ(now, (POINT{20, 10})); // the cursor is ahead of the messages
    InjectMouseButton(MouseButton::Left, true, POINT{20, 10});
    InjectMouseMove(POINT{30, 10});
    InjectMouseMove(POINT{40, 10});
    PumpMessages();
    auto seq = Only(log, {WM_MOUSEMOVE, WM_LBUTTONDOWN});
    ASSERT_EQ(seq.size(), 3u);
    EXPECT_EQ(GET_X_LPARAM(seq[0].l), 20);
    EXPECT_EQ(seq[1].msg, WM_LBUTTONDOWN); // a press is never merged away
    EXPECT_EQ(GET_X_LPARAM(seq[2].l), 40);
    (void)view;
}

// While a window has the capture, coordinates may lie outside its client area: screen x 350 is 250
// in a, which is only 100 wide. After the release the next move goes to the window under the
// cursor again.
TEST_F(WinLayer, ExplicitCaptureTakesEveryPointerEventInItsOwnCoordinates) {
    TestWnd* view = MakeView();
    TestWnd* a = MakeChild("a", view, RECT{100, 100, 200, 200}, 0);
    MakeChild("b", view, RECT{300, 100, 400, 200}, 0);
    PumpMessages();
    a->SetCapture();
    log.clear();
    Move(350, 150);
    Button(true, 350, 150);
    auto mouse = Only(log, {WM_MOUSEMOVE, WM_LBUTTONDOWN});
    ASSERT_EQ(mouse.size(), 2u);
    for (const Entry& e : mouse) {
        EXPECT_EQ(e.who, "a");
        EXPECT_EQ(GET_X_LPARAM(e.l), 250);
    }
    ReleaseCapture();
    log.clear();
    // One pixel further than the last position, so that the pointer really moves.
    Move(351, 150);
    EXPECT_EQ(Only(log, {WM_MOUSEMOVE}).at(0).who, "b");
}

// The box starts at (100, 100) with a frame of 4 and a caption of 19, so its client area begins at
// (104, 123). That puts (150, 110) in the caption, (101, 200) in the left frame and (150, 200)
// inside. Non-client messages carry the hit code in wParam, which also picks the cursor.
TEST_F(WinLayer, NonClientMessagesOverCaptionAndFrame) {
    TestWnd* view = MakeView();
    MakeChild("box", view, RECT{100, 100, 300, 300}, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    PumpMessages();
    log.clear();
    Move(150, 110); // caption
    Move(101, 200); // left frame
    Move(150, 200); // client
    auto nc = Only(log, {WM_NCMOUSEMOVE, WM_MOUSEMOVE});
    ASSERT_EQ(nc.size(), 3u);
    EXPECT_EQ(nc[0].msg, WM_NCMOUSEMOVE);
    EXPECT_EQ(LRESULT(nc[0].w), HTCAPTION);
    EXPECT_EQ(GET_X_LPARAM(nc[0].l), 150); // screen coordinates
    EXPECT_EQ(nc[1].msg, WM_NCMOUSEMOVE);
    EXPECT_EQ(LRESULT(nc[1].w), HTLEFT);
    EXPECT_EQ(nc[2].msg, WM_MOUSEMOVE);
    EXPECT_EQ(GetCursor(), HCURSOR(IDC_ARROW));
    Move(101, 200);
    EXPECT_EQ(GetCursor(), HCURSOR(IDC_SIZEWE));
}

// Paints wait until the posted messages are done, and then run from the parent up through its
// children in z-order.
TEST_F(WinLayer, PaintComesBottomToTopWithClipBoxesAfterPostedMessages) {
    TestWnd* view = MakeView();
    TestWnd* low = MakeChild("low", view, RECT{100, 100, 300, 300}, 0);
    TestWnd* high = MakeChild("high", view, RECT{200, 200, 400, 400}, 0);
    PumpMessages();
    log.clear();
    const RECT area{150, 150, 350, 350}; // screen = view client
    view->InvalidateRect(&area);
    RECT lowArea{0, 0, 200, 200};
    low->InvalidateRect(&lowArea);
    RECT highArea{0, 0, 50, 60};
    high->InvalidateRect(&highArea);
    // Posted after the invalidations and still handled first.
    view->PostMessage(WM_USER + 1);
    view->PostMessage(WM_USER + 2);
    PumpMessages();
    auto seq = Only(log, {WM_PAINT, WM_USER + 1, WM_USER + 2});
    ASSERT_EQ(seq.size(), 5u);
    EXPECT_EQ(seq[0].msg, WM_USER + 1u);
    EXPECT_EQ(seq[1].msg, WM_USER + 2u);
    EXPECT_EQ(seq[2].who, "view");
    EXPECT_EQ(seq[3].who, "low");
    EXPECT_EQ(seq[4].who, "high");
    // The children cover the middle of the area, but the two corners left, (300, 150)-(350, 200)
    // and (150, 300)-(200, 350), together span the whole of it, so the clip box is not smaller.
    EXPECT_EQ(seq[2].clip, area);
    // low is covered by high from (100, 100) of its client on: the clip box is cut to what is visible only
    // where the visible part is a rectangle, which here is the whole of low's client area.
    EXPECT_EQ(seq[3].clip, (RECT{0, 0, 200, 200}));
    EXPECT_EQ(seq[4].clip, highArea);
    // A window that lies under another entirely gets an empty clip box.
    high->MoveWindow(50, 50, 400, 400);
    PumpMessages();
    log.clear();
    // MoveWindow takes a position and a size, so high now covers 50 to 450 both ways and hides
    // low, which spans 100 to 300. The paint is still sent, just with nothing to draw.
    low->Invalidate();
    PumpMessages();
    auto p = Only(log, {WM_PAINT});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].clip.IsEmpty());
}

// The queue is looked at again after one paint, so a message posted by a's paint comes before b's
// paint, although b was already waiting.
TEST_F(WinLayer, MessagePostedDuringAPaintRunsBeforeTheNextPaint) {
    TestWnd* view = MakeView();
    TestWnd* a = MakeChild("a", view, RECT{0, 0, 50, 50}, 0);
    TestWnd* b = MakeChild("b", view, RECT{100, 0, 150, 50}, 0);
    PumpMessages();
    log.clear();
    a->hook = [](TestWnd& self, UINT m, WPARAM, LPARAM, LRESULT&) {
        // Posted, not sent: a sent message would arrive inside the paint and prove nothing about
        // the queue. The hook then returns false so that the paint itself still happens and is
        // logged.
        if (m == WM_PAINT) self.PostMessage(WM_APP);
        return false;
    };
    // Invalidating a parent does not invalidate its children.
    view->Invalidate();
    a->Invalidate();
    b->Invalidate();
    PumpMessages();
    auto seq = Only(log, {WM_PAINT, WM_APP});
    std::vector<std::string> who;
    for (auto& e : seq)
        who.push_back(e.msg == WM_APP ? "posted" : e.who);
    EXPECT_EQ(who, (std::vector<std::string>{"view", "a", "posted", "b"}));
}

// Three threads post 2000 messages each to one window. The order is kept within a thread; how the
// threads interleave is left open.
TEST_F(WinLayer, PostedMessagesFromOtherThreadsArriveInOrderOnTheGuiThread) {
    TestWnd* view = MakeView();
    PumpMessages();
    std::vector<std::pair<int, int>> got;
    const auto gui = std::this_thread::get_id();
    bool wrongThread = false;
    // Installed before the threads start, and run on the GUI thread alone, which is why `got`
    // needs no lock.
    view->hook = [&](TestWnd&, UINT m, WPARAM w, LPARAM l, LRESULT&) {
        if (m != WM_APP) return false;
        if (std::this_thread::get_id() != gui) wrongThread = true;
        got.emplace_back(int(w), int(l));
        return true;
    };
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([=] {
            for (int i = 0; i < kPerThread; ++i)
                PostMessage(view, WM_APP, WPARAM(t), LPARAM(i));
        });
    const DWORD start = 0;
    (void)start;
    // Pumps while the threads are still posting; PumpOne returns false when nothing waits, and
    // yielding then gives the posters time to run.
    while (got.size() < 3u * kPerThread) {
        if (!PumpOne()) std::this_thread::yield();
    }
    for (auto& th : threads)
        th.join();
    PumpMessages();
    EXPECT_FALSE(wrongThread);
    ASSERT_EQ(got.size(), 3u * kPerThread);
    int next[3] = {0, 0, 0};
    // wParam is the thread's number and lParam its running count, so the next message from thread
    // t has to carry exactly next[t]; a lost, doubled or swapped one fails here.
    for (auto [t, i] : got) {
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST_F(WinLayer, InvalidateFromAnotherThreadPaintsOnTheGuiThread) {
    TestWnd* view = MakeView();
    PumpMessages();
    log.clear();
    // Joined before the pump, so the invalidation is known to be in place. A null rectangle means
    // the whole client area, hence the 640 x 480 clip box below.
    std::thread([view] { InvalidateRect(view, nullptr, FALSE); }).join();
    PumpMessages();
    auto p = Only(log, {WM_PAINT});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].clip, (RECT{0, 0, 640, 480}));
}

// Drags the top-left corner twice while the handler rewrites the proposed rectangle. The window
// must take the rewritten one, and the following proposal must again come from the pointer, not
// from the rewritten result.
TEST_F(WinLayer, UserResizeSendsSizingMoveAndSizeAndHonoursRewrittenRect) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300}, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    PumpMessages();
    // The handler keeps the width a multiple of 50.
    box->hook = [](TestWnd&, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_SIZING) return false;
        RECT* rc = reinterpret_cast<RECT*>(l);
        // Rounds to the nearest 50: the first proposal is 300 - 80 = 220 wide and gives 245 / 50 *
        // 50 = 200, the second is 240 wide and gives 265 / 50 * 50 = 250. The left edge is
        // adjusted because it is the one being dragged.
        const int w = (rc->right - rc->left + 25) / 50 * 50;
        rc->left = rc->right - w;
        r = TRUE;
        return true;
    };
    log.clear();
    Move(101, 101); // top-left corner of the frame
    Button(true, 101, 101);
    Move(81, 91);
    Move(61, 81);
    Button(false, 61, 81);
    auto seq = Only(log, {WM_SIZING, WM_MOVE, WM_SIZE});
    std::vector<UINT> kinds;
    for (auto& e : seq)
        kinds.push_back(e.msg);
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_SIZING, WM_MOVE, WM_SIZE, WM_SIZING, WM_MOVE, WM_SIZE}));
    ASSERT_EQ(seq.size(), 6u);
    EXPECT_EQ(seq[0].w, WMSZ_TOPLEFT);
    EXPECT_EQ(seq[0].rect, (RECT{80, 90, 300, 300})); // proposed, screen coordinates
    // The first proposal was cut back to width 200, so only the top moved.
    EXPECT_EQ(seq[1].l, MAKELPARAM(104, 113));
    // Width 200 less two frames of 4 is 192; height 300 - 90 = 210 less the frames and the caption
    // of 19 is 183.
    EXPECT_EQ(seq[2].l, MAKELPARAM(192, 183));
    // The press was one pixel inside the corner, so the pointer at (61, 81) proposes (60, 80),
    // although the left edge stands at 100 after the first rewrite.
    EXPECT_EQ(seq[3].rect, (RECT{60, 80, 300, 300}));
    EXPECT_EQ(seq[5].l, MAKELPARAM(242, 193));
    EXPECT_EQ(box->WindowRect(), (RECT{50, 80, 300, 300}));
    // One enter and one exit message bracket the whole drag, however many steps it has.
    EXPECT_EQ(Only(log, {WM_ENTERSIZEMOVE}).size(), 1u);
    EXPECT_EQ(Only(log, {WM_EXITSIZEMOVE}).size(), 1u);
    // The button-up of the resize is not seen as a client or non-client message.
    EXPECT_TRUE(Only(log, {WM_NCLBUTTONUP, WM_LBUTTONUP}).empty());
}

TEST_F(WinLayer, UserResizeStopsAtMinimumTrackSize) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300}, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    PumpMessages();
    box->hook = [](TestWnd&, UINT m, WPARAM, LPARAM l, LRESULT&) {
        if (m != WM_GETMINMAXINFO) return false;
        // Changes the minimum alone and leaves the other limits as they were filled in.
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{150, 120};
        return true;
    };
    Move(299, 200); // right edge
    Button(true, 299, 200);
    Move(100, 200);
    Button(false, 100, 200);
    // The pointer went 199 pixels to the left, which would leave a width of 1; the dragged edge
    // stops at 100 + 150 and the opposite one does not move. The bottom edge below stops at 100 +
    // 120 in the same way.
    EXPECT_EQ(box->WindowRect(), (RECT{100, 100, 250, 300}));
    Move(200, 299); // bottom edge
    Button(true, 200, 299);
    Move(200, 50);
    Button(false, 200, 50);
    EXPECT_EQ(box->WindowRect(), (RECT{100, 100, 250, 220}));
}

// The window keeps its distance from the pointer: from (150, 110) to (200, 140) is 50 right and 30
// down, which takes the box from (100, 100) to (150, 130). A pure move must not send WM_SIZE.
TEST_F(WinLayer, UserMoveSendsOneMovePerPointerStep) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300});
    PumpMessages();
    log.clear();
    Button(true, 150, 110);
    Move(160, 115);
    Move(170, 120);
    Move(170, 120); // no step, no move
    Move(200, 140);
    Button(false, 200, 140);
    auto moves = Only(log, {WM_MOVE});
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].l, MAKELPARAM(113, 127)); // client origin: border 3, caption 19
    EXPECT_EQ(moves[2].l, MAKELPARAM(153, 152));
    EXPECT_EQ(box->WindowRect(), (RECT{150, 130, 350, 330}));
    EXPECT_TRUE(Only(log, {WM_SIZE}).empty());
}

// A window may destroy itself while it handles a message. The object then has to live until the
// dispatch returns, because the hook and TestWnd::WindowProc both still use it.
TEST_F(WinLayer, WindowDestroyedInItsOwnHandlerIsDeletedAfterTheDispatch) {
    TestWnd* view = MakeView();
    PumpMessages();
    // Static because a local class cannot use the automatic variables of the function around it;
    // it is set again below since it keeps its value when the test is repeated in one process.
    static bool deleted = false;
    deleted = false;
    struct Doomed : TestWnd {
        using TestWnd::TestWnd;
        ~Doomed() override { deleted = true; }
        int touched = 0;
    };
    auto* d = new Doomed("doomed", &log);
    // The window layer deletes it from here on, so it is not added to `owned`.
    d->SetAutoDelete(true);
    ASSERT_TRUE(
        d->Create("doomed", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, RECT{10, 10, 200, 200}, view));
    bool deletedInside = true;
    d->hook = [&](TestWnd& self, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_CLOSE) return false;
        self.DestroyWindow();
        deletedInside = deleted;
        static_cast<Doomed&>(self).touched = 1; // still a live object here
        return true;
    };
    d->PostMessage(WM_USER); // left in the queue, dropped once the window is gone
    // Sent, so the close, the destruction and the delayed deletion are all over when this returns.
    d->SendMessage(WM_CLOSE);
    EXPECT_FALSE(deletedInside);
    EXPECT_TRUE(deleted);
    // `d` no longer points to an object here, so the free function is asked about the handle
    // instead of calling the member.
    EXPECT_FALSE(IsWindow(d));
    log.clear();
    PumpMessages();
    for (const Entry& e : log)
        EXPECT_NE(e.who, "doomed");
}

// A press on the close box does nothing until the button is released over it; the destructor count
// shows the exact moment.
TEST_F(WinLayer, CloseBoxClickClosesAndAutoDeletes) {
    TestWnd* view = MakeView();
    static int dtor = 0;
    dtor = 0;
    struct Box : TestWnd {
        using TestWnd::TestWnd;
        ~Box() override { ++dtor; }
    };
    auto* b = new Box("box", &log);
    b->SetAutoDelete(true);
    ASSERT_TRUE(
        b->Create("Box 1", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, RECT{100, 100, 300, 300}, view));
    PumpMessages();
    const RECT wr = b->WindowRect();
    // Close box: 2 px from the caption's right edge, 16 wide.
    const int x = wr.right - 3 - 2 - 7, y = wr.top + 3 + 2 + 6;
    Move(x, y);
    Button(true, x, y);
    EXPECT_EQ(dtor, 0);
    Button(false, x, y);
    EXPECT_EQ(dtor, 1);
    ASSERT_FALSE(Only(log, {WM_CLOSE}).empty());
    EXPECT_TRUE(view->Children().empty());
    // Pressing the close box and leaving it before the release does not close.
    auto* c = new Box("c", &log);
    c->SetAutoDelete(true);
    ASSERT_TRUE(
        c->Create("c", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, RECT{100, 100, 300, 300}, view));
    PumpMessages();
    Button(true, x, y);
    // Lands at (238, 161), in the client area, so the release that follows does not count as a
    // click on the box.
    Move(x - 50, y + 50);
    Button(false, x - 50, y + 50);
    EXPECT_EQ(dtor, 1);
    EXPECT_TRUE(IsWindow(c));
}

// The outer loop handles WM_APP, whose handler runs a nested modal loop. That loop waits until a
// worker thread posts WM_APP + 1, and the idle counter has to be the same at both ends.
TEST_F(WinLayer, ModalLoopsDoNotRunTheIdleHandler) {
    TestWnd* view = MakeView();
    PumpMessages();
    long idleCalls = 0;
    long idleAtModalStart = -1, idleInsideModal = -1;
    // Were it run during the wait, the count would rise above the value noted at the modal start.
    SetIdleHandler([&](long) {
        ++idleCalls;
        return idleCalls < 5; // asks for more a few times, then waits
    });
    std::thread worker;
    view->hook = [&](TestWnd& self, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_APP) {
            idleAtModalStart = idleCalls;
            // Ended from another thread after a while: the loop waits meanwhile and must not idle.
            worker = std::thread([&self] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                PostMessage(&self, WM_APP + 1, 0, 0);
            });
            self.RunModalLoop();
            return true;
        }
        if (m == WM_APP + 1) {
            // Noted before the nested loop ends, since the outer loop may idle again afterwards.
            // The starting values of -1 would show that a handler was never reached.
            idleInsideModal = idleCalls;
            self.EndModalLoop(7);
            PostQuitMessage(3);
            return true;
        }
        return false;
    };
    view->PostMessage(WM_APP);
    // The result is the argument of PostQuitMessage; the 7 given to EndModalLoop belongs to the
    // nested loop alone.
    EXPECT_EQ(RunMessageLoop(), 3);
    worker.join();
    EXPECT_EQ(idleAtModalStart, 0);
    EXPECT_EQ(idleInsideModal, idleAtModalStart);
}

// The handler's argument counts the calls in a row from 0, and returning true asks for the next
// call without waiting for a message.
TEST_F(WinLayer, IdleHandlerRunsBackToBackWhileItAsksForMore) {
    MakeView();
    PumpMessages();
    std::vector<long> counts;
    SetIdleHandler([&](long n) {
        counts.push_back(n);
        if (counts.size() == 100) PostQuitMessage(0);
        return true;
    });
    RunMessageLoop();
    // At least 100, not exactly: the handler still asks for more in the call that posts the quit.
    ASSERT_GE(counts.size(), 100u);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[99], 99);
}

// A scroll bar takes 16 pixels: the client area is 192 - 16 = 176 wide and 173 - 16 = 157 high
// with both. An empty range hides the bar, clears its style bit and sends WM_SIZE; a real range
// brings it back.
TEST_F(WinLayer, HidingAScrollBarResizesTheClientArea) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300},
                             WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL);
    PumpMessages();
    EXPECT_EQ(box->ClientRect(), (RECT{0, 0, 176, 157}));
    log.clear();
    box->SetScrollRange(SB_VERT, 0, 0);
    EXPECT_EQ(box->ClientRect(), (RECT{0, 0, 192, 157}));
    auto sizes = Only(log, {WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].l, MAKELPARAM(192, 157));
    box->SetScrollRange(SB_HORZ, 0, 0);
    EXPECT_EQ(box->ClientRect(), (RECT{0, 0, 192, 173}));
    EXPECT_FALSE(box->GetStyle() & (WS_VSCROLL | WS_HSCROLL));
    box->SetScrollRange(SB_VERT, 10, 90);
    EXPECT_EQ(box->ClientRect(), (RECT{0, 0, 176, 173}));
    EXPECT_TRUE(box->GetStyle() & WS_VSCROLL);
    // Positions are kept within the range.
    EXPECT_EQ(box->SetScrollPos(SB_VERT, 200), 10);
    EXPECT_EQ(box->GetScrollPos(SB_VERT), 90);
    box->SetScrollPos(SB_VERT, 0);
    EXPECT_EQ(box->GetScrollPos(SB_VERT), 10);
}

// The bar reports what the user asks for and does not scroll by itself. Since nobody sets a new
// position here, the thumb is still at the top when the drag below takes hold of it.
TEST_F(WinLayer, ScrollBarClicksSendTheScrollCodes) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300},
                             WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL);
    box->SetScrollRange(SB_VERT, 0, 100);
    box->SetScrollPos(SB_VERT, 0);
    PumpMessages();
    // Vertical bar: x 280..296 in screen (window 100..300, frame 4), y from 123 (client top) to 296.
    const int x = 288;
    log.clear();
    Button(true, x, 126); // up arrow
    Button(false, x, 126);
    Button(true, x, 290); // down arrow
    Button(false, x, 290);
    Button(true, x, 250); // track below the thumb
    Button(false, x, 250);
    auto sc = Only(log, {WM_VSCROLL});
    std::vector<UINT> codes;
    for (auto& e : sc)
        codes.push_back(LOWORD(e.w));
    EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN,
                                        SB_ENDSCROLL}));
    // Thumb drag from the top of the track to the bottom: tracks, then the final position.
    log.clear();
    Button(true, x, 145);
    Move(x, 200);
    // Far below the bar's end at 296, so the position is held at the top of the range, 100. The
    // last two messages are the final position and the end of scrolling, which is why the entry
    // before the last is checked.
    Move(x, 400);
    Button(false, x, 400);
    sc = Only(log, {WM_VSCROLL});
    ASSERT_GE(sc.size(), 3u);
    EXPECT_EQ(LOWORD(sc[0].w), SB_THUMBTRACK);
    EXPECT_EQ(LOWORD(sc[sc.size() - 2].w), SB_THUMBPOSITION);
    EXPECT_EQ(int16_t(HIWORD(sc[sc.size() - 2].w)), 100);
    EXPECT_EQ(LOWORD(sc.back().w), SB_ENDSCROLL);
}

// The first repeat comes 400 ms after the press and the next 50 ms later: nothing at 399, the
// second line-down at 400 and the third at 450.
TEST_F(WinLayer, HeldScrollArrowRepeatsUntilReleasedOrLeft) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300},
                             WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL);
    box->SetScrollRange(SB_VERT, 0, 100);
    PumpMessages();
    auto codes = [&] {
        std::vector<UINT> c;
        for (auto& e : Only(log, {WM_VSCROLL}))
            c.push_back(LOWORD(e.w));
        return c;
    };
    log.clear();
    Button(true, 288, 290); // down arrow
    EXPECT_EQ(codes(), (std::vector<UINT>{SB_LINEDOWN}));
    clock.Advance(399);
    PumpMessages();
    EXPECT_EQ(codes().size(), 1u); // not yet
    clock.Advance(1);
    PumpMessages();
    clock.Advance(50);
    PumpMessages();
    EXPECT_EQ(codes(), (std::vector<UINT>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}));
    Move(200, 200); // off the arrow: no more repeats while the button stays down
    clock.Advance(200);
    PumpMessages();
    EXPECT_EQ(codes().size(), 3u);
    Button(false, 200, 200);
    EXPECT_EQ(codes().back(), SB_ENDSCROLL);
    // Releasing the button must also end the repeating, so much later there are still the three
    // line-downs and the one end message.
    clock.Advance(500);
    PumpMessages();
    EXPECT_EQ(codes().size(), 4u);
}

// lParam carries the repeat count in its low word, the key's earlier state in bit 30 and the
// release in bit 31. GetAsyncKeyState follows the injected input at once, while GetKeyState
// changes when the window takes the message.
TEST_F(WinLayer, KeysGoToTheFocusedWindowWithRepeatAndPreviousStateBits) {
    TestWnd* view = MakeView();
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300});
    box->SetFocus();
    log.clear();
    InjectKey(VK_CONTROL, true);
    InjectKey(VK_CONTROL, true, true);
    InjectKey('P', true);
    InjectKey('P', false);
    InjectKey(VK_CONTROL, false);
    PumpMessages();
    auto keys = Only(log, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 5u);
    for (auto& k : keys)
        EXPECT_EQ(k.who, "box");
    EXPECT_EQ(keys[0].w, VK_CONTROL);
    EXPECT_EQ(LOWORD(uintptr_t(keys[0].l)), 1);
    EXPECT_FALSE(uint32_t(keys[0].l) & (1u << 30));
    EXPECT_TRUE(uint32_t(keys[1].l) & (1u << 30)); // auto-repeat: the key was down
    EXPECT_EQ(keys[2].w, WPARAM('P'));
    EXPECT_EQ(keys[3].msg, WM_KEYUP);
    EXPECT_TRUE(uint32_t(keys[3].l) & (1u << 31));
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
    InjectKey(VK_SHIFT, true);
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000); // at once
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);     // once the message is taken
    PumpMessages();
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    // Mouse messages carry the key flags.
    log.clear();
    Move(150, 150);
    EXPECT_TRUE(Only(log, {WM_MOUSEMOVE}).at(0).w & MK_SHIFT);
}

TEST_F(WinLayer, DoubleClicksOnlyForClassesThatTakeThem) {
    TestWnd* view = MakeView();
    TestWnd* dbl = MakeChild("dbl", view, RECT{0, 0, 100, 100}, 0);
    auto* plain = new TestWnd("plain", &log);
    owned.emplace_back(plain);
    // Without CS_DBLCLKS the second press stays an ordinary one. The class has to be set before
    // Create, so MakeChild cannot be used here.
    plain->SetWindowClass(WindowClass{0, IDC_ARROW, false, 0});
    plain->Create("plain", WS_CHILD | WS_VISIBLE, RECT{200, 0, 300, 100}, view);
    PumpMessages();
    log.clear();
    for (int x : {50, 250}) {
        Button(true, x, 50);
        Button(false, x, 50);
        clock.Advance(100);
        Button(true, x + 1, 50);
        Button(false, x + 1, 50);
        // A long pause, so that the clicks on the second window cannot pair up with those on the
        // first.
        clock.Advance(1000);
    }
    auto downs = Only(log, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(downs[1].msg, WM_LBUTTONDBLCLK);
    EXPECT_EQ(downs[1].who, "dbl");
    EXPECT_EQ(downs[2].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(downs[3].msg, WM_LBUTTONDOWN);
    // Too slow: two single clicks.
    log.clear();
    Button(true, 50, 50);
    Button(false, 50, 50);
    // One millisecond over the limit, so the second press starts a new click.
    clock.Advance(kDoubleClickTime + 1);
    Button(true, 50, 50);
    EXPECT_TRUE(Only(log, {WM_LBUTTONDBLCLK}).empty());
    (void)dbl;
}

TEST_F(WinLayer, SetCursorAsksTheParentFirst) {
    TestWnd* view = MakeView();
    auto* child = new TestWnd("child", &log);
    owned.emplace_back(child);
    child->SetWindowClass(WindowClass{CS_DBLCLKS, IDC_CROSS, false, 0});
    child->Create("c", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, view);
    PumpMessages();
    Move(50, 50);
    // The view leaves the question open at first, so the child's class cursor is used.
    EXPECT_EQ(GetCursor(), HCURSOR(IDC_CROSS));
    bool parentAsked = false;
    view->hook = [&](TestWnd&, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (m != WM_SETCURSOR) return false;
        parentAsked = HWND(w) == child;
        SetCursor(IDC_WAIT);
        // TRUE means the cursor is settled; otherwise the child would go on to set its own cross.
        r = TRUE;
        return true;
    };
    Move(51, 50);
    EXPECT_TRUE(parentAsked);
    EXPECT_EQ(GetCursor(), HCURSOR(IDC_WAIT));
}

TEST_F(WinLayer, VisibleRegionsFollowZOrderAndRaising) {
    TestWnd* view = MakeView();
    TestWnd* a = MakeChild("a", view, RECT{100, 100, 300, 300}, 0);
    TestWnd* b = MakeChild("b", view, RECT{200, 200, 400, 400}, 0);
    PumpMessages();
    Region ra = GetVisibleRegion(a);
    // The siblings overlap in the square from 200 to 300, so a loses 100 x 100 of its 200 x 200
    // and keeps 30000 pixels.
    EXPECT_EQ(ra.Area(), 200LL * 200 - 100 * 100);
    EXPECT_FALSE(ra.Contains(POINT{250, 250}));
    EXPECT_TRUE(GetVisibleRegion(b).Contains(POINT{250, 250}));
    // The view's own region excludes its children.
    EXPECT_FALSE(GetVisibleRegion(view).Contains(POINT{150, 150}));
    const uint64_t serial = VisibleRegionSerial();
    a->BringWindowToTop();
    // The number grows when visible regions change, so code that keeps a region can tell that it
    // is out of date.
    EXPECT_GT(VisibleRegionSerial(), serial);
    EXPECT_TRUE(GetVisibleRegion(a).Contains(POINT{250, 250}));
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), a);
    a->ShowWindow(SW_HIDE);
    EXPECT_TRUE(GetVisibleRegion(a).IsEmpty());
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), view);
    // An owned pop-up stays above its owner and clips it.
    auto* pop = new TestWnd("pop", &log);
    owned.emplace_back(pop);
    pop->Create("pop", WS_POPUP | WS_VISIBLE | WS_CAPTION, RECT{0, 0, 50, 50}, view);
    view->BringWindowToTop();
    EXPECT_EQ(TopLevelWindows().front(), pop);
    EXPECT_FALSE(GetVisibleRegion(view).Contains(POINT{10, 10}));
}

// A timer is due by the injected clock and gives way to posted messages: WM_APP is posted after
// the 1000 ms have passed and still arrives first.
TEST_F(WinLayer, TimersFireByTheTickCountWhenNothingElseWaits) {
    TestWnd* view = MakeView();
    PumpMessages();
    view->SetTimer(5, 1000);
    log.clear();
    PumpMessages();
    EXPECT_TRUE(Only(log, {WM_TIMER}).empty());
    clock.Advance(1000);
    view->PostMessage(WM_APP);
    PumpMessages();
    auto seq = Only(log, {WM_TIMER, WM_APP});
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_EQ(seq[0].msg, WM_APP);
    EXPECT_EQ(seq[1].msg, WM_TIMER);
    EXPECT_EQ(seq[1].w, 5u);
    view->KillTimer(5);
    clock.Advance(5000);
    log.clear();
    PumpMessages();
    EXPECT_TRUE(Only(log, {WM_TIMER}).empty());
}

// The screen holds 0xRRGGBB while RGB() puts red in the low byte, so RGB(200, 0, 0) is read back
// as 0xC80000 and the named colours go through ToRgb32.
TEST_F(WinLayer, ScreenShowsDecorationsAndClientsBottomToTop) {
    TestWnd* view = MakeView();
    // The class background fills what the view does not draw itself, including the part uncovered
    // when the box moves away.
    view->SetWindowClass(WindowClass{CS_DBLCLKS, IDC_ARROW, true, RGB(0, 128, 0)});
    TestWnd* box = MakeChild("box", view, RECT{100, 100, 300, 300});
    box->hook = [](TestWnd& self, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_PAINT) return false;
        PaintDC dc(&self);
        FillClientRect(&self, dc.GetClipBox(), RGB(200, 0, 0));
        return true;
    };
    view->Invalidate();
    PumpMessages();
    EXPECT_EQ(screen.Pixel(10, 10), 0x008000u);                           // view background
    EXPECT_EQ(screen.Pixel(150, 110), ToRgb32(colors::kCaptionInactive)); // caption of an unfocused child
    EXPECT_EQ(screen.Pixel(150, 200), 0xC80000u);                         // box client
    EXPECT_EQ(screen.Pixel(100, 200), ToRgb32(colors::kButtonShadow));    // frame's outer line
    box->SetFocus();
    PumpMessages();
    EXPECT_EQ(screen.Pixel(150, 110), ToRgb32(colors::kCaptionActive));
    // Moving the box repaints the view where it was.
    box->MoveWindow(300, 100, 200, 200);
    PumpMessages();
    EXPECT_EQ(screen.Pixel(150, 200), 0x008000u);
    EXPECT_EQ(screen.Pixel(350, 200), 0xC80000u);
}

TEST_F(WinLayer, PresentSinkReceivesChangedRectangles) {
    struct Sink : PresentSink {
        std::vector<RECT> rects;
        void Present(const RECT& r, const uint32_t*, int) override { rects.push_back(r); }
    } sink;
    screen.SetSink(&sink);
    TestWnd* view = MakeView();
    PumpMessages();
    sink.rects.clear();
    FillClientRect(view, RECT{10, 20, 30, 40}, RGB(1, 2, 3));
    ASSERT_EQ(sink.rects.size(), 1u);
    EXPECT_EQ(sink.rects[0], (RECT{10, 20, 30, 40}));
    // The sink is a local variable and the screen lives on into TearDown, so it has to be detached
    // before the test ends.
    screen.SetSink(nullptr);
}

namespace {
// Notes which handler the message map chose and with what decoded arguments, as a list of strings.
class MapWnd : public Window {
    WIN_DECLARE_MESSAGE_MAP()
  public:
    std::vector<std::string> calls;
    void OnLButtonDown(UINT flags, POINT p) {
        calls.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnCenter() { calls.push_back("center"); }
    void OnBox(UINT id) { calls.push_back("box " + std::to_string(id)); }
    void OnKeyDown(UINT vk, UINT repeat, UINT) {
        calls.push_back("key " + std::to_string(vk) + "x" + std::to_string(repeat));
    }
    LRESULT OnCustom(WPARAM w, LPARAM) { return LRESULT(w * 2); }
};
// Handles a command that its base class also has in its map, to show that the derived entry wins
// and that the rest still reaches the base.
class DerivedMapWnd : public MapWnd {
    WIN_DECLARE_MESSAGE_MAP()
  public:
    void OnCenter2() { calls.push_back("derived center"); }
};
} // namespace

// The range takes in both its ends and hands over the id, so one member serves 32781 to 32784; a
// single command calls a member without arguments.
WIN_BEGIN_MESSAGE_MAP(MapWnd, Window)
    .OnMouse(WM_LBUTTONDOWN, &MapWnd::OnLButtonDown)
    .OnCommand(32818, &MapWnd::OnCenter)
    .OnCommandRange(32781, 32784, &MapWnd::OnBox)
    .OnKey(WM_KEYDOWN, &MapWnd::OnKeyDown)
    .On(WM_APP, &MapWnd::OnCustom) WIN_END_MESSAGE_MAP()

        WIN_BEGIN_MESSAGE_MAP(DerivedMapWnd, MapWnd)
    .OnCommand(32818, &DerivedMapWnd::OnCenter2) WIN_END_MESSAGE_MAP()

        TEST_F(WinLayer, MessageMapsBindMessagesAndCommandsToMembers) {
    TestWnd* view = MakeView();
    // A local object: it goes at the end of the test body, before TearDown, so it is neither in
    // `owned` nor auto-deleted.
    DerivedMapWnd w;
    ASSERT_TRUE(w.Create("m", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 110}, view));
    PumpMessages();
    Button(true, 20, 30);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(32818, 0));
    w.SendMessage(WM_COMMAND, MAKEWPARAM(32783, 0));
    w.SendMessage(WM_COMMAND, MAKEWPARAM(999, 0)); // nobody: default processing
    w.SetFocus();
    InjectKey('Z', true);
    PumpMessages();
    EXPECT_EQ(w.SendMessage(WM_APP, 21), 42);
    // The press at (20, 30) is (10, 20) in a window at (10, 10), 90 is the code of 'Z', and
    // command 999 left no trace.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"down 10,20", "derived center", "box 32783", "key 90x1"}));
}

// The loaded menu has one outer item whose submenu is the popup itself. Lookups by command id go
// down into nested submenus; lookups by position count the separator too.
TEST_F(WinLayer, MenusFromTablesRemoveItemsByIdInsideSubmenus) {
    RegisterMenuTemplate(9132,
                         {{"",
                           0,
                           0,
                           {{"Minimize", 32847},
                            {"", 0, MF_SEPARATOR},
                            {"Zoom", 0, MF_POPUP, {{"x1", 32787}, {"x2", 32788}}},
                            {"Find Pieces", 0, MF_POPUP, {{"Edges", 32794}, {"Near this one", 32802}}}}}});
    auto menu = LoadMenu(9132);
    ASSERT_TRUE(menu);
    Menu* popup = menu->GetSubMenu(0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->GetMenuItemCount(), 4);
    EXPECT_TRUE(popup->RemoveMenu(32802, MF_BYCOMMAND));
    EXPECT_EQ(popup->GetSubMenu(3)->GetMenuItemCount(), 1);
    EXPECT_FALSE(popup->RemoveMenu(32802, MF_BYCOMMAND));
    // Returns the state before the call, so the new check mark is read separately.
    EXPECT_EQ(popup->CheckMenuItem(32788, MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(popup->GetMenuState(32788, MF_BYCOMMAND) & MF_CHECKED);
    // A separator has the id 0, while an item that opens a submenu has no id to give.
    EXPECT_EQ(popup->GetMenuItemID(1), 0u);
    EXPECT_EQ(popup->GetMenuItemID(2), kMenuNotFound);
    EXPECT_EQ(popup->EnableMenuItem(12345, MF_GRAYED), kMenuNotFound);
    EXPECT_FALSE(LoadMenu(4242));
    // A fresh load is unchanged.
    EXPECT_EQ(LoadMenu(9132)->GetSubMenu(0)->GetSubMenu(3)->GetMenuItemCount(), 2);
    // Tracking posts the chosen command to the owner.
    TestWnd* view = MakeView();
    GetHeadlessUi().popupMenuScript = [](const Menu& m, POINT) { return UINT(32787); };
    log.clear();
    // Returns 1 for success and not the chosen id; the command is posted, so it shows up after the
    // pump.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_LEFTALIGN, 5, 5, view), 1u);
    PumpMessages();
    auto cmds = Only(log, {WM_COMMAND});
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LOWORD(cmds[0].w), 32787);
    EXPECT_EQ(StripMnemonic("&About && more"), "About & more");
}

TEST_F(WinLayer, MenuStripOpensItsPopupAndSendsTheCommand) {
    TestWnd* view = MakeView();
    RegisterMenuTemplate(
        9128, {{"&Menu", 0, MF_POPUP, {{"&New", 1167}}}, {"&Help", 0, MF_POPUP, {{"About", 57664}}}});
    auto* pal = new TestWnd("palette", &log);
    owned.emplace_back(pal);
    pal->SetMenu(LoadMenu(9128));
    RECT r{0, 0, 64, 288};
    // The TRUE adds the height of the menu strip, so the client area stays 64 x 288. The result
    // starts at negative coordinates, and the offset below moves its corner to (100, 100).
    AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, TRUE, WS_EX_DLGMODALFRAME);
    OffsetRect(r, 100 - r.left, 100 - r.top);
    ASSERT_TRUE(
        pal->Create("", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, r, view, 0, WS_EX_DLGMODALFRAME));
    EXPECT_EQ(pal->ClientRect(), (RECT{0, 0, 64, 288}));
    PumpMessages();
    // The strip lies under the border of 3 and the caption of 19; 10 pixels in and 5 down, the
    // point (113, 127) is on the first item.
    POINT menuPoint{r.left + 3 + 10, r.top + 3 + 19 + 5};
    GetHeadlessUi().popupMenuScript = [&](const Menu& m, POINT at) {
        EXPECT_EQ(m.GetMenuItemID(0), 1167u);
        return UINT(1167);
    };
    log.clear();
    Button(true, menuPoint.x, menuPoint.y);
    Button(false, menuPoint.x, menuPoint.y);
    auto seq = Only(log, {WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_COMMAND});
    ASSERT_EQ(seq.size(), 4u);
    EXPECT_EQ(seq[0].msg, WM_INITMENU);
    EXPECT_EQ(seq[2].msg, WM_MENUSELECT);
    // A high word of 0xFFFF tells that the menu has closed, and it comes before the command is
    // carried out.
    EXPECT_EQ(HIWORD(seq[2].w), 0xFFFF);
    EXPECT_EQ(LOWORD(seq[3].w), 1167);
}

namespace {
// Fills its controls when it opens and copies them into its fields on OK, so a test can look at
// the values after DoModal has returned.
class TestDialog : public Dialog {
  public:
    using Dialog::Dialog;
    BOOL OnInitDialog() override {
        SetDlgItemText(1001, "Player");
        CheckDlgButton(1002, 1);
        SetControlRange(1003, 0, 3);
        SetControlPos(1003, 2);
        AddString(1004, "one");
        AddString(1004, "two");
        SetCurSel(1004, 1);
        return TRUE;
    }
    void OnOK() override {
        name = GetDlgItemText(1001);
        checked = IsDlgButtonChecked(1002);
        slider = GetControlPos(1003);
        sel = GetCurSel(1004);
        // Called last because it ends the dialog, and the controls have to be read while they are
        // still there.
        Dialog::OnOK();
    }
    std::string name;
    int checked = -1, slider = -1, sel = -1;
};
} // namespace

TEST_F(WinLayer, DialogTemplateControlsAreAddressedById) {
    DialogTemplate t;
    t.id = 9500;
    t.caption = "Player Name";
    t.cx = 180;
    t.cy = 90;
    t.controls = {{1001, ControlKind::Edit, "", 10, 10, 100, 12},
                  {1002, ControlKind::CheckBox, "Remember", 10, 26, 100, 10},
                  {1003, ControlKind::Slider, "", 10, 40, 100, 15},
                  {1004, ControlKind::ComboBox, "", 10, 58, 100, 40},
                  {IDOK, ControlKind::DefPushButton, "OK", 120, 10, 50, 14},
                  {IDCANCEL, ControlKind::PushButton, "Cancel", 120, 28, 50, 14}};
    RegisterDialogTemplate(t);
    TestWnd* view = MakeView();
    long idle = 0;
    // Asks for more without end, so a modal loop that ran the idle handler would push the count
    // above 0.
    SetIdleHandler([&](long) { return ++idle, true; });
    GetHeadlessUi().dialogScript = [&](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(1001), "Player");
        EXPECT_EQ(d.GetLBText(1004, 0), "one");
        EXPECT_FALSE(view->IsWindowEnabled()); // the owner is disabled while the dialog is up
        d.SetDlgItemText(1001, "Ada");
        d.SetControlPos(1003, 9); // clamped to the range
        // Posted, so the script finishes first and the dialog's own loop then handles OK like a
        // user's click.
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    TestDialog dlg(9500, view);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.name, "Ada");
    EXPECT_EQ(dlg.checked, 1);
    EXPECT_EQ(dlg.slider, 3);
    EXPECT_EQ(dlg.sel, 1);
    EXPECT_EQ(idle, 0);
    EXPECT_TRUE(view->IsWindowEnabled());
    // Without a user the dialog is cancelled; a missing template gives -1.
    GetHeadlessUi().dialogScript = nullptr;
    TestDialog again(9500, view);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    TestDialog missing(9501, view);
    EXPECT_EQ(missing.DoModal(), -1);
}

// Creates the dialog without a loop of its own: the ordinary pump serves it and its owner stays
// enabled. The hidden button 1170 is never pressed; another thread posts its command to report
// progress.
TEST_F(WinLayer, ModelessDialogLivesUntilDestroyedAndTakesPostedCommands) {
    DialogTemplate t;
    t.id = 9502;
    t.hasCaption = false;
    t.cx = 120;
    t.cy = 40;
    t.controls = {{1001, ControlKind::Static, "Cutting...", 5, 5, 110, 10},
                  {1002, ControlKind::Progress, "", 5, 20, 110, 10},
                  {1170, ControlKind::PushButton, "", 0, 0, 1, 1, kInitiallyHidden}};
    RegisterDialogTemplate(t);
    struct Progress : Dialog {
        using Dialog::Dialog;
        int updates = 0;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            // Counted and then passed on, so the default command handling still takes place.
            if (m == WM_COMMAND && LOWORD(w) == 1170) ++updates;
            return Dialog::WindowProc(m, w, l);
        }
    };
    TestWnd* view = MakeView();
    Progress p(9502, view);
    ASSERT_TRUE(p.CreateModeless());
    auto* mem = dynamic_cast<MemoryDialogBackend*>(p.Backend());
    ASSERT_NE(mem, nullptr);
    EXPECT_TRUE(mem->shown);
    EXPECT_FALSE(mem->modalShown);
    EXPECT_TRUE(view->IsWindowEnabled()); // the rest of the program goes on
    p.SetControlRange(1002, 0, 100);
    p.SetControlPos(1002, 40);
    EXPECT_EQ(p.GetControlPos(1002), 40);
    std::thread([&] { PostMessage(&p, WM_COMMAND, MAKEWPARAM(1170, BN_CLICKED), 0); }).join();
    PumpMessages();
    EXPECT_EQ(p.updates, 1);
    p.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); // ends it
    PumpMessages();
    EXPECT_FALSE(p.IsWindow());
    // The backend goes away with the window, so `mem` must not be used after this point.
    EXPECT_EQ(p.Backend(), nullptr);
}

// The backend asks the dialog to draw through WM_DRAWITEM and keeps the pixels, which the script
// copies before the dialog ends.
TEST_F(WinLayer, OwnerDrawnControlsAreDrawnByTheDialog) {
    DialogTemplate t;
    t.id = 9503;
    t.cx = 100;
    t.cy = 60;
    t.controls = {{1133, ControlKind::OwnerDraw, "", 5, 5, 20, 10},
                  {IDOK, ControlKind::DefPushButton, "OK", 50, 40, 40, 14}};
    RegisterDialogTemplate(t);
    struct Preview : Dialog {
        using Dialog::Dialog;
        UINT drawnId = 0;
        RECT drawnRect{};
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == WM_DRAWITEM) {
                auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
                drawnId = dis->CtlID;
                drawnRect = dis->rcItem;
                for (int y = 0; y < dis->hDC->height; ++y)
                    for (int x = 0; x < dis->hDC->width; ++x)
                        dis->hDC->pixels[size_t(y) * dis->hDC->pitch + x] = x < 10 ? 0xFF0000 : 0x0000FF;
                return TRUE;
            }
            return Dialog::WindowProc(m, w, l);
        }
    };
    Preview p(9503);
    std::vector<uint32_t> seen;
    GetHeadlessUi().dialogScript = [&](Dialog& d) {
        d.RedrawControl(1133);
        auto* mem = dynamic_cast<MemoryDialogBackend*>(d.Backend());
        for (auto& c : mem->controls)
            if (c.def.id == 1133) seen = c.drawn;
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(p.DoModal(), IDOK);
    EXPECT_EQ(p.drawnId, 1133u);
    EXPECT_EQ(p.drawnRect, (RECT{0, 0, 20, 10}));
    // The 20 x 10 control gives 200 pixels: index 0 is in the red half of the first row and index
    // 15 in the blue one.
    ASSERT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen[0], 0xFF0000u);
    EXPECT_EQ(seen[15], 0x0000FFu);
}

// With no user present a plain box answers OK and a yes/no box answers No. A box without a caption
// of its own gets the application's title.
TEST_F(WinLayer, MessageBoxesCarryTheApplicationTitle) {
    EXPECT_EQ(MessageBox(nullptr, "Unable to load the picture"), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Save?", "MCI Error", MB_YESNO), IDNO);
    ASSERT_EQ(GetHeadlessUi().messageBoxes.size(), 2u);
    EXPECT_EQ(GetHeadlessUi().messageBoxes[0].caption, "Varnacle Vesk");
    EXPECT_EQ(GetHeadlessUi().messageBoxes[1].caption, "MCI Error");
}

TEST_F(WinLayer, ToolTipShowsAfterTheCursorRestsOverATool) {
    TestWnd* view = MakeView();
    TestWnd* button = MakeChild("button", view, RECT{10, 10, 42, 42}, 0);
    ToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(view));
    tip.AddTool(button, "Zoom Tool (Z)");
    // Moves over the view are not relayed, so the tool tip has to notice by itself, when the clock
    // moves on, that the cursor has left the button.
    view->hook = nullptr;
    button->hook = [&](TestWnd&, UINT m, WPARAM w, LPARAM l, LRESULT&) {
        if (m == WM_MOUSEMOVE) {
            MSG msg{button, m, w, l, GetTickCount(), POINT{20, 20}};
            tip.RelayEvent(msg);
        }
        return false;
    };
    Move(20, 20);
    EXPECT_TRUE(GetHeadlessUi().toolTip.empty());
    clock.Advance(600);
    PumpMessages();
    EXPECT_EQ(GetHeadlessUi().toolTip, "Zoom Tool (Z)");
    Move(200, 200);
    clock.Advance(200);
    PumpMessages();
    EXPECT_TRUE(GetHeadlessUi().toolTip.empty());
}

// Minimizing sends a single WM_SIZE that carries SIZE_MINIMIZED, and the window no longer takes
// part in hit testing; as the view is the one top-level window, nothing is found at the point
// until it is restored.
TEST_F(WinLayer, MinimizeHidesTheWindowFromTheScreen) {
    TestWnd* view = MakeView();
    PumpMessages();
    log.clear();
    view->ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(view->IsIconic());
    auto s = Only(log, {WM_SIZE});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].w, SIZE_MINIMIZED);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
    view->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(view->IsIconic());
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), view);
}
