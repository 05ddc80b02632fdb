// The five named locks that guard what the game's threads share. Each is a recursive mutex;
// every wait is without time-out. Builds with QUILFEN_LOCK_ORDER_CHECKS abort on a wait that
// breaks the order UNDO < PIECE < OUTMSG < DP (INMSG is a leaf: nothing is taken while it is held).
#pragma once
#include <mutex>
#include <string>
#include <string_view>

namespace win {

enum class LockRank { Undo = 1, Piece = 2, OutMsg = 3, DP = 4, InMsg = 5 };

class NamedMutex {
public:
    NamedMutex(std::string name, LockRank rank) : name_(std::move(name)), rank_(rank) {}
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

    const std::string& Name() const { return name_; }
    LockRank Rank() const { return rank_; }

private:
    std::string name_;
    LockRank rank_;
    std::recursive_mutex mutex_;
};

// The five locks, by their names "UNDOMutex", "PIECEMutex", "OUTMSGMutex", "DPMutex", "INMSGMutex".
NamedMutex& UndoMutex();
NamedMutex& PieceMutex();
NamedMutex& OutMsgMutex();
NamedMutex& DPMutex();
NamedMutex& InMsgMutex();

// Looks a lock up by name; null for any other name.
NamedMutex* OpenNamedMutex(std::string_view name);

// Holds a named lock for a scope.
using NamedLockGuard = std::lock_guard<NamedMutex>;

// The number of named locks the calling thread holds (counting recursion); for tests and assertions.
int HeldNamedLocks();

} // namespace win
