// The player's hand on the table: moving a piece with its group, moving a selection, turning a
// group by quarter turns, and, on a drop, joining the group to neighbours it fits and laying it at
// home when it lies close to its place in the picture. Every operation holds PIECEMutex.
#pragma once
#include <cstdint>

#include "model/PieceModel.h"
#include "platform/win/types.h"

// Distance in pixels within which two pieces join (inclusive); a group is laid at home when both
// coordinates are less than twice this from home.
extern int32_t SnapTolerance;

// trunc(0.2 x min(picture width / columns, picture height / rows)), at least 7.
int32_t ComputeSnapTolerance(int32_t pictureWidth, int32_t pictureHeight, int32_t columns, int32_t rows);

// Top-left at which piece p must lie, at q's rotation, to fit piece q as q lies now.
win::POINT FittedPosition(int32_t p, int32_t q);
// 1 when b lies fitted to a: same rotation, grid neighbours (or the same piece), and both
// coordinates within SnapTolerance of the fitted place.
int32_t PiecesFit(int32_t a, int32_t b);
// Merges the piece's group into the first group of the list (toward the head) that it fits;
// the id of that group, or -1 (always -1 in SolvedList). Call again until -1.
int32_t JoinNeighbours(PieceList* list, int32_t piece);
// Moves every member of the source group into the target group, laid around the target's first
// member with its holder and selected flag. The emptied source stays in the list.
void MergeGroups(PieceList* list, uint32_t targetId, uint32_t sourceId);
// In TableList, at rotation 0, within twice SnapTolerance of home (with the offset, the PanOffset):
// lays the group at home and returns 1; otherwise keeps the groups ordered by size and returns 0.
int32_t DropNearHome(PieceList* list, int32_t piece, int32_t offsetX, int32_t offsetY);
// Moves the piece's group so the piece's top-left lands at (x, y). In TableList the group stays
// within three picture sizes around the picture. A null list, or a piece not in it: the piece alone.
void MovePieceTo(PieceList* list, int32_t piece, int32_t x, int32_t y);
// A quarter turn of the pivot's group (direction > 0 clockwise, < 0 back, 0 to rotation 0); the
// pivot keeps its top-left corner.
void RotateGroup(PieceList* list, int32_t pivot, int32_t direction);
void SetGroupRotation(PieceList* list, int32_t pivot, int32_t rotation);
// Moves every group whose first member is selected by (dx, dy), growing the rect by the group rects
// before and after. With confine, 0 and nothing moved when a selected piece would leave the PlayArea.
int32_t MoveSelectedGroups(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect, int32_t confine);
// Moves every piece of the list by (dx, dy) without limit, growing the rect by each own rect
// before and after.
void MoveAllPieces(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect);

// Helpers shared by the operations (callers hold PIECEMutex).
namespace ops {
// Union of the members' own rects; empty for an empty group.
win::RECT GroupRect(const PieceGroup* g);
// The picture frame's top-left on the PlayArea with the current PanOffset.
win::POINT PictureFrameOrigin();
// Home position (hx, hy) with the given offset.
win::POINT HomeOf(const PieceRecord& r, int32_t offsetX, int32_t offsetY);
// Moves the group by (dx, dy) within the list's bounds; members of a placed group go home.
void MoveGroupBy(PieceList* list, PieceGroup* g, int32_t dx, int32_t dy);
// Sets the rotation of every member and lays them around the pivot.
void TurnGroup(PieceList* list, PieceGroup* g, int32_t pivot, int32_t rotation);
} // namespace ops
