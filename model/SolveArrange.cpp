/*
 * Lays piece groups at their home places, finds the piece whose home shape covers a point,
 * arranges groups in rows and sets selection flags by rectangle. The solving calls pick groups
 * from a list and hand them to one helper, which moves them into SolvedList, so their loops must
 * expect the list to change under them. The arranging calls share a cursor that lives for a single
 * call and writes its layer shifts back into the caller's rectangle. The three selection calls
 * differ just in the action they pass to a common routine.
 */
#include "model/SolveArrange.h"

#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceDraw.h"
#include "platform/win/named_lock.h"

std::vector<int32_t> PieceOrderTable;

namespace {
using Guard = win::NamedLockGuard;

// Steps 2 and 3 of solving a group: every member home, unrotated, deselected, released; the group
// to the head of SolvedList.
int32_t LayGroupAtHome(PieceList* list, PieceGroup* g, int32_t ox, int32_t oy) {
    // An empty group is refused here because its first member names the group for the move at the
    // end.
    if (!g || !g->first) return 0;
    OperationsEnvironment& env = GetOperationsEnvironment();
    for (GroupMember* m = g->first; m; m = m->next) {
        env.ReleasePiece(int32_t(m->piece));
        m->selected = 0;
        if (PieceRecord* r = GetPieceRecord(int32_t(m->piece))) {
            const win::POINT home = ops::HomeOf(*r, ox, oy);
            r->x = home.x;
            r->y = home.y;
            r->rotation = 0;
        }
    }
    // The count is read before the move, so the result does not depend on what the move does to
    // the group.
    const int32_t n = int32_t(g->count);
    MovePieceToList(SolvedList, list, int32_t(g->first->piece));
    return n;
}

// Home rectangle without any offset; SolveArea moves its search rectangle the opposite way to
// match.
win::RECT HomeRectAtZero(const PieceRecord& r) {
    const win::POINT h = ops::HomeOf(r, 0, 0);
    return win::RECT{h.x, h.y, h.x + r.width, h.y + r.height};
}

bool Meets(const win::RECT& a, const win::RECT& b) {
    win::RECT out;
    return win::IntersectRect(out, a, b);
}

// The arrangement cursor shared by the three variants.
struct Arranger {
    // This is the caller's own rectangle, so a layer shift is visible to the caller after the
    // arrangement.
    win::RECT* rect;
    bool noLayers;
    // Top left corner for the next group, kept 10 pixels inside the rectangle.
    int32_t cx, cy;
    Arranger(win::RECT* r, int32_t nl) : rect(r), noLayers(nl != 0), cx(r->left + 10), cy(r->top + 10) {}

    // Right and bottom stay fixed while left and top move in, so each further layer has less room.
    // With noLayers the rows simply run on below the bottom edge.
    void NewLayerIfFull(int32_t w, int32_t h) {
        if (cy + h + 5 > rect->bottom - 10 && !noLayers) {
            rect->left += w / 2;
            rect->top += h / 2;
            cx = rect->left + 10;
            cy = rect->top + 10;
        }
    }
    void Lay(PieceList* list, PieceGroup* g) {
        if (!g->first) return;
        const win::RECT r = ops::GroupRect(g);
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Example with a rectangle 0,0,200,100 and groups of 60 x 40: two groups land at x 10 and
        // 75. The third would need 140 + 65 = 205 > 190, so it goes to a new row at y 55; there 55
        // + 45 = 100 > 90, so a layer starts with left 30 and top 20, and the group lands at
        // 40,30.
        if (cx + w + 5 > rect->right - 10) {
            cx = rect->left + 10;
            cy = cy + h + 5;
            NewLayerIfFull(w, h);
        }
        // MoveGroupBy takes a displacement, so this is the way from the group's present corner to
        // the cursor.
        const int32_t ox = cx - r.left, oy = cy - r.top;
        cx = cx + w + 5;
        // Given the check above, this holds just for a group wider than a whole row, such as 190
        // in a rectangle of 200: 10 + 190 + 5 = 205 > 190. The next group then starts a fresh row.
        if (cx > rect->right - 10) {
            cx = rect->left + 10;
            cy = cy + h;
            NewLayerIfFull(w, h);
        }
        ops::MoveGroupBy(list, g, ox, oy);
    }
};

enum class RectAction { Select, Deselect, Toggle };

int32_t GroupsInRect(PieceList* list, win::RECT* rect, RectAction action) {
    if (!list || !rect) return 0;
    Guard lock(win::PieceMutex());
    // The tests use this copy because the caller's rectangle grows during the walk; testing
    // against the grown one would pull in groups that lie outside the area asked for.
    const win::RECT probe = *rect;
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next) {
            const PieceRecord* r = GetPieceRecord(int32_t(m->piece));
            if (!r || !Meets(OwnRectOf(*r), probe)) continue;
            for (GroupMember* k = g->first; k; k = k->next) {
                const uint32_t value = action == RectAction::Select     ? 1u
                                       : action == RectAction::Deselect ? 0u
                                                                        : (k->selected ? 0u : 1u);
                // Only real changes are counted, so selecting a group that is already selected
                // adds nothing.
                if (k->selected != value) {
                    k->selected = value;
                    ++changed;
                }
            }
            GrowRect(rect, ops::GroupRect(g));
        }
    return changed;
}
} // namespace

int32_t SolvePiece(PieceList* list, int32_t piece, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    return LayGroupAtHome(list, FindGroup(list, piece), offsetX, offsetY);
}

int32_t SolveSelectedPieces(PieceList* list, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t total = 0;
    for (PieceGroup* g = list->head; g;) {
        // The successor is read first, because laying the group at home relinks it into SolvedList
        // and its next pointer then no longer leads through this list.
        PieceGroup* next = g->next;
        if (g->first && g->first->selected) total += LayGroupAtHome(list, g, offsetX, offsetY);
        g = next;
    }
    return total;
}

int32_t SolveArea(PieceList* list, const win::RECT& rect, int32_t offsetX, int32_t offsetY) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    // The rectangle is moved back by the offset instead of every home forward. With offsetX 30, a
    // left edge of 100 becomes 70, and a home at 75 is tested as if it lay at 105.
    const win::RECT shifted{rect.left - offsetX, rect.top - offsetY, rect.right - offsetX,
                            rect.bottom - offsetY};
    int32_t total = 0;
    for (PieceGroup* g = list->head; g;) {
        PieceGroup* next = g->next;
        for (GroupMember* m = g->first; m; m = m->next) {
            const PieceRecord* r = GetPieceRecord(int32_t(m->piece));
            if (r && Meets(HomeRectAtZero(*r), shifted)) {
                total += LayGroupAtHome(list, g, offsetX, offsetY);
                // One hit lays the whole group; going on through its members could lay it and
                // count it again.
                break;
            }
        }
        g = next;
    }
    return total;
}

int32_t PieceHomeAt(int32_t x, int32_t y) {
    Guard lock(win::PieceMutex());
    const win::SIZE picture = GetModelEnvironment().PictureSize();
    if (!PieceArray || picture.cx <= 0 || picture.cy <= 0) return -1;
    // Where several homes cover the point, the lowest piece index wins.
    for (int32_t p = 0; p < int32_t(PieceArray->records.size()); ++p) {
        PieceRecord& r = PieceArray->records[size_t(p)];
        const int32_t savedX = r.x, savedY = r.y, savedRotation = r.rotation;
        const win::POINT home = ops::HomeOf(r, 0, 0);
        // PieceCoversPoint is given just the piece number, so the live record is set to its home
        // place for the test and put back straight after. The piece lock must be held throughout,
        // or another thread could read or overwrite the borrowed position.
        r.x = home.x, r.y = home.y, r.rotation = 0;
        const int32_t covers = PieceCoversPoint(x, y, p);
        r.x = savedX, r.y = savedY, r.rotation = savedRotation;
        if (covers) return p;
    }
    return -1;
}

void ArrangeList(PieceList* list, win::RECT* rect, int32_t noLayers) {
    if (!list || !rect) return;
    Guard lock(win::PieceMutex());
    Arranger a(rect, noLayers);
    for (PieceGroup* g = list->head; g; g = g->next)
        a.Lay(list, g);
}

void ArrangeSelected(PieceList* list, win::RECT* rect, int32_t noLayers) {
    if (!list || !rect) return;
    Guard lock(win::PieceMutex());
    Arranger a(rect, noLayers);
    for (PieceGroup* g = list->head; g; g = g->next)
        if (g->first && g->first->selected) a.Lay(list, g);
}

void ArrangePlayerPieces(int slot, PieceList* list, win::RECT* rect, int32_t noLayers) {
    Guard lock(win::PieceMutex());
    if (!list || !rect || !PieceArray) return;
    const int32_t count = int32_t(PieceArray->records.size());
    // Marks pieces whose group has been laid. If the order table runs 4, 2, 7 and pieces 4 and 7
    // share a group, piece 4 lays it and marks both, so 7 does not move it a second time.
    std::vector<uint8_t> visited(size_t(count), 0);
    const ModelEnvironment& env = GetModelEnvironment();
    Arranger a(rect, noLayers);
    for (int32_t p : PieceOrderTable) {
        // The range test must come first, since it protects the index into visited.
        if (p < 0 || p >= count || visited[size_t(p)] || env.HolderSlotOfPiece(p) != slot) continue;
        PieceGroup* g = FindGroup(list, p);
        if (!g || !g->first) continue;
        a.Lay(list, g);
        for (GroupMember* m = g->first; m; m = m->next)
            if (m->piece < uint32_t(count)) visited[m->piece] = 1;
    }
}

int32_t SelectGroupsInRect(PieceList* list, win::RECT* rect) {
    return GroupsInRect(list, rect, RectAction::Select);
}
int32_t DeselectGroupsInRect(PieceList* list, win::RECT* rect) {
    return GroupsInRect(list, rect, RectAction::Deselect);
}
int32_t ToggleGroupsInRect(PieceList* list, win::RECT* rect) {
    return GroupsInRect(list, rect, RectAction::Toggle);
}
