/*
 * Takes and releases a named mutex, building the bounded wait from repeated try_lock calls against
 * a steady-clock deadline.
 */
#include "net/players/NetLocks.h"

#include <chrono>
#include <thread>

namespace net {

win::BOOL LockMutex(win::NamedMutex& mutex, uint32_t timeoutMs) {
    if (timeoutMs == kInfinite) {
        mutex.lock();
        return TRUE;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (mutex.try_lock()) return TRUE;
        // Tested after the attempt, so a time-out of 0 still tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline) return FALSE;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void UnlockMutex(win::NamedMutex& mutex) {
    mutex.unlock();
}

} // namespace net
