// The piece model's own operations behind the table that dispatch calls.
#pragma once
#include "net/PieceOperations.h"

// Lets dispatch work on the real piece model through the PieceOperations interface, each override
// forwarding to a model function. It has no fields, so one shared instance is enough.
class ModelPieceOperations : public PieceOperations {
  public:
    void MovePieceTo(PieceList* list, int32_t piece, win::POINT point) override;
    void MovePieceAlone(int32_t piece, win::POINT point) override;
    int32_t JoinNeighbours(PieceList* list, int32_t piece) override;
    // Here and in SolvePiece the caller supplies the pan offset, whereas SolveSelectedPieces and
    // ListPiecesInArea read the current one themselves.
    win::BOOL DropNearHome(PieceList* list, int32_t piece, win::POINT pan) override;
    int32_t SolvePiece(PieceList* list, int32_t piece, win::POINT pan) override;
    // The group with id source goes into the one with id target; a negative id on either side
    // makes the call do nothing.
    void MergeGroups(PieceList* list, int32_t target, int32_t source) override;
    void RotateGroup(PieceList* list, int32_t piece, int32_t direction) override;
    void SetGroupRotation(PieceList* list, int32_t piece, int32_t rotation) override;
    void ArrangePlayerPieces(int slot, PieceList* list, const win::RECT& rect, int32_t noLayer) override;
    void ArrangeSelected(PieceList* list, const win::RECT& rect, int32_t noLayer) override;
    int32_t SolveSelectedPieces(PieceList* list) override;
    win::BOOL CheckSolved() override;
    // Here and in the searches below, the found pieces come back through out, whose array then
    // belongs to the caller.
    int32_t ListPiecesInRect(PieceList* list, const win::RECT& rect,
                             std::unique_ptr<int32_t[]>& out) override;
    int32_t ListPiecesInArea(PieceList* list, const win::RECT& rect,
                             std::unique_ptr<int32_t[]>& out) override;
    int32_t FindEdges(PieceList* list, uint32_t edges, std::unique_ptr<int32_t[]>& out) override;
    int32_t FindNearby(PieceList* list, int32_t piece, int32_t radius,
                       std::unique_ptr<int32_t[]>& out) override;
    int32_t FindByColour(PieceList* list, const uint32_t* samples, int32_t tolerance, int32_t minimum,
                         std::unique_ptr<int32_t[]>& out) override;
};

// The process's instance.
ModelPieceOperations& TheModelPieceOperations();
