/*
 * Plays a network of DirectPlay objects inside one process. FakeLan is the meeting place: it lists
 * the sessions, each with its FakeNetwork, machines and players, and holds the shared options. A
 * FakeDirectPlay is bound by InitializeConnection, finds sessions with EnumSessions, and gets a
 * FakeSession from Open, on a new network added to the list or on one found there. It then passes
 * the Session calls to that FakeSession; without one they answer DPERR_NOSESSION, Close aside. An
 * object never holds its own mutex and the lan's at the same time.
 */
#include "platform/dplay/fake_directplay.h"

#include <algorithm>

namespace dplay {

namespace {

std::vector<uint8_t> ProviderAddress(const Guid& provider) {
    std::vector<uint8_t> sp(provider.bytes.begin(), provider.bytes.end());
    // The total size counts both elements: two headers of 20 bytes, 4 + 16 bytes of data.
    uint32_t total = 20 + 4 + 20 + 16;
    // Low byte first, so the total of 60 is stored as 3C 00 00 00.
    std::vector<uint8_t> size = {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16),
                                 uint8_t(total >> 24)};
    return EncodeAddress({{DPAID_TotalSize, size}, {DPAID_ServiceProvider, sp}});
}

// Shared by EnumSessions and Open, so a session left out of the available list is also refused to
// a joiner. A maxPlayers of 0 means no limit; with 4, a session of 3 has room and one of 4 is
// full.
bool Available(const SessionDesc2& d) {
    if (d.flags & (DPSESSION_JOINDISABLED | DPSESSION_NEWPLAYERSDISABLED)) return false;
    return d.maxPlayers == 0 || d.currentPlayers < d.maxPlayers;
}

} // namespace

Connection FakeTcpConnection() {
    return Connection{DPSPGUID_TCPIP, "TCP/IP Connection", ProviderAddress(DPSPGUID_TCPIP)};
}

// ---- FakeLan ----

FakeLan::FakeLan(FakeLanOptions options) : options_(std::move(options)) {}

// shared_from_this needs the lan to be owned by a shared_ptr already. The object is given a share
// of it, so the lan outlives the objects made here.
std::unique_ptr<FakeDirectPlay> FakeLan::NewDirectPlay() {
    return std::make_unique<FakeDirectPlay>(shared_from_this());
}

DirectPlayFactory FakeLan::Factory() {
    std::shared_ptr<FakeLan> self = shared_from_this();
    return [self]() -> std::unique_ptr<DirectPlay> { return self->NewDirectPlay(); };
}

void FakeLan::SetHundredBaud(uint32_t hundredBaud) {
    std::lock_guard lock(mutex_);
    options_.hundredBaud = hundredBaud;
}

// Looks at the list as it stands and drops nothing, unlike Sessions, so it can still answer the
// network of a session whose machines have closed.
std::shared_ptr<FakeNetwork> FakeLan::Network(const Guid& instance) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.instance == instance) return e.network;
    return nullptr;
}

size_t FakeLan::SessionCount() {
    return Sessions().size();
}

// Takes each session's description from the first of its machines that is alive and answers, and
// drops a session when none does. Listing is therefore also what clears out ended sessions;
// SessionCount and Find do so too, through this method.
std::vector<SessionDesc2> FakeLan::Sessions() {
    std::lock_guard lock(mutex_);
    std::vector<SessionDesc2> found;
    for (auto it = entries_.begin(); it != entries_.end();) {
        bool live = false;
        for (const std::weak_ptr<FakeSession>& w : it->machines) {
            std::shared_ptr<FakeSession> m = w.lock();
            SessionDesc d;
            if (m && m->GetSessionDesc(d) == DP_OK) {
                SessionDesc2 d2;
                static_cast<SessionDesc&>(d2) = d;
                d2.guidInstance = it->instance;
                d2.guidApplication = it->application;
                found.push_back(d2);
                live = true;
                break;
            }
        }
        it = live ? it + 1 : entries_.erase(it);
    }
    return found;
}

void FakeLan::Add(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Must be called without the mutex, as Sessions locks it too. The lock is free between the listing
// and the second look, so another thread may remove the entry meanwhile; desc is then set though
// null is returned, and Open tests both.
std::shared_ptr<FakeNetwork> FakeLan::Find(const Guid& instance, std::optional<SessionDesc2>& desc) {
    for (const SessionDesc2& d : Sessions())
        if (d.guidInstance == instance) {
            desc = d;
            std::lock_guard lock(mutex_);
            for (const Entry& e : entries_)
                if (e.instance == instance) return e.network;
        }
    return nullptr;
}

void FakeLan::AddMachine(const Guid& instance, const std::shared_ptr<FakeSession>& machine) {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.instance == instance) e.machines.push_back(machine);
}

void FakeLan::AddPlayer(const Guid& instance, DPID id, const std::shared_ptr<FakeSession>& machine) {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.instance == instance) e.players[id] = machine;
}

// Follows the player to its machine and asks that machine whether it is the host, so the answer is
// the present one and not the one at creation. An unknown player, a machine that is gone or a
// failed GetCaps gives false.
bool FakeLan::OnHostMachine(const Guid& instance, DPID id) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        if (e.instance != instance) continue;
        auto it = e.players.find(id);
        std::shared_ptr<FakeSession> machine = it == e.players.end() ? nullptr : it->second.lock();
        Caps caps;
        return machine && machine->GetCaps(0, caps) == DP_OK && (caps.flags & DPCAPS_ISHOST);
    }
    return false;
}

// ---- FakeDirectPlay ----
//
// The object's own mutex guards only its fields; it is never held across a call of the session,
// since the session wakes players (whose callbacks may call back in) from inside its calls.

FakeDirectPlay::FakeDirectPlay(std::shared_ptr<FakeLan> lan) : lan_(std::move(lan)) {}

FakeDirectPlay::~FakeDirectPlay() {
    Close();
}

// Hands out a share of the session, so it lives through the caller's use of it even if Close drops
// session_ meanwhile.
std::shared_ptr<FakeSession> FakeDirectPlay::Current() {
    std::lock_guard lock(mutex_);
    return session_;
}

std::shared_ptr<FakeSession> FakeDirectPlay::Machine() {
    return Current();
}

std::shared_ptr<FakeNetwork> FakeDirectPlay::Network() {
    std::lock_guard lock(mutex_);
    return network_;
}

Guid FakeDirectPlay::ServiceProvider() {
    std::lock_guard lock(mutex_);
    return provider_;
}

HRESULT FakeDirectPlay::EnumConnections(const Guid* application, const ConnectionLister& lister,
                                        uint32_t flags) {
    if (!lister) return DPERR_INVALIDPARAMS;
    std::vector<Connection> connections;
    {
        std::lock_guard lock(lan_->mutex_);
        connections = lan_->options_.connections;
    }
    for (const Connection& c : connections)
        if (!lister(c)) break;
    return DP_OK;
}

// Only a 16-byte service provider element counts; others are passed over, and the last of several
// wins. The address is judged before the binding, so a bad address on a bound object answers
// DPERR_INVALIDPARAMS.
HRESULT FakeDirectPlay::InitializeConnection(const std::vector<uint8_t>& address, uint32_t flags) {
    std::optional<std::vector<AddressElement>> elements = DecodeAddress(address.data(), address.size());
    if (!elements) return DPERR_INVALIDPARAMS;
    std::optional<Guid> provider;
    for (const AddressElement& e : *elements)
        if (e.id == DPAID_ServiceProvider && e.data.size() == 16) {
            Guid g;
            std::copy(e.data.begin(), e.data.end(), g.bytes.begin());
            provider = g;
        }
    if (!provider) return DPERR_INVALIDPARAMS;
    bool known = false;
    {
        std::lock_guard lock(lan_->mutex_);
        for (const Connection& c : lan_->options_.connections)
            known = known || c.serviceProvider == *provider;
    }
    if (!known) return DPERR_INVALIDPARAMS;
    std::lock_guard lock(mutex_);
    if (initialized_) return DPERR_ALREADYINITIALIZED;
    initialized_ = true;
    provider_ = *provider;
    return DP_OK;
}

HRESULT FakeDirectPlay::EnumSessions(const SessionDesc2& filter, uint32_t timeoutMs,
                                     const SessionLister& lister, uint32_t flags) {
    {
        std::lock_guard lock(mutex_);
        if (!initialized_) return DPERR_UNINITIALIZED;
    }
    if (flags & DPENUMSESSIONS_STOPASYNC) return DP_OK; // nothing runs in the background here
    if (!lister) return DPERR_INVALIDPARAMS;
    for (;;) {
        // Walks a copy taken afresh each round, with the lan unlocked, so the lister may open or
        // close sessions.
        for (const SessionDesc2& d : lan_->Sessions()) {
            if (!filter.guidApplication.IsNull() && d.guidApplication != filter.guidApplication) continue;
            // DPENUMSESSIONS_ALL overrides DPENUMSESSIONS_AVAILABLE, and with neither flag full
            // and closed sessions are listed too.
            if ((flags & DPENUMSESSIONS_AVAILABLE) && !(flags & DPENUMSESSIONS_ALL) && !Available(d))
                continue;
            // A fresh copy per session: a time-out rewritten on these calls is dropped, and only
            // one rewritten on the closing call carries into the next round.
            uint32_t t = timeoutMs;
            if (!lister(&d, t, 0)) return DP_OK;
        }
        uint32_t t = timeoutMs;
        // A lister that asks to go on after the time-out gets another round, as a real search
        // would; an asynchronous call always ends here.
        if (!lister(nullptr, t, DPESC_TIMEDOUT) || (flags & DPENUMSESSIONS_ASYNC)) return DP_OK;
        // Nothing waits for this time; it is only what the lister sees next round. A synchronous
        // search goes on until the lister answers false.
        timeoutMs = t;
    }
}

HRESULT FakeDirectPlay::Open(const SessionDesc2& desc, uint32_t flags) {
    {
        std::lock_guard lock(mutex_);
        if (!initialized_) return DPERR_UNINITIALIZED;
        if (session_) return DPERR_ALREADYINITIALIZED;
    }
    std::shared_ptr<FakeNetwork> network;
    std::shared_ptr<FakeSession> session;
    Guid instance, application;
    if (flags & DPOPEN_CREATE) {
        instance = desc.guidInstance.IsNull() ? Guid::Random() : desc.guidInstance;
        application = desc.guidApplication;
        FaultSettings faults;
        bool guaranteed;
        {
            std::lock_guard lock(lan_->mutex_);
            faults = lan_->options_.faults;
            guaranteed = lan_->options_.guaranteed;
        }
        // Copies the base part, without the GUIDs, which the lan's entry keeps. The caller's
        // player count is cleared, as no player has been created in the new session yet.
        SessionDesc plain = desc;
        plain.currentPlayers = 0;
        network = std::make_shared<FakeNetwork>(plain, faults);
        network->SetGuaranteedSupported(guaranteed);
        session = std::shared_ptr<FakeSession>(network->Connect());
        // Added once a machine is connected: an entry with no live machine would be dropped by the
        // next Sessions call.
        lan_->Add({instance, application, network, {session}, {}});
    } else if (flags & DPOPEN_JOIN) {
        std::optional<SessionDesc2> found;
        network = lan_->Find(desc.guidInstance, found);
        if (!network || !found) return DPERR_NOSESSIONS;
        if (!Available(*found)) return DPERR_NONEWPLAYERS;
        instance = found->guidInstance;
        application = found->guidApplication;
        session = std::shared_ptr<FakeSession>(network->Connect());
        lan_->AddMachine(instance, session);
    } else {
        return DPERR_INVALIDPARAMS;
    }
    std::lock_guard lock(mutex_);
    network_ = std::move(network);
    session_ = std::move(session);
    instance_ = instance;
    application_ = application;
    local_.clear();
    return DP_OK;
}

HRESULT FakeDirectPlay::GetPlayerCaps(DPID id, uint32_t flags, PlayerCaps& caps) {
    std::shared_ptr<FakeSession> s = Current();
    if (!s) return DPERR_NOSESSION;
    std::string name;
    // The name is asked for only to learn whether the player exists; the lan's player table keeps
    // an id after DestroyPlayer, so it couldn't tell.
    if (s->GetPlayerName(id, name) != DP_OK) return DPERR_INVALIDPLAYER;
    Caps sessionCaps;
    HRESULT hr = s->GetCaps(DPGETCAPS_GUARANTEED, sessionCaps);
    if (Failed(hr)) return hr;
    Guid instance;
    {
        std::lock_guard lock(mutex_);
        instance = instance_;
    }
    caps = {};
    // The session's own host bit speaks of this machine, not of the player asked about, so it is
    // masked off and the bit comes from OnHostMachine. That call locks the lan itself and so has
    // to come before the lock below.
    caps.flags = sessionCaps.flags & DPCAPS_GUARANTEEDSUPPORTED;
    if (lan_->OnHostMachine(instance, id)) caps.flags |= DPCAPS_ISHOST;
    std::lock_guard lock(lan_->mutex_);
    caps.hundredBaud = lan_->options_.hundredBaud;
    return DP_OK;
}

HRESULT FakeDirectPlay::GetPlayerFlags(DPID id, uint32_t& flags) {
    std::shared_ptr<FakeSession> s = Current();
    if (!s) return DPERR_NOSESSION;
    std::string name;
    if (s->GetPlayerName(id, name) != DP_OK) return DPERR_INVALIDPLAYER;
    flags = 0;
    if (id == DPID_SERVERPLAYER) flags |= DPPLAYER_SERVERPLAYER;
    std::lock_guard lock(mutex_);
    // local_ holds the ids made through this object, so a host asking about its own server player
    // gets 0x1 | 0x8 = 0x9.
    if (std::find(local_.begin(), local_.end(), id) != local_.end()) flags |= DPPLAYER_LOCAL;
    return DP_OK;
}

HRESULT FakeDirectPlay::GetSessionDesc2(SessionDesc2& desc) {
    std::shared_ptr<FakeSession> s = Current();
    if (!s) return DPERR_NOSESSION;
    SessionDesc d;
    HRESULT hr = s->GetSessionDesc(d);
    if (Failed(hr)) return hr;
    static_cast<SessionDesc&>(desc) = d;
    std::lock_guard lock(mutex_);
    desc.guidInstance = instance_;
    desc.guidApplication = application_;
    return DP_OK;
}

HRESULT FakeDirectPlay::GetCaps(uint32_t flags, Caps& caps) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->GetCaps(flags, caps) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data,
                                     uint32_t size, uint32_t flags, DPID& id) {
    std::shared_ptr<FakeSession> s = Current();
    if (!s) return DPERR_NOSESSION;
    HRESULT hr = s->CreatePlayer(shortName, std::move(notify), data, size, flags, id);
    if (hr == DP_OK) {
        Guid instance;
        {
            std::lock_guard lock(mutex_);
            local_.push_back(id);
            instance = instance_;
        }
        lan_->AddPlayer(instance, id, s);
    }
    return hr;
}

HRESULT FakeDirectPlay::DestroyPlayer(DPID id) {
    std::shared_ptr<FakeSession> s = Current();
    if (!s) return DPERR_NOSESSION;
    HRESULT hr = s->DestroyPlayer(id);
    if (hr == DP_OK) {
        std::lock_guard lock(mutex_);
        std::erase(local_, id);
    }
    return hr;
}

HRESULT FakeDirectPlay::EnumPlayers(std::vector<DPID>& players) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->EnumPlayers(players) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::GetPlayerName(DPID id, std::string& shortName) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->GetPlayerName(id, shortName) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::GetPlayerData(DPID id, std::vector<uint8_t>& data) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->GetPlayerData(id, data) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->SetPlayerData(id, data, size, flags) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::GetSessionDesc(SessionDesc& desc) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->GetSessionDesc(desc) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::SetSessionDesc(const SessionDesc& desc) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->SetSessionDesc(desc) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->Send(from, to, flags, data, size) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) {
    std::shared_ptr<FakeSession> s = Current();
    return s ? s->Receive(from, to, flags, buffer, size) : DPERR_NOSESSION;
}

HRESULT FakeDirectPlay::Close() {
    std::shared_ptr<FakeSession> s;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out under the lock lets one caller alone close the session; a second
        // Close finds null and still answers DP_OK. initialized_ and provider_ are kept, so the
        // object can Open again without InitializeConnection.
        s = std::move(session_);
        network_.reset();
        local_.clear();
    }
    // Called unlocked, as it may wake players. The lan's entry isn't touched here; a later
    // Sessions call drops it once no machine answers.
    if (s) s->Close();
    return DP_OK;
}

} // namespace dplay
