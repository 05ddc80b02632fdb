/*
 * Keeps one pointer per window kind and runs callers' functions on it under the lock that
 * registering also takes, so unregistering from another thread blocks until a running function has
 * returned.
 */
#include "net/session/SessionWindows.h"

#include <mutex>

namespace net {
namespace {
std::recursive_mutex g_mutex; // recursive: fn may post, and posting may dispatch at once
SessionWindow* g_windows[4] = {nullptr, nullptr, nullptr, nullptr};
} // namespace

void RegisterSessionWindow(SessionWindowKind kind, SessionWindow* window) {
    std::lock_guard lock(g_mutex);
    g_windows[int(kind)] = window;
}

bool WithSessionWindow(SessionWindowKind kind, const std::function<void(SessionWindow&)>& fn) {
    std::lock_guard lock(g_mutex);
    SessionWindow* w = g_windows[int(kind)];
    if (!w) return false;
    fn(*w);
    return true;
}

bool SessionWindowOpen(SessionWindowKind kind) {
    std::lock_guard lock(g_mutex);
    SessionWindow* w = g_windows[int(kind)];
    if (!w) return false;
    // A closing WaitStart window answers false here, although WithSessionWindow still reaches it.
    return kind != SessionWindowKind::WaitStart || !w->IsClosing();
}

} // namespace net
