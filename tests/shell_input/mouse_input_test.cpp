// Picking up, dragging and dropping through the view and the sorting boxes, selections and rubber
// bands, move notices and edge scrolling.
#include "input_fixture.h"

using namespace itest;
using shell::DragState;

namespace {

// Shift-click: the group joins the selection through the host.
void ShiftClick(CQuilfenView* view, int32_t piece) {
    // The press and the release use the same point, the middle of the piece, so the click involves
    // no movement. The hit code is built from the piece number, so no hit test decides which piece
    // is meant.
    const win::POINT c{GetPieceRecord(piece)->x + kPieceSize / 2, GetPieceRecord(piece)->y + kPieceSize / 2};
    shell::HandleButtonDown(view, shell::MakeViewHit(uint32_t(piece)), shell::kInputShift, c.x, c.y);
    shell::HandleButtonUp(view, shell::MakeViewHit(uint32_t(piece)), shell::kInputShift, c.x, c.y);
}

// Follows one drag from press to placement. The press alone already picks the piece up, raises its
// group and takes the undo snapshot. The placement is checked only after the messages have been
// pumped.
TEST_F(InputGame, PieceDraggedHomeIsPlacedWithItsSound) {
    const int32_t piece = 5;
    const win::POINT grab = Centre(piece);
    Down(grab);
    EXPECT_EQ(DragState.draggedPiece, piece);
    EXPECT_EQ(sounds.Count(SoundId::PickupPiece), 1);
    EXPECT_EQ(TableList->head, FindGroup(TableList, piece)) << "the picked-up group is on top";
    EXPECT_EQ(UndoRing.depth, 1) << "a game without a session takes an undo snapshot";

    // Let go three pixels off home: the host's drop rules lay it at home.
    const win::POINT home = Home(piece);
    // The grab point is the middle of the piece, so half a piece is added to turn a corner
    // position into a cursor position. The corner itself ends at home + (3, -2), near enough to
    // snap.
    const win::POINT target{home.x + 3 + kPieceSize / 2, home.y - 2 + kPieceSize / 2};
    clock.Advance(150);
    Move({(grab.x + target.x) / 2, (grab.y + target.y) / 2});
    clock.Advance(150);
    Move(target);
    Up(target);
    // The drop is answered through the message queue, so the lists, the position and the placement
    // sound are checked only after this pump.
    win::PumpMessages();

    EXPECT_EQ(DragState.draggedPiece, -1);
    EXPECT_TRUE(DragState.Idle());
    EXPECT_TRUE(InList(SolvedList, piece));
    EXPECT_FALSE(InList(TableList, piece));
    // An exact match shows that the offset of (3, -2) was taken out and not just tolerated.
    EXPECT_EQ(Pos(piece).x, home.x);
    EXPECT_EQ(Pos(piece).y, home.y);
    EXPECT_EQ(sounds.Count(SoundId::LockPiece), 1) << "the placement sound";
    EXPECT_EQ(net::OwnerSlotOfPiece(uint32_t(piece)), kNobodySlot) << "a placed piece is held by nobody";
}

TEST_F(InputGame, PieceDroppedAwayFromHomeStaysWhereItWasDropped) {
    const int32_t piece = 0;
    const win::POINT grab = Centre(piece);
    // The distance from the piece's corner to the cursor. A drag keeps it constant, so after a
    // release at a point the corner must lie at that point minus this offset.
    const win::POINT offset{grab.x - Pos(piece).x, grab.y - Pos(piece).y};
    Down(grab);
    const win::POINT to{300, 330};
    Move(to);
    Up(to);
    win::PumpMessages();
    EXPECT_TRUE(InList(TableList, piece));
    EXPECT_EQ(Pos(piece).x, to.x - offset.x);
    EXPECT_EQ(Pos(piece).y, to.y - offset.y);
    // A drop that neither places nor joins has its own sound. The count of zero for the lock sound
    // rules out a placement that was later undone.
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1);
    EXPECT_EQ(sounds.Count(SoundId::LockPiece), 0);
}

TEST_F(InputGame, DroppedNextToItsNeighbourItJoins) {
    // Piece 1 goes right of piece 0, where it fits.
    const win::POINT p0 = Pos(0);
    const win::POINT grab = Centre(1);
    const win::POINT offset{grab.x - Pos(1).x, grab.y - Pos(1).y};
    Down(grab);
    // Aims the corner of piece 1 two pixels right of and one pixel above its exact fit beside
    // piece 0. Adding the offset turns that corner into the cursor point to release at.
    const win::POINT to{p0.x + kPieceSize + 2 + offset.x, p0.y - 1 + offset.y};
    Move(to);
    Up(to);
    win::PumpMessages();
    // Joined pieces share one group, so looking up either piece gives the same pointer.
    EXPECT_EQ(FindGroup(TableList, 0), FindGroup(TableList, 1));
    EXPECT_EQ(sounds.Count(SoundId::JoinPieces), 1);
    // The join removes the error of (2, -1): the pieces end exactly one piece width apart and
    // level with each other.
    EXPECT_EQ(Pos(1).x - Pos(0).x, kPieceSize);
    EXPECT_EQ(Pos(1).y, Pos(0).y);
}

TEST_F(InputGame, MoveNoticesGoAtMostEveryHundredMilliseconds) {
    const win::POINT grab = Centre(2);
    Down(grab);
    // With steps of 30 ms, the first gap above 100 ms is 120 ms, so about five notices fit into
    // the 600 ms. The bounds below leave room on both sides of that.
    for (int i = 1; i <= 20; ++i) {
        clock.Advance(30);
        Move({grab.x + i * 3, grab.y - i * 5});
    }
    // Stops the test when there are too few notices, since the loop over the gaps would then prove
    // little or nothing.
    ASSERT_GE(inputEnv.noticeTicks.size(), 4u);
    EXPECT_LT(inputEnv.noticeTicks.size(), 10u) << "20 moves in 600 ms";
    for (size_t i = 1; i < inputEnv.noticeTicks.size(); ++i)
        EXPECT_GT(inputEnv.noticeTicks[i] - inputEnv.noticeTicks[i - 1], net::kMoveNoticeIntervalMs);
    // The piece itself follows every move.
    const win::POINT last{grab.x + 60, grab.y - 100};
    // The piece was grabbed at its middle, so its middle must be at the last move's point, (60,
    // -100) from the grab, even if that move sent no notice.
    EXPECT_EQ(Pos(2).x + kPieceSize / 2, last.x);
    EXPECT_EQ(Pos(2).y + kPieceSize / 2, last.y);
    Up(last);
}

TEST_F(InputGame, RefusedPickUpPlaysTheRefusalAndStartsNoDrag) {
    // The host says no (another player holds the piece).
    inputEnv.refusePickUps = true;
    Down(Centre(3));
    // The refusal is known as soon as the press returns: no messages are pumped before these
    // checks.
    EXPECT_EQ(DragState.draggedPiece, -1);
    EXPECT_EQ(sounds.Count(SoundId::Refused), 1);
    EXPECT_EQ(sounds.Count(SoundId::PickupPiece), 0);
    Up(Centre(3));
}

TEST_F(InputGame, DragFromTheViewIntoASortingBoxAndBack) {
    TestBoxWindow& box = OpenBox(0, win::RECT{380, 40, 620, 300});
    const int32_t piece = 4;
    const win::POINT grab = Centre(piece);
    const win::POINT offset{grab.x - Pos(piece).x, grab.y - Pos(piece).y};
    Down(grab);
    // The client rectangle is converted to screen coordinates because the drag points given to
    // Move and Up are on the screen, not relative to the box.
    win::RECT client = box.ClientRect();
    box.ClientToScreen(&client);
    const win::POINT inBox{client.left + 100, client.top + 80};
    // This point is 50 pixels left of the box's client area, still over the table. The next move
    // therefore crosses the border in the middle of the drag.
    Move({inBox.x - 150, inBox.y + 50});
    Move(inBox);
    EXPECT_TRUE(InList(SortingBoxList[0], piece)) << "the group changed lists while dragged";
    EXPECT_EQ(SortingBoxList[0]->head, FindGroup(SortingBoxList[0], piece));
    // The current location follows the cursor, while the start location keeps naming the place
    // where the drag began. Both are read before the release.
    EXPECT_EQ(DragState.currentLocation, shell::kLocationBox1);
    EXPECT_EQ(DragState.startLocation, shell::kLocationTable);
    // At equal zooms the piece keeps its PlayArea position under the cursor.
    EXPECT_EQ(Pos(piece).x, inBox.x - offset.x);
    EXPECT_EQ(Pos(piece).y, inBox.y - offset.y);
    // The caption is already right during the drag. It is compared again after the drop, so a drop
    // that counted the piece twice would show.
    EXPECT_EQ(box.GetWindowText(), "Box 1  (1 pieces)");
    Up(inBox);
    win::PumpMessages();
    EXPECT_TRUE(InList(SortingBoxList[0], piece));
    EXPECT_EQ(box.GetWindowText(), "Box 1  (1 pieces)");
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1);

    // Out of the box onto the table again.
    Pause();
    // The piece was left under this same point, so pressing here grabs it with the same offset as
    // before. That is why the offset can be used again for the position on the table.
    Down(inBox);
    EXPECT_EQ(DragState.draggedPiece, piece);
    const win::POINT onTable{100, 200};
    Move(onTable);
    Up(onTable);
    win::PumpMessages();
    EXPECT_TRUE(InList(TableList, piece));
    EXPECT_FALSE(InList(SortingBoxList[0], piece));
    // An empty box shows just its name, without a count of zero.
    EXPECT_EQ(box.GetWindowText(), "Box 1");
    EXPECT_EQ(Pos(piece).x, onTable.x - offset.x);
}

TEST_F(InputGame, RubberBandSelectsTheGroupsItMeets) {
    // A band around pieces 0 and 1 from an empty spot above them.
    const win::POINT from{Pos(0).x - 5, Pos(0).y - 30};
    // Reaches only 10 pixels into piece 1. Touching a group is enough to select it; the band need
    // not enclose it.
    const win::POINT to{Pos(1).x + 10, Pos(1).y + 10};
    Down(from);
    EXPECT_TRUE(DragState.rubberBand);
    Move({(from.x + to.x) / 2, to.y});
    Move(to);
    // The band runs from the point of the press to the latest move: its left edge stays at the
    // start while its bottom follows the cursor.
    EXPECT_EQ(DragState.band.left, from.x);
    EXPECT_EQ(DragState.band.bottom, to.y);
    Up(to);
    EXPECT_FALSE(DragState.rubberBand);
    EXPECT_TRUE(IsPieceSelected(TableList, 0));
    EXPECT_TRUE(IsPieceSelected(TableList, 1));
    EXPECT_FALSE(IsPieceSelected(TableList, 2));
    EXPECT_EQ(sounds.Count(SoundId::SelectPieces), 1);

    // A band over nothing deselects them, silently; a second one over nothing is refused.
    Pause();
    Down({300, 100});
    Up({320, 120});
    // The first empty band still has two selected pieces to clear, so it changes something and is
    // not refused. The second finds no selection left and plays the refusal.
    EXPECT_EQ(CountSelectedPieces(TableList), 0);
    EXPECT_EQ(sounds.Count(SoundId::Refused), 0);
    Pause();
    Down({300, 100});
    Up({320, 120});
    EXPECT_EQ(sounds.Count(SoundId::Refused), 1);
}

TEST_F(InputGame, ShiftBandAddsToTheSelectionAndTheSelectionDragsTogether) {
    ShiftClick(view.get(), 5);
    ASSERT_TRUE(IsPieceSelected(TableList, 5));
    const win::POINT from{Pos(0).x - 5, Pos(0).y - 5};
    const win::POINT to{Pos(0).x + 10, Pos(0).y + 10};
    // Down, Move and Up are given only a point, so the Shift flag is passed straight to the
    // handlers. The hit code says no piece throughout, although the band ends over piece 0.
    shell::HandleButtonDown(view.get(), shell::MakeViewHit(shell::kHitNoPiece), shell::kInputShift, from.x,
                            from.y);
    shell::HandleMouseMove(view.get(), shell::MakeViewHit(shell::kHitNoPiece), shell::kInputShift, to.x,
                           to.y);
    shell::HandleButtonUp(view.get(), shell::MakeViewHit(shell::kHitNoPiece), shell::kInputShift, to.x, to.y);
    EXPECT_TRUE(IsPieceSelected(TableList, 0));
    EXPECT_TRUE(IsPieceSelected(TableList, 5)) << "Shift keeps what was selected";

    // Pressing on a selected piece drags every selected group by the same amount.
    const win::POINT before0 = Pos(0), before5 = Pos(5);
    const win::POINT grab = Centre(5);
    Down(grab);
    EXPECT_TRUE(DragState.draggingSelection);
    Move({grab.x + 20, grab.y - 100});
    // The release is 10 pixels further right and 100 further up than the last move. The expected
    // shift of (30, -200) shows that the release point decides the final place.
    Up({grab.x + 30, grab.y - 200});
    win::PumpMessages();
    EXPECT_EQ(Pos(0).x - before0.x, 30);
    EXPECT_EQ(Pos(0).y - before0.y, -200);
    EXPECT_EQ(Pos(5).x - before5.x, 30);
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1) << "two groups dropped together join nothing";
    EXPECT_TRUE(IsPieceSelected(TableList, 0)) << "several dropped groups stay selected";
}

// The counterpart of the test above: a selection of one group goes through the join rules when
// dropped and loses its selection, while several groups do neither.
TEST_F(InputGame, OneSelectedGroupDropsLikeASinglePiece) {
    ShiftClick(view.get(), 1);
    const win::POINT grab = Centre(1);
    const win::POINT offset{grab.x - Pos(1).x, grab.y - Pos(1).y};
    Down(grab);
    ASSERT_TRUE(DragState.draggingSelection);
    // One pixel right of and two below the exact fit, close enough for a join.
    const win::POINT to{Pos(0).x + kPieceSize + 1 + offset.x, Pos(0).y + 2 + offset.y};
    Move(to);
    Up(to);
    win::PumpMessages();
    EXPECT_EQ(FindGroup(TableList, 0), FindGroup(TableList, 1));
    EXPECT_FALSE(IsPieceSelected(TableList, 1));
    EXPECT_EQ(sounds.Count(SoundId::JoinPieces), 1);
}

TEST_F(InputGame, ClickingAPlacedPieceStartsARubberBand) {
    ::SolvePiece(TableList, 6, 0, 0);
    ASSERT_TRUE(InList(SolvedList, 6));
    Down(Centre(6));
    EXPECT_TRUE(DragState.rubberBand);
    EXPECT_EQ(DragState.draggedPiece, -1);
    EXPECT_EQ(sounds.Count(SoundId::PickupPiece), 0);
    Up(Centre(6));
}

TEST_F(InputGame, CtrlClickTogglesAGroupOutOfTheSelection) {
    SelectGroup(TableList, 2);
    // The toggle happens on the press. No release is sent between the two presses, and the drag
    // state stays idle after the first.
    shell::HandleButtonDown(view.get(), shell::MakeViewHit(2), shell::kInputControl, Centre(2).x,
                            Centre(2).y);
    EXPECT_FALSE(IsPieceSelected(TableList, 2));
    EXPECT_TRUE(DragState.Idle());
    shell::HandleButtonDown(view.get(), shell::MakeViewHit(2), shell::kInputControl, Centre(2).x,
                            Centre(2).y);
    EXPECT_TRUE(IsPieceSelected(TableList, 2));
    // Two toggles but one sound: taking a group out and putting it back do not both play it.
    EXPECT_EQ(sounds.Count(SoundId::SelectPieces), 1);
}

TEST_F(InputGame, PickingUpDropsEverySelectionElsewhere) {
    TestBoxWindow& box = OpenBox(1, win::RECT{380, 40, 620, 300});
    (void)box;
    MovePieceToList(SortingBoxList[1], TableList, 11);
    SelectGroup(SortingBoxList[1], 11);
    SelectGroup(TableList, 3);
    // Piece 0 is not part of either selection. Pressing it clears the selection in the table's
    // list and also in the box's list, where the cursor never was.
    Down(Centre(0));
    EXPECT_EQ(DragState.draggedPiece, 0);
    EXPECT_EQ(CountSelectedPieces(TableList), 0);
    EXPECT_EQ(CountSelectedPieces(SortingBoxList[1]), 0);
    Up(Centre(0));
}

// Edge scrolling: the step by the point's distance from the edge, scaled by the zoom.
TEST_F(InputGame, EdgeScrollingStepsByZoom) {
    // The step is 20 less the distance to the edge, times 1, 2, 1 and 1/2 at zooms 0 to 3. At zoom
    // 1, x 4 gives (20 - 4) * 2 = 32; at zoom 3, x 0 gives 20 / 2 = 10. From 20 pixels on there is
    // no scrolling, and the right edge gives negative steps.
    struct Case {
        uint32_t zoom;
        int32_t clientX;
        int32_t expectedPanX; // the PanOffset after one call, from 0
    } cases[] = {{0, 5, 15}, {0, 19, 1}, {0, 20, 0}, {1, 4, 32}, {2, 8, 12}, {3, 0, 10}, {0, 635, -15}};
    for (const Case& c : cases) {
        shell::gPuzzleState.viewZoom = c.zoom;
        // Each call adds to the pan, so it starts from zero for every case. The saved pan gets a
        // value other than zero so that clearing it can be seen.
        shell::gPuzzleState.panOffsetX = shell::gPuzzleState.panOffsetY = 0;
        shell::SavedPanOffset = {7, 7};
        // The handler takes points already divided by the zoom: client x 8 at zoom 2 is passed as
        // 2. The height of 200 keeps clear of the top and bottom edges, so only x may scroll.
        const int32_t x = c.clientX >> c.zoom, y = 200 >> c.zoom;
        shell::HandleMouseMove(view.get(), CQuilfenView::HitTest(x, y), 0, x, y);
        EXPECT_EQ(shell::gPuzzleState.panOffsetX, c.expectedPanX) << "zoom " << c.zoom << " x " << c.clientX;
        EXPECT_EQ(shell::gPuzzleState.panOffsetY, 0);
        if (c.expectedPanX != 0) {
            EXPECT_EQ(shell::SavedPanOffset.x, 0) << "edge scrolling clears the saved pan";
        }
    }
    // A sorting box's points never scroll the view.
    shell::gPuzzleState.viewZoom = 0;
    shell::gPuzzleState.panOffsetX = 0;
    // With a view hit, x 2 would scroll by 18. Only the sorting box in the hit code prevents it.
    shell::HandleMouseMove(view.get(), shell::MakeSortingBoxHit(0, shell::kHitNoPiece), 0, 2, 200);
    EXPECT_EQ(shell::gPuzzleState.panOffsetX, 0);
}

TEST_F(InputGame, NothingHappensWithoutAPuzzle) {
    // Only the game state changes; the pieces stay where they are, so the press would otherwise
    // find piece 0.
    shell::gPuzzleState.gameState = shell::kGameNoPuzzle;
    const win::POINT before = Pos(0);
    Down(Centre(0));
    Move({Centre(0).x + 50, Centre(0).y - 50});
    Up({Centre(0).x + 50, Centre(0).y - 50});
    EXPECT_TRUE(DragState.Idle());
    EXPECT_EQ(Pos(0).x, before.x);
    EXPECT_TRUE(sounds.sounds.empty());
}

TEST_F(InputGame, ArrangeBandLaysTheSelectionOutAndReturnsToTheArrow) {
    ShiftClick(view.get(), 0);
    ShiftClick(view.get(), 1);
    const win::POINT before2 = Pos(2);
    // Set after the two clicks, which have to select pieces with the tool in force before.
    shell::gPuzzleState.toolMode = shell::kToolArrange;
    Down({100, 70});
    Move({300, 250});
    Up({400, 260});
    win::PumpMessages();
    EXPECT_EQ(shell::gPuzzleState.toolMode, uint32_t(shell::kToolArrow));
    EXPECT_EQ(sounds.Count(SoundId::Arrange), 1);
    // Only containment is checked: each selected piece must lie wholly inside the band from (100,
    // 70) to (400, 260), wherever the layout puts it.
    for (int32_t p : {0, 1}) {
        EXPECT_GE(Pos(p).x, 100);
        EXPECT_LE(Pos(p).x + kPieceSize, 400);
        EXPECT_GE(Pos(p).y, 70);
        EXPECT_LE(Pos(p).y + kPieceSize, 260);
    }
    EXPECT_EQ(Pos(2).x, before2.x) << "unselected groups stay";
    EXPECT_EQ(Pos(2).y, before2.y);
}

TEST_F(InputGame, SolveBandLaysThePiecesWhoseHomeItCovers) {
    shell::gPuzzleState.toolMode = shell::kToolSolve;
    // The band covers the homes of the picture's top-left piece only.
    const win::POINT h0 = Home(0);
    // The band lies 5 to 15 pixels inside the home of piece 0. Covering part of a home is enough.
    Down({h0.x + 5, h0.y + 5});
    Up({h0.x + 15, h0.y + 15});
    win::PumpMessages();
    EXPECT_TRUE(InList(SolvedList, 0));
    EXPECT_FALSE(InList(SolvedList, 1));
    // Over an empty stretch of table far from every home: nothing to solve.
    sounds.Clear();
    Pause();
    Down({20, 20});
    Up({40, 40});
    EXPECT_EQ(sounds.Count(SoundId::Refused), 1);
}

TEST_F(InputGame, FindBandSelectsThePiecesWhoseHomeItCovers) {
    shell::gPuzzleState.toolMode = shell::kToolFind;
    // The search goes by where piece 5 belongs, not by where it lies now. The piece is selected
    // but not moved.
    const win::POINT h = Home(5);
    Down({h.x + 5, h.y + 5});
    Up({h.x + 30, h.y + 30});
    EXPECT_TRUE(IsPieceSelected(TableList, 5));
    EXPECT_EQ(CountSelectedPieces(TableList), 1);
    EXPECT_EQ(sounds.Count(SoundId::SelectPieces), 1);
}

TEST_F(InputGame, ZoomToolZoomsInAndClampsAtEight) {
    shell::gPuzzleState.toolMode = shell::kToolZoom;
    // ZoomToolClick is given no point, so the cursor is placed before the call, here at the middle
    // of the screen.
    win::InjectMouseMove({320, 240});
    win::PumpMessages();
    shell::ZoomToolClick(view.get());
    EXPECT_EQ(shell::gPuzzleState.viewZoom, 1u);
    EXPECT_EQ(sounds.Count(SoundId::ZoomIn), 1);
    shell::gPuzzleState.viewZoom = 3;
    shell::ZoomToolClick(view.get());
    EXPECT_EQ(shell::gPuzzleState.viewZoom, 3u) << "clamped";
    EXPECT_EQ(sounds.Count(SoundId::ZoomIn), 2) << "the sound plays even when clamped";
}

} // namespace

namespace {

TEST_F(InputGame, APressDuringAStrayDragDropsItFirst) {
    const win::POINT grab = Centre(9);
    Down(grab);
    ASSERT_EQ(DragState.draggedPiece, 9);
    Move({grab.x - 40, grab.y - 150});
    // The release never arrived; the next press ends the drag before anything else starts.
    shell::HandleButtonDown(view.get(), shell::MakeViewHit(shell::kHitNoPiece), 0, 300, 60);
    win::PumpMessages(); // the host's answer to the drop
    EXPECT_EQ(DragState.draggedPiece, -1);
    EXPECT_TRUE(DragState.rubberBand);
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1);
    shell::HandleButtonUp(view.get(), shell::MakeViewHit(shell::kHitNoPiece), 0, 300, 60);
    EXPECT_TRUE(DragState.Idle());
}

} // namespace

namespace {

TEST_F(InputGame, ZoomToolAtEightKeepsTheZoomAndCentresTheClickedPoint) {
    shell::gPuzzleState.toolMode = shell::kToolZoom;
    shell::gPuzzleState.viewZoom = 3;
    // 80 and 56 screen pixels right of and below the middle: 10 and 7 play-area pixels at x8.
    Down({kScreenW / 2 + 80, kScreenH / 2 + 56});
    Up({kScreenW / 2 + 80, kScreenH / 2 + 56});
    EXPECT_EQ(shell::gPuzzleState.viewZoom, 3u);
    EXPECT_EQ(sounds.Count(SoundId::ZoomIn), 1);
    // The pan is negative because the table has to move left and up to bring a point right of and
    // below the middle to the centre.
    EXPECT_EQ(shell::gPuzzleState.panOffsetX, -10);
    EXPECT_EQ(shell::gPuzzleState.panOffsetY, -7);
    EXPECT_TRUE(DragState.Idle()) << "the zoom tool starts no drag";
}

// In a competitive session everything is local: a drop in a sorting box runs the join loop there.
TEST_F(InputGame, CompetitiveDropInASortingBoxJoinsLocally) {
    net::SessionOpen = 1;
    net::LocalPlayerData.phase = net::kPhasePlaying;
    shell::gPuzzleState.netOptions.gameType = shell::kGameCompetitive;
    TestBoxWindow& box = OpenBox(0, win::RECT{300, 40, 620, 300});
    win::RECT client = box.ClientRect();
    box.ClientToScreen(&client);
    for (int32_t p : {0, 1})
        MovePieceToList(SortingBoxList[0], TableList, p);
    // The play-area point at the box's client corner. Pieces are placed relative to it, while the
    // cursor points below are relative to the same corner on the screen.
    const win::POINT o = box.Origin();
    ::MovePieceTo(SortingBoxList[0], 0, o.x + 20, o.y + 20);
    ::MovePieceTo(SortingBoxList[0], 1, o.x + 150, o.y + 120);
    // Piece 1 lies at (150, 120) in the box, so this grabs it 20 pixels in from its corner on both
    // axes.
    const win::POINT grab{client.left + 170, client.top + 140};
    Down(grab);
    ASSERT_EQ(DragState.draggedPiece, 1);
    // The first 20 is the corner of piece 0, kPieceSize + 2 and -1 put piece 1 just off its fit,
    // and the last 20 is the grab offset.
    const win::POINT to{client.left + 20 + kPieceSize + 2 + 20, client.top + 20 - 1 + 20};
    Move(to);
    Up(to);
    // No messages are pumped after the release: the join has to be finished when the release
    // returns.
    EXPECT_EQ(FindGroup(SortingBoxList[0], 0), FindGroup(SortingBoxList[0], 1));
    EXPECT_EQ(sounds.Count(SoundId::JoinPieces), 1);
    EXPECT_EQ(Pos(1).x - Pos(0).x, kPieceSize);
    // A global that outlives the test, so it is set back to no session.
    net::SessionOpen = 0;
}

} // namespace

namespace {

TEST_F(InputGame, ZoomToolWithCtrlZoomsOutInASortingBoxAndMovesItsPieces) {
    TestBoxWindow& box = OpenBox(0, win::RECT{300, 40, 620, 300});
    MovePieceToList(SortingBoxList[0], TableList, 3);
    shell::gPuzzleState.boxZoom[0] = 2;
    shell::gPuzzleState.toolMode = shell::kToolZoom;
    const win::RECT screenRect = box.WindowRect();
    const win::POINT middle{screenRect.left + screenRect.Width() / 2,
                            screenRect.top + screenRect.Height() / 2};
    const win::POINT before = Pos(3);
    // Gives the play-area point in the middle of the box at a zoom. It sets the box's zoom to do
    // so, which is why the zoom is put back to 2 before the click.
    const auto visibleCentre = [&](uint32_t zoom) {
        shell::gPuzzleState.boxZoom[0] = zoom;
        win::RECT r = box.WindowRect();
        box.ScreenToClient(&r);
        box.ClientRectToPlayArea(r);
        return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const win::POINT c2 = visibleCentre(2), c1 = visibleCentre(1);
    // A box's zoom shows in the positions of its pieces: keeping the same content in the middle
    // moves them by the difference between the two centres.
    const win::POINT zoomShift{c1.x - c2.x, c1.y - c2.y};
    shell::gPuzzleState.boxZoom[0] = 2;
    // ZoomToolClick is given only the window, so the Ctrl key, the cursor and the hit code are all
    // set up before the call.
    win::InjectKey(win::VK_CONTROL, true);
    win::InjectMouseMove({middle.x - 40, middle.y + 20});
    win::PumpMessages();
    shell::gHitCode = shell::MakeSortingBoxHit(0, shell::kHitNoPiece);
    shell::ZoomToolClick(&box);
    win::InjectKey(win::VK_CONTROL, false);
    win::PumpMessages();
    EXPECT_EQ(shell::gPuzzleState.boxZoom[0], 1u);
    EXPECT_EQ(sounds.Count(SoundId::ZoomOut), 1);
    EXPECT_GE(box.scrollBarUpdates, 1);
    // The box's zoom keeps the middle of what it shows, then the clicked point, (-40, 20) >> 2
    // from the middle, is brought there: the pieces move by (10, -5) on top of the first shift.
    EXPECT_EQ(Pos(3).x, before.x + zoomShift.x + 10);
    EXPECT_EQ(Pos(3).y, before.y + zoomShift.y - 5);
    EXPECT_EQ(shell::gPuzzleState.viewZoom, 0u) << "the view's zoom is not touched";
}

TEST_F(InputGame, BoxCaptionsCountPiecesAndSelection) {
    TestBoxWindow& box = OpenBox(1, win::RECT{300, 40, 620, 300});
    // Captions are numbered from 1, so box index 1 is "Box 2". The selected count appears only
    // once something in the box is selected.
    shell::UpdateBoxCaptions();
    EXPECT_EQ(box.GetWindowText(), "Box 2");
    MovePieceToList(SortingBoxList[1], TableList, 2);
    MovePieceToList(SortingBoxList[1], TableList, 3);
    shell::UpdateBoxCaptions();
    EXPECT_EQ(box.GetWindowText(), "Box 2  (2 pieces)");
    SelectGroup(SortingBoxList[1], 3);
    shell::UpdateBoxCaptions();
    EXPECT_EQ(box.GetWindowText(), "Box 2  (2 pieces / 1 selected)");
}

} // namespace
