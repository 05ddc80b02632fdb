/*
 * Passes each call of the operations table on to the model's free function of the same name,
 * adapting arguments and results on the way. The object holds no state; what the calls work on is
 * the list they are given and the model's globals. Inside the members the leading :: is essential,
 * since the plain name would find the member itself.
 */
#include "net/ModelPieceOperations.h"

#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/PuzzleCompletion.h"
#include "model/SolveArrange.h"
#include "shell/state/PuzzleState.h"

namespace {

// Read anew for each call, so an operation uses the offset in force at that moment.
win::POINT Pan() {
    return GetModelEnvironment().PanOffset();
}

} // namespace

ModelPieceOperations& TheModelPieceOperations() {
    static ModelPieceOperations ops;
    return ops;
}

void ModelPieceOperations::MovePieceTo(PieceList* list, int32_t piece, win::POINT p) {
    ::MovePieceTo(list, piece, p.x, p.y);
}

// The null list is what sets this apart from MovePieceTo: no list is named, only the piece.
void ModelPieceOperations::MovePieceAlone(int32_t piece, win::POINT p) {
    ::MovePieceTo(nullptr, piece, p.x, p.y);
}

int32_t ModelPieceOperations::JoinNeighbours(PieceList* list, int32_t piece) {
    return ::JoinNeighbours(list, piece);
}

win::BOOL ModelPieceOperations::DropNearHome(PieceList* list, int32_t piece, win::POINT pan) {
    return ::DropNearHome(list, piece, pan.x, pan.y) ? TRUE : FALSE;
}

int32_t ModelPieceOperations::SolvePiece(PieceList* list, int32_t piece, win::POINT pan) {
    return ::SolvePiece(list, piece, pan.x, pan.y);
}

void ModelPieceOperations::MergeGroups(PieceList* list, int32_t target, int32_t source) {
    // The model takes unsigned ids, so -1 would turn into 4294967295; negative ids are dropped
    // before the cast.
    if (target < 0 || source < 0) return;
    ::MergeGroups(list, uint32_t(target), uint32_t(source));
}

void ModelPieceOperations::RotateGroup(PieceList* list, int32_t piece, int32_t direction) {
    ::RotateGroup(list, piece, direction);
}

void ModelPieceOperations::SetGroupRotation(PieceList* list, int32_t piece, int32_t rotation) {
    ::SetGroupRotation(list, piece, rotation);
}

void ModelPieceOperations::ArrangePlayerPieces(int slot, PieceList* list, const win::RECT& rect,
                                               int32_t noLayer) {
    // The model wants a pointer to a rectangle it may write to, so it gets a local copy and the
    // caller's stays unchanged.
    win::RECT r = rect;
    ::ArrangePlayerPieces(slot, list, &r, noLayer);
}

void ModelPieceOperations::ArrangeSelected(PieceList* list, const win::RECT& rect, int32_t noLayer) {
    win::RECT r = rect;
    ::ArrangeSelected(list, &r, noLayer);
}

int32_t ModelPieceOperations::SolveSelectedPieces(PieceList* list) {
    const win::POINT pan = Pan();
    return ::SolveSelectedPieces(list, pan.x, pan.y);
}

// Runs the model's own check first, then answers from the counts: with 500 pieces, TRUE needs all
// 500 in SolvedList. Without a PieceArray the answer is FALSE.
win::BOOL ModelPieceOperations::CheckSolved() {
    ::CheckSolved();
    return PieceArray && CountPieces(SolvedList) == PieceArray->count ? TRUE : FALSE;
}

int32_t ModelPieceOperations::ListPiecesInRect(PieceList* list, const win::RECT& rect,
                                               std::unique_ptr<int32_t[]>& out) {
    win::RECT r = rect;
    return ::ListPiecesInRect(list, &r, out);
}

int32_t ModelPieceOperations::ListPiecesInArea(PieceList* list, const win::RECT& rect,
                                               std::unique_ptr<int32_t[]>& out) {
    const win::POINT pan = Pan();
    return ::ListPiecesInArea(list, rect, pan.x, pan.y, out);
}

// The model takes the output array before the edge mask, the reverse of the order here.
int32_t ModelPieceOperations::FindEdges(PieceList* list, uint32_t edges, std::unique_ptr<int32_t[]>& out) {
    return ::FindEdges(list, out, edges);
}

int32_t ModelPieceOperations::FindNearby(PieceList* list, int32_t piece, int32_t radius,
                                         std::unique_ptr<int32_t[]>& out) {
    return ::FindNearby(list, piece, radius, out);
}

int32_t ModelPieceOperations::FindByColour(PieceList* list, const uint32_t* samples, int32_t tolerance,
                                           int32_t minimum, std::unique_ptr<int32_t[]>& out) {
    // The model also takes a rectangle; this call gives it a zeroed one and drops whatever is left
    // in it.
    win::RECT r{};
    return ::FindByColour(list, samples, tolerance, minimum, &r, out);
}
