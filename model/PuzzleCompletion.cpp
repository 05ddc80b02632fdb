/*
 * Decides when the puzzle is finished and winds play down. CheckSolved compares the number of
 * pieces in SolvedList with the puzzle's total and hands over to OnPuzzleSolved, whose solved bit
 * in the shared game state makes repeated calls harmless. That same bit makes SetPuzzleModified
 * force the flag to zero, so it has to be set before the final call there.
 */
#include "model/PuzzleCompletion.h"

#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceModel.h"
#include "platform/win/crt_rand.h"
#include "platform/win/named_lock.h"
#include "platform/win/tick.h"

void CheckSolved() {
    OperationsEnvironment& env = GetOperationsEnvironment();
    bool solved = false;
    {
        win::NamedLockGuard lock(win::PieceMutex());
        // The count > 0 test keeps an empty puzzle from passing as 0 == 0. The lock covers only
        // this comparison and is released before the window and sound work.
        solved = PieceArray && PieceArray->count > 0 && CountPieces(SolvedList) == PieceArray->count;
    }
    if (solved) OnPuzzleSolved();
    env.UpdateBoxCaptions();
    // Runs after OnPuzzleSolved, which closes open box windows, so each window is tested afresh
    // here.
    for (int box = 0; box < 4; ++box)
        if (env.WindowOpen(SortingBoxWindow(box))) env.UpdateBoxScrollBars(box);
}

void OnPuzzleSolved() {
    OperationsEnvironment& env = GetOperationsEnvironment();
    shell::PuzzleState& state = env.PuzzleStateRecord();
    if (state.gameState & shell::kGameSolved) return;
    const ModelEnvironment& model = GetModelEnvironment();
    if (model.SessionOpen()) {
        const uint32_t now = win::GetTickCount(), start = env.GameStartTick();
        env.PublishSolveTime(now >= start ? now - start : start - now);
    }
    // A plain assignment: it sets the bit tested at the top and drops all other state bits.
    state.gameState = shell::kGameSolved;
    env.RewindMovie();
    if (env.WindowOpen(FloatingWindow::ToolPalette)) {
        env.EnableTools();
        state.toolMode = shell::kToolArrow;
        env.RepaintToolPalette();
    }
    if (env.WindowOpen(FloatingWindow::Preview)) env.CloseWindow(FloatingWindow::Preview);
    if (env.WindowOpen(FloatingWindow::Overview)) env.CloseWindow(FloatingWindow::Overview);
    for (int box = 0; box < 4; ++box)
        if (env.WindowOpen(SortingBoxWindow(box))) env.CloseWindow(SortingBoxWindow(box));
    env.SendViewCommand(kIdCenter);
    if (model.PieceOutlinesOn()) env.InvalidateView();
    // Splits 0..99 into unequal shares: below 10 the first alternative, 10 to 29 the second, 30
    // and up the usual sound. A draw of 17 plays PuzzleFinishedAlt2.
    const int r = win::Random() % 100;
    env.PlaySound(r < 10   ? SoundId::PuzzleFinishedAlt1
                  : r < 30 ? SoundId::PuzzleFinishedAlt2
                           : SoundId::PuzzleFinished);
    SetPuzzleModified(0);
}

void SetPuzzleModified(int32_t flag) {
    OperationsEnvironment& env = GetOperationsEnvironment();
    if (env.PuzzleStateRecord().gameState & shell::kGameSolved) flag = 0;
    // With a session open, or no document in the view, the request is dropped and the document's
    // flag keeps its value.
    if (!GetModelEnvironment().SessionOpen() && env.ViewHasDocument()) env.SetDocumentModified(flag != 0);
}
