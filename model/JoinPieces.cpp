/*
 * Moves, turns and joins groups of pieces while keeping joined pieces aligned with each other.
 * FittedPosition is the shared base: it says where one piece belongs relative to another, and the
 * fit test, turning and merging all rely on it. After a drop, JoinNeighbours looks for fitting
 * grid neighbours and MergeGroups splices the two member chains together, while DropNearHome
 * passes a group close enough to its home to SolvePiece. For groups in SolvedList, moves by group,
 * turns and merges ignore the requested position and put the pieces at home with the current pan.
 * The helpers in ops take no lock themselves; the functions outside it that touch pieces hold
 * PieceMutex.
 */
#include "model/JoinPieces.h"

#include <cstdlib>
#include <vector>

#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/SolveArrange.h"
#include "platform/win/named_lock.h"

// Slack in pixels on each axis: PiecesFit uses it as it is, DropNearHome doubles it. The starting
// value equals the minimum that ComputeSnapTolerance returns.
int32_t SnapTolerance = 7;

namespace {
using Guard = win::NamedLockGuard;
} // namespace

namespace ops {

// Bounding rect of the members' current rects. A null or empty group gives an all-zero rect.
win::RECT GroupRect(const PieceGroup* g) {
    win::RECT r{};
    bool first = true;
    for (const GroupMember* m = g ? g->first : nullptr; m; m = m->next) {
        const PieceRecord* rec = GetPieceRecord(int32_t(m->piece));
        if (!rec) continue;
        const win::RECT o = OwnRectOf(*rec);
        // The first rect is copied, not merged; merging it with the zero rect would stretch the
        // result to the origin.
        if (first) {
            r = o;
            first = false;
            continue;
        }
        r.left = std::min(r.left, o.left);
        r.top = std::min(r.top, o.top);
        r.right = std::max(r.right, o.right);
        r.bottom = std::max(r.bottom, o.bottom);
    }
    return r;
}

// Top left corner of the picture when centred in the play area and shifted by the pan.
win::POINT PictureFrameOrigin() {
    const ModelEnvironment& env = GetModelEnvironment();
    const win::SIZE area = env.PlayAreaSize(), picture = env.PictureSize();
    const win::POINT pan = env.PanOffset();
    return win::POINT{area.cx / 2 - picture.cx / 2 + pan.x, area.cy / 2 - picture.cy / 2 + pan.y};
}

// The same centring as PictureFrameOrigin, but with the caller's offset and the piece's place in
// the picture. In an area 1000 wide with a picture 800 wide, offset 10 and srcX 50 give 500 - 400
// + 10 + 50 = 160.
win::POINT HomeOf(const PieceRecord& r, int32_t offsetX, int32_t offsetY) {
    const ModelEnvironment& env = GetModelEnvironment();
    const win::SIZE area = env.PlayAreaSize(), picture = env.PictureSize();
    return win::POINT{area.cx / 2 - picture.cx / 2 + offsetX + r.srcX,
                      area.cy / 2 - picture.cy / 2 + offsetY + r.srcY};
}

namespace {
// Moves one piece by (dx, dy), or home with the PanOffset when its group is placed.
void MoveOne(PieceRecord& r, int32_t dx, int32_t dy, bool placed) {
    // A placed piece ignores dx and dy. Its position is worked out afresh from the pan, so it
    // cannot drift from its home.
    if (placed) {
        const win::POINT pan = GetModelEnvironment().PanOffset();
        const win::POINT home = HomeOf(r, pan.x, pan.y);
        r.x = home.x;
        r.y = home.y;
    } else {
        r.x += dx;
        r.y += dy;
    }
}

// Moves the piece alone to (x, y); `placed` says its group lies in SolvedList.
void MoveAlone(int32_t piece, int32_t x, int32_t y, bool placed) {
    // Turns the target into a distance so that MoveOne's rule for placed pieces applies here too.
    if (PieceRecord* r = GetPieceRecord(piece)) MoveOne(*r, x - r->x, y - r->y, placed);
}
} // namespace

void MoveGroupBy(PieceList* list, PieceGroup* g, int32_t dx, int32_t dy) {
    const bool placed = list && list == SolvedList;
    // On the table a group may go at most one picture width or height beyond the picture frame.
    // The limits are checked on the group's bounding rect and change dx and dy once, so all
    // members shift alike and stay aligned.
    if (list && list == TableList) {
        const win::SIZE picture = GetModelEnvironment().PictureSize();
        const win::POINT origin = PictureFrameOrigin();
        win::RECT r = GroupRect(g);
        r.left -= origin.x;
        r.right -= origin.x;
        r.top -= origin.y;
        r.bottom -= origin.y;
        // Cuts the move back to the limit. With a picture 800 wide, left -700 and dx -200 would
        // end at -900; adding 100 makes dx -100 and the group stops at -800.
        if (r.left + dx < -picture.cx) dx += -picture.cx - (r.left + dx);
        if (r.right + dx > 2 * picture.cx) dx -= r.right + dx - 2 * picture.cx;
        if (r.top + dy < -picture.cy) dy += -picture.cy - (r.top + dy);
        if (r.bottom + dy > 2 * picture.cy) dy -= r.bottom + dy - 2 * picture.cy;
    }
    for (GroupMember* m = g->first; m; m = m->next)
        if (PieceRecord* rec = GetPieceRecord(int32_t(m->piece))) MoveOne(*rec, dx, dy, placed);
}

void TurnGroup(PieceList* list, PieceGroup* g, int32_t pivot, int32_t rotation) {
    const bool placed = list && list == SolvedList;
    // The pivot must turn first, because FittedPosition reads its rotation to place the others.
    // The pivot fits itself at its own position, so it stays put while the rest swing around it.
    SetPieceRotation(pivot, rotation);
    for (GroupMember* m = g->first; m; m = m->next) {
        SetPieceRotation(int32_t(m->piece), rotation);
        const win::POINT p = FittedPosition(int32_t(m->piece), pivot);
        MoveAlone(int32_t(m->piece), p.x, p.y, placed);
    }
}

} // namespace ops

int32_t ComputeSnapTolerance(int32_t pictureWidth, int32_t pictureHeight, int32_t columns, int32_t rows) {
    if (columns <= 0 || rows <= 0) return 7;
    // The smaller side of a cell decides, so long narrow cells do not get too much slack. A side
    // of 48 gives 9.6, cut to 9; a side of 30 gives 6 and is raised to 7.
    const int32_t s = std::min(pictureWidth / columns, pictureHeight / rows);
    const int32_t t = int32_t(0.2 * s);
    return t < 7 ? 7 : t;
}

// Where the top left corner of p belongs if it were joined to q as q lies now. It starts from
// their offset in the picture and turns that by q's rotation; p's own position and rotation are
// not used.
win::POINT FittedPosition(int32_t p, int32_t q) {
    Guard lock(win::PieceMutex());
    const PieceRecord* a = GetPieceRecord(p);
    const PieceRecord* b = GetPieceRecord(q);
    if (!a || !b) return {};
    const int32_t X = b->x, Y = b->y;
    const int32_t dx = a->srcX - b->srcX, dy = a->srcY - b->srcY;
    // A quarter or half turn makes a different corner the top left one, so pieces of unequal size
    // need this correction. For equal sizes both are 0.
    const int32_t dw = a->width - b->width, dh = a->height - b->height;
    switch (b->rotation & 3) {
    // A quarter turn clockwise: a piece 50 to the right in the picture now belongs 50 below, at
    // (X, Y + 50) for equal sizes.
    case 1:
        return {X - dy - dh, Y + dx};
    case 2:
        return {X - dx - dw, Y - dy - dh};
    case 3:
        return {X + dy, Y - dx - dw};
    default:
        return {X + dx, Y + dy};
    }
}

// Pieces fit when they have the same rotation, are direct grid neighbours and lie within the
// tolerance on both axes. A piece fits itself.
int32_t PiecesFit(int32_t a, int32_t b) {
    Guard lock(win::PieceMutex());
    const PieceRecord* ra = GetPieceRecord(a);
    const PieceRecord* rb = GetPieceRecord(b);
    if (!ra || !rb || ra->rotation != rb->rotation) return 0;
    if (a != b) {
        const int32_t columns = PieceArray->columns;
        if (columns <= 0) return 0;
        // Row and column are compared separately because consecutive indexes need not be
        // neighbours: with 6 columns, pieces 5 and 6 are one row but five columns apart.
        const int32_t dr = std::abs(a / columns - b / columns), dc = std::abs(a % columns - b % columns);
        if (!((dr == 1 && dc == 0) || (dr == 0 && dc == 1))) return 0;
    }
    const win::POINT fit = FittedPosition(b, a);
    return std::abs(rb->x - fit.x) <= SnapTolerance && std::abs(rb->y - fit.y) <= SnapTolerance ? 1 : 0;
}

// Joins the group of the piece to at most one other group per call and returns the id of the group
// that remains, or -1 when nothing was joined. Solved pieces are not joined here.
int32_t JoinNeighbours(PieceList* list, int32_t piece) {
    Guard lock(win::PieceMutex());
    if (!list || list == SolvedList || !PieceArray) return -1;
    // Only grid neighbours can fit, so the candidates come from a piece-to-group table of the list
    // instead of testing the group against every other group.
    const int32_t count = PieceArray->count, columns = PieceArray->columns, rows = PieceArray->rows;
    // The table below is indexed by piece, and neighbour indexes come from the grid size, so both
    // must be usable before going on.
    if (columns <= 0 || rows <= 0 || count != int32_t(PieceArray->records.size())) return -1;
    std::vector<PieceGroup*> groupOf(size_t(count), nullptr);
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (m->piece < uint32_t(count)) groupOf[m->piece] = g;
    if (piece < 0 || piece >= count || !groupOf[size_t(piece)]) return -1;
    PieceGroup* g = groupOf[size_t(piece)];

    std::vector<PieceGroup*> candidates;
    for (GroupMember* m = g->first; m; m = m->next) {
        const int32_t p = int32_t(m->piece), r = p / columns, c = p % columns;
        const int32_t neighbours[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto& n : neighbours) {
            // Without this check a piece at the end of a row would get the first piece of the next
            // row as its neighbour.
            if (n[0] < 0 || n[0] >= rows || n[1] < 0 || n[1] >= columns) continue;
            const int32_t q = n[0] * columns + n[1];
            PieceGroup* G = groupOf[size_t(q)];
            // Skips neighbours that are not in this list or are already joined to this group.
            if (!G || G == g) continue;
            bool known = false;
            for (PieceGroup* c2 : candidates)
                known = known || c2 == G;
            if (!known && PiecesFit(p, q)) candidates.push_back(G);
        }
    }
    if (candidates.empty()) return -1;
    // The first fitting group toward the head wins.
    for (PieceGroup* G = list->head; G; G = G->next)
        for (PieceGroup* c2 : candidates)
            if (c2 == G) {
                // The id is saved for the return value. The other group stays in place and takes
                // in the moved one, so the moved pieces snap to it.
                const uint32_t id = G->id;
                MergeGroups(list, id, g->id);
                return int32_t(id);
            }
    return -1;
}

// Moves all members of the source to the end of the target. The source group stays in the list
// with no members, so loops over groups must cope with a null first.
void MergeGroups(PieceList* list, uint32_t targetId, uint32_t sourceId) {
    if (!list) return;
    Guard lock(win::PieceMutex());
    PieceGroup *target = nullptr, *source = nullptr;
    for (PieceGroup* g = list->head; g && !(target && source); g = g->next) {
        if (!target && g->id == targetId)
            target = g;
        else if (!source && g->id == sourceId)
            source = g;
    }
    // Covers unknown ids and an already emptied source. Splicing a group onto itself would close
    // its chain into a loop.
    if (!target || !source || target == source || !source->first) return;
    OperationsEnvironment& env = GetOperationsEnvironment();
    // The target's first member is the fixed reference: incoming pieces take their position,
    // holder slot and selected state from it. An empty target has no reference, so the pieces keep
    // theirs.
    if (GroupMember* t = target->first) {
        const int holder = GetModelEnvironment().HolderSlotOfPiece(int32_t(t->piece));
        const bool placed = list == SolvedList;
        for (GroupMember* m = source->first; m; m = m->next) {
            const win::POINT p = FittedPosition(int32_t(m->piece), int32_t(t->piece));
            if (PieceRecord* r = GetPieceRecord(int32_t(m->piece))) {
                if (placed) {
                    const win::POINT pan = GetModelEnvironment().PanOffset();
                    const win::POINT home = ops::HomeOf(*r, pan.x, pan.y);
                    r->x = home.x, r->y = home.y;
                } else {
                    r->x = p.x, r->y = p.y;
                }
            }
            env.SetPieceOwner(int32_t(m->piece), holder);
            m->selected = t->selected;
        }
    }
    if (target->last) {
        target->last->next = source->first;
        // The back link is needed as well, because the chain is linked in both directions.
        source->first->previous = target->last;
    } else {
        target->first = source->first;
    }
    target->last = source->last;
    target->count += source->count;
    // Cleared after the splice so that the members belong to one group only.
    source->first = source->last = nullptr;
    source->count = 0;
}

int32_t DropNearHome(PieceList* list, int32_t piece, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    const PieceRecord* r = GetPieceRecord(piece);
    PieceGroup* g = FindGroup(list, piece);
    // Only an upright piece on the table can settle at home.
    if (r && g && g->first && list == TableList && r->rotation == 0) {
        const win::POINT home = ops::HomeOf(*r, offsetX, offsetY);
        // Twice the joining slack, but strictly less: with a tolerance of 7, a piece 13 pixels off
        // is accepted and one 14 off is not.
        if (std::abs(r->x - home.x) < 2 * SnapTolerance && std::abs(r->y - home.y) < 2 * SnapTolerance) {
            SolvePiece(list, int32_t(g->first->piece), offsetX, offsetY);
            return 1;
        }
    }
    KeepGroupsBySize(list, piece);
    return 0;
}

// Moves the whole group when the piece is found in the list, and only the piece otherwise. On the
// table the group may stop short of (x, y) at the limits in MoveGroupBy.
void MovePieceTo(PieceList* list, int32_t piece, int32_t x, int32_t y) {
    Guard lock(win::PieceMutex());
    PieceRecord* r = GetPieceRecord(piece);
    if (!r) return;
    const int32_t dx = x - r->x, dy = y - r->y;
    if (PieceGroup* g = list ? FindGroup(list, piece) : nullptr) {
        ops::MoveGroupBy(list, g, dx, dy);
        return;
    }
    const bool placed = FindGroup(SolvedList, piece) != nullptr;
    if (placed) {
        const win::POINT pan = GetModelEnvironment().PanOffset();
        const win::POINT home = ops::HomeOf(*r, pan.x, pan.y);
        r->x = home.x, r->y = home.y;
    } else {
        r->x = x, r->y = y;
    }
}

void SetGroupRotation(PieceList* list, int32_t pivot, int32_t rotation) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, pivot);
    if (!g) return;
    // The mask brings any number of quarter turns into 0 to 3: 5 becomes 1 and -1 becomes 3.
    ops::TurnGroup(list, g, pivot, rotation & 3);
}

void RotateGroup(PieceList* list, int32_t pivot, int32_t direction) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, pivot);
    if (!g) return;
    // A direction of 0 leaves this at 0 and so turns the group upright.
    int32_t rotation = 0;
    if (direction > 0)
        rotation = GetPieceRotation(pivot) + 1;
    else if (direction < 0)
        rotation = GetPieceRotation(pivot) - 1;
    if (rotation < 0) rotation = 3;
    if (rotation > 3) rotation = 0;
    ops::TurnGroup(list, g, pivot, rotation);
}

int32_t MoveSelectedGroups(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect, int32_t confine) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    // All selected pieces are checked before any is moved. If one would leave the play area the
    // call returns 0 and nothing has changed, so a selection never moves in part.
    if (confine) {
        const win::SIZE area = GetModelEnvironment().PlayAreaSize();
        for (PieceGroup* g = list->head; g; g = g->next)
            for (GroupMember* m = g->first; m; m = m->next) {
                const PieceRecord* r = m->selected ? GetPieceRecord(int32_t(m->piece)) : nullptr;
                if (!r) continue;
                const win::RECT o = OwnRectOf(*r);
                if (o.left + dx < 0 || o.top + dy < 0 || o.right + dx > area.cx || o.bottom + dy > area.cy)
                    return 0;
            }
    }
    for (PieceGroup* g = list->head; g; g = g->next) {
        // The first member's flag stands for the whole group.
        if (!g->first || !g->first->selected) continue;
        // Grown before and after the move, so the rect covers both the old and the new place.
        GrowRect(rect, ops::GroupRect(g));
        ops::MoveGroupBy(list, g, dx, dy);
        GrowRect(rect, ops::GroupRect(g));
    }
    return 1;
}

// Shifts every piece by the full distance, with no limits and no return to home for solved pieces,
// unlike MoveGroupBy.
void MoveAllPieces(PieceList* list, int32_t dx, int32_t dy, win::RECT* rect) {
    if (!list) return;
    Guard lock(win::PieceMutex());
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (PieceRecord* r = GetPieceRecord(int32_t(m->piece))) {
                GrowRect(rect, OwnRectOf(*r));
                r->x += dx;
                r->y += dy;
                GrowRect(rect, OwnRectOf(*r));
            }
}
