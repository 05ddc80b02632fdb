// The network windows that other threads and other parts of the game reach: the "Waiting to
// Start" dialog, the players window, the picture download and the synchronisation dialogs. Each
// registers itself while it exists; the receive threads, the dispatcher, the transfers and the
// view's handling of a lost session reach it only through WithSessionWindow, which holds the
// registry's lock, so that a window cannot go away while it is being posted to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace net {

class SessionWindow {
  public:
    virtual ~SessionWindow() = default;
    // Posts WM_COMMAND id to the window; callable from any thread.
    virtual void PostCommand(uint32_t id) = 0;
    // The waiting dialog's closing flag (set once Start Game or Exit was accepted).
    virtual bool IsClosing() const { return false; }
    // The chat log's whole text, lines separated by "\r\n" (GUI thread only). Windows without a
    // chat log answer empty and ignore the set.
    virtual std::string ChatLog() const { return {}; }
    virtual void SetChatLog(const std::string& text) {}
    // The waiting dialog: the host removed this player (set before IDCANCEL is posted).
    virtual void SetKicked() {}
    // The waiting dialog: this machine became the host; "Start Game" is enabled (any thread: the
    // dialog posts the change to itself).
    virtual void EnableStart() {}
    // The download and synchronisation dialogs: a number of bytes or records received (any
    // thread; the dialog adds it to its count).
    virtual void AddReceived(uint32_t count) {}
};

enum class SessionWindowKind { WaitStart, Players, DownloadImage, Sync };

// A window registers itself once it exists and unregisters (null) before it goes.
void RegisterSessionWindow(SessionWindowKind kind, SessionWindow* window);
// Runs fn with the window under the registry's lock; false (fn not run) when none is open. fn
// must not register or unregister windows, nor wait for another thread.
bool WithSessionWindow(SessionWindowKind kind, const std::function<void(SessionWindow&)>& fn);
// Whether a window of that kind is open (for the waiting dialog: and not closing).
bool SessionWindowOpen(SessionWindowKind kind);

} // namespace net
