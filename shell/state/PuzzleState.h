// The fixed 1264-byte record of the puzzle in progress: picture, grid, floating windows, pan and
// zooms, game state, colours, tool and network options. Its byte image is a stored format (saved
// puzzles, undo snapshots), so it is written and read field by field at fixed offsets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win/types.h"
#include "shell/state/RecordLayout.h"

namespace shell {

constexpr size_t kPuzzleStateSize = 1264;
constexpr size_t kNetOptionsOffset = 1072;
constexpr size_t kNetOptionsSize = 168;
constexpr size_t kSessionNameChars = 128;
constexpr size_t kSortingBoxes = 4;
constexpr size_t kNetPermissionCount = 6;

// PictureType values.
enum PictureType : uint32_t {
    kPictureBmp = 0,
    kPictureJpeg = 1,
    kPictureTqx = 2,
    kPictureMovie = 3,     // played from where it lies
    kPictureMovieCopy = 4, // played from a buffered copy (movieCopyPath)
};

// GameState bits. The values are set whole, except kGameWindowsHidden, which is added to and
// taken from the value that stands.
enum GameState : uint32_t {
    kGamePlaying = 0x01,
    kGamePlacedOnly = 0x02, // first Space view: only the placed pieces drawn
    kGameAllHome = 0x04,    // second Space view: the finished picture
    kGameWindowsHidden = 0x08,
    kGameSolved = 0x10,
    kGameNoPuzzle = 0x20, // every input handler returns at once
};

// ToolMode values.
enum ToolMode : uint32_t { kToolArrow = 0, kToolZoom = 1, kToolArrange = 2, kToolSolve = 3, kToolFind = 4 };

// GameType values.
enum GameType : uint32_t { kGameCooperative = 0, kGameCompetitive = 1, kGameTeamCompetitive = 2 };

// NetPermissions, in their stored order.
enum NetPermission : uint32_t {
    kPermitArrange = 0,
    kPermitSolve = 1,
    kPermitFindNearby = 2,
    kPermitFindEdges = 3,
    kPermitFindByColor = 4,
    kPermitPuzzleOutline = 5,
};

// The NetOptions block (offsets 1072-1239), which travels whole in NETOPTIONS.
struct PuzzleNetOptions {
    char sessionName[kSessionNameChars] = {};
    uint32_t maxPlayers = 0;   // 2-16
    uint32_t gameType = 0;     // GameType
    uint32_t sortingBoxes = 0; // 1: sorting boxes allowed
    uint32_t permissions[kNetPermissionCount] = {};
    uint32_t seed = 0; // the session's random seed

    friend bool operator==(const PuzzleNetOptions&, const PuzzleNetOptions&) = default;
};

// A rectangle is left, top, right, bottom in the view's client coordinates (the whole screen).
// Strings are zero-terminated; the bytes behind the terminator are kept as they stand.
struct PuzzleState {
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t pictureType = 0;
    char picturePath[260] = {};
    char reservedPath[260] = {};
    char movieCopyPath[260] = {};
    uint32_t boxOpen[kSortingBoxes] = {};
    win::RECT boxRect[kSortingBoxes] = {};
    uint32_t reserved2[4] = {};
    int32_t boxScrollX[kSortingBoxes] = {};
    int32_t boxScrollY[kSortingBoxes] = {};
    uint32_t boxZoom[kSortingBoxes] = {}; // ZoomShift 0-3
    uint32_t previewShown = 0;
    win::RECT previewRect;
    uint32_t puzzleOutlineShown = 0;
    int32_t snapTolerance = 0;
    int32_t panOffsetX = 0;
    int32_t panOffsetY = 0;
    uint32_t viewZoom = 0; // ZoomShift 0-3
    uint32_t gameState = 0;
    uint32_t reservedFlag = 0;
    uint32_t reservedBoxFlag[kSortingBoxes] = {};
    uint32_t backgroundColour = 0;
    uint32_t pieceOutlineColour = 0;
    uint32_t selectionColour = 0;
    uint32_t overviewShown = 0;
    win::RECT overviewRect; // empty: the Overview computes its own
    win::RECT panLimits;    // PanLimits: left minX, top minY, right maxX, bottom maxY
    uint32_t paletteShown = 0;
    int32_t paletteX = 0;
    int32_t paletteY = 0;
    uint32_t toolMode = 0;
    uint32_t puzzleOutlineColour = 0;
    uint32_t rotatedPieces = 0;
    PuzzleNetOptions netOptions;
    uint32_t columns = 0;
    uint32_t rows = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    uint32_t playersWindowShown = 0;
    uint32_t reserved3 = 0;

    friend bool operator==(const PuzzleState&, const PuzzleState&) = default;
};

// Field ids of the stored layout, in stored order.
enum class PuzzleStateField : size_t {
    reserved0,
    reserved1,
    pictureType,
    picturePath,
    reservedPath,
    movieCopyPath,
    boxOpen,
    boxRect,
    reserved2,
    boxScrollX,
    boxScrollY,
    boxZoom,
    previewShown,
    previewRect,
    puzzleOutlineShown,
    snapTolerance,
    panOffsetX,
    panOffsetY,
    viewZoom,
    gameState,
    reservedFlag,
    reservedBoxFlag,
    backgroundColour,
    pieceOutlineColour,
    selectionColour,
    overviewShown,
    overviewRect,
    panLimits,
    paletteShown,
    paletteX,
    paletteY,
    toolMode,
    puzzleOutlineColour,
    rotatedPieces,
    sessionName,
    maxPlayers,
    gameType,
    sortingBoxes,
    permissions,
    seed,
    columns,
    rows,
    pictureWidth,
    pictureHeight,
    playersWindowShown,
    reserved3,
    count_
};

// The stored layout: offset and size of every field.
inline constexpr layout::Field kPuzzleStateLayout[] = {
#define QF(name, offset, size)                                                                               \
    { size_t(PuzzleStateField::name), #name, offset, size }
    QF(reserved0, 0, 4),
    QF(reserved1, 4, 4),
    QF(pictureType, 8, 4),
    QF(picturePath, 12, 260),
    QF(reservedPath, 272, 260),
    QF(movieCopyPath, 532, 260),
    QF(boxOpen, 792, 16),
    QF(boxRect, 808, 64),
    QF(reserved2, 872, 16),
    QF(boxScrollX, 888, 16),
    QF(boxScrollY, 904, 16),
    QF(boxZoom, 920, 16),
    QF(previewShown, 936, 4),
    QF(previewRect, 940, 16),
    QF(puzzleOutlineShown, 956, 4),
    QF(snapTolerance, 960, 4),
    QF(panOffsetX, 964, 4),
    QF(panOffsetY, 968, 4),
    QF(viewZoom, 972, 4),
    QF(gameState, 976, 4),
    QF(reservedFlag, 980, 4),
    QF(reservedBoxFlag, 984, 16),
    QF(backgroundColour, 1000, 4),
    QF(pieceOutlineColour, 1004, 4),
    QF(selectionColour, 1008, 4),
    QF(overviewShown, 1012, 4),
    QF(overviewRect, 1016, 16),
    QF(panLimits, 1032, 16),
    QF(paletteShown, 1048, 4),
    QF(paletteX, 1052, 4),
    QF(paletteY, 1056, 4),
    QF(toolMode, 1060, 4),
    QF(puzzleOutlineColour, 1064, 4),
    QF(rotatedPieces, 1068, 4),
    QF(sessionName, 1072, 128),
    QF(maxPlayers, 1200, 4),
    QF(gameType, 1204, 4),
    QF(sortingBoxes, 1208, 4),
    QF(permissions, 1212, 24),
    QF(seed, 1236, 4),
    QF(columns, 1240, 4),
    QF(rows, 1244, 4),
    QF(pictureWidth, 1248, 4),
    QF(pictureHeight, 1252, 4),
    QF(playersWindowShown, 1256, 4),
    QF(reserved3, 1260, 4),
#undef QF
};
static_assert(std::size(kPuzzleStateLayout) == size_t(PuzzleStateField::count_));
static_assert(layout::Contiguous(kPuzzleStateLayout, kPuzzleStateSize));
static_assert(kPuzzleStateLayout[size_t(PuzzleStateField::sessionName)].offset == kNetOptionsOffset);
static_assert(kPuzzleStateLayout[size_t(PuzzleStateField::columns)].offset ==
              kNetOptionsOffset + kNetOptionsSize);

constexpr layout::Field FieldFor(PuzzleStateField id) {
    return kPuzzleStateLayout[size_t(id)];
}

using PuzzleStateImage = std::array<uint8_t, kPuzzleStateSize>;

// The exact stored image of the record.
void SerializePuzzleState(const PuzzleState& state, std::span<uint8_t, kPuzzleStateSize> out);
PuzzleStateImage SerializePuzzleState(const PuzzleState& state);

// Reads a stored image. Refuses (false, out unchanged) an image whose path or session-name field
// has no terminator. Values are taken as they stand; see PuzzleStateValuesInRange.
bool DeserializePuzzleState(std::span<const uint8_t, kPuzzleStateSize> in, PuzzleState& out);

// True when the fields that index or shift lie in their ranges: every ZoomShift 0-3, the picture
// type 0-4, the tool mode 0-4. A saved puzzle that fails this is refused by its loader.
bool PuzzleStateValuesInRange(const PuzzleState& state);

// The one puzzle state of the program; all zero at start.
extern PuzzleState gPuzzleState;

} // namespace shell
