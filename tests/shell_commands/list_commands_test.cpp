// Select All, Arrange and Solve Selected posted to a real view, aimed by the current HitCode at
// the view or at a sorting box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/JoinPieces.h"
#include "model/PieceModel.h"
#include "platform/win/crt_rand.h"
#include "shell/InputEnvironment.h"
#include "tests/shell_view/view_fixture.h"

namespace {

// The hit code in shell::gHitCode decides which piece list a command works on, so most tests set
// it and then post the command. A recording environment stands in for the host and keeps the
// requests made for selecting and solving, while a fake sorting box gives box 0 a window and
// coordinates. SetUp spreads the pieces over the table and two boxes, and the tests check both the
// list aimed at and the lists that must stay as they are.
constexpr win::UINT kArrange = 32799;
constexpr win::UINT kSelectAll = 32803;
constexpr win::UINT kSolveSelected = 32805;
constexpr win::UINT kPieceInfo = 32841;
constexpr win::UINT kPieceNumber = 32821;
constexpr win::UINT kRotatedPieces = 32792;

// Records the requests that would go to the host, and selects locally as the loopback does.
class RecordingEnvironment : public shell::InputEnvironment {
  public:
    // The rectangle is stored by value, since the request passes a reference to the caller's own
    // variable.
    struct Selection {
        PieceList* list;
        win::RECT rect;
    };
    std::vector<Selection> selections;
    std::vector<PieceList*> solved;
    std::vector<std::pair<PieceList*, int32_t>> unselects;

    // Selects the whole list whatever the rectangle says, so a test can check the requested area
    // and the resulting selection separately.
    int RequestSelectionInRect(PieceList* list, win::RECT& rect) override {
        selections.push_back({list, rect});
        return SelectAll(list, nullptr);
    }
    // Only records. No piece is moved, so several solve requests can be made on the same puzzle.
    void RequestSolveSelected(PieceList* list) override { solved.push_back(list); }
    void SendUnselectPieces(PieceList* list, int32_t piece) override { unselects.push_back({list, piece}); }
};

// A sorting box window: a child of the view whose client origin is its play-area origin.
class FakeBox : public SortingBoxView {
  public:
    win::Window window;
    // Offset from client to play-area coordinates: with origin (300, 200), client point (10, 10)
    // is play-area point (310, 210), and the reverse functions subtract the same amount.
    win::POINT origin{};
    int scrollUpdates = 0;
    win::Window* BoxWindow() override { return &window; }
    void ClientToPlayArea(win::POINT& p) override { p = {p.x + origin.x, p.y + origin.y}; }
    void ClientRectToPlayArea(win::RECT& r) override {
        r = {r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    }
    void PlayAreaToClient(win::POINT& p) override { p = {p.x - origin.x, p.y - origin.y}; }
    void PlayAreaRectToClient(win::RECT& r) override {
        r = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    uint32_t BoxZoomShift() override { return 0; }
    void UpdateScrollBars() override { ++scrollUpdates; }
};

// Counts selected pieces rather than groups, so the result can be compared with PiecesIn: equal
// numbers mean that everything in the list is selected.
uint32_t SelectedIn(PieceList* list) {
    uint32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            n += m->selected != 0;
    return n;
}

uint32_t PiecesIn(PieceList* list) {
    uint32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        n += g->count;
    return n;
}

class ListCommandsTest : public ViewFixture {
  protected:
    void SetUp() override {
        Start(640, 480, 24);
        MakePuzzle(24, 100, 80, 4, 4);
        previous = shell::SetInputEnvironment(&env);
        // The origin equals the window's top-left corner in the view, so the box covers 300 to 500
        // across and 200 to 350 down in the play area.
        box.origin = {300, 200};
        ASSERT_TRUE(box.window.Create("Box 1", win::WS_CHILD | win::WS_VISIBLE, win::RECT{300, 200, 500, 350},
                                      view.get()));
        SetSortingBoxView(0, &box);
        // Pieces 1, 2 and 3 lie far off in box 1; piece 6 in box 2.
        for (int32_t p : {1, 2, 3}) {
            MovePieceToList(SortingBoxList[0], TableList, p);
            // The three pieces land at x 2050, 2100 and 2150, well outside the box's window, so an
            // Arrange that left them there would be noticed.
            PieceArray->records[size_t(p)].x = 2000 + 50 * p;
            PieceArray->records[size_t(p)].y = -900;
        }
        MovePieceToList(SortingBoxList[1], TableList, 6);
        PaintAll();
    }
    // The box is unregistered before its window goes, and the previous environment is put back
    // because env dies with the fixture. The base class comes last, since the box window is a
    // child of its view.
    void TearDown() override {
        SetSortingBoxView(0, nullptr);
        if (box.window.IsWindow()) box.window.DestroyWindow();
        shell::SetInputEnvironment(previous);
        ViewFixture::TearDown();
    }
    void Post(win::UINT id) {
        view->PostMessage(win::WM_COMMAND, id, 0);
        win::PumpMessages();
    }
    RecordingEnvironment env;
    shell::InputEnvironment* previous = nullptr;
    FakeBox box;
};

TEST_F(ListCommandsTest, SelectAllInTheViewDeselectsTheBoxesAndAsksForTheWholeTable) {
    // One selected group in each list, so that every list has something to lose.
    SelectGroup(SortingBoxList[0], 2);
    SelectGroup(SortingBoxList[1], 6);
    SelectGroup(TableList, 4);
    shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
    Post(kSelectAll);
    EXPECT_EQ(SelectedIn(SortingBoxList[0]), 0u);
    EXPECT_EQ(SelectedIn(SortingBoxList[1]), 0u);
    ASSERT_EQ(env.unselects.size(), 1u);
    // The table is deselected through a request, with -1 in place of a piece number. Both boxes
    // are cleared without one, as this is the only entry.
    EXPECT_EQ(env.unselects[0], (std::pair<PieceList*, int32_t>{TableList, -1}));
    ASSERT_EQ(env.selections.size(), 1u);
    EXPECT_EQ(env.selections[0].list, TableList);
    // Six picture sizes around, widened to the whole play area.
    EXPECT_EQ(env.selections[0].rect, (win::RECT{-600, -480, 640, 480}));
    EXPECT_EQ(SelectedIn(TableList), PiecesIn(TableList));
}

TEST_F(ListCommandsTest, SelectAllInABoxSelectsOnlyThatBox) {
    SelectGroup(TableList, 4);
    SelectGroup(SortingBoxList[1], 6);
    // A hit on the box's empty area is enough to aim the command at it; no piece is needed.
    shell::gHitCode = shell::MakeSortingBoxHit(0, shell::kHitNoPiece);
    Post(kSelectAll);
    // The recorder's SendUnselectPieces does not touch the list, so this zero has to come from the
    // command's own deselecting.
    EXPECT_EQ(SelectedIn(TableList), 0u);
    EXPECT_EQ(SelectedIn(SortingBoxList[1]), 0u);
    EXPECT_EQ(SelectedIn(SortingBoxList[0]), 3u);
    EXPECT_TRUE(env.selections.empty()) << "the table is not asked for";
}

TEST_F(ListCommandsTest, ArrangeInABoxLaysItsGroupsInsideAndScrollsBackToTheTopLeft) {
    // Starts from a scrolled box, so that the return to 0 can be seen.
    shell::gPuzzleState.boxScrollX[0] = 40;
    shell::gPuzzleState.boxScrollY[0] = 25;
    shell::gHitCode = shell::MakeSortingBoxHit(0, 2);
    const win::POINT table5{PieceArray->records[5].x, PieceArray->records[5].y};
    Post(kArrange);
    for (int32_t p : {1, 2, 3}) {
        win::RECT r{};
        ASSERT_NE(GetPieceRect(SortingBoxList[0], p, &r, 0), 0);
        SCOPED_TRACE(p);
        // The groups must fit the window's width and start below its top edge. How far down the
        // rows reach is not checked.
        EXPECT_GE(r.left, 300);
        EXPECT_LE(r.right, 500);
        EXPECT_GE(r.top, 200);
    }
    EXPECT_EQ(shell::gPuzzleState.boxScrollX[0], 0);
    EXPECT_EQ(shell::gPuzzleState.boxScrollY[0], 0);
    EXPECT_EQ(box.scrollUpdates, 1);
    EXPECT_EQ(PieceArray->records[5].x, table5.x) << "the table stays as it lies";
    EXPECT_EQ(PieceArray->records[5].y, table5.y);
}

TEST_F(ListCommandsTest, ArrangeInTheViewLaysTheTableInsideThePlayArea) {
    for (PieceGroup* g = TableList->head; g; g = g->next) {
        // Moves each group by its first member to a spot far outside the 640 x 480 play area, so
        // every group has to be laid out anew.
        PieceArray->records[g->first->piece].x = -3000;
        PieceArray->records[g->first->piece].y = 4000;
    }
    shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
    const int32_t boxed = PieceArray->records[1].x;
    Post(kArrange);
    for (PieceGroup* g = TableList->head; g; g = g->next) {
        win::RECT r{};
        ASSERT_NE(GetPieceRect(TableList, int32_t(g->first->piece), &r, 1), 0);
        SCOPED_TRACE(g->first->piece);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 640);
        EXPECT_LE(r.bottom, 480);
    }
    EXPECT_EQ(PieceArray->records[1].x, boxed) << "boxed pieces stay";
    EXPECT_EQ(box.scrollUpdates, 0);
}

TEST_F(ListCommandsTest, SolveSelectedAsksForTheListUnderTheCursor) {
    // The cases mix hits with and without a piece: the list is chosen by the window that was hit,
    // not by the piece. Box index 1 works although no box view is set for it.
    const struct {
        shell::HitCode hit;
        PieceList* list;
    } cases[] = {{shell::MakeSortingBoxHit(1, shell::kHitNoPiece), SortingBoxList[1]},
                 {shell::MakeViewHit(4), TableList},
                 {shell::MakeSortingBoxHit(0, 2), SortingBoxList[0]}};
    for (const auto& c : cases) {
        env.solved.clear();
        shell::gHitCode = c.hit;
        Post(kSolveSelected);
        ASSERT_EQ(env.solved.size(), 1u) << std::hex << c.hit;
        EXPECT_EQ(env.solved[0], c.list) << std::hex << c.hit;
    }
}

} // namespace

namespace {

int32_t Rotation(int32_t piece) {
    return PieceArray->records[size_t(piece)].rotation;
}

TEST_F(ListCommandsTest, RotatedPiecesOffTurnsLooseAndBoxedGroupsBackAndOnTurnsThemAgain) {
    shell::gPuzzleState.rotatedPieces = 1;
    // The turns go both ways on the table and in the boxes, and piece 2 is turned twice, so
    // turning back has to cope with one quarter in either direction and with a half turn.
    RotateGroup(TableList, 4, +1);
    RotateGroup(TableList, 7, -1);
    RotateGroup(SortingBoxList[0], 2, +1);
    RotateGroup(SortingBoxList[0], 2, +1);
    RotateGroup(SortingBoxList[1], 6, -1);
    Post(kRotatedPieces);
    EXPECT_EQ(shell::gPuzzleState.rotatedPieces, 0u);
    EXPECT_EQ(shell::gPreferenceBlock.rotatedPieces, 0u);
    for (int32_t p = 0; p < PieceArray->count; ++p)
        EXPECT_EQ(Rotation(p), 0) << p;

    // Placed pieces stay unturned; loose and boxed ones take 0 to 3 quarter turns, not all 0.
    win::SeedRandom(11);
    Post(kRotatedPieces);
    EXPECT_EQ(shell::gPuzzleState.rotatedPieces, 1u);
    EXPECT_EQ(shell::gPreferenceBlock.rotatedPieces, 1u);
    for (PieceGroup* g = SolvedList->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            EXPECT_EQ(Rotation(int32_t(m->piece)), 0);
    int turned = 0;
    for (PieceList* list : {TableList, SortingBoxList[0], SortingBoxList[1]})
        for (PieceGroup* g = list->head; g; g = g->next)
            turned += Rotation(int32_t(g->first->piece)) != 0;
    EXPECT_GT(turned, 0);
}

} // namespace

namespace {

// Returns a reference, so the case without messages needs a string that outlives the call.
// Otherwise the reference points into the message list and should be read before the next command
// adds to it.
const std::string& LastMessage() {
    static const std::string none;
    const auto& boxes = win::GetHeadlessUi().messageBoxes;
    return boxes.empty() ? none : boxes.back().text;
}

TEST_F(ListCommandsTest, PieceInfoNamesTheGroupAndThePlaceInThePictureFrame) {
    auto& ui = win::GetHeadlessUi();
    // Piece 0 lies at home: the picture's top-left corner.
    ASSERT_NE(FindGroup(SolvedList, 0), nullptr);
    win::RECT r0{};
    // The rectangle is needed only for its size; the text is built from measured width and height
    // rather than fixed numbers.
    GetPieceRect(nullptr, 0, &r0, 0);
    shell::gHitCode = shell::MakeViewHit(0, true);
    Post(kPieceInfo);
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].caption, std::string(win::kAppTitle));
    // The position counts from the picture's corner and not from the window's, so a piece at home
    // in that corner reads 0, 0.
    EXPECT_EQ(LastMessage(),
              "Piece #:0\nX: 0 Y: 0\nWidth: " + std::to_string(r0.right - r0.left) +
                  " Height: " + std::to_string(r0.bottom - r0.top) +
                  "\nGroup: Finished\nGroup Number: " + std::to_string(FindGroup(SolvedList, 0)->id));

    shell::gHitCode = shell::MakeViewHit(4);
    Post(kPieceInfo);
    EXPECT_NE(
        LastMessage().find("\nGroup: Main\nGroup Number: " + std::to_string(FindGroup(TableList, 4)->id)),
        std::string::npos)
        << LastMessage();
    shell::gHitCode = shell::MakeSortingBoxHit(0, 2);
    Post(kPieceInfo);
    // Piece 2 does belong to a group in box 0, yet the message reports no group and -1 for a boxed
    // piece.
    EXPECT_NE(LastMessage().find("\nGroup: None\nGroup Number: -1"), std::string::npos) << LastMessage();

    shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
    Post(kPieceInfo);
    EXPECT_EQ(ui.messageBoxes.size(), 3u) << "no piece: no message";
}

TEST_F(ListCommandsTest, PieceNumberShowsThePieceUnderTheCursor) {
    const struct {
        shell::HitCode hit;
        const char* text;
    } cases[] = {{shell::MakeViewHit(7), "Piece number: 7"},
                 {shell::MakeSortingBoxHit(0, 3), "Piece number: 3"},
                 {shell::MakeViewHit(shell::kHitNoPiece), "Piece number: 65535"}};
    for (const auto& c : cases) {
        shell::gHitCode = c.hit;
        Post(kPieceNumber);
        EXPECT_EQ(LastMessage(), c.text);
    }
}

} // namespace
