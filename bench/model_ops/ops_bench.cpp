// Joining, saving and undo on the largest puzzle (4000 pieces, 80 x 50).
#include <benchmark/benchmark.h>

#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "model/SavedPieces.h"
#include "model/UndoHistory.h"

namespace {

constexpr int kColumns = 80, kRows = 50, kCell = 10;

// The picture is 800 x 500, so at the offset of 100 used below it lies wholly inside the play
// area.
struct BenchEnvironment : ModelEnvironment {
    win::SIZE PlayAreaSize() const override { return {1920, 1080}; }
    win::SIZE PictureSize() const override { return {kColumns * kCell, kRows * kCell}; }
};
BenchEnvironment g_env;

// Every piece at home; the pieces of the left `groupColumns` columns joined into one group.
void BuildPuzzle(int groupColumns) {
    SetModelEnvironment(&g_env);
    // The joining benchmark builds a puzzle in every iteration, so the pieces of the last one must
    // go first.
    FreePieces();
    PieceArray = std::make_unique<PieceArrayData>();
    PieceArray->count = kColumns * kRows;
    PieceArray->rows = kRows;
    PieceArray->columns = kColumns;
    PieceArray->records.resize(size_t(kColumns * kRows));
    // One solid 10 x 10 cell of value 1, encoded for each piece, so all pieces are plain squares.
    // The box passed with it includes its far corner, hence kCell - 1.
    PixelImage full(kCell, kCell, 1, 1);
    for (int k = 0; k < kColumns * kRows; ++k) {
        PieceRecord& r = PieceArray->records[size_t(k)];
        // Piece 83 has column 83 % 80 = 3 and row 83 / 80 = 1, so it is cut from (30, 10) and lies
        // at (130, 110).
        r.srcX = (k % kColumns) * kCell;
        r.srcY = (k / kColumns) * kCell;
        r.width = r.height = kCell;
        r.maskLen = EncodePieceMask(full.View(), CutBox{0, 0, kCell - 1, kCell - 1}, 1, r.mask);
        r.edgeLen = r.maskLen;
        r.edgeMask = r.mask;
        r.x = 100 + r.srcX;
        r.y = 100 + r.srcY;
    }
    // Must come before the linking below, which works on the groups in TableList->pool and expects
    // pool[p] to hold piece p alone.
    CreatePieceLists(kColumns * kRows);
    SnapTolerance = 7;
    // Link the members of the big group directly: the group of piece 0 takes the others.
    PieceGroup* big = FindGroup(TableList, 0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < groupColumns; ++c) {
            const int p = r * kColumns + c;
            if (p == 0) continue;
            PieceGroup* g = &TableList->pool[p];
            // The member is taken before its group is emptied, or the only pointer to it would be
            // lost.
            GroupMember* m = g->first;
            g->first = g->last = nullptr;
            g->count = 0;
            // Appended at the tail, with the links set both ways and the count kept in step. With
            // 40 columns the group ends up with 40 * 50 = 2000 members; the emptied groups stay in
            // the pool with count 0.
            m->previous = big->last;
            big->last->next = m;
            big->last = m;
            ++big->count;
        }
}

// The 2000-piece group is dropped beside a lone piece it fits, and merged into it.
void BM_JoinNeighboursBigGroupJoins(benchmark::State& state) {
    for (auto _ : state) {
        // A join changes the groups, so each iteration needs a fresh puzzle; the clock stands
        // still while it is built.
        state.PauseTiming();
        BuildPuzzle(40);
        state.ResumeTiming();
        if (JoinNeighbours(TableList, 0) < 0) state.SkipWithError("the group did not join");
    }
    FreePieces();
}
BENCHMARK(BM_JoinNeighboursBigGroupJoins)->Unit(benchmark::kMillisecond);

// The same group finds no fit (its neighbours lie far away): every member is looked at.
void BM_JoinNeighboursBigGroupNoFit(benchmark::State& state) {
    BuildPuzzle(40);
    // Columns 40 and up move 50 to the right, far beyond the snap tolerance of 7, so the group's
    // right side has no neighbour in reach. As nothing joins, the puzzle stays as it is and one
    // build serves all iterations.
    for (int p = 0; p < kColumns * kRows; ++p)
        if (p % kColumns >= 40) GetPieceRecord(p)->x += 50;
    for (auto _ : state)
        if (JoinNeighbours(TableList, 0) != -1) state.SkipWithError("the group joined");
    FreePieces();
}
BENCHMARK(BM_JoinNeighboursBigGroupNoFit)->Unit(benchmark::kMillisecond);

void BM_MoveBigGroup(benchmark::State& state) {
    BuildPuzzle(40);
    int d = 1;
    for (auto _ : state) {
        MovePieceTo(TableList, 0, GetPieceRecord(0)->x + d, GetPieceRecord(0)->y);
        // The step changes sign each time, so the group swings between two places one pixel apart
        // and does not drift across the table however many iterations run.
        d = -d;
    }
    FreePieces();
}
BENCHMARK(BM_MoveBigGroup)->Unit(benchmark::kMicrosecond);

void BM_SaveAndLoadPieces(benchmark::State& state) {
    BuildPuzzle(40);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later rounds do not time its growth. Each round
        // loads exactly the bytes it has just saved.
        bytes.clear();
        SavePieces(bytes);
        le::Reader in(bytes);
        benchmark::DoNotOptimize(LoadPieces(in));
    }
    state.counters["bytes"] = double(bytes.size());
    FreePieces();
}
BENCHMARK(BM_SaveAndLoadPieces)->Unit(benchmark::kMillisecond);

void BM_UndoSnapshotAndRestore(benchmark::State& state) {
    BuildPuzzle(40);
    // Starts from an empty history, so the undo in each iteration meets the snapshot taken just
    // before it.
    ClearUndo();
    for (auto _ : state) {
        TakeUndoSnapshot();
        benchmark::DoNotOptimize(UndoLastMove());
    }
    ClearUndo();
    FreePieces();
}
BENCHMARK(BM_UndoSnapshotAndRestore)->Unit(benchmark::kMillisecond);

void BM_FindEdges(benchmark::State& state) {
    BuildPuzzle(40);
    // Kept outside the loop, so the same result array is handed to each search.
    PieceIndexArray found;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FindEdges(TableList, found, kEdgeTop | kEdgeBottom | kEdgeLeft | kEdgeRight));
    FreePieces();
}
BENCHMARK(BM_FindEdges)->Unit(benchmark::kMicrosecond);

} // namespace
