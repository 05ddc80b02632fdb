#include <gtest/gtest.h>

#include <algorithm>

#include "model/JoinPieces.h"
#include "model/PuzzleCompletion.h"
#include "model/SolveArrange.h"
#include "model/UndoHistory.h"
#include "ops_fixture.h"
#include "platform/win/crt_rand.h"
#include "platform/win/tick.h"

namespace {

int Fanfares(const std::vector<SoundId>& sounds) {
    return int(std::count_if(sounds.begin(), sounds.end(), [](SoundId s) {
        return s == SoundId::PuzzleFinished || s == SoundId::PuzzleFinishedAlt1 ||
               s == SoundId::PuzzleFinishedAlt2;
    }));
}

// The drop on the table as the game applies it: move, join until nothing fits, lay at home.
void Drop(FakeOps& env, int32_t piece, int32_t x, int32_t y) {
    TakeUndoSnapshot();
    MovePieceTo(TableList, piece, x, y);
    while (JoinNeighbours(TableList, piece) != -1) {
    }
    DropNearHome(TableList, piece, env.pan.x, env.pan.y);
    CheckSolved();
}

// A whole puzzle cut in memory, scattered, then played to the end: some pieces are joined on the
// table before their group is laid at home, the rest are dropped near home one by one.
TEST(CompletionTest, PlayedToTheEndAndCelebratedOnce) {
    FakeOps env;
    env.pan = {-25, 14};
    env.state.gameState = shell::kGamePlaying;
    env.open[FloatingWindow::Preview] = {};
    env.open[SortingBoxWindow(2)] = {};
    env.open[FloatingWindow::ToolPalette] = {};
    env.outlines = true;
    env.state.toolMode = shell::kToolSolve;
    ClearUndo();
    ASSERT_TRUE(CutInMemory(env, 6, 5));
    const int32_t n = PieceArray->count;
    win::SeedRandom(5);
    for (int p = 0; p < n; ++p)
        Place(p, 100 + win::Random() % 1200, 100 + win::Random() % 900);
    // Join 0, 1, 6 and 7 on the table, away from home.
    Place(0, 900, 700);
    for (int p : {1, 6, 7}) {
        const win::POINT fit = FittedPosition(p, 0);
        Drop(env, p, fit.x + 3, fit.y - 2);
    }
    EXPECT_EQ(CountPieces(SolvedList), 0);
    EXPECT_EQ(FindGroup(TableList, 7)->count, 4u);
    const int t = SnapTolerance;
    for (int p = 0; p < n; ++p) {
        if (FindGroup(SolvedList, p)) continue;
        const win::POINT home = Home(p, env.pan);
        if (p == n - 1) {
            EXPECT_EQ(Fanfares(env.sounds), 0) << "one piece left";
            EXPECT_EQ(env.state.gameState, uint32_t(shell::kGamePlaying));
        }
        Drop(env, p, home.x + 2 * t - 1, home.y - (2 * t - 1));
        ASSERT_NE(FindGroup(SolvedList, p), nullptr) << p;
    }
    EXPECT_EQ(CountPieces(SolvedList), n);
    for (int p = 0; p < n; ++p) {
        const win::POINT home = Home(p, env.pan);
        EXPECT_EQ(Pos(p).x, home.x);
        EXPECT_EQ(Pos(p).y, home.y);
    }
    EXPECT_EQ(env.state.gameState, uint32_t(shell::kGameSolved));
    EXPECT_EQ(Fanfares(env.sounds), 1);
    EXPECT_EQ(env.viewCommands, std::vector<uint32_t>{kIdCenter});
    EXPECT_EQ(env.state.toolMode, uint32_t(shell::kToolArrow));
    EXPECT_EQ(env.movieRewinds, 1);
    EXPECT_EQ(env.enableTools, 1);
    EXPECT_EQ(env.paletteRepaints, 1);
    EXPECT_GE(env.viewInvalidations, 1);
    EXPECT_EQ(env.closed, (std::vector<FloatingWindow>{FloatingWindow::Preview, SortingBoxWindow(2)}));
    EXPECT_FALSE(env.modified);
    EXPECT_TRUE(env.publishedTimes.empty()); // no session

    // Checking again, or undoing the last drop, celebrates nothing more.
    const int captions = env.boxCaptionUpdates;
    CheckSolved();
    EXPECT_EQ(env.boxCaptionUpdates, captions + 1);
    EXPECT_EQ(UndoLastMove(), 0);
    EXPECT_EQ(env.sounds.back(), SoundId::Refused);
    CheckSolved();
    EXPECT_EQ(Fanfares(env.sounds), 1);
    EXPECT_EQ(env.viewCommands.size(), 1u);
    ClearUndo();
    FreePieces();
}

TEST(CompletionTest, SessionTimeAndModifiedFlag) {
    FakeOps env;
    MakeSquareGrid(2, 1, 10, 10);
    env.state.gameState = shell::kGamePlaying;
    SetPuzzleModified(1);
    EXPECT_TRUE(env.modified);
    env.session = true;
    env.startTick = win::GetTickCount() + 500; // the tick count may have wrapped: the distance counts
    MovePieceToList(SolvedList, TableList, 0);
    CheckSolved();
    EXPECT_EQ(env.state.gameState, uint32_t(shell::kGamePlaying));
    MovePieceToList(SolvedList, TableList, 1);
    CheckSolved();
    ASSERT_EQ(env.publishedTimes.size(), 1u);
    EXPECT_GE(env.publishedTimes[0], 400u);
    EXPECT_LE(env.publishedTimes[0], 600u);
    // In a session nothing is marked; once solved, marking clears.
    const int calls = env.modifiedCalls;
    SetPuzzleModified(1);
    EXPECT_EQ(env.modifiedCalls, calls);
    env.session = false;
    SetPuzzleModified(1);
    EXPECT_FALSE(env.modified);
    EXPECT_EQ(env.modifiedCalls, calls + 1);
    FreePieces();
}

TEST(CompletionTest, FanfaresComeTenTwentySeventy) {
    FakeOps env;
    win::SeedRandom(12345);
    for (int k = 0; k < 10000; ++k) {
        env.state.gameState = shell::kGamePlaying;
        OnPuzzleSolved();
        OnPuzzleSolved(); // already solved: nothing
    }
    ASSERT_EQ(env.sounds.size(), 10000u);
    const auto count = [&](SoundId id) { return int(std::count(env.sounds.begin(), env.sounds.end(), id)); };
    EXPECT_NEAR(count(SoundId::PuzzleFinishedAlt1), 1000, 150);
    EXPECT_NEAR(count(SoundId::PuzzleFinishedAlt2), 2000, 200);
    EXPECT_NEAR(count(SoundId::PuzzleFinished), 7000, 250);
}

} // namespace
