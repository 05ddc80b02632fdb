// The dialog layer's pixel geometry, sizing frame, mouse delivery and multi-line edits on the
// headless backend.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"

namespace {

using namespace win;

// The next id, kTemplate + 1, is used by the owner-draw test below, so it is not free for another
// template.
constexpr int kTemplate = 9610;
constexpr int kList = 1001, kEdit = 1002, kLabel = 1003, kButton = 1004;

struct Seen {
    UINT message;
    WPARAM wParam;
    POINT point;
};

// A dialog that logs the mouse messages it gets and the client heights it is given. Mouse and size
// messages go on to the base; WM_SIZING ends here, with the rectangle rewritten when snapTo is
// set.
class Placed : public Dialog {
  public:
    Placed() : Dialog(kTemplate) {}
    std::vector<Seen> seen;
    std::vector<int> sizes; // client heights of WM_SIZE
    int snapTo = 0;         // WM_SIZING: the top is put snapTo pixels above the bottom
    BOOL OnInitDialog() override {
        // Puts the window at x 10 to 210 and y 300 to 400, the rectangle from which the points and
        // sizes in the tests are worked out.
        MoveWindow(10, 300, 200, 100, FALSE);
        return TRUE;
    }
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        switch (m) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONDOWN:
        case WM_CONTROLMOUSE:
            seen.push_back({m, w, PointFromLParam(l)});
            break;
        case WM_SIZING:
            if (snapTo) {
                // For WM_SIZING lParam is the address of the proposed rectangle, so writing
                // through it changes what the sender goes on to use. Only the top moves; the
                // bottom stays as the fixed edge.
                auto* r = reinterpret_cast<RECT*>(l);
                r->top = r->bottom - snapTo;
            }
            return TRUE;
        case WM_SIZE:
            // The high word of WM_SIZE's lParam is the height of the client area, without the
            // frame: a window 150 high gives 142.
            sizes.push_back(HIWORD(uintptr_t(l)));
            break;
        default:
            break;
        }
        return Dialog::WindowProc(m, w, l);
    }
};

class DialogLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitWindowSystem(&screen);
        // GetHeadlessUi returns state shared by the whole process, so a fresh value keeps one
        // test's leftovers out of the next.
        GetHeadlessUi() = HeadlessUi{};
        DialogTemplate t;
        t.id = kTemplate;
        t.cx = 200;
        t.cy = 100;
        t.centred = false;
        t.hasCaption = false;
        t.sizingBorder = true;
        t.forwardsMouse = true;
        // The button starts hidden at (90, 60), which lets the mouse test aim at a control that is
        // defined but not shown. The other three are visible and stand for a list, an edit and a
        // static.
        t.controls = {{kList, ControlKind::ListBox, "", 2, 0, 80, 50},
                      {kEdit, ControlKind::Edit, "", 90, 0, 100, 50, kMultiLine | kReadOnly},
                      {kLabel, ControlKind::Static, "Label", 2, 60, 80, 10},
                      {kButton, ControlKind::PushButton, "Go", 90, 60, 40, 14, kInitiallyHidden}};
        RegisterDialogTemplate(t);
        ASSERT_TRUE(dlg.CreateModeless());
        mem = dynamic_cast<MemoryDialogBackend*>(dlg.Backend());
        ASSERT_NE(mem, nullptr);
    }
    void TearDown() override {
        // The window has to go before the window system it belongs to is shut down. screen is
        // declared before dlg and is therefore destroyed after it.
        if (dlg.IsWindow()) dlg.DestroyWindow();
        ShutdownWindowSystem();
    }
    MemoryScreen screen{800, 600};
    Placed dlg;
    MemoryDialogBackend* mem = nullptr;
};

TEST_F(DialogLayerTest, APlacedDialogHasItsFrameAndFollowsItsWindowInPixels) {
    // Masking with both styles checks two things at once: the sizing frame is set and the caption
    // is absent.
    EXPECT_EQ(dlg.GetStyle() & (WS_THICKFRAME | WS_CAPTION), WS_THICKFRAME);
    EXPECT_EQ(dlg.WindowRect(), (RECT{10, 300, 210, 400}));
    EXPECT_EQ(dlg.ClientRect(), (RECT{0, 0, 192, 92})) << "a 4-pixel sizing frame";
    EXPECT_EQ(mem->placed, dlg.WindowRect()) << "shown where its code put it";
    EXPECT_TRUE(dlg.IsDialogShown());
    dlg.MoveWindow(0, 500, 800, 100, TRUE);
    EXPECT_EQ(mem->placed, (RECT{0, 500, 800, 600}));

    // Controls in pixels; lists and edits have borders; text and rows have fixed sizes.
    EXPECT_EQ(dlg.GetControlRect(kList), (RECT{2, 0, 82, 50}));
    dlg.MoveControl(kList, RECT{2, 0, 240, 52}, FALSE);
    EXPECT_EQ(dlg.GetControlRect(kList), (RECT{2, 0, 240, 52}));
    // The border takes 2 pixels from each side of the list: 238 - 4 = 234 wide and 52 - 4 = 48
    // high. The static has no border and keeps its full 80 by 10.
    EXPECT_EQ(dlg.GetControlClientRect(kList), (RECT{0, 0, 234, 48}));
    EXPECT_EQ(dlg.GetControlClientRect(kLabel), (RECT{0, 0, 80, 10}));
    EXPECT_EQ(dlg.GetItemHeight(kList), MemoryDialogBackend::kItemHeight);
    // An edit has no rows, so its item height is 0; an unknown control id likewise gives an empty
    // rectangle below.
    EXPECT_EQ(dlg.GetItemHeight(kEdit), 0);
    EXPECT_EQ(dlg.GetTextWidth("123456789012345678901234567890"), 30 * MemoryDialogBackend::kCharWidth);
    EXPECT_EQ(dlg.GetControlRect(9999), RECT{});

    // Hiding leaves the window in existence, so it can be shown again without being created anew.
    dlg.ShowDialog(false);
    EXPECT_FALSE(mem->shown);
    EXPECT_TRUE(dlg.IsWindow());
    dlg.ShowDialog(true);
    EXPECT_TRUE(mem->shown);
}

TEST_F(DialogLayerTest, TheMouseReachesTheDialogAsClientFrameOrControlMessages) {
    POINT origin{0, 0};
    dlg.ClientToScreen(&origin);
    ASSERT_EQ(origin.x, 14);
    ASSERT_EQ(origin.y, 304);
    struct Case {
        UINT message;
        POINT screen;
        WPARAM keys;
        UINT expect;
        WPARAM expectW;
        POINT expectPoint;
    };
    // Client points are screen points less (14, 304). So (20, 310) is (6, 6) in the list, (150,
    // 320) is (136, 16) in the edit, and (20, 366) is (6, 62) on the label. (110, 366) is (96,
    // 62), where the hidden button lies. The frame takes the outer 4 pixels, such as y 396 to 399
    // at the bottom; there the hit code replaces the keys in wParam.
    const Case cases[] = {
        // Over the list: the control's message with the screen point and the mouse message.
        {WM_MOUSEMOVE,
         {20, 310},
         MK_LBUTTON,
         WM_CONTROLMOUSE,
         MAKEWPARAM(int(WM_MOUSEMOVE), kList),
         {20, 310}},
        {WM_LBUTTONUP, {150, 320}, 0, WM_CONTROLMOUSE, MAKEWPARAM(int(WM_LBUTTONUP), kEdit), {150, 320}},
        // A static lets the mouse through to the client area: client point and keys.
        {WM_MOUSEMOVE, {20, 366}, MK_SHIFT, WM_MOUSEMOVE, MK_SHIFT, {6, 62}},
        // A hidden control is not there.
        {WM_RBUTTONDOWN, {110, 366}, MK_RBUTTON, WM_RBUTTONDOWN, MK_RBUTTON, {96, 62}},
        // The frame: the edge's hit code and the screen point.
        {WM_MOUSEMOVE, {50, 301}, MK_LBUTTON, WM_NCMOUSEMOVE, WPARAM(HTTOP), {50, 301}},
        {WM_LBUTTONUP, {50, 398}, 0, WM_NCLBUTTONUP, WPARAM(HTBOTTOM), {50, 398}},
        {WM_RBUTTONDOWN, {11, 350}, 0, WM_NCRBUTTONDOWN, WPARAM(HTLEFT), {11, 350}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below proves that the dialog got a single
        // message for this event.
        dlg.seen.clear();
        dlg.DeliverMouse(c.message, c.screen, c.keys);
        ASSERT_EQ(dlg.seen.size(), 1u) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(dlg.seen[0].message, c.expect) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(dlg.seen[0].wParam, c.expectW) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(dlg.seen[0].point.x, c.expectPoint.x);
        EXPECT_EQ(dlg.seen[0].point.y, c.expectPoint.y);
    }
    // Other mouse messages are not delivered; a control named by the toolkit is taken as given.
    dlg.seen.clear();
    // The point lies over the list, where a delivered message would arrive as WM_CONTROLMOUSE and
    // be logged, so an empty log does show that nothing came.
    dlg.DeliverMouse(WM_LBUTTONDOWN, {20, 310}, MK_LBUTTON);
    EXPECT_TRUE(dlg.seen.empty());
    // The same point gave a client message in the table above; naming the control in the fourth
    // argument overrides the search by position.
    dlg.DeliverMouse(WM_MOUSEMOVE, {20, 366}, 0, kLabel);
    ASSERT_EQ(dlg.seen.size(), 1u);
    EXPECT_EQ(dlg.seen[0].message, WM_CONTROLMOUSE);
}

TEST_F(DialogLayerTest, DraggingAnEdgeLetsTheDialogRewriteTheRectangle) {
    // Drops sizes logged while the dialog was being created, leaving those from the drag.
    dlg.sizes.clear();
    RECT proposed = dlg.WindowRect();
    // The proposal has its top at 300 - 37 = 263, but snapTo puts it at 400 - 150 = 250. The
    // client height is then 150 - 8 = 142, reported once.
    proposed.top -= 37;
    dlg.snapTo = 150;
    dlg.SizeFromEdge(WMSZ_TOP, proposed);
    EXPECT_EQ(dlg.WindowRect(), (RECT{10, 250, 210, 400}));
    EXPECT_EQ(dlg.sizes, std::vector<int>{142});
    EXPECT_EQ(mem->placed, dlg.WindowRect());
    // A proposal the dialog turns back into its own rectangle changes nothing.
    dlg.sizes.clear();
    proposed = dlg.WindowRect();
    // The proposed top of 255 is put back to 250, which is where the window already is, so no
    // WM_SIZE follows.
    proposed.top += 5;
    dlg.SizeFromEdge(WMSZ_TOP, proposed);
    EXPECT_EQ(dlg.WindowRect(), (RECT{10, 250, 210, 400}));
    EXPECT_TRUE(dlg.sizes.empty());
}

TEST_F(DialogLayerTest, AppendingToAMultiLineEditPutsTheCaretAtTheEnd) {
    dlg.SetDlgItemText(kEdit, "Welcome");
    dlg.AppendText(kEdit, "\r\nsecond");
    dlg.AppendText(kEdit, "\r\nthird");
    EXPECT_EQ(dlg.GetDlgItemText(kEdit), "Welcome\r\nsecond\r\nthird");
    // The caret counts both characters of each line end: 7 + 8 + 7 = 22 here.
    for (const auto& c : mem->controls)
        if (c.def.id == kEdit) EXPECT_EQ(c.caret, c.text.size());
    dlg.AppendText(9999, "nothing"); // a missing control does nothing
}

TEST_F(DialogLayerTest, OwnerDrawnControlsAreDrawnAtTheirMovedSize) {
    DialogTemplate t;
    t.id = kTemplate + 1;
    t.cx = 200;
    t.cy = 150;
    t.controls = {{1112, ControlKind::OwnerDraw, "", 5, 5, 20, 10}};
    RegisterDialogTemplate(t);
    struct Drawn : Dialog {
        Drawn() : Dialog(kTemplate + 1) {}
        RECT rect{};
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            // rcItem is measured from the control's own corner and not from the dialog: 50 to 146
            // and 10 to 106 become 0 to 96 both ways.
            if (m == WM_DRAWITEM) rect = reinterpret_cast<DRAWITEMSTRUCT*>(l)->rcItem;
            return Dialog::WindowProc(m, w, l);
        }
    } d;
    ASSERT_TRUE(d.CreateModeless());
    d.MoveControl(1112, RECT{50, 10, 146, 106}, FALSE);
    // No messages are pumped before the check, so the drawing must have happened by the time this
    // call returns.
    d.RedrawControl(1112);
    EXPECT_EQ(d.rect, (RECT{0, 0, 96, 96}));
    // TearDown looks after dlg alone, so this local dialog closes its own window.
    d.DestroyWindow();
}

} // namespace
