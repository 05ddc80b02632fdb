/*
 * Applies players' moves, drops, turns and group-wide operations to the local piece lists, with
 * the sounds and repaints that follow. Lists are changed under the piece lock while the play-area
 * rectangle touched is gathered; it is then converted to client coordinates and merged into one
 * pending repaint. ApplyRemoteDrop decides what a drop leads to and sends the outcome in the
 * server player's name. ApplyDropInList plays such an outcome and, on the paths that still need
 * it, changes the lists as well.
 */
#include "net/ApplyOperations.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "net/DispatchEnvironment.h"
#include "net/PieceRequests.h"
#include "net/PieceStateTable.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "platform/win/tick.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace net {
namespace {

using Guard = std::lock_guard<win::NamedMutex>;

// Moves the piece's group of `list` to a picture-frame position (optionally deselecting it);
// `area` becomes the play-area rectangle it covered before and after. False when the piece has no
// group in the list.
bool MoveGroupTo(PieceOperations& ops, PieceList* list, int32_t piece, int32_t x, int32_t y, bool deselect,
                 win::RECT& area) {
    Guard lock(win::PieceMutex());
    // On false the area is left untouched, so callers must not use it.
    if (!FindGroup(list, piece)) return false;
    area = GroupRect(list, piece);
    win::POINT p{x, y};
    shell::PictureToPlayArea(p);
    ops.MovePieceTo(list, piece, p);
    if (deselect) DeselectGroup(list, piece);
    GrowRect(&area, GroupRect(list, piece));
    return true;
}

// Guards the pending rectangle and the time of the last repaint below, which different threads may
// touch.
std::mutex gRepaintMutex;
win::RECT gPendingRepaint{};
uint32_t gLastRepaint = 0;

win::POINT PanOffset() {
    return win::POINT{shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY};
}

win::RECT Grown(win::RECT r, int32_t by) {
    // An empty rectangle stays empty; grown by 2, one at 0,0,0,0 would become -2,-2,2,2 and cause
    // a needless repaint.
    if (r.right <= r.left || r.bottom <= r.top) return r;
    return win::RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

int32_t Snap() {
    return shell::gPuzzleState.snapTolerance;
}

void Wait1ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

bool IsCompetitiveGame() {
    return shell::gPuzzleState.netOptions.gameType == shell::kGameCompetitive;
}

bool PieceOperationsAllowed() {
    if (!SessionOpen.load()) return true;
    return LocalPlayerData.phase == kPhasePlaying || LocalPlayerData.phase == kPhaseSynchronising;
}

void PlayOperationSound(SoundId id, uint32_t player) {
    // Only the sounds of other players in a session can be switched off; the local player's own
    // are played regardless.
    if (SessionOpen.load() && player != LocalPlayerId.load() && !DispatchEnv().OtherPlayersSoundsOn()) return;
    DispatchEnv().PlaySound(id);
}

win::RECT GroupRect(PieceList* list, int32_t piece) {
    win::RECT r{};
    if (!GetPieceRect(list, piece, &r, 1)) return win::RECT{};
    return r;
}

win::RECT ClientArea(const win::RECT& playAreaRect, int32_t grow) {
    if (playAreaRect.right <= playAreaRect.left || playAreaRect.bottom <= playAreaRect.top)
        return win::RECT{};
    win::RECT c = DispatchEnv().PlayAreaRectToClient(playAreaRect);
    // A negative grow asks for a margin that follows the zoom: shift 0 gives 2 pixels, shift 2
    // gives 8.
    if (grow < 0) grow = int32_t(2u << DispatchEnv().ViewZoomShift());
    return Grown(c, grow);
}

void QueueViewRepaint(const win::RECT& clientRect, bool force) {
    win::RECT area{};
    {
        std::lock_guard<std::mutex> lock(gRepaintMutex);
        // Merged before the early returns, so an area that is not painted now stays pending for a
        // later call.
        GrowRect(&gPendingRepaint, clientRect);
        if (SessionOpen.load() && LocalPlayerData.phase != kPhasePlaying) return;
        const uint32_t now = win::GetTickCount();
        // Calls that come too close together just add to the pending area. Force skips this wait,
        // but not the phase test above.
        if (win::TicksBetween(gLastRepaint, now) <= kRepaintIntervalMs && !force) return;
        area = gPendingRepaint;
        gPendingRepaint = win::RECT{};
        gLastRepaint = now;
    }
    // The view is told after the lock is released. A std::mutex cannot be taken twice by one
    // thread, so a call from there back into this queue would hang if the lock were still held.
    if (area.right > area.left && area.bottom > area.top) DispatchEnv().InvalidateView(area, false);
    DispatchEnv().InvalidateOverview(true);
}

win::RECT PendingViewRepaint() {
    std::lock_guard<std::mutex> lock(gRepaintMutex);
    return gPendingRepaint;
}

void ResetViewRepaint() {
    std::lock_guard<std::mutex> lock(gRepaintMutex);
    gPendingRepaint = win::RECT{};
    gLastRepaint = 0;
}

void ApplyRemoteMove(int32_t piece, int32_t x, int32_t y, bool force) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return;
    win::RECT area;
    if (!MoveGroupTo(*ops, TableList, piece, x, y, false, area)) return;
    QueueViewRepaint(ClientArea(area), force);
}

bool ApplyRemoteDrop(int32_t piece, int32_t x, int32_t y, uint32_t player) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return false;
    win::RECT area;
    {
        // The host's receive thread runs this while the GUI thread may end the game and free the
        // pieces: every list read here stays that of one puzzle until the outcome is sent. Nothing
        // in here waits for an answer (the server player's sends only queue).
        Guard lock(win::PieceMutex());
        // MoveGroupTo takes the piece lock again inside this one, so the lock must allow its owner
        // to re-enter. If the piece is no longer on the table, nothing is sent.
        if (!MoveGroupTo(*ops, TableList, piece, x, y, false, area)) return false;
        area = Grown(area, 2);

        int joins = 0;
        // Joining is repeated until no neighbour is reported, since the group grows with each join
        // and may then touch others. Each join is sent as a message of its own.
        for (;;) {
            int32_t joined = ops->JoinNeighbours(TableList, piece);
            if (joined < 0) break;
            // Puts a short pause between one outcome message and the next; a drop with a single
            // message does not wait.
            if (joins > 0) Wait1ms();
            ++joins;
            SendDropJoin(kServerPlayerId, player, TableList, piece, joined);
        }
        if (joins > 0) {
            GrowRect(&area, GroupRect(TableList, piece));
            // The margin grows with the number of joins: a snap tolerance of 6 and two joins give
            // 6 * 2 + 2 = 14.
            area = Grown(area, Snap() * joins + 2);
        }

        // Tested after the joins, so the group is placed at home with everything it has just
        // gained.
        if (ops->DropNearHome(TableList, piece, PanOffset())) {
            if (joins > 0) Wait1ms();
            SendPiecePlaced(kServerPlayerId, player, TableList, piece);
            // Once placed, the group is found in SolvedList and no longer in TableList.
            GrowRect(&area, GroupRect(SolvedList, piece));
            area = Grown(area, Snap() + 2);
        } else if (joins == 0) {
            // Reached only when the drop neither joined nor came home, so a plain drop is never
            // sent on top of another outcome. The members are released here.
            PieceGroup* g = FindGroup(TableList, piece);
            if (!g) g = FindGroup(SolvedList, piece);
            for (GroupMember* m = g ? g->first : nullptr; m; m = m->next)
                ReleasePiece(m->piece);
            SendDropPiece(kServerPlayerId, player, TableList, piece);
        }
    }
    // The margins were added above, so ClientArea adds none.
    QueueViewRepaint(ClientArea(area, 0), true);
    return true;
}

void ApplyDropInList(PieceList* list, int32_t piece, int32_t x, int32_t y, int32_t target, uint32_t player) {
    PieceOperations* ops = DispatchOps();
    if (!list) return;
    if (list == TableList && (IsHostOrAlone() || IsCompetitiveGame())) {
        // ApplyRemoteDrop has already changed the model; only the outcome is played.
        if (target == kDropPlain) {
            PlayOperationSound(SoundId::DropPiece, player);
        } else if (target == kDropAtHome) {
            DispatchEnv().PlaySound(SoundId::LockPiece);
            if (ops) ops->CheckSolved();
            DispatchEnv().PostCheckCompletion();
        } else {
            PlayOperationSound(SoundId::JoinPieces, player);
        }
        return;
    }
    // Tested this late because the branch above can play an outcome without the piece operations.
    if (!ops) return;
    win::RECT area;
    if (!MoveGroupTo(*ops, list, piece, x, y, true, area)) return;
    if (target == kDropAtHome) {
        // A group already in SolvedList is not solved a second time.
        if (!FindGroup(SolvedList, piece)) ops->SolvePiece(list, piece, PanOffset());
        DispatchEnv().PlaySound(SoundId::LockPiece);
        ops->CheckSolved();
        DispatchEnv().PostCheckCompletion();
    } else if (target == kDropPlain) {
        PlayOperationSound(SoundId::DropPiece, player);
    } else if (target >= 0) {
        Guard lock(win::PieceMutex());
        PieceGroup* own = FindGroup(list, piece);
        PieceGroup* into = nullptr;
        // Here target is a group id. Groups with a count of zero are passed over, because the
        // first member is read below.
        for (PieceGroup* g = list->head; g; g = g->next)
            if (int32_t(g->id) == target && g->count > 0) into = g;
        // If either group is missing, or both are the same one, there is nothing to merge and no
        // join sound.
        if (own && into && own != into) {
            // Taken before the merge, while the other group can still be measured on its own.
            GrowRect(&area, GroupRect(list, int32_t(into->first->piece)));
            ops->MergeGroups(list, target, int32_t(own->id));
            PlayOperationSound(SoundId::JoinPieces, player);
        }
    }
    if (list == TableList) QueueViewRepaint(ClientArea(area), true);
}

void ApplyRemoteRotate(PieceList* list, int32_t piece, uint32_t player) {
    PieceOperations* ops = DispatchOps();
    if (!ops || !list) return;
    bool turned = false;
    win::RECT area{};
    {
        Guard lock(win::PieceMutex());
        if (FindGroup(list, piece)) {
            DispatchEnv().SetPuzzleModified();
            if (list == TableList) PlayOperationSound(SoundId::RotatePiece, player);
            area = GroupRect(list, piece);
            ops->RotateGroup(list, piece, 1);
            GrowRect(&area, GroupRect(list, piece));
            turned = true;
        }
    }
    // The repaint is queued after the piece lock is released, from the rectangle gathered while it
    // was held.
    if (turned && list == TableList) {
        DispatchEnv().InvalidateOverview(false);
        QueueViewRepaint(ClientArea(area), true);
    }
    // Only the machine of the player who turned the group sends the drop, so a turn applied on
    // several machines leads to one request.
    if (list == TableList && player == LocalPlayerId.load() && !(IsCompetitiveGame() && SessionOpen.load())) {
        // The host joins the turned group with any neighbour that now fits.
        if (FindGroup(TableList, piece) && !IsPieceSelected(TableList, piece))
            SendDropPiece(LocalPlayerId.load(), LocalPlayerId.load(), TableList, piece);
    }
}

void ApplyRemoteMoveSelected(int32_t piece, int32_t x, int32_t y, int slot, bool force) {
    PieceOperations* ops = DispatchOps();
    if (!ops) return;
    win::RECT area{};
    {
        Guard lock(win::PieceMutex());
        win::POINT at{};
        if (!GetPiecePosition(piece, &at)) return;
        // The shift is worked out once, before anything moves, since the named piece may be among
        // those moved. If it lies at 100,100 and is sent to 130,90, the shift is 30,-10, and a
        // group at 200,50 goes to 230,40.
        const int32_t dx = x - at.x, dy = y - at.y;
        // The first pieces are collected before any move, so the walk does not depend on what
        // MovePieceTo does to the list's links.
        std::vector<int32_t> firsts;
        for (PieceGroup* g = TableList ? TableList->head : nullptr; g; g = g->next)
            if (g->first && OwnerSlotOfPiece(g->first->piece) == slot)
                firsts.push_back(int32_t(g->first->piece));
        for (int32_t p : firsts) {
            GrowRect(&area, GroupRect(TableList, p));
            win::POINT q{};
            GetPiecePosition(p, &q);
            ops->MovePieceTo(TableList, p, win::POINT{q.x + dx, q.y + dy});
            GrowRect(&area, GroupRect(TableList, p));
        }
    }
    QueueViewRepaint(ClientArea(area), force);
}

void ApplyRemoteArrange(uint32_t player, PieceList* list, const win::RECT& rect, int32_t noLayer) {
    PieceOperations* ops = DispatchOps();
    const int slot = SlotOfPlayer(player);
    // A player without a slot changes nothing.
    if (!ops || slot < 0) return;
    ops->ArrangePlayerPieces(slot, list, rect, noLayer);
    DispatchEnv().InvalidateListWindow(list, false);
}

void ApplyRemoteSolveSelected(uint32_t player, PieceList* list) {
    PieceOperations* ops = DispatchOps();
    const int slot = SlotOfPlayer(player);
    if (!ops || slot < 0 || !list) return;
    int32_t laid = 0;
    {
        Guard lock(win::PieceMutex());
        for (PieceGroup* g = TableList ? TableList->head : nullptr; g;) {
            // Read ahead, because SolvePiece can take the group out of the list.
            PieceGroup* next = g->next;
            if (g->first && OwnerSlotOfPiece(g->first->piece) == slot)
                laid += ops->SolvePiece(list, int32_t(g->first->piece), PanOffset());
            g = next;
        }
    }
    // One sound stands for the whole batch, and there is none when nothing was laid.
    if (laid > 0) DispatchEnv().PlaySound(SoundId::LockPiece);
    DispatchEnv().InvalidateListWindow(list, false);
    ops->CheckSolved();
}

} // namespace net
