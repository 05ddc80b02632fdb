// The play area (the screen-sized space of the pieces and the picture frame), the conversions
// between it and picture-frame coordinates, the pan limits, hit codes and piece locations.
// Positions that leave the machine (network messages, the piece-state table, saved puzzles) are
// picture-frame coordinates, so that they depend neither on the screen size nor on panning.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/win/types.h"

namespace shell {

struct PlayArea {
    int32_t width = 0;  // the screen's width, set once by the main frame
    int32_t height = 0; // the screen's height
};

// The play area of the run.
extern PlayArea gPlayArea;

constexpr uint32_t kMaxZoomShift = 3;

// Top-left of the picture frame in the play area: W/2 - w/2 + pan.x, H/2 - h/2 + pan.y, each
// half an integer division of its own.
win::POINT PictureFrameOrigin(const PlayArea& area, int32_t pictureWidth, int32_t pictureHeight,
                              win::POINT pan);
// The same from gPlayArea and gPuzzleState (pictureWidth, pictureHeight, panOffsetX/Y), read at
// every call.
win::POINT PictureFrameOrigin();

// In place, against the frame of PictureFrameOrigin().
void PlayAreaToPicture(win::POINT& p);
void PlayAreaToPictureXY(int32_t& x, int32_t& y);
void PlayAreaRectToPicture(win::RECT& r);
void PictureToPlayArea(win::POINT& p);
void PictureToPlayAreaXY(int32_t& x, int32_t& y);
void PictureRectToPlayArea(win::RECT& r);

// PanLimits (left minX, top minY, right maxX, bottom maxY) for a play area and a picture:
// dx = 3w/2 - W/2, dy = 3h/2 - H/2 (each division by itself, negative results 0), limits -dx..dx
// and -dy..dy. No picture: the play area's own size stands in. An open players window whose top
// edge lies at playersWindowTop (screen coordinates) lowers minY by H - playersWindowTop, so the
// frame can be pushed up above it.
win::RECT PanLimitsFor(const PlayArea& area, std::optional<win::SIZE> picture,
                       std::optional<int32_t> playersWindowTop);
// Writes PanLimitsFor(gPlayArea, picture, playersWindowTop) into gPuzzleState.panLimits.
void ComputePanLimits(std::optional<win::SIZE> picture, std::optional<int32_t> playersWindowTop);

// HitCode: what lies under a point of a piece window. Bits 0-7 the sorting-box index (with
// kHitSortingBox), 0x0800 a piece found only among the placed pieces (view only), 0x4000 a
// sorting box, 0x8000 the view, bits 16-31 the piece index or 0xFFFF for none.
using HitCode = uint32_t;
constexpr uint32_t kHitSolvedOnly = 0x0800;
constexpr uint32_t kHitSortingBox = 0x4000;
constexpr uint32_t kHitView = 0x8000;
constexpr uint32_t kHitNoPiece = 0xFFFF;

constexpr HitCode MakeViewHit(uint32_t piece, bool solvedOnly = false) {
    return (piece & 0xFFFF) << 16 | kHitView | (solvedOnly ? kHitSolvedOnly : 0);
}
constexpr HitCode MakeSortingBoxHit(uint32_t box, uint32_t piece) {
    return (piece & 0xFFFF) << 16 | kHitSortingBox | (box & 0xFF);
}
constexpr uint32_t HitPiece(HitCode h) {
    return h >> 16;
}
constexpr bool HitHasPiece(HitCode h) {
    return HitPiece(h) != kHitNoPiece;
}
constexpr bool HitIsSortingBox(HitCode h) {
    return (h & kHitSortingBox) != 0;
}
constexpr uint32_t HitBoxIndex(HitCode h) {
    return h & 0xFF;
}
// Bit 14 clear and the low 16 bits negative as a signed value.
constexpr bool HitIsView(HitCode h) {
    return !HitIsSortingBox(h) && int16_t(uint16_t(h)) < 0;
}
constexpr bool HitSolvedOnly(HitCode h) {
    return (h & kHitSolvedOnly) != 0;
}

// The result of the last hit test of a piece window; set before every shared input handler runs.
extern HitCode gHitCode;

// PieceLocation: a piece list together with the window that shows it.
enum PieceLocation : uint32_t {
    kLocationNone = 0,
    kLocationTable = 1,  // TableList, the view
    kLocationSolved = 2, // SolvedList, the view
    kLocationBox1 = 3,   // SortingBoxList 1 .. 4 are 3 .. 6
    kLocationBox4 = 6,
};
constexpr PieceLocation BoxLocation(uint32_t box) {
    return PieceLocation(kLocationBox1 + box);
}
constexpr bool IsBoxLocation(uint32_t location) {
    return location >= kLocationBox1 && location <= kLocationBox4;
}
constexpr uint32_t LocationBoxIndex(uint32_t location) {
    return location - kLocationBox1;
}

} // namespace shell
