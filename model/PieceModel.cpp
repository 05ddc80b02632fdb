/*
 * Keeps puzzle pieces in groups and groups in doubly linked lists, where a group's list says where
 * its pieces lie and its distance from the head says how deep it is stacked. Operations usually
 * start from a piece index, find its group with a linear search, then read flags, unite rects or
 * relink the group. Geometry comes from the shared PieceArray records, not from the lists. Moving
 * a group changes links only: its memory stays in the pool it was allocated from, which shapes the
 * order of freeing. CreatePieceLists must have run before there is anything to find.
 */
#include "model/PieceModel.h"

#include <algorithm>

#include "model/ModelEnvironment.h"
#include "platform/win/named_lock.h"

// Owns the records. Pointers from GetPieceRecord point into it and dangle once FreePieces resets
// it.
std::unique_ptr<PieceArrayData> PieceArray;
PieceList* TableList = nullptr;
PieceList* SolvedList = nullptr;
PieceList* SortingBoxList[4] = {nullptr, nullptr, nullptr, nullptr};
PieceList* NetworkPieceList = nullptr;

namespace {

using Guard = win::NamedLockGuard;

// Links g in directly before `before` (null: as the new tail).
void LinkBefore(PieceList* list, PieceGroup* g, PieceGroup* before) {
    // g must be unlinked at this point, since its old neighbours are not patched here. With an
    // empty list the tail is null, so g becomes both head and tail.
    if (!before) {
        g->previous = list->tail;
        g->next = nullptr;
        if (list->tail)
            list->tail->next = g;
        else
            list->head = g;
        list->tail = g;
        return;
    }
    g->next = before;
    g->previous = before->previous;
    if (before->previous)
        before->previous->next = g;
    else
        list->head = g;
    before->previous = g;
}

// Closes the gap around g, moving head or tail when g was at an end, and clears g's own links. The
// group is not freed, so the caller must link it again or its pieces drop out of every list.
void Unlink(PieceList* list, PieceGroup* g) {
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

// Yields the address of the list pointer, not its value, so that FreePieceLists can null the
// global after deleting the list. Indices 0 to 6 are valid; box slots start at 2, so index 4 is
// SortingBoxList[2].
PieceList** AllLists(int i) {
    switch (i) {
    case 0:
        return &TableList;
    case 1:
        return &SolvedList;
    case 2:
    case 3:
    case 4:
    case 5:
        return &SortingBoxList[i - 2];
    case 6:
        return &NetworkPieceList;
    default:
        return nullptr;
    }
}

} // namespace

// Locations start at 1 and boxes at 3, one higher than the indices of AllLists: location 5 is
// SortingBoxList[2]. NetworkPieceList has no location and cannot be reached this way.
PieceList* ListOfLocation(int location) {
    switch (location) {
    case 1:
        return TableList;
    case 2:
        return SolvedList;
    case 3:
    case 4:
    case 5:
    case 6:
        return SortingBoxList[location - 3];
    default:
        return nullptr;
    }
}

// Takes no lock itself. A caller that uses the pointer must hold the mutex for as long as it does,
// because another thread may free the array.
PieceRecord* GetPieceRecord(int32_t piece) {
    if (!PieceArray || piece < 0 || piece >= int32_t(PieceArray->records.size())) return nullptr;
    return &PieceArray->records[size_t(piece)];
}

// An empty target is replaced, not united, so a zeroed rect can start an accumulation: {0,0,0,0}
// grown by {50,60,90,100} becomes {50,60,90,100}, where a plain union would give {0,0,90,100}.
void GrowRect(win::RECT* rect, const win::RECT& by) {
    if (!rect || by.IsEmpty()) return;
    if (rect->IsEmpty()) {
        *rect = by;
        return;
    }
    rect->left = std::min(rect->left, by.left);
    rect->top = std::min(rect->top, by.top);
    rect->right = std::max(rect->right, by.right);
    rect->bottom = std::max(rect->bottom, by.bottom);
}

namespace {
// A piece without a record yields the zero rect, which GrowRect then ignores.
win::RECT OwnRect(int32_t piece) {
    const PieceRecord* r = GetPieceRecord(piece);
    return r ? OwnRectOf(*r) : win::RECT{};
}
// Union without the empty-rect rule: the group rect starts from the first member's own rect.
void Unite(win::RECT& a, const win::RECT& b) {
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
}
} // namespace

// Searches from the head, member by member, so the cost grows with the number of pieces. The lock
// taken here ends at the return; callers that go on using the group take the mutex first and keep
// it, relying on nested locking by the same thread.
PieceGroup* FindGroup(PieceList* list, int32_t piece) {
    if (!list) return nullptr;
    Guard lock(win::PieceMutex());
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (int32_t(m->piece) == piece) return g;
    return nullptr;
}

// Walks the whole list without stopping at a match, so if a piece were listed twice the last entry
// would win, whereas FindGroup returns the first. The returned pointer needs the caller's own
// lock, as with FindGroup.
GroupMember* FindMember(PieceList* list, int32_t piece) {
    if (!list) return nullptr;
    Guard lock(win::PieceMutex());
    GroupMember* found = nullptr;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (int32_t(m->piece) == piece) found = m;
    return found;
}

// The outer lock keeps the member alive between the lookup and the read of its flag. A piece that
// is not in the list counts as unselected.
uint32_t IsPieceSelected(PieceList* list, int32_t piece) {
    Guard lock(win::PieceMutex());
    GroupMember* m = FindMember(list, piece);
    return m ? m->selected : 0;
}

// First means nearest the head, so the topmost group with a selected member decides. The value -1
// stands for no selection, because 0 is a valid piece index.
int32_t FirstSelectedPiece(PieceList* list) {
    if (!list) return -1;
    Guard lock(win::PieceMutex());
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (m->selected) return int32_t(m->piece);
    return -1;
}

int32_t CountPieces(PieceList* list) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            ++n;
    return n;
}

int32_t CountGroups(PieceList* list) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        ++n;
    return n;
}

int32_t CountSelectedPieces(PieceList* list) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            n += m->selected ? 1 : 0;
    return n;
}

int32_t CountSelectedGroups(PieceList* list) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t n = 0;
    for (PieceGroup* g = list->head; g; g = g->next) {
        for (GroupMember* m = g->first; m; m = m->next)
            if (m->selected) {
                // One selected member is enough; leaving the inner loop here keeps a group of five
                // selected pieces from counting five times.
                ++n;
                break;
            }
    }
    return n;
}

// Selection is stored per member but set for the whole group. The result counts only flags that
// really changed: a group of four with one piece already selected returns 3, and a repeated call
// returns 0.
int32_t SelectGroup(PieceList* list, int32_t piece) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, piece);
    if (!g) return 0;
    int32_t changed = 0;
    for (GroupMember* m = g->first; m; m = m->next)
        if (!m->selected) {
            m->selected = 1;
            ++changed;
        }
    return changed;
}

int32_t DeselectGroup(PieceList* list, int32_t piece) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, piece);
    if (!g) return 0;
    int32_t changed = 0;
    for (GroupMember* m = g->first; m; m = m->next)
        if (m->selected) {
            m->selected = 0;
            ++changed;
        }
    return changed;
}

// Flips each member by itself, so a partly selected group stays partly selected with the roles
// exchanged. Every member changes, hence the full group count as the result.
int32_t ToggleGroupSelection(PieceList* list, int32_t piece) {
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, piece);
    if (!g) return 0;
    for (GroupMember* m = g->first; m; m = m->next)
        m->selected = m->selected ? 0 : 1;
    return int32_t(g->count);
}

namespace {
// The rect grows only by pieces whose flag changes, giving the area whose look is affected. It is
// added to and never cleared here, so the caller supplies an empty rect or one it wants extended;
// null is allowed.
int32_t SetAllFlags(PieceList* list, win::RECT* rect, uint32_t value) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    int32_t changed = 0;
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            if (m->selected != value) {
                m->selected = value;
                ++changed;
                GrowRect(rect, OwnRect(int32_t(m->piece)));
            }
    return changed;
}
} // namespace

int32_t SelectAll(PieceList* list, win::RECT* rect) {
    return SetAllFlags(list, rect, 1);
}
int32_t DeselectAll(PieceList* list, win::RECT* rect) {
    return SetAllFlags(list, rect, 0);
}

// A group with any selected member contributes all its members, including unselected ones, so the
// result can be larger than CountSelectedPieces. Order is head to tail, then member order.
int32_t ListSelectedPieces(PieceList* list, std::unique_ptr<int32_t[]>& out) {
    out.reset();
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    std::vector<int32_t> pieces;
    for (PieceGroup* g = list->head; g; g = g->next) {
        bool any = false;
        for (GroupMember* m = g->first; m && !any; m = m->next)
            any = m->selected != 0;
        if (!any) continue;
        for (GroupMember* m = g->first; m; m = m->next)
            pieces.push_back(int32_t(m->piece));
    }
    if (pieces.empty()) return 0;
    out = std::make_unique<int32_t[]>(pieces.size());
    std::copy(pieces.begin(), pieces.end(), out.get());
    return int32_t(pieces.size());
}

int32_t ListSelectedGroups(PieceList* list, std::unique_ptr<int32_t[]>& out) {
    out.reset();
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    // The count fixes the array size before the second walk; the lock held across both keeps the
    // list from changing between them. Each entry is the group's first piece, which identifies the
    // group to functions that take a piece index.
    const int32_t size = CountSelectedGroups(list);
    if (size == 0) return 0;
    out = std::make_unique<int32_t[]>(size_t(size));
    int32_t n = 0;
    for (PieceGroup* g = list->head; g && n < size; g = g->next)
        if (g->first && g->first->selected) out[size_t(n++)] = int32_t(g->first->piece);
    return n;
}

// Without wholeGroup, or without a list, the piece's own rect is used and membership is not looked
// at. A whole-group request for a piece that is not in the list gives the zero rect, and the
// result is 1 in every case, so callers must judge by the rect.
int32_t GetPieceRect(PieceList* list, int32_t piece, win::RECT* out, int32_t wholeGroup) {
    Guard lock(win::PieceMutex());
    win::RECT r{};
    if (!wholeGroup || !list) {
        r = OwnRect(piece);
    } else if (PieceGroup* g = FindGroup(list, piece); g && g->first) {
        r = OwnRect(int32_t(g->first->piece));
        for (GroupMember* m = g->first->next; m; m = m->next)
            Unite(r, OwnRect(int32_t(m->piece)));
    }
    if (out) *out = r;
    return 1;
}

// The rect comes from the piece's record alone; the list is tested for null but not searched for
// the piece.
int32_t PieceRectMeets(PieceList* list, const win::RECT& rect, int32_t piece) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    win::RECT meet;
    return win::IntersectRect(meet, OwnRect(piece), rect) ? 1 : 0;
}

void GetListBounds(PieceList* list, win::RECT* out) {
    if (!out) return;
    *out = win::RECT{};
    if (!list) return;
    Guard lock(win::PieceMutex());
    win::RECT bounds{};
    // Two steps: members are united into a group rect, then GrowRect adds that to the total. The
    // first non-empty group therefore sets the bounds and the zeroed start value does not pull
    // them to the origin.
    for (PieceGroup* g = list->head; g; g = g->next) {
        if (!g->first) continue;
        win::RECT r = OwnRect(int32_t(g->first->piece));
        for (GroupMember* m = g->first->next; m; m = m->next)
            Unite(r, OwnRect(int32_t(m->piece)));
        GrowRect(&bounds, r);
    }
    *out = bounds;
}

int32_t GetPiecePosition(int32_t piece, win::POINT* out) {
    Guard lock(win::PieceMutex());
    const PieceRecord* r = GetPieceRecord(piece);
    if (!r) return 0;
    if (out) *out = win::POINT{r->x, r->y};
    return 1;
}

int32_t GetPieceRotation(int32_t piece) {
    Guard lock(win::PieceMutex());
    const PieceRecord* r = GetPieceRecord(piece);
    return r ? r->rotation : 0;
}

// Stores the value as given, so the caller keeps it within 0..3. x and y stay put: a 40 by 30
// piece going from 0 to 1 then occupies 30 by 40 from the same top left corner.
void SetPieceRotation(int32_t piece, int32_t rotation) {
    Guard lock(win::PieceMutex());
    if (PieceRecord* r = GetPieceRecord(piece)) r->rotation = rotation;
}

// Centres the picture in the play area, then adds the offset and the piece's place in the picture.
// Halving separately matters for odd sizes: area 800 and picture 301 give 400 - 150 = 250, while
// (800 - 301) / 2 would give 249.
int32_t GetHomePosition(int32_t piece, win::POINT* out, int32_t offsetX, int32_t offsetY) {
    Guard lock(win::PieceMutex());
    const PieceRecord* r = GetPieceRecord(piece);
    if (!r) return 0;
    const ModelEnvironment& env = GetModelEnvironment();
    const win::SIZE area = env.PlayAreaSize(), picture = env.PictureSize();
    // Each halving truncates toward zero, as C's signed division does.
    if (out)
        *out = win::POINT{area.cx / 2 - picture.cx / 2 + offsetX + r->srcX,
                          area.cy / 2 - picture.cy / 2 + offsetY + r->srcY};
    return 1;
}

void BringGroupToFront(PieceList* list, int32_t piece) {
    if (!list) return;
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, piece);
    if (!g || g == list->head) return;
    Unlink(list, g);
    LinkBefore(list, g, list->head);
}

// Each selected group is put before the current head in turn, so those moved end up in reverse
// order: A, B, C with B and C selected becomes B, A, C and then C, B, A. Only the first member's
// flag is tested.
void BringSelectedToFront(PieceList* list) {
    if (!list) return;
    Guard lock(win::PieceMutex());
    for (PieceGroup* g = list->head; g;) {
        // Must be read before relinking: afterwards g->next is the old head, and following it
        // would walk over groups already visited.
        PieceGroup* next = g->next;
        if (g->first && g->first->selected && g != list->head) {
            Unlink(list, g);
            LinkBefore(list, g, list->head);
        }
        g = next;
    }
}

// Maintains a stacking order in which counts rise from head to tail, so that large groups lie
// beneath small ones. Single pieces simply go to the top and report 0; otherwise 1 means that the
// group was relinked.
int32_t KeepGroupsBySize(PieceList* list, int32_t piece) {
    if (!list) return 0;
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(list, piece);
    if (!g) return 0;
    if (g->count == 1) {
        BringGroupToFront(list, piece);
        return 0;
    }
    // Looks for the topmost other group at least as large. With counts 3, 1, 1, 3, 5 and the first
    // group given, the match is the second 3, and the result is 1, 1, 3, 3, 5.
    PieceGroup* found = nullptr;
    for (PieceGroup* o = list->head; o; o = o->next)
        if (o != g && o->count >= g->count) {
            found = o;
            break;
        }
    if (found) {
        if (g->next == found) return 0;
        Unlink(list, g);
        LinkBefore(list, g, found);
        return 1;
    }
    // No other group is as large, so this one belongs at the very bottom.
    if (g == list->tail) return 0;
    Unlink(list, g);
    LinkBefore(list, g, nullptr);
    return 1;
}

// The group of the piece moves as a whole and lands on top of the destination. Selection flags
// travel with it.
void MovePieceToList(PieceList* destination, PieceList* source, int32_t piece) {
    if (!destination || !source || destination == source) return;
    Guard lock(win::PieceMutex());
    PieceGroup* g = FindGroup(source, piece);
    if (!g) return;
    Unlink(source, g);
    LinkBefore(destination, g, destination->head);
}

int32_t MoveSelectedPiecesToList(PieceList* destination, PieceList* source) {
    if (!destination || !source || destination == source) return 0;
    Guard lock(win::PieceMutex());
    int32_t moved = 0;
    for (PieceGroup* g = source->head; g;) {
        // Saved because linking into the destination overwrites g->next; following that would
        // carry the walk into the other list. As each group goes to the destination's head, the
        // moved groups arrive in reverse order.
        PieceGroup* next = g->next;
        if (g->first && g->first->selected) {
            Unlink(source, g);
            LinkBefore(destination, g, destination->head);
            ++moved;
        }
        g = next;
    }
    return moved;
}

// Works in two passes over all seven lists, first members, then pools and list objects. Null lists
// are skipped and pointers are nulled at the end, so a second call does nothing.
void FreePieceLists() {
    Guard lock(win::PieceMutex());
    for (int i = 0; i < 7; ++i) {
        PieceList** slot = AllLists(i);
        if (!*slot) continue;
        for (PieceGroup* g = (*slot)->head; g; g = g->next) {
            for (GroupMember* m = g->first; m;) {
                GroupMember* next = m->next;
                delete m;
                m = next;
            }
            g->first = g->last = nullptr;
            g->count = 0;
        }
    }
    // Groups of one pool may lie in any list, so pools go only after every member is gone.
    for (int i = 0; i < 7; ++i) {
        PieceList** slot = AllLists(i);
        if (!*slot) continue;
        // Only a list that was given a pool has one; for the others this deletes null, which has
        // no effect. The groups are not freed singly, since they are elements of this array.
        delete[](*slot)->pool;
        delete *slot;
        *slot = nullptr;
    }
}

void FreePieces() {
    // The host's receive thread may be inside an operation on these pieces.
    Guard lock(win::PieceMutex());
    if (PieceArray) PieceArray.reset();
    FreePieceLists();
}

// Caller pointers to old groups or members are invalid afterwards. PieceArray is not touched, so
// records have to be created separately. A count of zero or less leaves seven empty lists without
// a pool, which LoadPieces uses to attach its own.
void CreatePieceLists(int32_t count) {
    Guard lock(win::PieceMutex());
    FreePieceLists();
    SolvedList = new PieceList;
    for (auto*& box : SortingBoxList)
        box = new PieceList;
    NetworkPieceList = new PieceList;
    TableList = new PieceList;
    if (count <= 0) return;
    PieceGroup* pool = new PieceGroup[size_t(count)];
    for (int32_t k = 0; k < count; ++k) {
        PieceGroup& g = pool[k];
        g.id = uint32_t(k);
        g.count = 1;
        g.first = g.last = new GroupMember{uint32_t(k), 0, nullptr, nullptr};
        // Neighbours in the array become neighbours in the list: with count 3 the links run 0, 1,
        // 2, and the outer ends stay null. Piece 0 starts on top.
        g.previous = k > 0 ? &pool[k - 1] : nullptr;
        g.next = k + 1 < count ? &pool[k + 1] : nullptr;
    }
    TableList->pool = pool;
    TableList->head = &pool[0];
    TableList->tail = &pool[count - 1];
}
