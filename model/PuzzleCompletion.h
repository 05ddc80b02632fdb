// Closing the loop of play: the solved test after every placement, the end-of-puzzle actions
// (run at most once per puzzle), and the document's modified flag.
#pragma once
#include <cstdint>

// Runs OnPuzzleSolved when SolvedList holds every piece; then refreshes the sorting boxes.
void CheckSolved();
// The end-of-puzzle actions; nothing when the puzzle is already solved.
void OnPuzzleSolved();
// Sets or clears the document's modified flag (always cleared once solved; never in a session).
void SetPuzzleModified(int32_t flag);
