// Thin wrappers over the five named locks, as every thread of the network code takes them.
#pragma once
#include <cstdint>

#include "platform/win/named_lock.h"
#include "platform/win/types.h"

namespace net {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Takes the lock, waiting at most timeoutMs (kInfinite: without time-out). TRUE when taken.
win::BOOL LockMutex(win::NamedMutex& mutex, uint32_t timeoutMs = kInfinite);
void UnlockMutex(win::NamedMutex& mutex);

} // namespace net
