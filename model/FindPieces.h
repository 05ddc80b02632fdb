// Finding pieces: by home place, by rectangle, by colour, near a piece and on the puzzle's edges.
// A finder lists every member of each group it takes, each piece once; the arrays are allocated
// here and freed by the caller, null and 0 when nothing is found. Every operation holds PIECEMutex.
#pragma once
#include <cstdint>
#include <memory>

#include "model/OperationsEnvironment.h"
#include "model/PieceModel.h"
#include "platform/win/types.h"

using PieceIndexArray = std::unique_ptr<int32_t[]>;

// Edge bits of FindEdges and SelectEdges.
constexpr uint32_t kEdgeTop = 1;
constexpr uint32_t kEdgeBottom = 2;
constexpr uint32_t kEdgeLeft = 4;
constexpr uint32_t kEdgeRight = 8;

// Groups holding a piece whose home rect, shifted by the offset, meets the rect.
int32_t SelectPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY);
int32_t ListPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY,
                         PieceIndexArray& out);
int32_t CountPiecesInArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY);

// Groups holding a piece whose own rect meets the rect; the rect grows by every listed own rect.
int32_t ListPiecesInRect(PieceList* list, win::RECT* rect, PieceIndexArray& out);
int32_t CountPiecesInRect(PieceList* list, const win::RECT& rect);

// Colour: nine samples as PieceColourAt gives them; tolerance and minimum in percent.
constexpr int kColourSamples = 9;
int32_t FindByColour(PieceList* list, const uint32_t samples[kColourSamples], int32_t tolerance,
                     int32_t minimum, win::RECT* rect, PieceIndexArray& out);
int32_t SelectByColour(PieceList* list, const uint32_t samples[kColourSamples], int32_t tolerance,
                       int32_t minimum, win::RECT* rect);
// Percentage 0..100 of the piece's opaque pixels near one of the samples (0 without a picture).
int32_t ColourMatchPercent(const uint32_t samples[kColourSamples], int32_t tolerance, int32_t piece);
// The same against a given picture.
int32_t ColourMatchPercentIn(const PictureAccess& picture, const uint32_t samples[kColourSamples],
                             int32_t tolerance, int32_t piece);

// Groups holding a piece within `radius` grid cells of the piece.
int32_t FindNearby(PieceList* list, int32_t piece, int32_t radius, PieceIndexArray& out);
int32_t CountNearby(PieceList* list, int32_t piece, int32_t radius);
int32_t SelectNearby(PieceList* list, int32_t piece, int32_t radius, win::RECT* rect);

// Groups holding a piece on one of the chosen edges of the grid.
int32_t FindEdges(PieceList* list, PieceIndexArray& out, uint32_t edgeBits);
int32_t CountEdges(PieceList* list, uint32_t edgeBits);
int32_t SelectEdges(PieceList* list, win::RECT* rect, uint32_t edgeBits);
