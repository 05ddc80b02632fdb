/*
 * Simulates a session in memory: a shared hub holds the machines, the players and an inbox for
 * each machine, and a session object reaches it through its machine's index. A send puts copies
 * into the inbox of the receiver's machine, with random faults when it crosses machines without a
 * guarantee, and a receive takes the first copy there that is due and wanted. One mutex in the hub
 * guards this state. Callbacks are gathered while it is held and run after it is released, so that
 * they can call back into a session.
 */
#include "platform/dplay/fake_session.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "platform/dplay/system_message.h"
#include "platform/win/tick.h"

namespace dplay {

namespace {

// A message waiting in a machine's inbox. System messages carry 0 as their receiver, so they
// belong to the machine and not to one of its players.
struct Copy {
    DPID from = 0;
    DPID to = 0;
    std::vector<uint8_t> data;
    uint32_t deliverAt = 0;
};

struct Player {
    std::string name;
    std::vector<uint8_t> data;
    int machine = 0;
    ArrivalNotify notify;
};

// Entries stay in FakeHub::machines after the machine drops, so the index in a FakeSession keeps
// its meaning and Receive can still read the inbox.
struct Machine {
    bool connected = true;
    std::deque<Copy> inbox;
};

} // namespace

// State shared by the sessions and their FakeNetwork. Apart from Wake, the methods expect the
// caller to hold mutex. players and order hold the same ids and must change together, as code that
// walks order looks each id up without checking.
class FakeHub {
  public:
    std::mutex mutex;
    std::vector<Machine> machines;
    std::map<DPID, Player> players;
    std::vector<DPID> order; // creation order
    int host = -1;
    DPID nextId = 0x3A0100;
    SessionDesc desc;
    FaultSettings faults;
    std::mt19937 rng{1};
    bool guaranteedSupported = false;
    int busyReplies = 0;
    FakeNetworkStats stats;

    using Wakeups = std::vector<ArrivalNotify>;

    bool Live(int m) const { return m >= 0 && m < int(machines.size()) && machines[m].connected; }

    // Gives 0 to 99, to be compared with < against a percentage: 0 never hits, 100 always does, 25
    // hits for 0 to 24.
    uint32_t Roll() { return uint32_t(rng() % 100); }

    void WakeMachine(int m, Wakeups& wake) {
        for (auto& [id, p] : players)
            if (p.machine == m && p.notify) wake.push_back(p.notify);
    }

    // System messages skip the fault injector and are due at once. As they address the whole
    // machine, each of its players is woken, and the first suitable Receive takes the message.
    void PostSystem(int m, const SystemMessage& sm, Wakeups& wake) {
        Copy c;
        c.from = DPID_SYSMSG;
        c.to = 0;
        c.data = EncodeSystemMessage(sm);
        c.deliverAt = win::GetTickCount();
        machines[m].inbox.push_back(std::move(c));
        WakeMachine(m, wake);
    }

    void PostSystemToOthers(int except, const SystemMessage& sm, Wakeups& wake) {
        for (int m = 0; m < int(machines.size()); ++m)
            if (m != except && machines[m].connected) PostSystem(m, sm, wake);
    }

    // The receiver must exist, or at() throws; Send checks this. A lost copy counts in both copies
    // and lost, while a duplicated one counts once in copies.
    void Deliver(int fromMachine, DPID from, DPID to, bool guaranteed, const uint8_t* data, uint32_t size,
                 Wakeups& wake) {
        const Player& p = players.at(to);
        Machine& target = machines[p.machine];
        Copy c{from, to, std::vector<uint8_t>(data, data + size), win::GetTickCount()};
        ++stats.copies;
        bool reliable = p.machine == fromMachine || (guaranteed && guaranteedSupported);
        if (reliable) {
            target.inbox.push_back(std::move(c));
        } else {
            // The rolls come from one seeded generator, so the same seed, settings and calls
            // repeat the same faults. Adding or moving a roll can change every later outcome.
            if (Roll() < faults.lossPercent) {
                ++stats.lost;
                return;
            }
            int copies = 1;
            if (Roll() < faults.duplicatePercent) {
                ++copies;
                ++stats.duplicated;
            }
            for (int i = 0; i < copies; ++i) {
                Copy one = c;
                if (faults.maxDelayMs) one.deliverAt += uint32_t(rng() % (faults.maxDelayMs + 1));
                if (!target.inbox.empty() && Roll() < faults.reorderPercent) {
                    // With two copies waiting, back is 1 or 2, so the new one goes before the last
                    // or before both; with ten waiting it passes at most four. Those passed may be
                    // system messages or meant for other players of the machine.
                    size_t back = 1 + rng() % std::min<size_t>(4, target.inbox.size());
                    target.inbox.insert(target.inbox.end() - std::ptrdiff_t(back), std::move(one));
                    ++stats.reordered;
                } else {
                    target.inbox.push_back(std::move(one));
                }
            }
        }
        // Given even when the copy is held back, so the player may find nothing due yet; NotifyDue
        // can wake him again later.
        if (p.notify) wake.push_back(p.notify);
    }

    void RemovePlayer(DPID id, Wakeups& wake) {
        auto it = players.find(id);
        if (it == players.end()) return;
        int m = it->second.machine;
        players.erase(it);
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        // Copies to him that nobody will take.
        for (Machine& mm : machines)
            std::erase_if(mm.inbox, [&](const Copy& c) { return c.to == id; });
        PostSystemToOthers(m, {DPSYS_DESTROYPLAYERORGROUP, DPPLAYERTYPE_PLAYER, id}, wake);
    }

    // Serves both Close and Disconnect. A repeated call ends at the Live check, so the others are
    // not told twice.
    void Drop(int m, bool sessionLost, Wakeups& wake) {
        if (!Live(m)) return;
        std::vector<DPID> mine;
        for (DPID id : order)
            if (players.at(id).machine == m) mine.push_back(id);
        // Must come before the removals, since WakeMachine finds the callbacks through players and
        // this machine's entries are about to go.
        WakeMachine(m, wake);
        for (DPID id : mine)
            RemovePlayer(id, wake);
        if (sessionLost) {
            // Emptied so that the loss is the one message left for this machine to receive.
            machines[m].inbox.clear();
            Copy c{DPID_SYSMSG, 0, EncodeSystemMessage({DPSYS_SESSIONLOST, 0, 0}), win::GetTickCount()};
            machines[m].inbox.push_back(std::move(c));
        }
        machines[m].connected = false;
        if (host == m) {
            host = -1;
            for (int i = 0; i < int(machines.size()); ++i)
                if (machines[i].connected) {
                    // Machines are appended as they connect, so the lowest connected index is the
                    // oldest: if 0 drops after 1 has gone, 2 becomes host.
                    host = i;
                    PostSystem(i, {DPSYS_HOST, 0, 0}, wake);
                    break;
                }
        }
    }

    // Call without holding the mutex: it is not recursive, so a callback that calls Receive would
    // deadlock. The list holds copies of the callbacks, which may run after their player is
    // removed, so what they capture must still be alive then.
    static void Wake(const Wakeups& wake) {
        for (const ArrivalNotify& n : wake)
            n();
    }
};

// ---- FakeSession ----

FakeSession::FakeSession(std::shared_ptr<FakeHub> hub, int machine)
    : hub_(std::move(hub)), machine_(machine) {}

FakeSession::~FakeSession() {
    Close();
}

HRESULT FakeSession::GetCaps(uint32_t flags, Caps& caps) {
    std::lock_guard lock(hub_->mutex);
    if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
    caps = {};
    if (hub_->host == machine_) caps.flags |= DPCAPS_ISHOST;
    if ((flags & DPGETCAPS_GUARANTEED) && hub_->guaranteedSupported) caps.flags |= DPCAPS_GUARANTEEDSUPPORTED;
    caps.maxBufferSize = kMaxMessageSize;
    return DP_OK;
}

HRESULT FakeSession::CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data,
                                  uint32_t size, uint32_t flags, DPID& id) {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
        if (size && !data) return DPERR_INVALIDPARAMS;
        if (flags & DPPLAYER_SERVERPLAYER) {
            // The server player has a fixed id, so a second one is refused. He is not held to
            // maxPlayers, but counts towards it when others are created.
            if (hub_->host != machine_ || hub_->players.count(DPID_SERVERPLAYER)) return DPERR_INVALIDPARAMS;
            id = DPID_SERVERPLAYER;
        } else {
            if (hub_->desc.maxPlayers && hub_->players.size() >= hub_->desc.maxPlayers) return DPERR_GENERIC;
            id = hub_->nextId;
            // Ids run 0x3A0100, 0x3A0201, 0x3A0302 and so on; destroying a player does not give
            // his id back.
            hub_->nextId += 0x101;
        }
        const uint8_t* b = static_cast<const uint8_t*>(data);
        hub_->players[id] = Player{shortName, std::vector<uint8_t>(b, b + size), machine_, std::move(notify)};
        hub_->order.push_back(id);
        hub_->PostSystemToOthers(machine_, {DPSYS_CREATEPLAYERORGROUP, DPPLAYERTYPE_PLAYER, id}, wake);
    }
    FakeHub::Wake(wake);
    return DP_OK;
}

HRESULT FakeSession::DestroyPlayer(DPID id) {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        auto it = hub_->players.find(id);
        if (it == hub_->players.end() || it->second.machine != machine_) return DPERR_INVALIDPLAYER;
        hub_->RemovePlayer(id, wake);
    }
    FakeHub::Wake(wake);
    return DP_OK;
}

HRESULT FakeSession::EnumPlayers(std::vector<DPID>& players) {
    std::lock_guard lock(hub_->mutex);
    if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
    players = hub_->order;
    return DP_OK;
}

HRESULT FakeSession::GetPlayerName(DPID id, std::string& shortName) {
    std::lock_guard lock(hub_->mutex);
    auto it = hub_->players.find(id);
    if (it == hub_->players.end()) return DPERR_INVALIDPLAYER;
    shortName = it->second.name;
    return DP_OK;
}

HRESULT FakeSession::GetPlayerData(DPID id, std::vector<uint8_t>& data) {
    std::lock_guard lock(hub_->mutex);
    auto it = hub_->players.find(id);
    if (it == hub_->players.end()) return DPERR_INVALIDPLAYER;
    data = it->second.data;
    return DP_OK;
}

HRESULT FakeSession::SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
        auto it = hub_->players.find(id);
        if (it == hub_->players.end() || it->second.machine != machine_) return DPERR_INVALIDPLAYER;
        if (size && !data) return DPERR_INVALIDPARAMS;
        const uint8_t* b = static_cast<const uint8_t*>(data);
        it->second.data.assign(b, b + size);
        hub_->PostSystemToOthers(machine_, {DPSYS_SETPLAYERORGROUPDATA, DPPLAYERTYPE_PLAYER, id}, wake);
    }
    FakeHub::Wake(wake);
    return DP_OK;
}

HRESULT FakeSession::GetSessionDesc(SessionDesc& desc) {
    std::lock_guard lock(hub_->mutex);
    if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
    desc = hub_->desc;
    // Counted here, so a value the host stored in currentPlayers has no effect.
    desc.currentPlayers = uint32_t(hub_->players.size());
    return DP_OK;
}

HRESULT FakeSession::SetSessionDesc(const SessionDesc& desc) {
    std::lock_guard lock(hub_->mutex);
    if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
    if (hub_->host != machine_) return DPERR_GENERIC; // only the host describes the session
    hub_->desc = desc;
    return DP_OK;
}

HRESULT FakeSession::Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        if (!hub_->Live(machine_)) return DPERR_SESSIONLOST;
        if ((size && !data) || size > kMaxMessageSize) return DPERR_INVALIDPARAMS;
        auto sender = hub_->players.find(from);
        if (sender == hub_->players.end() || sender->second.machine != machine_) return DPERR_INVALIDPLAYER;
        if (to != DPID_ALLPLAYERS && !hub_->players.count(to)) return DPERR_INVALIDPLAYER;
        // Comes after the parameter checks, so an invalid send does not use up a busy reply.
        if (hub_->busyReplies > 0) {
            --hub_->busyReplies;
            return DPERR_BUSY;
        }
        bool guaranteed = flags & DPSEND_GUARANTEED;
        const uint8_t* b = static_cast<const uint8_t*>(data);
        if (to == DPID_ALLPLAYERS) {
            // Each receiver has his own rolls, so a broadcast can reach some players and miss
            // others.
            for (DPID id : hub_->order)
                if (id != from) hub_->Deliver(machine_, from, id, guaranteed, b, size, wake);
        } else {
            hub_->Deliver(machine_, from, to, guaranteed, b, size, wake);
        }
    }
    FakeHub::Wake(wake);
    return DP_OK;
}

// There is no Live check, so that a dropped machine can still fetch DPSYS_SESSIONLOST.
HRESULT FakeSession::Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) {
    std::lock_guard lock(hub_->mutex);
    if (machine_ < 0 || machine_ >= int(hub_->machines.size())) return DPERR_NOSESSION;
    std::deque<Copy>& inbox = hub_->machines[machine_].inbox;
    uint32_t now = win::GetTickCount();
    for (auto it = inbox.begin(); it != inbox.end(); ++it) {
        // Passing over copies that are not due lets later ones overtake a delayed one.
        if (!win::TickReached(now, it->deliverAt)) continue;
        // With this flag, to is also an input: it names the player whose copies are wanted.
        if ((flags & DPRECEIVE_TOPLAYER) && (it->from == DPID_SYSMSG || it->to != to)) continue;
        // The copy stays queued. For a 10-byte message and a size of 4, size becomes 10 and the
        // caller can retry with a larger buffer.
        if (it->data.size() > size) {
            size = uint32_t(it->data.size());
            return DPERR_BUFFERTOOSMALL;
        }
        from = it->from;
        to = it->to;
        size = uint32_t(it->data.size());
        if (size) std::memcpy(buffer, it->data.data(), size);
        inbox.erase(it);
        return DP_OK;
    }
    return DPERR_NOMESSAGES;
}

HRESULT FakeSession::Close() {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        hub_->Drop(machine_, false, wake);
    }
    FakeHub::Wake(wake);
    return DP_OK;
}

// ---- FakeNetwork ----

FakeNetwork::FakeNetwork(const SessionDesc& desc, const FaultSettings& faults)
    : hub_(std::make_shared<FakeHub>()) {
    hub_->desc = desc;
    SetFaults(faults);
}

FakeNetwork::~FakeNetwork() = default;

std::unique_ptr<FakeSession> FakeNetwork::Connect() {
    std::lock_guard lock(hub_->mutex);
    int m = int(hub_->machines.size());
    hub_->machines.emplace_back();
    // Also true after every machine has dropped, when the next to connect becomes host.
    if (hub_->host < 0) hub_->host = m;
    return std::make_unique<FakeSession>(hub_, m);
}

void FakeNetwork::SetFaults(const FaultSettings& faults) {
    std::lock_guard lock(hub_->mutex);
    hub_->faults = faults;
    // Restarts the random sequence, even when the settings are unchanged.
    hub_->rng.seed(faults.seed);
}

void FakeNetwork::SetGuaranteedSupported(bool on) {
    std::lock_guard lock(hub_->mutex);
    hub_->guaranteedSupported = on;
}

void FakeNetwork::SetBusyReplies(int n) {
    std::lock_guard lock(hub_->mutex);
    hub_->busyReplies = n;
}

void FakeNetwork::Disconnect(const FakeSession& machine, bool sessionLost) {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        hub_->Drop(machine.Machine(), sessionLost, wake);
    }
    FakeHub::Wake(wake);
}

// Wakes a player once for each due copy addressed to him. System messages match no player here;
// their wakeups were given when they were posted.
void FakeNetwork::NotifyDue() {
    FakeHub::Wakeups wake;
    {
        std::lock_guard lock(hub_->mutex);
        uint32_t now = win::GetTickCount();
        for (const Machine& m : hub_->machines)
            for (const Copy& c : m.inbox) {
                auto it = hub_->players.find(c.to);
                if (win::TickReached(now, c.deliverAt) && it != hub_->players.end() && it->second.notify)
                    wake.push_back(it->second.notify);
            }
    }
    FakeHub::Wake(wake);
}

// Includes system messages and whatever is left in the inboxes of dropped machines.
size_t FakeNetwork::PendingCopies() {
    std::lock_guard lock(hub_->mutex);
    size_t n = 0;
    for (const Machine& m : hub_->machines)
        n += m.inbox.size();
    return n;
}

FakeNetworkStats FakeNetwork::Stats() {
    std::lock_guard lock(hub_->mutex);
    return hub_->stats;
}

} // namespace dplay
