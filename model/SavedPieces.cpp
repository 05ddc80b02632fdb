/*
 * Writes the puzzle's pieces and groups as a flat run of words and mask bytes, and rebuilds them
 * from it. Both directions walk the same order: grid, records each followed by their masks, then
 * six lists from head to tail, so a change to one must be mirrored in the other. Loading parses
 * into local containers with every count bounded before use, and only then takes the mutex and
 * swaps the result into the shared PieceArray and lists.
 */
#include "model/SavedPieces.h"

#include <memory>

#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "platform/win/named_lock.h"

namespace {
using Guard = win::NamedLockGuard;

// Lists of the section, in stored order.
PieceList* SavedList(int i) {
    // Reads the globals at the time of the call, so LoadPieces may use it only after
    // CreatePieceLists has made new lists. NetworkPieceList is not part of the section.
    switch (i) {
    case 0:
        return TableList;
    case 1:
        return SolvedList;
    default:
        return SortingBoxList[i - 2];
    }
}
constexpr int kSavedLists = 6;

// Positions beyond this (picture-frame pixels) cannot come from play and would overflow.
constexpr int32_t kMaxCoordinate = 1 << 24;

// Plain values in vectors, so that an early return from LoadPieces releases everything by itself.
struct LoadedMember {
    uint32_t piece;
    uint32_t selected;
};
struct LoadedGroup {
    uint32_t id;
    std::vector<LoadedMember> members;
};
} // namespace

static_assert(kSavedPieceEntrySize == 12 * 4, "a piece entry is the twelve words of the record");

void SavePieces(std::vector<uint8_t>& out) {
    Guard lock(win::PieceMutex());
    le::Writer w(out);
    if (!PieceArray) {
        // Nine zero words: the grid and six empty lists. LoadPieces refuses such a section because
        // its count is 0.
        w.u32(0), w.u32(0), w.u32(0);
        for (int i = 0; i < kSavedLists; ++i)
            w.u32(0);
        return;
    }
    w.u32(uint32_t(PieceArray->records.size()));
    w.u32(uint32_t(PieceArray->rows));
    w.u32(uint32_t(PieceArray->columns));
    const win::POINT origin = ops::PictureFrameOrigin();
    for (const PieceRecord& r : PieceArray->records) {
        // A piece at x 450 with the frame at 300 is stored as 150; loaded with the frame at 200 it
        // lies at 350.
        w.i32(r.x - origin.x);
        w.i32(r.y - origin.y);
        w.i32(r.rotation);
        w.i32(r.srcX);
        w.i32(r.srcY);
        w.i32(r.width);
        w.i32(r.height);
        // Takes the length from the vector, not from maskLen, so that it matches the bytes written
        // below.
        w.u32(uint32_t(r.mask.size()));
        w.u32(0); // where the record held the buffers' addresses
        w.u32(uint32_t(r.edgeMask.size()));
        w.u32(0);
        w.u32(0);
        w.bytes(r.mask.data(), r.mask.size());
        w.bytes(r.edgeMask.data(), r.edgeMask.size());
    }
    for (int i = 0; i < kSavedLists; ++i) {
        PieceList* list = SavedList(i);
        w.u32(uint32_t(CountGroups(list)));
        for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next) {
            w.u32(g->id);
            // The reader takes exactly this many members, so count must agree with the chain or
            // everything after it is misread.
            w.u32(g->count);
            for (GroupMember* m = g->first; m; m = m->next) {
                w.u32(m->piece);
                w.u32(m->selected);
            }
        }
    }
}

int32_t LoadPieces(le::Reader& in) {
    // Everything is read and checked into local storage first.
    const uint32_t count = in.u32(), rows = in.u32(), columns = in.u32();
    // The product is formed in 64 bits, since 65536 x 65536 would wrap to 0 in 32. The upper limit
    // also bounds the allocations below.
    if (!in.ok() || count == 0 || count > uint32_t(kMaxSavedPieces) || rows == 0 || columns == 0 ||
        uint64_t(rows) * columns != count)
        return 0;
    const win::SIZE picture = GetModelEnvironment().PictureSize();
    if (picture.cx <= 0 || picture.cy <= 0) return 0;

    auto loaded = std::make_unique<PieceArrayData>();
    loaded->count = int32_t(count);
    loaded->rows = int32_t(rows);
    loaded->columns = int32_t(columns);
    loaded->records.resize(count);
    for (PieceRecord& r : loaded->records) {
        r.x = in.i32();
        r.y = in.i32();
        r.rotation = in.i32();
        r.srcX = in.i32();
        r.srcY = in.i32();
        r.width = in.i32();
        r.height = in.i32();
        r.maskLen = in.u32();
        in.u32();
        r.edgeLen = in.u32();
        in.u32();
        in.u32();
        // The box test subtracts instead of adding, so huge stored values cannot overflow: with a
        // picture 800 wide and srcX 700, a width of 120 fails against 100. Mask lengths are held
        // against the bytes left before any copy. An edge mask may be absent, a piece mask may
        // not.
        if (!in.ok() || r.rotation < 0 || r.rotation > 3 || r.width <= 0 || r.height <= 0 || r.srcX < 0 ||
            r.srcY < 0 || r.width > picture.cx - r.srcX || r.height > picture.cy - r.srcY ||
            r.x < -kMaxCoordinate || r.x > kMaxCoordinate || r.y < -kMaxCoordinate || r.y > kMaxCoordinate ||
            r.maskLen == 0 || r.maskLen > in.remaining())
            return 0;
        const auto mask = in.span(r.maskLen);
        r.mask.assign(mask.begin(), mask.end());
        if (r.edgeLen > in.remaining()) return 0;
        const auto edge = in.span(r.edgeLen);
        r.edgeMask.assign(edge.begin(), edge.end());
        if (!in.ok() || !PieceMaskFits(r.mask, r.width, r.height) ||
            (r.edgeLen != 0 && !PieceMaskFits(r.edgeMask, r.width, r.height)))
            return 0;
    }

    std::vector<std::vector<LoadedGroup>> lists(kSavedLists);
    std::vector<uint8_t> seenPiece(count, 0), seenId(count, 0);
    uint32_t groups = 0, pieces = 0;
    for (auto& list : lists) {
        const uint32_t G = in.u32();
        // groups never exceeds count, so the unsigned subtraction cannot wrap. With 100 pieces and
        // 90 groups read, a list claiming 11 is rejected before it is resized.
        if (!in.ok() || G > count - groups) return 0;
        groups += G;
        list.resize(G);
        for (LoadedGroup& g : list) {
            g.id = in.u32();
            const uint32_t M = in.u32();
            if (!in.ok() || g.id >= count || seenId[g.id] || M > count - pieces) return 0;
            seenId[g.id] = 1;
            pieces += M;
            g.members.resize(M);
            for (LoadedMember& m : g.members) {
                m.piece = in.u32();
                m.selected = in.u32();
                if (!in.ok() || m.piece >= count || seenPiece[m.piece] || m.selected > 1) return 0;
                seenPiece[m.piece] = 1;
            }
        }
    }
    // Each piece was in range and seen at most once, so reaching the full count proves that every
    // piece is listed exactly once.
    if (pieces != count) return 0;

    // The section is sound: replace the current puzzle.
    Guard lock(win::PieceMutex());
    FreePieces();
    PieceArray = std::move(loaded);
    const win::POINT origin = ops::PictureFrameOrigin();
    for (PieceRecord& r : PieceArray->records) {
        r.x += origin.x;
        r.y += origin.y;
        r.edgePixels.clear();
    }
    // Makes empty lists without a pool; the one built below is then attached to TableList for
    // ownership, though its groups go into all six lists.
    CreatePieceLists(0);
    PieceGroup* pool = new PieceGroup[count];
    TableList->pool = pool;
    size_t next = 0;
    for (int i = 0; i < kSavedLists; ++i) {
        PieceList* list = SavedList(i);
        for (const LoadedGroup& lg : lists[size_t(i)]) {
            // The group total was limited to count, so next stays within the pool. Elements left
            // over are never linked.
            PieceGroup* g = &pool[next++];
            g->id = lg.id;
            g->count = uint32_t(lg.members.size());
            // Appending at the tail keeps the stored order and with it the stacking.
            g->previous = list->tail;
            if (list->tail)
                list->tail->next = g;
            else
                list->head = g;
            list->tail = g;
            for (const LoadedMember& lm : lg.members) {
                GroupMember* m = new GroupMember{lm.piece, lm.selected, g->last, nullptr};
                if (g->last)
                    g->last->next = m;
                else
                    g->first = m;
                g->last = m;
            }
        }
    }
    return 1;
}
