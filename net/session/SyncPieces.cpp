/*
 * Copies the server player's piece records to a joining player while pieces may still be changing.
 * StartSyncSender gives each requester a slot and a thread; the thread sends flagged records in
 * rounds, MarkPieceDirty flags changed ones again, and a round that finds nothing leads to
 * FINISHEDSYNC. On the joiner's side a single thread repeats REQUESTSYNC until
 * OnSyncRecordsApplied or OnFinishedSync reports an answer, then waits for the finish and posts
 * IDOK to the Sync window. The dirty tables belong to PIECEMutex, the thread states to their own
 * mutexes, and this code never takes one of those while holding PIECEMutex.
 */
#include "net/session/SyncPieces.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "net/DispatchEnvironment.h"
#include "net/NetMessages.h"
#include "net/PieceStateTable.h"
#include "net/SenderChecks.h"
#include "net/dialogs/CSyncDlg.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerSlots.h"
#include "net/session/PictureTransfer.h"
#include "net/session/SessionWindows.h"
#include "platform/win/named_lock.h"
#include "platform/win/window_defs.h"

namespace net {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kUpdateCommand = 1170;

// The dirty tables (SyncDirtyTable per slot), read and written under "PIECEMutex" only.
struct DirtyTables {
    // Kept apart from the vector's size, because a table for zero pieces is empty and still
    // exists.
    bool exists[kSyncSenderSlotCount] = {};
    std::vector<uint32_t> flags[kSyncSenderSlotCount];
};

DirtyTables& Tables() {
    static DirtyTables t;
    return t;
}

struct SyncSlot {
    std::thread thread;
    bool busy = false; // set by the start, cleared as the thread's last act
    uint32_t requester = 0;
    bool stop = false;
    NetDelivery* delivery = nullptr;
};

// The mutex guards the slots and the observer, not the dirty tables. All slots share one condition
// variable, so a notify wakes every paused sender and each checks its own stop flag.
struct Senders {
    std::mutex mutex;
    std::condition_variable changed;
    SyncSlot slots[kSyncSenderSlotCount];
    std::function<void(int, uint32_t)> pauseObserver;

    // Destroying a joinable std::thread terminates the process, so threads still held here are
    // stopped and joined. The joins come after the lock is released, since a sender needs it to
    // see the flag and finish.
    ~Senders() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex);
            for (SyncSlot& s : slots) {
                s.stop = true;
                if (s.thread.joinable()) threads.push_back(std::move(s.thread));
            }
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
};

Senders& TheSenders() {
    static Senders s;
    return s;
}

// The flags stay set until the next StartSyncRequester, so an answer that arrives while the thread
// is not waiting is not lost.
struct Requester {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    NetDelivery* delivery = nullptr;
    bool stop = false;
    bool records = false;  // a SYNCDATA was applied since the start
    bool finished = false; // FINISHEDSYNC arrived since the start
    bool done = false;     // the requester ended with OK

    ~Requester() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Requester& TheRequester() {
    static Requester r;
    return r;
}

// Waits up to `ms` or until the slot is told to stop; true when it was.
bool SenderPause(int slot, uint32_t ms) {
    Senders& s = TheSenders();
    std::unique_lock lock(s.mutex);
    // The observer is copied and called without the lock, so it may itself call functions here
    // that take this mutex, and replacing it meanwhile does no harm.
    if (s.pauseObserver) {
        auto observer = s.pauseObserver;
        lock.unlock();
        observer(slot, ms);
        lock.lock();
    }
    // The predicate is tested before waiting, so a stop set earlier, even during the observer's
    // call, returns true at once.
    return s.changed.wait_for(lock, milliseconds(ms), [&] { return s.slots[slot].stop; });
}

bool SenderStopped(int slot) {
    Senders& s = TheSenders();
    std::lock_guard lock(s.mutex);
    return s.slots[slot].stop;
}

bool PlayerGone(uint32_t dpid) {
    return SessionOpen.load() == 0 || SlotOfPlayer(dpid) < 0;
}

} // namespace

void MarkPieceDirty(uint32_t piece) {
    win::NamedLockGuard lock(win::PieceMutex());
    DirtyTables& t = Tables();
    // A piece number beyond a table's size is ignored; tables are sized once, when their sender
    // starts.
    for (int i = 0; i < kSyncSenderSlotCount; ++i)
        if (t.exists[i] && piece < t.flags[i].size()) t.flags[i][piece] = 1;
}

void InstallSyncHooks() {
    // The record hook is read under "PIECEMutex", so it is written under it too.
    win::NamedLockGuard lock(win::PieceMutex());
    SetMarkPieceDirtyHook(&MarkPieceDirty);
    SetPieceRecordDirtyHook(&MarkPieceDirty);
}

void StartSyncSender(uint32_t requester) {
    InstallSyncHooks();
    Senders& s = TheSenders();
    // Looked up on the calling thread and handed over through the slot; the sender does not look
    // it up itself.
    NetDelivery* delivery = &DispatchDelivery();
    std::lock_guard lock(s.mutex);
    // A joiner repeats REQUESTSYNC until it is answered, so a requester already being served must
    // not get a second sender. When all slots are busy the loop below falls through and nothing is
    // started.
    for (const SyncSlot& slot : s.slots)
        if (slot.busy && slot.requester == requester) return;
    for (int i = 0; i < kSyncSenderSlotCount; ++i) {
        SyncSlot& slot = s.slots[i];
        if (slot.busy) continue;
        // A finished sender cleared its flag as its last act under this lock; only its return is left.
        if (slot.thread.joinable()) slot.thread.join();
        slot.busy = true;
        slot.requester = requester;
        slot.stop = false;
        slot.delivery = delivery;
        // The thread reads its slot under the lock, so it starts once the slot is filled in.
        slot.thread = std::thread([i] { SyncSender(i); });
        return;
    }
}

uint32_t SyncSender(int slot) {
    if (slot < 0 || slot >= kSyncSenderSlotCount) return 0;
    Senders& s = TheSenders();
    NetDelivery* delivery = nullptr;
    uint32_t requester = 0;
    {
        std::lock_guard lock(s.mutex);
        delivery = s.slots[slot].delivery;
        requester = s.slots[slot].requester;
    }
    if (delivery) {
        const uint32_t pause = PacingPauseMs(delivery->LocalPlayerId(), requester, kSyncDataSize);
        uint32_t pieces = 0;
        {
            win::NamedLockGuard lock(win::PieceMutex());
            // The piece count is fixed for the whole run. Every flag starts at 1, so the first
            // rounds carry the full table and later ones only what changed. With zero pieces the
            // first round is empty and FINISHEDSYNC follows directly.
            pieces = PieceStateTable.Count();
            Tables().flags[slot].assign(pieces, 1);
            Tables().exists[slot] = true;
        }
        bool ended = false;
        for (;;) {
            SyncDataMessage m;
            m.count = 0;
            // Each round scans from piece 0 again and stops when the message is full. If a message
            // held 40 records, 100 unchanged pieces would go out as 40, 40 and 20, and a fourth,
            // empty round would end the loop. The lock is taken per piece, so other threads can
            // get in between.
            for (uint32_t p = 0; p < pieces && m.count < kSyncDataRecords && !ended; ++p) {
                win::NamedLockGuard lock(win::PieceMutex());
                DirtyTables& t = Tables();
                if (!t.exists[slot] || p >= t.flags[slot].size()) {
                    ended = true; // the tables were freed: the game ended
                    break;
                }
                if (!t.flags[slot][p]) continue;
                // Marking: a record this refresh changes is due again for every other sender too,
                // since the operation's own update will find nothing changed any more.
                UpdatePieceRecords(p, true);
                // Cleared only after the refresh, because the refresh can set this slot's own flag
                // through the hook; clearing it first would send the same record twice.
                t.flags[slot][p] = 0;
                if (const PieceStateEntry* e = PieceStateTable.Find(p))
                    m.records[m.count++] = ToWireRecord(*e);
            }
            // An empty message means that a whole pass found nothing to send. A freed table or a
            // stop also leaves here, but then the loop after this one sends no FINISHEDSYNC.
            if (m.count == 0 || ended || SenderStopped(slot)) break;
            Bytes data = EncodeSyncData(m);
            const bool sent = delivery->SendNetMessage(kServerPlayerId, requester, dplay::DPSEND_GUARANTEED,
                                                       data.data(), uint32_t(data.size())) != FALSE;
            if (!sent) {
                // The outgoing queue is full of messages that wait for acknowledgements: these
                // records go again in a later round, once there is room.
                win::NamedLockGuard lock(win::PieceMutex());
                DirtyTables& t = Tables();
                // Only the flags are restored, not the message: the next round builds the records
                // afresh from the state they have by then. The table is checked again because it
                // may have been freed while the lock was not held.
                if (t.exists[slot])
                    for (uint32_t i = 0; i < m.count; ++i)
                        if (m.records[i].piece < t.flags[slot].size()) t.flags[slot][m.records[i].piece] = 1;
            }
            // After a failed send the pause is at least kResendPassMs, even where pacing alone
            // would allow a shorter one. Stop and departure are checked after every message, so a
            // sender does not go on for a player who has left.
            if (SenderPause(slot, sent ? pause : std::max(pause, kResendPassMs)) || PlayerGone(requester)) {
                ended = true;
                break;
            }
        }
        // FINISHEDSYNC ends the joiner's wait: it too waits for room in the queue.
        while (!ended && !SenderStopped(slot) &&
               !delivery->SendBareMessage(kServerPlayerId, requester, FINISHEDSYNC))
            ended = SenderPause(slot, std::max(pause, kResendPassMs)) || PlayerGone(requester);
        win::NamedLockGuard lock(win::PieceMutex());
        Tables().exists[slot] = false;
        // Swapping with an empty vector gives the memory back, which clear() would not promise to
        // do.
        std::vector<uint32_t>().swap(Tables().flags[slot]);
    }
    std::lock_guard lock(s.mutex);
    // Reached without a delivery as well, so the slot can always be taken again.
    s.slots[slot].busy = false;
    return 0;
}

// Also works as a signal: a sender that finds its table missing during a scan ends without
// FINISHEDSYNC. It does not wait for the senders; StopSyncThreads does that.
void FreeSyncTables() {
    win::NamedLockGuard lock(win::PieceMutex());
    DirtyTables& t = Tables();
    for (int i = 0; i < kSyncSenderSlotCount; ++i) {
        t.exists[i] = false;
        std::vector<uint32_t>().swap(t.flags[i]);
    }
}

void OnSyncRecordsApplied(uint32_t count) {
    // The window call returns before the requester's mutex is taken, so the registry's lock and
    // that mutex are never held together here.
    WithSessionWindow(SessionWindowKind::Sync, [&](SessionWindow& w) {
        w.AddReceived(count);
        w.PostCommand(kUpdateCommand);
    });
    Requester& r = TheRequester();
    {
        std::lock_guard lock(r.mutex);
        r.records = true;
    }
    r.changed.notify_all();
}

void OnFinishedSync() {
    Requester& r = TheRequester();
    {
        std::lock_guard lock(r.mutex);
        // May come without any records, as for an empty table; both waits in SyncRequester
        // therefore test this flag.
        r.finished = true;
    }
    r.changed.notify_all();
}

void StartSyncRequester() {
    // Must come before the lock is taken: the old thread needs the mutex to finish, and assigning
    // to a std::thread that is still joinable would terminate the process.
    AbortSyncRequester();
    Requester& r = TheRequester();
    NetDelivery* delivery = &DispatchDelivery();
    std::lock_guard lock(r.mutex);
    r.delivery = delivery;
    r.stop = false;
    // From here on an answer counts, even one that comes before the thread waits for it.
    r.records = false;
    r.finished = false;
    r.done = false;
    // Started under the lock, so the thread's first lock waits until all the fields are set.
    r.thread = std::thread([] { SyncRequester(nullptr); });
}

void AbortSyncRequester() {
    Requester& r = TheRequester();
    std::thread thread;
    {
        std::lock_guard lock(r.mutex);
        r.stop = true;
        // Moved out so that the join happens without the mutex, which the thread needs to see the
        // stop. With no thread running this only sets the flag. It must not be called on the
        // requester thread, which would then join itself.
        thread = std::move(r.thread);
    }
    r.changed.notify_all();
    if (thread.joinable()) thread.join();
}

uint32_t SyncRequester(void*) {
    Requester& r = TheRequester();
    NetDelivery* delivery = nullptr;
    {
        std::lock_guard lock(r.mutex);
        delivery = r.delivery;
    }
    if (delivery && delivery->SessionOpen()) {
        const uint32_t me = delivery->LocalPlayerId();
        std::unique_lock lock(r.mutex);
        // REQUESTSYNC every 500 ms until the host answers.
        while (!r.stop && !r.records && !r.finished) {
            // Unlocked while sending, so that an answer can be recorded meanwhile; the predicate
            // then sees it and the wait ends without the full delay.
            lock.unlock();
            delivery->SendBareMessage(me, kServerPlayerId, REQUESTSYNC);
            lock.lock();
            r.changed.wait_for(lock, milliseconds(kRequestRetryMs),
                               [&] { return r.stop || r.records || r.finished; });
        }
        if (r.stop) return 0;
        lock.unlock();
        WithSessionWindow(SessionWindowKind::Sync, [](SessionWindow& w) {
            if (auto* dialog = dynamic_cast<CSyncDlg*>(&w))
                dialog->SetStatusText("Getting Synchronization Info");
            w.PostCommand(kUpdateCommand);
        });
        lock.lock();
        // This wait has no timeout and sends no further requests: only FINISHEDSYNC or a stop ends
        // it.
        r.changed.wait(lock, [&] { return r.stop || r.finished; });
        if (r.stop) return 0;
    }
    {
        std::lock_guard lock(r.mutex);
        // Set before IDOK is posted, so whoever handles that command already finds
        // SyncRequesterDone true.
        r.done = true;
    }
    WithSessionWindow(SessionWindowKind::Sync, [](SessionWindow& w) { w.PostCommand(win::IDOK); });
    return 0;
}

bool SyncRequesterDone() {
    Requester& r = TheRequester();
    std::lock_guard lock(r.mutex);
    return r.done;
}

// The two locks are taken one after the other, so the fields may describe slightly different
// moments. A sender that has just started can show running without a table, and requester keeps
// its last value after the sender ends.
SyncSenderState SyncSenderSlot(int slot) {
    if (slot < 0 || slot >= kSyncSenderSlotCount) return {};
    SyncSenderState state;
    {
        Senders& s = TheSenders();
        std::lock_guard lock(s.mutex);
        state.running = s.slots[slot].busy;
        state.requester = s.slots[slot].requester;
    }
    win::NamedLockGuard lock(win::PieceMutex());
    state.hasTable = Tables().exists[slot];
    return state;
}

bool SyncPieceDirty(int slot, uint32_t piece) {
    if (slot < 0 || slot >= kSyncSenderSlotCount) return false;
    win::NamedLockGuard lock(win::PieceMutex());
    const DirtyTables& t = Tables();
    return t.exists[slot] && piece < t.flags[slot].size() && t.flags[slot][piece] != 0;
}

void SetSyncPauseObserver(std::function<void(int slot, uint32_t ms)> observer) {
    Senders& s = TheSenders();
    std::lock_guard lock(s.mutex);
    // An empty function turns observing off; a pause that has already copied the old observer
    // still calls it.
    s.pauseObserver = std::move(observer);
}

void StopSyncThreads() {
    AbortSyncRequester();
    Senders& s = TheSenders();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(s.mutex);
        for (SyncSlot& slot : s.slots) {
            // Set on idle slots too, which is harmless because StartSyncSender resets it before
            // each new thread.
            slot.stop = true;
            if (slot.thread.joinable()) threads.push_back(std::move(slot.thread));
        }
    }
    s.changed.notify_all();
    for (std::thread& t : threads)
        t.join();
}

} // namespace net
