// The players window over the play area of a real view: the mouse it receives goes on to the
// view's handlers, so a piece dragged across it keeps moving and is dropped there.
#include "net/dialogs/CNetPlayersDlg.h"
#include "tests/shell_input/input_fixture.h"

namespace {

using itest::kPieceSize;

class PlayersDragTest : public itest::InputGame {
  protected:
    void SetUp() override {
        InputGame::SetUp();
        players = std::make_unique<net::CNetPlayersDlg>(view.get());
        ASSERT_TRUE(players->Create());
        win::PumpMessages();
    }
    void TearDown() override {
        players.reset();
        InputGame::TearDown();
    }
    // What the native toolkit reports for the mouse over the players window.
    void Over(win::UINT message, win::POINT screen, win::WPARAM keys) {
        players->DeliverMouse(message, screen, keys);
        win::PumpMessages();
    }
    std::unique_ptr<net::CNetPlayersDlg> players;
};

TEST_F(PlayersDragTest, APieceDraggedAcrossTheWindowFollowsAndDropsThere) {
    const win::RECT over = players->WindowRect();
    ASSERT_GT(over.top, 0);
    const int32_t piece = 0;
    const win::POINT start = Centre(piece);
    ASSERT_LT(start.y, over.top) << "the piece starts above the window";
    Down(start);
    ASSERT_EQ(shell::DragState.draggedPiece, piece);

    struct Step {
        win::POINT at;
        const char* where;
    };
    // Over the chat log (a control), the list (a control) and the window's own client area
    // in the gap between them, all within the part of the table where pieces may lie.
    const win::RECT list = players->GetControlRect(net::kPlayersListId);
    win::POINT client{0, 0};
    players->ClientToScreen(&client);
    const Step steps[] = {
        {{400, over.top + 30}, "chat log"},
        {{120, over.top + 40}, "list"},
        {{client.x + list.right + 2, over.top + 30}, "client area"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        Over(win::WM_MOUSEMOVE, s.at, win::MK_LBUTTON);
        EXPECT_EQ(Centre(piece).x, s.at.x);
        EXPECT_EQ(Centre(piece).y, s.at.y);
        EXPECT_EQ(shell::DragState.draggedPiece, piece);
        EXPECT_EQ(players->GetFocusControl(), net::kPlayersChatInputId);
    }
    const win::POINT drop{450, over.top + 20};
    Over(win::WM_MOUSEMOVE, drop, win::MK_LBUTTON);
    Over(win::WM_LBUTTONUP, drop, 0);
    EXPECT_TRUE(shell::DragState.Idle());
    EXPECT_EQ(Pos(piece).x, drop.x - kPieceSize / 2);
    EXPECT_EQ(Pos(piece).y, drop.y - kPieceSize / 2);
    EXPECT_TRUE(InList(TableList, piece));
    // The layer's own button-up reaches the view, which has nothing left to drop.
    win::InjectMouseButton(win::MouseButton::Left, false, drop);
    win::PumpMessages();
    EXPECT_EQ(Pos(piece).x, drop.x - kPieceSize / 2);
}

TEST_F(PlayersDragTest, TheRightButtonOverTheWindowOpensTheViewsMenu) {
    const win::RECT over = players->WindowRect();
    Over(win::WM_RBUTTONDOWN, {300, over.top + 30}, win::MK_RBUTTON);
    EXPECT_EQ(inputEnv.menusShown, 1);
    // Over the frame (the sizing edge) too.
    Over(win::WM_RBUTTONDOWN, {300, over.top + 1}, win::MK_RBUTTON);
    EXPECT_EQ(inputEnv.menusShown, 2);
}

} // namespace
