// The piece model's operations that applying a network message calls: moving, joining, laying at
// home, turning, merging, arranging, solving and the finders. Dispatch reaches them through this
// table so that it does not depend on how the model implements them; the game installs the
// model's own, tests install small ones. Every operation takes "PIECEMutex" itself.
#pragma once
#include <cstdint>
#include <memory>

#include "model/PieceModel.h"
#include "platform/win/types.h"

class PieceOperations {
  public:
    virtual ~PieceOperations() = default;
    // Moves the piece's group so that the piece's box lies at point (PlayArea coordinates).
    virtual void MovePieceTo(PieceList* list, int32_t piece, win::POINT point) = 0;
    // Moves the piece alone (no group member follows).
    virtual void MovePieceAlone(int32_t piece, win::POINT point) = 0;
    // Joins one neighbouring group that fits within the snap tolerance into the piece's group;
    // the id of the group joined, or -1 when none fits.
    virtual int32_t JoinNeighbours(PieceList* list, int32_t piece) = 0;
    // Lays the piece's group at home (into SolvedList) when it lies within twice the snap
    // tolerance of it; TRUE when it did.
    virtual win::BOOL DropNearHome(PieceList* list, int32_t piece, win::POINT pan) = 0;
    // Every member of the piece's group at home, released, into SolvedList; the pieces laid.
    virtual int32_t SolvePiece(PieceList* list, int32_t piece, win::POINT pan) = 0;
    // The group `source` joins group `target` of the list, taking its holder and selected flag.
    virtual void MergeGroups(PieceList* list, int32_t target, int32_t source) = 0;
    // Quarter turns of the piece's group (+1 clockwise), and setting its rotation outright.
    virtual void RotateGroup(PieceList* list, int32_t piece, int32_t direction) = 0;
    virtual void SetGroupRotation(PieceList* list, int32_t piece, int32_t rotation) = 0;
    // Arranging the groups held by a player's slot, and the selected groups of a list.
    virtual void ArrangePlayerPieces(int slot, PieceList* list, const win::RECT& rect, int32_t noLayer) = 0;
    virtual void ArrangeSelected(PieceList* list, const win::RECT& rect, int32_t noLayer) = 0;
    // Lays the selected groups of the list at home; the pieces laid.
    virtual int32_t SolveSelectedPieces(PieceList* list) = 0;
    // Sets the solved state when every piece lies at home; TRUE when solved.
    virtual win::BOOL CheckSolved() = 0;
    // Finders: arrays of piece numbers (count returned, null array for none).
    virtual int32_t ListPiecesInRect(PieceList* list, const win::RECT& rect,
                                     std::unique_ptr<int32_t[]>& out) = 0;
    // Nine colour samples; tolerance and minimum in percent.
    virtual int32_t FindByColour(PieceList* list, const uint32_t* samples, int32_t tolerance, int32_t minimum,
                                 std::unique_ptr<int32_t[]>& out) = 0;
    virtual int32_t ListPiecesInArea(PieceList* list, const win::RECT& rect,
                                     std::unique_ptr<int32_t[]>& out) = 0;
    virtual int32_t FindEdges(PieceList* list, uint32_t edges, std::unique_ptr<int32_t[]>& out) = 0;
    virtual int32_t FindNearby(PieceList* list, int32_t piece, int32_t radius,
                               std::unique_ptr<int32_t[]>& out) = 0;
};
