// Keys, double clicks and the context menu through the view.
#include "input_fixture.h"

using namespace itest;
using shell::gPuzzleState;

namespace {

// The effect of each key on the tool and on the commands sent to the view.
TEST_F(InputGame, KeyTable) {
    // Equal tools before and after mean that the key leaves the tool alone, and an empty command
    // list that it sends nothing. Digits give 32780 plus their value in the rows here, from the
    // number pad too: 1 gives 32781, 4 gives 32784.
    struct Case {
        win::UINT key;
        bool solved;
        uint32_t toolBefore;
        uint32_t toolAfter;
        std::vector<uint32_t> commands;
    } cases[] = {
        {'Z', false, shell::kToolArrow, shell::kToolZoom, {}},
        {'S', false, shell::kToolArrow, shell::kToolSolve, {}},
        {'F', false, shell::kToolArrow, shell::kToolFind, {}},
        {'A', false, shell::kToolArrow, shell::kToolArrange, {}},
        {'A', true, shell::kToolArrow, shell::kToolArrow, {}},
        {win::VK_ESCAPE, false, shell::kToolSolve, shell::kToolArrow, {}},
        {'1', false, shell::kToolArrow, shell::kToolArrow, {32781}},
        {'4', false, shell::kToolArrow, shell::kToolArrow, {32784}},
        {win::VK_NUMPAD0 + 2, false, shell::kToolArrow, shell::kToolArrow, {32782}},
        {'O', false, shell::kToolArrow, shell::kToolArrow, {32819}},
        {'O', true, shell::kToolArrow, shell::kToolArrow, {}},
        {'P', false, shell::kToolArrow, shell::kToolArrow, {32779}},
        {'P', true, shell::kToolArrow, shell::kToolArrow, {}},
        {'T', false, shell::kToolArrow, shell::kToolArrow, {59392}},
        {'Q', false, shell::kToolZoom, shell::kToolZoom, {}},
    };
    // Injected keys go to the window with the focus.
    view->SetFocus();
    for (const Case& c : cases) {
        // Each row sets the state anew, because a key that changes the tool would otherwise decide
        // how the next row starts.
        gPuzzleState.gameState = c.solved ? shell::kGameSolved : shell::kGamePlaying;
        gPuzzleState.toolMode = c.toolBefore;
        inputEnv.commands.clear();
        Key(c.key);
        EXPECT_EQ(gPuzzleState.toolMode, c.toolAfter) << "key " << c.key;
        EXPECT_EQ(inputEnv.commands, c.commands) << "key " << c.key;
    }
}

TEST_F(InputGame, ArrangeKeyNeedsThePermissionInASession) {
    net::SessionOpen = 1;
    gPuzzleState.netOptions.permissions[shell::kPermitArrange] = 0;
    // The handler is called directly, without focus or messages. The permission matters only in a
    // session: KeyTable gets the arrange tool with the same key and no session open.
    shell::HandleKeyDown(view.get(), shell::gHitCode, 'A', 1, 0);
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(shell::kToolArrow));
    gPuzzleState.netOptions.permissions[shell::kPermitArrange] = 1;
    shell::HandleKeyDown(view.get(), shell::gHitCode, 'A', 1, 0);
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(shell::kToolArrange));
    net::SessionOpen = 0;
}

// The expected step is the 40 pixels of a piece at zoom 0, but 160 >> zoom at the zooms 1 and 3,
// which gives 80 and 20. Left and Up raise the offset, Right and Down lower it.
TEST_F(InputGame, ArrowKeysPanByOnePieceScaledByZoom) {
    struct Case {
        uint32_t zoom;
        win::UINT key;
        int32_t dx, dy; // change of PanOffset
    } cases[] = {{0, win::VK_LEFT, 40, 0}, {0, win::VK_RIGHT, -40, 0}, {1, win::VK_LEFT, 80, 0},
                 {3, win::VK_LEFT, 20, 0}, {0, win::VK_UP, 0, 40},     {0, win::VK_DOWN, 0, -40}};
    view->SetFocus();
    for (const Case& c : cases) {
        gPuzzleState.viewZoom = c.zoom;
        gPuzzleState.panOffsetX = gPuzzleState.panOffsetY = 0;
        // A value other than zero, so the check below shows that the arrow key cleared it.
        shell::SavedPanOffset = {5, 5};
        Key(c.key);
        EXPECT_EQ(gPuzzleState.panOffsetX, c.dx) << "zoom " << c.zoom << " key " << c.key;
        EXPECT_EQ(gPuzzleState.panOffsetY, c.dy) << "zoom " << c.zoom << " key " << c.key;
        EXPECT_EQ(shell::SavedPanOffset.x, 0);
    }
}

TEST_F(InputGame, EnterCentresThenReturnsAndAnArrowKeyForgetsTheReturn) {
    view->SetFocus();
    Key(win::VK_RIGHT);
    Key(win::VK_RIGHT);
    ASSERT_EQ(gPuzzleState.panOffsetX, -80);
    Key(win::VK_RETURN);
    EXPECT_EQ(inputEnv.commands, std::vector<uint32_t>{32818});
    EXPECT_EQ(gPuzzleState.panOffsetX, 0) << "centred";
    // The pan from before centring is saved, and a nonzero value is what makes the next Enter go
    // back instead of centring.
    EXPECT_EQ(shell::SavedPanOffset.x, -80);
    Key(win::VK_RETURN);
    EXPECT_EQ(gPuzzleState.panOffsetX, -80) << "back where it was";
    EXPECT_EQ(shell::SavedPanOffset.x, 0);
    // One sound comes from the Center command in the test environment, the other from going back.
    // That way cannot use the command, which would leave the pan at 0.
    EXPECT_EQ(sounds.Count(SoundId::Center), 2);

    // Centres from -80 and saves it again; Left then pans by 40 and drops the saved value, so the
    // last Enter has nothing to return to.
    Key(win::VK_RETURN);
    Key(win::VK_LEFT);
    EXPECT_EQ(shell::SavedPanOffset.x, 0);
    inputEnv.commands.clear();
    Key(win::VK_RETURN);
    EXPECT_EQ(inputEnv.commands, std::vector<uint32_t>{32818}) << "centres again";
}

TEST_F(InputGame, SpaceCyclesThroughPlacedOnlyAndTheFinishedPicture) {
    TestBoxWindow& box = OpenBox(2, win::RECT{400, 50, 600, 200});
    (void)box;
    view->SetFocus();
    // Set by hand, since OpenBox only makes the window and does not touch the puzzle state.
    gPuzzleState.boxOpen[2] = 1;
    bool reopened = false;
    // Stands in for the shell's opening of boxes: the third Space must ask for box 2, and the hook
    // builds a new window in the same slot.
    inputEnv.hooks.openSortingBox = [&](int b) {
        reopened = b == 2;
        OpenBox(uint32_t(b), win::RECT{400, 50, 600, 200});
    };
    // Gives a pan of -40, so that coming back at the end of the cycle can be told from staying
    // centred at 0.
    Key(win::VK_RIGHT);
    Key(win::VK_SPACE);
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(shell::kGamePlacedOnly));
    ASSERT_FALSE(inputEnv.commands.empty());
    EXPECT_EQ(inputEnv.commands.back(), 32818u);
    EXPECT_EQ(shell::SavedPanOffset.x, -40);
    EXPECT_EQ(GetSortingBoxView(2), nullptr) << "the sorting boxes close";
    // This mark outlives the window and tells the end of the cycle which boxes to reopen.
    EXPECT_EQ(gPuzzleState.boxOpen[2], 1u) << "and stay marked open";
    Key(win::VK_SPACE);
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(shell::kGameAllHome));
    Key(win::VK_SPACE);
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(shell::kGamePlaying));
    EXPECT_EQ(gPuzzleState.panOffsetX, -40) << "back to the pan before the cycle";
    EXPECT_TRUE(reopened);
    EXPECT_NE(GetSortingBoxView(2), nullptr);

    // When solved, Space centres like Enter.
    gPuzzleState.gameState = shell::kGameSolved;
    // Drops the commands of the cycle above, so that the comparison sees just the one from this
    // key.
    inputEnv.commands.clear();
    view->SetFocus(); // the reopened box took it
    Key(win::VK_SPACE);
    EXPECT_EQ(gPuzzleState.gameState, uint32_t(shell::kGameSolved));
    EXPECT_EQ(inputEnv.commands, std::vector<uint32_t>{32818});
}

TEST_F(InputGame, BackspaceUndoesTheLastDrag) {
    const win::POINT before = Pos(3);
    Down(Centre(3));
    // Piece 3 starts at (315, 320) and is held at its centre (335, 340), so this moves it by (-35,
    // -240), to (280, 80) if nothing snaps. The x values checked below therefore differ.
    Move({300, 100});
    Up({300, 100});
    win::PumpMessages();
    ASSERT_NE(Pos(3).x, before.x);
    // The key must reach the view, whichever window has the focus after the drag.
    view->SetFocus();
    Key(win::VK_BACK);
    EXPECT_EQ(Pos(3).x, before.x);
    EXPECT_EQ(Pos(3).y, before.y);
}

TEST_F(InputGame, DoubleClickInASortingBoxTurnsTheGroupAndPicksItUp) {
    TestBoxWindow& box = OpenBox(0, win::RECT{300, 40, 600, 300});
    win::RECT client = box.ClientRect();
    // Turned into screen coordinates, because input is injected there, while the piece below needs
    // the view's client coordinates.
    box.ClientToScreen(&client);
    // Moved in the model alone, without a request, so the piece changes lists but keeps its place
    // on the table until MovePieceTo puts it under the box.
    MovePieceToList(SortingBoxList[0], TableList, 7);
    // Put the piece where the box shows it.
    win::POINT inBox{client.left + 60, client.top + 60};
    view->ScreenToClient(&inBox);
    ::MovePieceTo(SortingBoxList[0], 7, inBox.x, inBox.y);
    // The piece's corner is at 60, 60 in the box, so at zoom 0 this lies 10 pixels inside it in
    // both directions.
    const win::POINT c{client.left + 70, client.top + 70};
    Down(c);
    Up(c);
    // No Pause comes between the clicks, so the manual clock shows no time passed.
    Down(c); // within the double-click time: WM_LBUTTONDBLCLK
    EXPECT_EQ(GetPieceRotation(7), 1);
    EXPECT_EQ(sounds.Count(SoundId::RotatePiece), 1);
    EXPECT_EQ(shell::DragState.draggedPiece, 7) << "the turned group is picked up at once";
    Up(c);
}

TEST_F(InputGame, DoubleClickOnTheTableTurnsWhenTheHostAnswers) {
    const win::POINT c = Centre(2);
    Down(c);
    Up(c);
    Down(c);
    // On the table the turn is a request that comes back through the delivery queue, so pending
    // messages are handled before the rotation is read.
    win::PumpMessages();
    EXPECT_EQ(GetPieceRotation(2), 1);
    Up(c);
}

TEST_F(InputGame, DoubleClickOnAPlacedPieceIsRefused) {
    ::SolvePiece(TableList, 0, 0, 0);
    // Taken after SolvePiece, which has moved the piece from its scattered place to its home.
    const win::POINT c = Centre(0);
    Down(c);
    Up(c); // a band over a placed piece selects nothing: refused too
    // The first click has already made a refusal sound; without clearing it the count below would
    // include more than the double click.
    sounds.Clear();
    Down(c);
    Up(c);
    EXPECT_EQ(GetPieceRotation(0), 0);
    EXPECT_EQ(sounds.Count(SoundId::Refused), 1);
    EXPECT_EQ(sounds.Count(SoundId::RotatePiece), 0);
}

TEST_F(InputGame, DoubleClickWithoutRotationTurnsNothing) {
    // The same double click as on piece 2 above; only this setting differs, so it alone accounts
    // for the missing turn and sound.
    gPuzzleState.rotatedPieces = 0;
    const win::POINT c = Centre(1);
    Down(c);
    Up(c);
    Down(c);
    Up(c);
    win::PumpMessages();
    EXPECT_EQ(GetPieceRotation(1), 0);
    EXPECT_EQ(sounds.Count(SoundId::RotatePiece), 0);
}

// ---- The context menu.

std::vector<std::string> FullMenu() {
    // The sum of the items that the cases below draw on, in menu order; none of them expects it
    // whole. Each case takes out or renames what its state changes.
    return {"Minimize=32847",
            "ToolBar (T)=59392",
            "-",
            "Zoom>",
            "x1=32787",
            "x2=32788",
            "x4=32790",
            "x8=32791",
            "<",
            "Select All=32803",
            "Arrange=32799",
            "-",
            "Piece Info=32841",
            "Find Pieces>",
            "Edges=32794",
            "Near this one=32802",
            "With This Color=32810",
            "<",
            "Solve This Piece=32804",
            "Solve Selected Pieces=32805",
            "-",
            "&Help>",
            "Help Topics=57670",
            "<",
            "E&xit=32845"};
}
std::vector<std::string> Without(std::vector<std::string> items, std::initializer_list<std::string> gone) {
    for (const std::string& g : gone) {
        auto it = std::find(items.begin(), items.end(), g);
        // An item to remove must exist, so a misspelt name fails here and is not quietly passed
        // over.
        EXPECT_NE(it, items.end()) << g;
        if (it == items.end()) continue;
        // A popup goes with its contents, up to and including the first "<": "Find Pieces>" takes
        // five entries. This relies on popups holding no further popups. Separators stay unless
        // they are named.
        if (g.back() == '>')
            items.erase(it, std::find(it, items.end(), "<") + 1);
        else
            items.erase(it);
    }
    return items;
}
std::vector<std::string> Renamed(std::vector<std::string> items, const std::string& from,
                                 const std::string& to) {
    // Replaces in place, so the position is checked too. The old text must still be in the list:
    // an earlier removal would leave nothing to rename.
    std::replace(items.begin(), items.end(), from, to);
    return items;
}

TEST_F(InputGame, ContextMenuContentsByState) {
    const win::POINT frame = shell::PictureFrameOrigin();
    // Free of pieces, as they are all scattered below the picture frame.
    const win::POINT inFrame{frame.x + 10, frame.y + 10};
    const win::POINT outside{30, 30};
    struct Case {
        const char* name;
        uint32_t gameState;
        bool picture;
        bool session;
        uint32_t gameType;
        // When set, the point in the case is ignored and the centre of piece 4 is used, which is
        // why those cases leave it empty.
        bool overPiece;
        win::POINT at;
        std::vector<uint32_t> permissionsOff;
        std::vector<std::string> expected;
    } cases[] = {
        {"over a piece",
         shell::kGamePlaying,
         true,
         false,
         0,
         true,
         {},
         {},
         Without(FullMenu(), {"Solve This Piece=32804"})},
        {"empty spot in the frame",
         shell::kGamePlaying,
         true,
         false,
         0,
         false,
         inFrame,
         {},
         Renamed(Without(FullMenu(), {"Near this one=32802", "With This Color=32810"}),
                 "Solve This Piece=32804", "Solve This Space=32804")},
        {"empty spot outside the frame",
         shell::kGamePlaying,
         true,
         false,
         0,
         false,
         outside,
         {},
         Without(FullMenu(), {"Near this one=32802", "With This Color=32810", "Solve This Piece=32804"})},
        {"solved",
         shell::kGameSolved,
         true,
         false,
         0,
         true,
         {},
         {},
         Without(FullMenu(), {"Solve Selected Pieces=32805", "Select All=32803", "Arrange=32799",
                              "Find Pieces>", "Solve This Piece=32804"})},
        {"no picture",
         shell::kGamePlaying,
         false,
         false,
         0,
         false,
         outside,
         {},
         Without(FullMenu(), {"Solve Selected Pieces=32805", "Solve This Piece=32804", "Select All=32803",
                              "Arrange=32799"})},
        {"cooperative session",
         shell::kGamePlaying,
         true,
         true,
         shell::kGameCooperative,
         true,
         {},
         {},
         Without(FullMenu(), {"Solve This Piece=32804", "Arrange=32799"})},
        {"competitive session without solve and edges",
         shell::kGamePlaying,
         true,
         true,
         shell::kGameCompetitive,
         false,
         inFrame,
         {shell::kPermitSolve, shell::kPermitFindEdges},
         Without(FullMenu(), {"Near this one=32802", "With This Color=32810", "Solve This Piece=32804",
                              "Solve Selected Pieces=32805", "Edges=32794"})},
        {"session without any find",
         shell::kGamePlaying,
         true,
         true,
         shell::kGameCompetitive,
         true,
         {},
         {shell::kPermitFindEdges, shell::kPermitFindNearby, shell::kPermitFindByColor},
         Without(FullMenu(), {"Solve This Piece=32804", "Find Pieces>"})},
    };
    for (const Case& c : cases) {
        gPuzzleState.gameState = c.gameState;
        inputEnv.pictureLoaded = c.picture;
        net::SessionOpen = c.session ? 1 : 0;
        gPuzzleState.netOptions.gameType = c.gameType;
        // All permissions are granted first, then those of the case withdrawn, so nothing carries
        // over from the row before. The cooperative case grants Arrange and still expects it gone,
        // so the game type removes it; the competitive cases keep it.
        for (uint32_t& p : gPuzzleState.netOptions.permissions)
            p = 1;
        for (uint32_t p : c.permissionsOff)
            gPuzzleState.netOptions.permissions[p] = 0;
        const win::POINT at = c.overPiece ? Centre(4) : c.at;
        const shell::HitCode hit = CQuilfenView::HitTest(at.x, at.y);
        // Guards the setting of the case: with a wrong hit the menu comparison would tell nothing,
        // so the test stops.
        ASSERT_EQ(shell::HitHasPiece(hit), c.overPiece) << c.name;
        shell::HandleContextMenu(view.get(), hit, 0, at.x, at.y);
        EXPECT_EQ(inputEnv.menuItems, c.expected) << c.name;
    }
    net::SessionOpen = 0;
}

TEST_F(InputGame, RightClickOpensTheMenuAtTheCursorWithTheZoomChecked) {
    gPuzzleState.viewZoom = 1;
    // At zoom 1 screen and play-area points differ, so this also shows that the menu opens at the
    // unscaled cursor position.
    const win::POINT at{200, 150}; // client (and screen) point of the view
    win::InjectMouseMove(at);
    win::InjectMouseButton(win::MouseButton::Right, true, at);
    win::InjectMouseButton(win::MouseButton::Right, false, at);
    win::PumpMessages();
    EXPECT_EQ(inputEnv.menusShown, 1);
    EXPECT_EQ(inputEnv.menuAt.x, at.x);
    EXPECT_EQ(inputEnv.menuAt.y, at.y);
    // The id of x2, which belongs to a zoom shift of 1.
    EXPECT_EQ(inputEnv.checkedZoom, 32788u);
}

TEST_F(InputGame, RightClickDuringADragDropsFirstAndTakesTheArrow) {
    const win::POINT grab = Centre(8);
    Down(grab);
    ASSERT_EQ(shell::DragState.draggedPiece, 8);
    gPuzzleState.toolMode = shell::kToolArrow;
    const win::POINT to{250, 120};
    Move(to);
    // The left button is still down, so the right press has to end the drag by itself before the
    // menu opens. The single drop sound confirms it.
    win::InjectMouseButton(win::MouseButton::Right, true, to);
    win::PumpMessages();
    EXPECT_TRUE(shell::DragState.Idle());
    EXPECT_EQ(sounds.Count(SoundId::DropPiece), 1);
    EXPECT_EQ(inputEnv.menusShown, 1);
    // Both buttons are released after the checks, so neither is still held when the fixture is
    // torn down.
    win::InjectMouseButton(win::MouseButton::Right, false, to);
    win::InjectMouseButton(win::MouseButton::Left, false, to);
    win::PumpMessages();
}

TEST_F(InputGame, FindToolOverAPieceOpensTheFindMenu) {
    gPuzzleState.toolMode = shell::kToolFind;
    // The press alone must open the menu and give the tool back; the release comes after the
    // checks.
    Down(Centre(3));
    EXPECT_EQ(gPuzzleState.toolMode, uint32_t(shell::kToolArrow));
    // Just the two searches that start from the piece under the cursor; Edges, which needs none,
    // is left out.
    EXPECT_EQ(inputEnv.menuItems, (std::vector<std::string>{"Near this one=32802", "With This Color=32810"}));
    EXPECT_TRUE(shell::DragState.Idle());
    Up(Centre(3));
}

} // namespace
