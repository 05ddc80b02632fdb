#include "net/session/ReceiveThreads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "model/PieceModel.h"
#include "net/ApplyOperations.h"
#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "net/Dispatcher.h"
#include "net/NetMessageType.h"
#include "net/PieceRequests.h"
#include "net/PieceStateTable.h"
#include "net/SenderChecks.h"
#include "net/players/PieceHolders.h"
#include "net/players/PlayerData.h"
#include "net/players/PlayerSlots.h"
#include "net/session/ChatAndPlayers.h"
#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "platform/win/named_lock.h"
#include "shell/state/PuzzleState.h"

namespace net {
namespace {

using Guard = std::lock_guard<win::NamedMutex>;

std::mutex g_hooksMutex;
ReceiveHooks g_hooks;

ReceiveHooks Hooks() {
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

bool ViewExists() {
    ReceiveHooks h = Hooks();
    return h.viewExists && h.viewExists();
}

void PostToView(uint32_t id) {
    ReceiveHooks h = Hooks();
    if (h.postViewCommand && (!h.viewExists || h.viewExists())) h.postViewCommand(id);
}

void ShowMessageBox(const char* text) {
    ReceiveHooks h = Hooks();
    if (h.messageBox) h.messageBox(text);
}

// The session the game's calls go to: the dispatch binding's (tests of several machines) or the
// process's DirectPlay object. Read under DPMutex, which the object's release also takes.
dplay::Session* CurrentSession() {
    dplay::Session* s = CurrentDispatchBinding().session;
    return s ? s : DirectPlayObject();
}

// ---- the threads ----

std::mutex g_threadsMutex; // the thread objects and the stop flag's transitions
std::thread g_local;
std::thread g_server;
std::atomic<bool> g_stop{false};

bool Stopping() {
    return g_stop.load();
}

bool WaitForPlayerListGate() {
    PlayerListGate.Wait();
    return !Stopping();
}

// Selects exactly the members of the list for which pick answers true; the caller holds PIECEMutex.
template <class Pick> void MarkSelectedExactly(PieceList* list, Pick pick) {
    for (PieceGroup* g = list->head; g; g = g->next)
        for (GroupMember* m = g->first; m; m = m->next)
            m->selected = pick(m->piece) ? 1 : 0;
}

int UsedSlotWithDpid(uint32_t dpid) {
    for (int i = 0; i < kPlayerSlots; ++i) {
        const PlayerSlot& s = PlayerSlotTable[size_t(i)];
        if (s.flags.load() != 0 && s.dpid.load() == dpid) return i;
    }
    return -1;
}

void OnPlayerCreated(uint32_t dpid) {
    if (dpid == kServerPlayerId || UsedSlotWithDpid(dpid) >= 0) return;
    const int slot = AddPlayerToFreeSlot(dpid);
    if (slot >= 0) OnPlayerJoined(slot);
}

void OnPlayerDestroyed(uint32_t dpid) {
    // A slot still in use for him first; a slot he had before only when there is none.
    int slot = UsedSlotWithDpid(dpid);
    if (slot < 0) slot = FirstSlotWithDpid(dpid);
    if (slot >= 0) OnPlayerLeft(slot, dpid);
}

// Whether the session has a server player. A host that has only just taken over has none until
// the change-of-host steps create it; what it would send meanwhile could not go out and would
// hold back everything the server player sends after it.
bool ServerPlayerExists() {
    std::string name;
    Guard dp(win::DPMutex());
    dplay::Session* s = CurrentSession();
    return s && !dplay::Failed(s->GetPlayerName(kServerPlayerId, name));
}

std::string LocalPlayerName() {
    std::string name;
    Guard dp(win::DPMutex());
    if (dplay::Session* s = CurrentSession()) s->GetPlayerName(DispatchDelivery().LocalPlayerId(), name);
    return name;
}

// The name as the puzzle state keeps it (cut to its field).
std::string SessionNameOf(const std::string& name) {
    return name.substr(0, std::min(name.size(), shell::kSessionNameChars - 1));
}

// The puzzle state's copy of the name. Written before the server player exists: from then on
// the server player's thread reads it, without a lock, to answer requests for the options.
void StoreSessionName(const std::string& name) {
    const std::string n = SessionNameOf(name);
    char* field = shell::gPuzzleState.netOptions.sessionName;
    std::memset(field, 0, shell::kSessionNameChars);
    std::memcpy(field, n.data(), n.size());
}

// The session's description, as other machines find it.
void RenameSession(const std::string& name) {
    Guard dp(win::DPMutex());
    dplay::Session* s = CurrentSession();
    dplay::SessionDesc desc;
    if (!s || dplay::Failed(s->GetSessionDesc(desc))) return;
    desc.sessionName = SessionNameOf(name);
    s->SetSessionDesc(desc);
}

} // namespace

void SetReceiveHooks(ReceiveHooks hooks) {
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

// ---- draining ----

void DrainLocalPlayerMessages() {
    DispatchDelivery().DrainSession(dplay::DPRECEIVE_ALL, 0, HandleSystemMessage);
}

void DrainServerPlayerMessages() {
    DispatchDelivery().DrainSession(dplay::DPRECEIVE_TOPLAYER, kServerPlayerId, {});
    DispatchIncomingMessages(1);
}

// ---- system messages ----

void HandleSystemMessage(const dplay::SystemMessage& message) {
    const bool group = message.playerType != dplay::DPPLAYERTYPE_PLAYER;
    switch (message.type) {
    case dplay::DPSYS_CREATEPLAYERORGROUP:
        if (!WaitForPlayerListGate()) return;
        if (group)
            ShowMessageBox("Incoming Message: CreateGroup");
        else
            OnPlayerCreated(message.id);
        return;
    case dplay::DPSYS_DESTROYPLAYERORGROUP:
        if (!WaitForPlayerListGate()) return;
        if (group)
            ShowMessageBox("Incoming Message: DestroyGroup");
        else
            OnPlayerDestroyed(message.id);
        return;
    case dplay::DPSYS_SESSIONLOST:
        PostToView(kIdSessionLost);
        return;
    case dplay::DPSYS_HOST:
        OnBecameHost();
        return;
    case dplay::DPSYS_SETPLAYERORGROUPDATA:
        if (!group) OnPlayerDataChanged();
        return;
    case dplay::DPSYS_ADDPLAYERTOGROUP:
        ShowMessageBox("Incoming Message: AddPlayerToGroup");
        return;
    case dplay::DPSYS_DELETEPLAYERFROMGROUP:
        ShowMessageBox("Incoming Message: DeletePlayerFromGroup");
        return;
    default:
        return;
    }
}

void OnPlayerLeft(int slot, uint32_t dpid) {
    if (slot < 0 || slot >= kPlayerSlots) return;
    // Nothing more is waited for from him.
    DispatchDelivery().AckAllForPlayer(dpid);
    // The host announces what he had hidden in his sorting boxes back onto the table, where it
    // lies in NetworkPieceList. (A new host without its server player yet does so once it has
    // one: the change-of-host steps return every hidden piece that nobody holds.)
    if (IsHostOrAlone() && !IsCompetitiveGame() && ServerPlayerExists()) {
        Guard lock(win::PieceMutex());
        if (NetworkPieceList) {
            MarkSelectedExactly(NetworkPieceList,
                                [&](uint32_t piece) { return OwnerSlotOfPiece(piece) == slot; });
            SendSelectedOutOfSortingBox(kServerPlayerId, NetworkPieceList, TableList);
        }
    }
    bool released = false;
    {
        Guard lock(win::PieceMutex());
        if (PieceStateTable.Exists())
            for (const PieceStateEntry& e : PieceStateTable.Entries())
                if (OwnerSlotOfPiece(e.piece) == slot) {
                    ReleasePiece(e.piece);
                    released = true;
                }
    }
    if (released && ViewExists()) DispatchEnv().InvalidateWholeView(true);
    FreeSlot(slot);
    RefreshPlayerLists();
}

// ---- change of host ----

void OnBecameHost() {
    StartServerReceiveThread();
    ChangeOfHostSteps();
}

void ChangeOfHostSteps() {
    const std::string name = LocalPlayerName();
    if (!name.empty()) StoreSessionName(name);
    ServerPlayerData = PlayerData{};
    ServerPlayerData.phase = LocalPlayerData.phase;
    const PlayerDataImage image = SerializePlayerData(ServerPlayerData);
    {
        Guard dp(win::DPMutex());
        if (dplay::Session* s = CurrentSession()) {
            dplay::DPID id = 0;
            s->CreatePlayer(
                kServerPlayerShortName, [] { ServerPlayerEvent.Set(); }, image.data(), uint32_t(image.size()),
                dplay::DPPLAYER_SERVERPLAYER, id);
            s->SetPlayerData(kServerPlayerId, image.data(), uint32_t(image.size()), dplay::DPSET_GUARANTEED);
        }
    }
    BuildPieceStateTable(1);
    {
        // Hidden pieces whose owner is gone come back onto the table for everyone.
        Guard lock(win::PieceMutex());
        if (NetworkPieceList) {
            MarkSelectedExactly(NetworkPieceList,
                                [](uint32_t piece) { return OwnerSlotOfPiece(piece) == kNoSlot; });
            SendSelectedOutOfSortingBox(kServerPlayerId, NetworkPieceList, TableList);
        }
    }
    WithSessionWindow(SessionWindowKind::WaitStart, [](SessionWindow& w) {
        if (!w.IsClosing()) w.EnableStart();
    });
    if (!name.empty()) RenameSession(name);
    DispatchDelivery().SendBareMessage(kServerPlayerId, kAllPlayersId, NEWHOST);
}

// ---- threads ----

void LocalReceiveThread() {
    while (!Stopping()) {
        LocalPlayerEvent.Wait();
        LocalPlayerEvent.Reset();
        if (Stopping()) break;
        if (!DirectPlayObject()) continue;
        DrainLocalPlayerMessages();
    }
}

void ServerReceiveThread() {
    while (!Stopping()) {
        ServerPlayerEvent.Wait();
        ServerPlayerEvent.Reset();
        if (Stopping()) break;
        if (!DirectPlayObject()) continue;
        DrainServerPlayerMessages();
    }
}

bool StartLocalReceiveThread() {
    std::lock_guard lock(g_threadsMutex);
    if (g_local.joinable()) return true;
    if (g_stop) return false;
    g_local = std::thread(LocalReceiveThread);
    return true;
}

bool StartServerReceiveThread() {
    std::lock_guard lock(g_threadsMutex);
    if (g_server.joinable()) return true;
    if (g_stop) return false;
    g_server = std::thread(ServerReceiveThread);
    return true;
}

bool LocalReceiveThreadRunning() {
    std::lock_guard lock(g_threadsMutex);
    return g_local.joinable();
}

bool ServerReceiveThreadRunning() {
    std::lock_guard lock(g_threadsMutex);
    return g_server.joinable();
}

void StopReceiveThreads() {
    std::thread local, server;
    {
        std::lock_guard lock(g_threadsMutex);
        g_stop = true;
        local = std::move(g_local);
    }
    LocalPlayerEvent.Set();
    PlayerListGate.Set();
    if (local.joinable()) local.join();
    // Only now: the local thread may have started the server thread before it saw the flag.
    {
        std::lock_guard lock(g_threadsMutex);
        server = std::move(g_server);
    }
    ServerPlayerEvent.Set();
    if (server.joinable()) server.join();
    std::lock_guard lock(g_threadsMutex);
    g_stop = false;
}

} // namespace net
