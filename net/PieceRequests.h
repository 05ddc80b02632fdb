// The operations a player performs on pieces, as requests to the host and announcements. In a
// cooperative game a piece on the table is the host's to give: picking up and selecting are
// asked for and waited on, moves are applied at once and only announced, a drop's outcome comes
// back from the host, turns, arranging and solving are applied when the host relays them. Pieces
// in the player's own sorting boxes are his alone. In a competitive game everything is local.
// Without a session the same calls run through the loopback.
#pragma once
#include <cstdint>

#include "model/PieceModel.h"
#include "net/NetMessages.h"
#include "platform/win/types.h"

namespace net {

constexpr uint32_t kMoveNoticeIntervalMs = 100;
constexpr int32_t kHeldPiecesLimit = 128;

win::BOOL RequestPickUp(PieceList* list, int32_t piece);
win::BOOL RequestPickUpToSelect(PieceList* list, int32_t piece);
int RequestSelectionInRect(PieceList* list, win::RECT& rect);
int RequestSelectionByHomeArea(PieceList* list, win::RECT& rect);
int RequestFindEdges(PieceList* list, uint32_t edges);
int RequestFindNearby(PieceList* list, int32_t piece, int32_t radius);
// Nine colour samples; tolerance and minimum in percent.
int RequestFindByColour(PieceList* list, const uint32_t* samples, int32_t tolerance, int32_t minimum);
win::BOOL RequestRotate(PieceList* list, int32_t piece);
// (x, y) in PlayArea coordinates.
void SendMovePiece(PieceList* list, int32_t piece, int32_t x, int32_t y);
void SendMoveSelected(PieceList* list);
void SendDropPiece(uint32_t from, uint32_t player, PieceList* list, int32_t piece);
void SendDropSelected(uint32_t from, PieceList* list);
void SendDropJoin(uint32_t from, uint32_t player, PieceList* list, int32_t piece, int32_t group);
void SendPiecePlaced(uint32_t from, uint32_t player, PieceList* list, int32_t piece);
void SendUnselectPieces(PieceList* list, int32_t piece);
void RequestArrange(PieceList* list, win::RECT& rect, int32_t noLayer);
void RequestSolveSelected(PieceList* list);
void SendIntoSortingBox(uint32_t from, PieceList* source, PieceList* target, int32_t piece);
void SendSelectedIntoSortingBox(uint32_t from, PieceList* source, PieceList* target);
void SendOutOfSortingBox(uint32_t from, PieceList* source, PieceList* target, int32_t piece, int32_t x,
                         int32_t y);
void SendSelectedOutOfSortingBox(uint32_t from, PieceList* source, PieceList* target);

// The held-pieces filter: keeps the pieces that are free or the player's own, at most up to 128
// held in all while a session is open; the kept ids go into out (count and ids). Struck-out
// entries of ids become -1. Answers the message size, 0 when nothing is kept.
uint32_t BuildPieceListMessage(int32_t n, int32_t* ids, PieceListMessage& out, uint32_t player);
uint32_t FilterPieceListMessage(const PieceListMessage& in, PieceListMessage& out, uint32_t player);

win::BOOL BothNonZero(uint32_t a, uint32_t b);

// Builders of the wire messages the requests send (also used by tests that drive several
// machines without blocking waits).
Bytes MakePickupRequest(uint32_t player, int32_t piece);
Bytes MakeDropMessage(uint32_t player, int32_t piece, int32_t target);
// Batches of the selected groups of a list: DROPSELECTED or OUTOFSORTINGBOX.
std::vector<Bytes> MakeSelectedBatches(uint16_t type, uint32_t sender, PieceList* list);

// The request id of the latest piece-list message sent.
uint32_t CurrentRequestId();
// Forgets the times of the last move notices (a new game).
void ResetMoveNotices();

} // namespace net
