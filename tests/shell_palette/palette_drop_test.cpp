// The palette over a real puzzle view with a small puzzle: a piece dragged across the palette and
// released over one of its buttons lands at that point of the table.
#include "shell/CToolPalette.h"
#include "tests/shell_input/input_fixture.h"

namespace itest {

class PaletteOverPuzzle : public InputGame {
  protected:
    void TearDown() override {
        // The palette goes first, while the view it was created with still exists. Pumping then
        // drains what its destruction queued before the base fixture takes down the rest.
        shell::DestroyToolPalette();
        win::PumpMessages();
        InputGame::TearDown();
    }
    shell::CToolPaletteDlg* OpenPalette(int x, int y) {
        shell::gPuzzleState.paletteX = x;
        shell::gPuzzleState.paletteY = y;
        shell::CToolPaletteDlg* p = shell::CreateToolPalette(view.get());
        win::PumpMessages();
        return p;
    }
    // Looks the button up through the global ToolPalette, so a palette must be open. The result is
    // in screen coordinates.
    win::POINT ButtonCentre(win::UINT id) {
        const win::RECT r = shell::ToolPalette->Button(id)->WindowRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(PaletteOverPuzzle, PieceReleasedOverAButtonIsDroppedThere) {
    ASSERT_NE(OpenPalette(250, 260), nullptr);
    const int32_t piece = 0;
    const win::POINT grab = Centre(piece);
    // Where inside the piece it was grabbed. The drag keeps this distance, so the expected
    // position is the cursor minus the offset.
    const win::POINT offset{grab.x - Pos(piece).x, grab.y - Pos(piece).y};
    Down(grab);
    const win::POINT to = ButtonCentre(shell::palette::IDC_HIDE);
    Move({to.x - 3, to.y - 3});
    Move(to);
    // Sounds of picking up and dragging are dropped here, so the count below covers the release
    // alone.
    sounds.Clear();
    Up(to);
    win::PumpMessages();
    EXPECT_TRUE(shell::DragState.Idle());
    EXPECT_TRUE(InList(TableList, piece));
    EXPECT_EQ(Pos(piece).x, to.x - offset.x);
    EXPECT_EQ(Pos(piece).y, to.y - offset.y);
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1);
    // The release point is the centre of the Hide button, so a release taken as a click would set
    // this bit.
    EXPECT_FALSE(shell::gPuzzleState.gameState & shell::kGameWindowsHidden) << "a drop is not a click";
}

TEST_F(PaletteOverPuzzle, PieceDraggedOverThePaletteFollowsTheCursor) {
    ASSERT_NE(OpenPalette(250, 260), nullptr);
    const int32_t piece = 1;
    const win::POINT grab = Centre(piece);
    const win::POINT offset{grab.x - Pos(piece).x, grab.y - Pos(piece).y};
    Down(grab);
    const win::POINT over = ButtonCentre(shell::palette::ID_VIEW_OVERVIEW);
    Move(over);
    EXPECT_EQ(shell::DragState.draggedPiece, piece);
    EXPECT_EQ(Pos(piece).x, over.x - offset.x);
    EXPECT_EQ(Pos(piece).y, over.y - offset.y);
    // Ends the drag, so that teardown does not start with a piece still held.
    Up(over);
}

} // namespace itest
