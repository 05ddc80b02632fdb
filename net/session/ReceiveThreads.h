// The two threads that take messages out of the session. The local receive thread serves this
// machine's players: it acknowledges and queues what arrives (the delivery's receive step, which
// also wakes the view to dispatch), and handles the session's system messages itself: players
// joining and leaving, the session lost, this machine becoming the host. The server receive
// thread runs only on the host: it takes what is addressed to the server player and dispatches
// it at once, so that the host's checks and relays do not wait for the view.
//
// Both threads are created once per run and then only wait between games; StopReceiveThreads
// ends and joins them at exit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dplay/system_message.h"

namespace net {

// Commands posted to the view.
constexpr uint32_t kIdIncomingMessages = 32844;
constexpr uint32_t kIdSessionLost = 32855;

// The short name of the server player the host creates.
constexpr const char* kServerPlayerShortName = "OstrelQuilfenServerPlayer";

// What the receive thread needs from the view. Each hook may be empty (then nothing is done);
// they are called on the receive thread.
struct ReceiveHooks {
    // Whether the view exists.
    std::function<bool()> viewExists;
    // Posts WM_COMMAND id to the view (never sends: the receive thread must not wait for it).
    std::function<void(uint32_t id)> postViewCommand;
    // A message box owned by the view, the application's title as caption, an OK button;
    // modal on the calling thread.
    std::function<void(const std::string& text)> messageBox;
};

// Installs the hooks (any thread; a call in progress keeps the hooks it started with).
void SetReceiveHooks(ReceiveHooks hooks);

// Thread bodies: each runs until StopReceiveThreads.
void LocalReceiveThread();
void ServerReceiveThread();

// Start the thread unless it already runs; true when it runs afterwards. After
// StopReceiveThreads they may be started again.
bool StartLocalReceiveThread();
bool StartServerReceiveThread();
bool LocalReceiveThreadRunning();
bool ServerReceiveThreadRunning();

// Ends both threads and joins them (GUI thread, at exit; no join or host sequence may be running,
// since it also opens PlayerListGate to release a thread waiting for it). A thread inside a
// modal message box ends once that box is closed.
void StopReceiveThreads();

// ---- the steps of the threads, on the calling thread (the threads call these; tests too) ----

// One drain of everything for this machine's players: application messages through the
// delivery's receive step, system messages to HandleSystemMessage.
void DrainLocalPlayerMessages();
// One drain of what is addressed to the server player, then one dispatch pass of the server
// player's messages.
void DrainServerPlayerMessages();

// A system message as the local receive thread takes it.
void HandleSystemMessage(const dplay::SystemMessage& message);

// A player leaves: the departure steps for his slot and DPID.
void OnPlayerLeft(int slot, uint32_t dpid);

// This machine has become the host: starts the server receive thread, then ChangeOfHostSteps.
void OnBecameHost();
// The change of host without the thread start: the server player created and published, the
// piece-state table rebuilt keeping holders who stay, unheld hidden pieces back on the table,
// "Start Game" enabled in the waiting dialog, the session renamed after this player, NEWHOST
// to every player.
void ChangeOfHostSteps();

} // namespace net
