/*
 * Converts the puzzle record to and from its stored byte image and checks the values of a record
 * that was read. The layout table in the header drives both directions: each field id picks an
 * offset at compile time, and the assertions below tie the struct in memory to the same offsets.
 * Reading fills a local record, checks that the texts in use end, and only then hands it over. The
 * range check is a separate step, so a caller that takes images from outside must run it after a
 * successful read.
 */
#include "shell/state/PuzzleState.h"

#include <cstddef>
#include <type_traits>

#include "shell/state/FixedText.h"

namespace shell {

// Serializing and reading work on the record passed to them; neither touches this one unless the
// caller passes it.
PuzzleState gPuzzleState;

namespace {

using F = PuzzleStateField;
using namespace layout;

// The record mirrors its stored image exactly, so a raw copy and the field-by-field codec agree.
static_assert(sizeof(PuzzleState) == kPuzzleStateSize);
// Undo snapshots copy the record whole.
static_assert(std::is_trivially_copyable_v<PuzzleState> && std::is_standard_layout_v<PuzzleState>);
// 128 bytes of name, three words, six permission words and the seed: 128 + 12 + 24 + 4 = 168.
static_assert(sizeof(PuzzleNetOptions) == kNetOptionsSize);
// Compares a member's place in the struct with its place in the table. The total size alone would
// not notice two members of equal size that changed places; the offsets do.
#define AT(member, field) static_assert(offsetof(PuzzleState, member) == FieldFor(F::field).offset)
AT(reserved0, reserved0);
AT(reserved1, reserved1);
AT(pictureType, pictureType);
AT(picturePath, picturePath);
AT(reservedPath, reservedPath);
AT(movieCopyPath, movieCopyPath);
// Three words and three 260-byte paths end at 12 + 780 = 792, a multiple of four, so no padding
// slips in before the words that start here.
AT(boxOpen, boxOpen);
AT(boxRect, boxRect);
AT(reserved2, reserved2);
AT(boxScrollX, boxScrollX);
AT(boxScrollY, boxScrollY);
AT(boxZoom, boxZoom);
AT(previewShown, previewShown);
AT(previewRect, previewRect);
AT(puzzleOutlineShown, puzzleOutlineShown);
AT(snapTolerance, snapTolerance);
AT(panOffsetX, panOffsetX);
AT(panOffsetY, panOffsetY);
AT(viewZoom, viewZoom);
AT(gameState, gameState);
AT(reservedFlag, reservedFlag);
AT(reservedBoxFlag, reservedBoxFlag);
AT(backgroundColour, backgroundColour);
AT(pieceOutlineColour, pieceOutlineColour);
AT(selectionColour, selectionColour);
AT(overviewShown, overviewShown);
AT(overviewRect, overviewRect);
AT(panLimits, panLimits);
AT(paletteShown, paletteShown);
AT(paletteX, paletteX);
AT(paletteY, paletteY);
AT(toolMode, toolMode);
AT(puzzleOutlineColour, puzzleOutlineColour);
AT(rotatedPieces, rotatedPieces);
// The option fields are nested in the struct but flat in the table, so their offsets count from
// the start of the whole record: the name is at 1072, the seed at 1072 + 164 = 1236.
AT(netOptions.sessionName, sessionName);
AT(netOptions.maxPlayers, maxPlayers);
AT(netOptions.gameType, gameType);
AT(netOptions.sortingBoxes, sortingBoxes);
AT(netOptions.permissions, permissions);
AT(netOptions.seed, seed);
AT(columns, columns);
AT(rows, rows);
AT(pictureWidth, pictureWidth);
AT(pictureHeight, pictureHeight);
AT(playersWindowShown, playersWindowShown);
AT(reserved3, reserved3);
#undef AT

} // namespace

// Each call writes to its own fixed offset, so the order of the lines is free, but the buffer is
// not cleared first: a field without a line here would leave old bytes in the image. A new field
// needs its line here and in DeserializePuzzleState.
void SerializePuzzleState(const PuzzleState& s, std::span<uint8_t, kPuzzleStateSize> out) {
    uint8_t* p = out.data();
    PutU32<F::reserved0>(p, s.reserved0);
    PutU32<F::reserved1>(p, s.reserved1);
    PutU32<F::pictureType>(p, s.pictureType);
    // The whole array is copied, including what lies behind the terminator, so an image that is
    // read and written again comes out byte for byte the same.
    PutBytes<F::picturePath>(p, s.picturePath);
    PutBytes<F::reservedPath>(p, s.reservedPath);
    PutBytes<F::movieCopyPath>(p, s.movieCopyPath);
    PutWords<F::boxOpen>(p, s.boxOpen);
    // Box i starts at 808 + 16 * i, so the third box (i = 2) lies at 840.
    PutRects<F::boxRect>(p, s.boxRect);
    PutWords<F::reserved2>(p, s.reserved2);
    PutWords<F::boxScrollX>(p, s.boxScrollX);
    PutWords<F::boxScrollY>(p, s.boxScrollY);
    PutWords<F::boxZoom>(p, s.boxZoom);
    PutU32<F::previewShown>(p, s.previewShown);
    PutRect<F::previewRect>(p, s.previewRect);
    PutU32<F::puzzleOutlineShown>(p, s.puzzleOutlineShown);
    PutI32<F::snapTolerance>(p, s.snapTolerance);
    // Signed values keep their bit pattern through the cast to unsigned: -1 is stored as four 0xFF
    // bytes and GetI32 turns it back into -1.
    PutI32<F::panOffsetX>(p, s.panOffsetX);
    PutI32<F::panOffsetY>(p, s.panOffsetY);
    PutU32<F::viewZoom>(p, s.viewZoom);
    PutU32<F::gameState>(p, s.gameState);
    PutU32<F::reservedFlag>(p, s.reservedFlag);
    PutWords<F::reservedBoxFlag>(p, s.reservedBoxFlag);
    PutU32<F::backgroundColour>(p, s.backgroundColour);
    PutU32<F::pieceOutlineColour>(p, s.pieceOutlineColour);
    PutU32<F::selectionColour>(p, s.selectionColour);
    PutU32<F::overviewShown>(p, s.overviewShown);
    PutRect<F::overviewRect>(p, s.overviewRect);
    PutRect<F::panLimits>(p, s.panLimits);
    PutU32<F::paletteShown>(p, s.paletteShown);
    PutI32<F::paletteX>(p, s.paletteX);
    PutI32<F::paletteY>(p, s.paletteY);
    PutU32<F::toolMode>(p, s.toolMode);
    PutU32<F::puzzleOutlineColour>(p, s.puzzleOutlineColour);
    PutU32<F::rotatedPieces>(p, s.rotatedPieces);
    PutBytes<F::sessionName>(p, s.netOptions.sessionName);
    PutU32<F::maxPlayers>(p, s.netOptions.maxPlayers);
    PutU32<F::gameType>(p, s.netOptions.gameType);
    PutU32<F::sortingBoxes>(p, s.netOptions.sortingBoxes);
    PutWords<F::permissions>(p, s.netOptions.permissions);
    PutU32<F::seed>(p, s.netOptions.seed);
    PutU32<F::columns>(p, s.columns);
    PutU32<F::rows>(p, s.rows);
    PutI32<F::pictureWidth>(p, s.pictureWidth);
    PutI32<F::pictureHeight>(p, s.pictureHeight);
    PutU32<F::playersWindowShown>(p, s.playersWindowShown);
    PutU32<F::reserved3>(p, s.reserved3);
}

PuzzleStateImage SerializePuzzleState(const PuzzleState& state) {
    PuzzleStateImage image{};
    // The array converts to a span of exactly its own length, which selects the overload above.
    SerializePuzzleState(state, image);
    return image;
}

// The length is part of the parameter's type, so a caller with a buffer of varying size must check
// it before making the span.
bool DeserializePuzzleState(std::span<const uint8_t, kPuzzleStateSize> in, PuzzleState& out) {
    const uint8_t* p = in.data();
    // Filling a local record keeps out untouched until the texts have passed.
    PuzzleState s;
    s.reserved0 = GetU32<F::reserved0>(p);
    s.reserved1 = GetU32<F::reserved1>(p);
    s.pictureType = GetU32<F::pictureType>(p);
    GetBytes<F::picturePath>(p, s.picturePath);
    GetBytes<F::reservedPath>(p, s.reservedPath);
    GetBytes<F::movieCopyPath>(p, s.movieCopyPath);
    GetWords<F::boxOpen>(p, s.boxOpen);
    GetRects<F::boxRect>(p, s.boxRect);
    GetWords<F::reserved2>(p, s.reserved2);
    GetWords<F::boxScrollX>(p, s.boxScrollX);
    GetWords<F::boxScrollY>(p, s.boxScrollY);
    GetWords<F::boxZoom>(p, s.boxZoom);
    s.previewShown = GetU32<F::previewShown>(p);
    GetRect<F::previewRect>(p, s.previewRect);
    s.puzzleOutlineShown = GetU32<F::puzzleOutlineShown>(p);
    s.snapTolerance = GetI32<F::snapTolerance>(p);
    s.panOffsetX = GetI32<F::panOffsetX>(p);
    s.panOffsetY = GetI32<F::panOffsetY>(p);
    s.viewZoom = GetU32<F::viewZoom>(p);
    s.gameState = GetU32<F::gameState>(p);
    s.reservedFlag = GetU32<F::reservedFlag>(p);
    GetWords<F::reservedBoxFlag>(p, s.reservedBoxFlag);
    s.backgroundColour = GetU32<F::backgroundColour>(p);
    s.pieceOutlineColour = GetU32<F::pieceOutlineColour>(p);
    s.selectionColour = GetU32<F::selectionColour>(p);
    s.overviewShown = GetU32<F::overviewShown>(p);
    GetRect<F::overviewRect>(p, s.overviewRect);
    GetRect<F::panLimits>(p, s.panLimits);
    s.paletteShown = GetU32<F::paletteShown>(p);
    s.paletteX = GetI32<F::paletteX>(p);
    s.paletteY = GetI32<F::paletteY>(p);
    s.toolMode = GetU32<F::toolMode>(p);
    s.puzzleOutlineColour = GetU32<F::puzzleOutlineColour>(p);
    s.rotatedPieces = GetU32<F::rotatedPieces>(p);
    GetBytes<F::sessionName>(p, s.netOptions.sessionName);
    s.netOptions.maxPlayers = GetU32<F::maxPlayers>(p);
    s.netOptions.gameType = GetU32<F::gameType>(p);
    s.netOptions.sortingBoxes = GetU32<F::sortingBoxes>(p);
    GetWords<F::permissions>(p, s.netOptions.permissions);
    s.netOptions.seed = GetU32<F::seed>(p);
    s.columns = GetU32<F::columns>(p);
    s.rows = GetU32<F::rows>(p);
    s.pictureWidth = GetI32<F::pictureWidth>(p);
    s.pictureHeight = GetI32<F::pictureHeight>(p);
    s.playersWindowShown = GetU32<F::playersWindowShown>(p);
    s.reserved3 = GetU32<F::reserved3>(p);

    // The never-read reservedPath may hold anything; the texts that are used must end.
    if (!IsTerminated(s.picturePath) || !IsTerminated(s.movieCopyPath) ||
        !IsTerminated(s.netOptions.sessionName))
        return false;
    out = s;
    return true;
}

// The fields are unsigned, so an upper bound is enough: a stored -1 reads as 4294967295 and fails.
// The type and tool limits are the last enumerators, so a value added behind them must move the
// limit too.
bool PuzzleStateValuesInRange(const PuzzleState& s) {
    if (s.viewZoom > 3) return false;
    // Every box is checked, open or not, so a closed box with a zoom of 4 also fails the record.
    for (uint32_t z : s.boxZoom)
        if (z > 3) return false;
    return s.pictureType <= kPictureMovieCopy && s.toolMode <= kToolFind;
}

} // namespace shell
