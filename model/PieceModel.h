// The puzzle's pieces and the seven lists of groups that say where every piece lies and how the
// pieces are stacked. Plain functions over process-wide data; each takes PIECEMutex
// (win::PieceMutex()) for its whole run, so they may call one another while holding it.
// A null list makes every operation return its empty result and change nothing.
// Rects are (left, top, right, bottom) with exclusive right and bottom edges.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/types.h"

struct PieceRecord {
    int32_t x = 0; // box on the PlayArea as the piece lies now
    int32_t y = 0;
    int32_t rotation = 0; // quarter turns clockwise, 0..3
    int32_t srcX = 0;     // box in the picture
    int32_t srcY = 0;
    int32_t width = 0; // box size, unrotated
    int32_t height = 0;
    uint32_t maskLen = 0;
    std::vector<uint8_t> mask; // PieceMask of the shape
    uint32_t edgeLen = 0;
    std::vector<uint8_t> edgeMask;   // EdgeMask: the shape's outline
    std::vector<uint8_t> edgePixels; // darkened picture pixels under the outline; empty until built
};

struct PieceArrayData {
    std::vector<PieceRecord> records;
    int32_t count = 0; // rows x columns
    int32_t rows = 0;
    int32_t columns = 0;
};

// One per puzzle; null while no puzzle is cut.
extern std::unique_ptr<PieceArrayData> PieceArray;

struct GroupMember {
    uint32_t piece = 0;
    uint32_t selected = 0;
    GroupMember* previous = nullptr;
    GroupMember* next = nullptr;
};

struct PieceGroup {
    uint32_t id = 0;
    uint32_t count = 0;
    GroupMember* first = nullptr;
    GroupMember* last = nullptr;
    PieceGroup* previous = nullptr;
    PieceGroup* next = nullptr;
};

struct PieceList {
    PieceGroup* head = nullptr; // drawn last: on top
    PieceGroup* tail = nullptr; // drawn first: at the bottom
    PieceGroup* pool = nullptr; // owned array of groups (new[]), or null
};

// The seven lists.
extern PieceList* TableList;
extern PieceList* SolvedList;
extern PieceList* SortingBoxList[4]; // sorting boxes 1 to 4
extern PieceList* NetworkPieceList;

// The list of a PieceLocation (1 table, 2 solved, 3..6 sorting boxes); null for any other value.
PieceList* ListOfLocation(int location);
// The record of a piece; null without a PieceArray or for an index out of range.
PieceRecord* GetPieceRecord(int32_t piece);

// Own rect of a record as it lies (odd rotations swap width and height).
inline win::RECT OwnRectOf(const PieceRecord& r) {
    const bool odd = (r.rotation & 1) != 0;
    const int32_t w = odd ? r.height : r.width, h = odd ? r.width : r.height;
    return win::RECT{r.x, r.y, r.x + w, r.y + h};
}
// Union of two rects where an empty rect counts as nothing.
void GrowRect(win::RECT* rect, const win::RECT& by);

// Finding and counting.
PieceGroup* FindGroup(PieceList* list, int32_t piece);
GroupMember* FindMember(PieceList* list, int32_t piece);
uint32_t IsPieceSelected(PieceList* list, int32_t piece);
int32_t FirstSelectedPiece(PieceList* list);
int32_t CountPieces(PieceList* list);
int32_t CountGroups(PieceList* list);
int32_t CountSelectedPieces(PieceList* list);
int32_t CountSelectedGroups(PieceList* list);

// Selection.
int32_t SelectGroup(PieceList* list, int32_t piece);
int32_t DeselectGroup(PieceList* list, int32_t piece);
int32_t ToggleGroupSelection(PieceList* list, int32_t piece);
int32_t SelectAll(PieceList* list, win::RECT* rect);
int32_t DeselectAll(PieceList* list, win::RECT* rect);
// Arrays of piece indices, allocated here (null and 0 when there is nothing).
int32_t ListSelectedPieces(PieceList* list, std::unique_ptr<int32_t[]>& out);
int32_t ListSelectedGroups(PieceList* list, std::unique_ptr<int32_t[]>& out);

// Geometry.
int32_t GetPieceRect(PieceList* list, int32_t piece, win::RECT* out, int32_t wholeGroup);
int32_t PieceRectMeets(PieceList* list, const win::RECT& rect, int32_t piece);
void GetListBounds(PieceList* list, win::RECT* out);
int32_t GetPiecePosition(int32_t piece, win::POINT* out);
int32_t GetPieceRotation(int32_t piece);
void SetPieceRotation(int32_t piece, int32_t rotation);
int32_t GetHomePosition(int32_t piece, win::POINT* out, int32_t offsetX, int32_t offsetY);

// Z-order and moving between lists.
void BringGroupToFront(PieceList* list, int32_t piece);
void BringSelectedToFront(PieceList* list);
int32_t KeepGroupsBySize(PieceList* list, int32_t piece);
void MovePieceToList(PieceList* destination, PieceList* source, int32_t piece);
int32_t MoveSelectedPiecesToList(PieceList* destination, PieceList* source);

// Freeing.
void FreePieceLists();
void FreePieces();

// Creates the seven lists: TableList with a pool of `count` groups, group k holding piece k
// (ids 0..count-1, head to tail), the others empty. Any lists there were are freed first.
void CreatePieceLists(int32_t count);
