/*
 * Keeps, for each thread, a list of the named locks it holds, and uses it to check the rank order
 * in builds that ask for it. The check runs before the wait, so a wrong order aborts with a
 * message instead of possibly deadlocking.
 */
#include "platform/win/named_lock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace win {
namespace {

thread_local std::vector<const NamedMutex*> t_held; // in acquisition order, with repeats

void CheckOrder(const NamedMutex& m) {
#if QUILFEN_LOCK_ORDER_CHECKS
    // Recursion is looked for in the whole list first: with Undo and Piece held, taking Undo again
    // passes, though Piece outranks it.
    for (const NamedMutex* h : t_held) {
        if (h == &m) return; // recursion on a lock already held is always allowed
    }
    for (const NamedMutex* h : t_held) {
        if (h->Rank() >= m.Rank()) {
            std::fprintf(stderr, "lock order violated: waiting for %s while holding %s\n", m.Name().c_str(),
                         h->Name().c_str());
            std::abort();
        }
    }
#else
    (void)m;
#endif
}

} // namespace

void NamedMutex::lock() {
    CheckOrder(*this);
    mutex_.lock();
    t_held.push_back(this);
}

bool NamedMutex::try_lock() {
    // No order check here, as a failed try returns at once and cannot deadlock.
    if (!mutex_.try_lock()) return false;
    t_held.push_back(this);
    return true;
}

void NamedMutex::unlock() {
    for (auto it = t_held.rbegin(); it != t_held.rend(); ++it) {
        if (*it == this) {
            // The latest entry goes first: A, B, A becomes A, B. erase needs a forward iterator,
            // and next(it).base() points at the element that it names.
            t_held.erase(std::next(it).base());
            break;
        }
    }
    mutex_.unlock();
}

NamedMutex& UndoMutex() {
    static NamedMutex m("UNDOMutex", LockRank::Undo);
    return m;
}
NamedMutex& PieceMutex() {
    static NamedMutex m("PIECEMutex", LockRank::Piece);
    return m;
}
NamedMutex& OutMsgMutex() {
    static NamedMutex m("OUTMSGMutex", LockRank::OutMsg);
    return m;
}
NamedMutex& DPMutex() {
    static NamedMutex m("DPMutex", LockRank::DP);
    return m;
}
NamedMutex& InMsgMutex() {
    static NamedMutex m("INMSGMutex", LockRank::InMsg);
    return m;
}

NamedMutex* OpenNamedMutex(std::string_view name) {
    for (NamedMutex* m : {&UndoMutex(), &PieceMutex(), &OutMsgMutex(), &DPMutex(), &InMsgMutex()}) {
        if (m->Name() == name) return m;
    }
    return nullptr;
}

int HeldNamedLocks() { return int(t_held.size()); }

} // namespace win
