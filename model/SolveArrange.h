// The helping tools: laying groups at home (one group, the selection, an area), the piece whose
// home covers a point, and arranging groups in rows inside a rectangle. Every operation holds
// PIECEMutex. The offsets are the PanOffset.
#pragma once
#include <cstdint>
#include <vector>

#include "model/PieceModel.h"
#include "platform/win/types.h"

// A permutation of the piece indices made when the puzzle is built; ArrangePlayerPieces visits
// pieces in this order so every machine lays a player's groups out alike. Empty between games.
extern std::vector<int32_t> PieceOrderTable;

// Lays the piece's group at home, unrotated, deselected and released, and moves it to the head of
// SolvedList; the number of pieces laid.
int32_t SolvePiece(PieceList* list, int32_t piece, int32_t offsetX, int32_t offsetY);
// The same for every group whose first member is selected.
int32_t SolveSelectedPieces(PieceList* list, int32_t offsetX, int32_t offsetY);
// The same for every group holding a piece whose home rect (with the offset) meets the rect.
int32_t SolveArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY);
// The piece whose shape at its home position without offset covers the point, or -1.
int32_t PieceHomeAt(int32_t x, int32_t y);

// Rows with a 10-pixel margin and 5-pixel gaps; a full rectangle starts a new layer shifted by
// half a group unless noLayers is set. The rect returned carries the shifts.
void ArrangeList(PieceList* list, win::RECT* rect, int32_t noLayers);
void ArrangeSelected(PieceList* list, win::RECT* rect, int32_t noLayers);
void ArrangePlayerPieces(int slot, PieceList* list, win::RECT* rect, int32_t noLayers);

// Select, deselect or toggle the group of every member whose own rect meets the rect, growing the
// rect by those groups' rects; the number of flags changed.
int32_t SelectGroupsInRect(PieceList* list, win::RECT* rect);
int32_t DeselectGroupsInRect(PieceList* list, win::RECT* rect);
int32_t ToggleGroupsInRect(PieceList* list, win::RECT* rect);
