// The last ten steps of a game without a network session: a snapshot of the puzzle state and of
// where every piece lies in the six player-visible lists, taken before each change, restored
// newest first. Guarded by UNDOMutex, which is always taken before PIECEMutex.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "shell/state/PuzzleState.h"

constexpr int kUndoSlots = 10;
constexpr int kUndoLists = 6; // TableList, SolvedList, SortingBoxList 1..4

struct UndoMemberRecord {
    uint32_t piece = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t rotation = 0;
    uint32_t selected = 0;
};

struct UndoSnapshot {
    shell::PuzzleState state;
    std::array<uint32_t, kUndoLists> groupCounts{};
    std::array<std::vector<uint32_t>, kUndoLists> memberCounts; // one per group, head to tail
    std::array<std::vector<UndoMemberRecord>, kUndoLists> members;
};

struct UndoRingData {
    std::array<UndoSnapshot, kUndoSlots> slots;
    int32_t ringIndex = -1; // the newest snapshot; -1 when empty
    int32_t depth = 0;      // snapshots that can be restored
};
extern UndoRingData UndoRing;

// Pushes a snapshot (the oldest is overwritten when the ring is full); nothing in a session.
void TakeUndoSnapshot();
// Restores and drops the newest snapshot. Refused, with the refused sound, when there is none or
// the puzzle is solved (undoing the last placement would let it be finished a second time).
// Returns 1 when a snapshot was restored.
int32_t UndoLastMove();
void ClearUndo();
void FreeUndoSlot(int32_t slot);
