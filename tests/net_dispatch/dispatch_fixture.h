// Shared pieces of the dispatch tests: small piece operations over the model's lists, a
// recording environment, a grid puzzle made without pictures, and machines of one process that
// each keep their own model, table and delivery (swapped in while a machine runs).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "model/ModelEnvironment.h"
#include "model/PieceModel.h"
#include "net/DispatchEnvironment.h"
#include "net/Dispatcher.h"
#include "net/PieceStateTable.h"
#include "net/SlotTableDirectory.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "platform/dplay/fake_session.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace dtest {

constexpr int32_t kPieceSize = 20;
constexpr int32_t kAreaW = 800, kAreaH = 600;

// A null list gives null, and a group emptied by a merge is passed over even if its id matches.
inline PieceGroup* GroupById(PieceList* list, int32_t id) {
    for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next)
        if (int32_t(g->id) == id && g->count > 0) return g;
    return nullptr;
}

// The group must belong to this list, because a missing neighbour is taken to mean that it is the
// head or the tail. Its own links are cleared, so a caller walking the list has to fetch next
// beforehand.
inline void UnlinkGroup(PieceList* list, PieceGroup* g) {
    if (g->previous)
        g->previous->next = g->next;
    else
        list->head = g->next;
    if (g->next)
        g->next->previous = g->previous;
    else
        list->tail = g->previous;
    g->previous = g->next = nullptr;
}

// Operations simple enough to check by eye: grid neighbours join when their offset is within the
// snap tolerance of the home offset; a group within twice the tolerance of home is laid there.
class SimpleOps : public PieceOperations {
  public:
    // Counts changes from unsolved to solved, not calls: CheckSolved adds one only when the
    // previous check was negative.
    int solvedTransitions = 0;
    bool solved = false;

    static int32_t Snap() { return shell::gPuzzleState.snapTolerance; }

    // Shifts the records of all members by the same amount, which keeps the group's shape.
    void MoveBy(PieceGroup* g, int32_t dx, int32_t dy) {
        for (GroupMember* m = g->first; m; m = m->next) {
            PieceRecord* r = GetPieceRecord(int32_t(m->piece));
            r->x += dx;
            r->y += dy;
        }
    }
    // Takes the named piece as the handle: the whole group moves by the distance that piece has to
    // travel to p. An unknown piece, or one not in this list, changes nothing.
    void MovePieceTo(PieceList* list, int32_t piece, win::POINT p) override {
        PieceGroup* g = FindGroup(list, piece);
        PieceRecord* r = GetPieceRecord(piece);
        if (!g || !r) return;
        MoveBy(g, p.x - r->x, p.y - r->y);
    }
    // Only this record moves. Other members of its group stay where they are, and no list is
    // consulted.
    void MovePieceAlone(int32_t piece, win::POINT p) override {
        if (PieceRecord* r = GetPieceRecord(piece)) {
            r->x = p.x;
            r->y = p.y;
        }
    }
    // Neighbours are exactly one step apart in row or column. With 4 columns, pieces 3 and 4 are
    // not neighbours despite their numbers: they lie at (0, 3) and (1, 0), a distance of 1 + 3 =
    // 4.
    static bool GridNeighbours(int32_t a, int32_t b) {
        const int32_t cols = PieceArray->columns;
        const int32_t ra = a / cols, ca = a % cols, rb = b / cols, cb = b % cols;
        return std::abs(ra - rb) + std::abs(ca - cb) == 1;
    }
    // Joins at most one group per call, the first in list order that fits, and returns the id of
    // the group that survives, or -1 when nothing fits. A piece that touches two groups therefore
    // needs a second call.
    int32_t JoinNeighbours(PieceList* list, int32_t piece) override {
        PieceGroup* own = FindGroup(list, piece);
        if (!own) return -1;
        for (PieceGroup* g = list->head; g; g = g->next) {
            if (g == own || g->count == 0) continue;
            for (GroupMember* a = own->first; a; a = a->next)
                for (GroupMember* b = g->first; b; b = b->next) {
                    if (!GridNeighbours(int32_t(a->piece), int32_t(b->piece))) continue;
                    const PieceRecord* ra = GetPieceRecord(int32_t(a->piece));
                    const PieceRecord* rb = GetPieceRecord(int32_t(b->piece));
                    // The error is the home offset minus the present offset. With a at x 100, b at
                    // 123 and a home offset of 20, ex is 20 - 23 = -3; within a tolerance of 5,
                    // the piece's group moves by +3 to 103 and the offset is exactly 20.
                    const int32_t ex = (rb->srcX - ra->srcX) - (rb->x - ra->x);
                    const int32_t ey = (rb->srcY - ra->srcY) - (rb->y - ra->y);
                    if (std::abs(ex) > Snap() || std::abs(ey) > Snap()) continue;
                    // The piece's group fits itself to the neighbour's and joins it.
                    MoveBy(own, -ex, -ey);
                    const int32_t target = int32_t(g->id);
                    MergeGroups(list, target, int32_t(own->id));
                    // The loops cannot go on after a merge, because the members they are walking
                    // now belong to the other group and own has left the list.
                    return target;
                }
        }
        return -1;
    }
    // Both axes may be off by up to twice the tolerance, limit included: with a tolerance of 5, a
    // distance of 10 is still laid home and 11 is not. Only the named piece is measured, but its
    // whole group is solved.
    win::BOOL DropNearHome(PieceList* list, int32_t piece, win::POINT pan) override {
        PieceRecord* r = GetPieceRecord(piece);
        win::POINT home{};
        if (!r || !FindGroup(list, piece) || !GetHomePosition(piece, &home, pan.x, pan.y)) return FALSE;
        if (std::abs(home.x - r->x) > 2 * Snap() || std::abs(home.y - r->y) > 2 * Snap()) return FALSE;
        SolvePiece(list, piece, pan);
        return TRUE;
    }
    // Lays every member at its own home for the given pan, turns it upright, and clears its
    // selection and holder. Returns the number of pieces laid, or 0 if the piece is not in this
    // list.
    int32_t SolvePiece(PieceList* list, int32_t piece, win::POINT pan) override {
        PieceGroup* g = FindGroup(list, piece);
        if (!g) return 0;
        int32_t n = 0;
        for (GroupMember* m = g->first; m; m = m->next, ++n) {
            win::POINT home{};
            GetHomePosition(int32_t(m->piece), &home, pan.x, pan.y);
            PieceRecord* r = GetPieceRecord(int32_t(m->piece));
            r->x = home.x;
            r->y = home.y;
            r->rotation = 0;
            m->selected = 0;
            net::ReleasePiece(m->piece);
        }
        // The group changes lists only after the walk over its members is finished.
        MovePieceToList(SolvedList, list, piece);
        return n;
    }
    // The target keeps its id, holder and selection, and the source's pieces take them over.
    // Missing or identical groups are left alone. Positions are not touched, so a caller such as
    // JoinNeighbours has to align the groups first.
    void MergeGroups(PieceList* list, int32_t target, int32_t source) override {
        PieceGroup* t = GroupById(list, target);
        PieceGroup* s = GroupById(list, source);
        if (!t || !s || t == s) return;
        const int holder = net::OwnerSlotOfPiece(t->first->piece);
        const uint32_t selected = t->first->selected;
        for (GroupMember* m = s->first; m; m = m->next) {
            m->selected = selected;
            net::SetPieceOwner(m->piece, holder);
        }
        // The source's member chain is hung behind the target's last member as a whole, so groups
        // of 3 and 2 pieces become one of 5 without copying.
        t->last->next = s->first;
        s->first->previous = t->last;
        t->last = s->last;
        t->count += s->count;
        // The source is emptied before it is unlinked, so nothing reached through it can lead to
        // members that now belong to the target.
        s->first = s->last = nullptr;
        s->count = 0;
        UnlinkGroup(list, s);
    }
    void RotateGroup(PieceList* list, int32_t piece, int32_t direction) override {
        if (PieceGroup* g = FindGroup(list, piece))
            for (GroupMember* m = g->first; m; m = m->next) {
                PieceRecord* r = GetPieceRecord(int32_t(m->piece));
                // Adding 4 before the mask keeps a backward turn in range: from 0 with direction
                // -1 the result is 3.
                r->rotation = (r->rotation + direction + 4) & 3;
            }
    }
    void SetGroupRotation(PieceList* list, int32_t piece, int32_t rotation) override {
        if (PieceGroup* g = FindGroup(list, piece))
            for (GroupMember* m = g->first; m; m = m->next)
                GetPieceRecord(int32_t(m->piece))->rotation = rotation & 3;
    }
    // Lays the player's groups out in one row along the top of the rectangle, 40 pixels apart. The
    // holder of a group's first piece stands for the whole group.
    void ArrangePlayerPieces(int slot, PieceList* list, const win::RECT& rect, int32_t) override {
        int32_t x = rect.left;
        for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next)
            if (g->first && net::OwnerSlotOfPiece(g->first->piece) == slot) {
                MovePieceTo(list, int32_t(g->first->piece), win::POINT{x, rect.top});
                x += kPieceSize * 2;
            }
    }
    // Works like ArrangePlayerPieces, but chooses groups by the selection of their first piece
    // instead of its holder.
    void ArrangeSelected(PieceList* list, const win::RECT& rect, int32_t) override {
        int32_t x = rect.left;
        for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next)
            if (g->first && g->first->selected) {
                MovePieceTo(list, int32_t(g->first->piece), win::POINT{x, rect.top});
                x += kPieceSize * 2;
            }
    }
    int32_t SolveSelectedPieces(PieceList* list) override {
        int32_t n = 0;
        std::unique_ptr<int32_t[]> firsts;
        // The groups are listed before any is solved, because SolvePiece takes them out of the
        // list that would otherwise be walked.
        const int32_t k = ListSelectedGroups(list, firsts);
        for (int32_t i = 0; i < k; ++i)
            n += SolvePiece(list, firsts[size_t(i)], win::POINT{});
        return n;
    }
    win::BOOL CheckSolved() override {
        // Without a puzzle the answer is no, so an empty solved list never counts as finished.
        const bool now = PieceArray && CountPieces(SolvedList) == PieceArray->count;
        if (now && !solved) ++solvedTransitions;
        solved = now;
        return now ? TRUE : FALSE;
    }
    // A group is listed with all its pieces as soon as one of them meets the rectangle.
    int32_t ListPiecesInRect(PieceList* list, const win::RECT& rect,
                             std::unique_ptr<int32_t[]>& out) override {
        std::vector<int32_t> ids;
        for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next) {
            bool meets = false;
            for (GroupMember* m = g->first; m; m = m->next)
                meets = meets || PieceRectMeets(list, rect, int32_t(m->piece));
            if (meets)
                for (GroupMember* m = g->first; m; m = m->next)
                    ids.push_back(int32_t(m->piece));
        }
        return Out(ids, out);
    }
    int32_t ListPiecesInArea(PieceList* list, const win::RECT& rect,
                             std::unique_ptr<int32_t[]>& out) override {
        return ListPiecesInRect(list, rect, out);
    }
    // This search and the two after it always find nothing: they clear the output and return 0.
    int32_t FindEdges(PieceList*, uint32_t, std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    int32_t FindNearby(PieceList*, int32_t, int32_t, std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    int32_t FindByColour(PieceList*, const uint32_t*, int32_t, int32_t,
                         std::unique_ptr<int32_t[]>& out) override {
        out.reset();
        return 0;
    }
    // The caller owns the array. An empty result leaves the pointer null, so the count has to be
    // checked before reading.
    static int32_t Out(const std::vector<int32_t>& ids, std::unique_ptr<int32_t[]>& out) {
        out.reset();
        if (ids.empty()) return 0;
        out = std::make_unique<int32_t[]>(ids.size());
        std::copy(ids.begin(), ids.end(), out.get());
        return int32_t(ids.size());
    }
};

// Counts or stores what the dispatcher asks of its surroundings, so that a test can check it
// afterwards. The answers it gives back come from othersSounds and hostPlayer, which a test may
// set.
class RecordingEnv : public DispatchEnvironment {
  public:
    std::vector<SoundId> sounds;
    int completionPosts = 0;
    int viewInvalidations = 0;
    int listInvalidations = 0;
    std::vector<std::pair<std::string, std::string>> chat;
    void InvalidateView(const win::RECT&, bool) override { ++viewInvalidations; }
    void InvalidateListWindow(PieceList*, bool) override { ++listInvalidations; }
    void PostCheckCompletion() override { ++completionPosts; }
    void PlaySound(SoundId id) override { sounds.push_back(id); }
    bool OtherPlayersSoundsOn() const override { return othersSounds; }
    void AppendChatLine(const std::string& n, const std::string& t) override { chat.emplace_back(n, t); }
    int Count(SoundId id) const { return int(std::count(sounds.begin(), sounds.end(), id)); }
    uint32_t HostPlayerId() const override {
        ++hostPlayerQueries;
        return hostPlayer;
    }
    bool othersSounds = true;
    uint32_t hostPlayer = 0;
    // Mutable because the const HostPlayerId counts its own calls.
    mutable int hostPlayerQueries = 0;
};

// The play area is fixed, while the picture size follows the puzzle state that MakeGridPuzzle
// fills in.
class AreaEnvironment : public ModelEnvironment {
  public:
    win::SIZE PlayAreaSize() const override { return {kAreaW, kAreaH}; }
    win::SIZE PictureSize() const override {
        return {shell::gPuzzleState.pictureWidth, shell::gPuzzleState.pictureHeight};
    }
};

// A rows x columns grid of square pieces scattered over the play area, the same on every call.
inline void MakeGridPuzzle(int32_t rows, int32_t cols) {
    // The old groups go before the piece array they refer to is replaced.
    FreePieceLists();
    PieceArray = std::make_unique<PieceArrayData>();
    PieceArray->rows = rows;
    PieceArray->columns = cols;
    PieceArray->count = rows * cols;
    PieceArray->records.resize(size_t(rows * cols));
    for (int32_t k = 0; k < rows * cols; ++k) {
        PieceRecord& r = PieceArray->records[size_t(k)];
        r.width = r.height = kPieceSize;
        r.srcX = (k % cols) * kPieceSize;
        r.srcY = (k / cols) * kPieceSize;
        // Scattered on a coarse lattice in the bottom band, far from home and from each other.
        r.x = 20 + (k % 12) * 60;
        // Twelve pieces go to a row. In a puzzle with 5 columns, piece 13 has its home at (60, 40)
        // and starts at (80, 470). Four rows, or 48 pieces, fit above the lower edge at 600; later
        // rows start beyond it.
        r.y = 420 + (k / 12) * 50;
    }
    CreatePieceLists(rows * cols);
    shell::gPuzzleState.pictureWidth = cols * kPieceSize;
    shell::gPuzzleState.pictureHeight = rows * kPieceSize;
}

// Puts the shared state back to its defaults. The tolerance and rotation are set after the puzzle
// state has been replaced, or they would be lost. Piece lists are not touched here; MakeGridPuzzle
// renews them.
inline void ResetGlobals() {
    shell::gPlayArea = shell::PlayArea{kAreaW, kAreaH};
    shell::gPuzzleState = shell::PuzzleState{};
    shell::gPuzzleState.snapTolerance = 5;
    shell::gPuzzleState.rotatedPieces = 1;
    net::ClearPlayerSlots();
    net::SessionOpen = 0;
    net::LocalPlayerId = 0;
    net::LocalPlayerData = net::PlayerData{};
    net::PieceStateTable.Free();
}

// Every piece's record as this machine's lists and holders say.
inline std::vector<net::PieceStateEntry> Snapshot() {
    // Entry p describes piece p, so the snapshots of two machines can be compared position by
    // position. Without a puzzle the result is empty.
    std::vector<net::PieceStateEntry> out;
    for (int32_t p = 0; PieceArray && p < PieceArray->count; ++p)
        out.push_back(net::CurrentPieceState(uint32_t(p)));
    return out;
}

} // namespace dtest
