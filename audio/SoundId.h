// The numbers of the sound effects, and the WAVE resource each one plays.
#pragma once
#include <array>
#include <cstdint>

enum class SoundId : uint32_t {
    LockPiece = 0,
    PuzzleFinishedAlt1 = 1,
    Arrange = 2,
    Spare = 3,
    Center = 4,
    PuzzleFinished = 5,
    PuzzleFinishedAlt2 = 6,
    PuzzleCut = 7,
    Refused = 8,
    Exit = 9,
    Help = 10,
    NewGame = 11,
    Startup = 12,
    DropPiece = 13,
    JoinPieces = 14,
    PickupPiece = 15,
    RotatePiece = 16,
    SelectPieces = 17,
    SolvePieces = 18,
    CloseWindow = 19,
    OpenWindow = 20,
    ZoomIn = 21,
    ZoomOut = 22,
    Undo = 23,
    MessageNotification = 24,
    // No sound: its switch decides whether other players' drops, joins and turns are heard.
    OtherPlayersSounds = 25,
};

// Entries of the effect and switch tables; the last id has a switch but no sound.
constexpr uint32_t kSoundIdCount = 26;
constexpr uint32_t kSoundEffectCount = 25;

// WAVE resource of each effect, indexed by SoundId.
constexpr std::array<uint32_t, kSoundEffectCount> kSoundEffectResources = {
    196, 245, 277, 278, 279, 293, 280, 281, 282, 284, 285, 287, 289,
    290, 291, 292, 294, 295, 297, 299, 300, 301, 302, 338, 354};

constexpr uint32_t Index(SoundId id) {
    return static_cast<uint32_t>(id);
}
