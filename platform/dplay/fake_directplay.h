// In-process DirectPlay objects for tests: several FakeDirectPlay objects share one FakeLan, on
// which the sessions they create can be found and joined. Each open session is a FakeNetwork
// (fake_session.h); the object that created it is its first machine and so its host. Discovery
// is instant: an asynchronous search answers at once with every session on the LAN.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dplay/directplay.h"
#include "platform/dplay/fake_session.h"

namespace dplay {

class FakeLan;

// The connection listed when none is configured: a guaranteed TCP/IP-like provider.
Connection FakeTcpConnection();

class FakeDirectPlay : public DirectPlay {
  public:
    explicit FakeDirectPlay(std::shared_ptr<FakeLan> lan);
    ~FakeDirectPlay() override;

    HRESULT EnumConnections(const Guid* application, const ConnectionLister& lister, uint32_t flags) override;
    HRESULT InitializeConnection(const std::vector<uint8_t>& address, uint32_t flags) override;
    HRESULT EnumSessions(const SessionDesc2& filter, uint32_t timeoutMs, const SessionLister& lister,
                         uint32_t flags) override;
    HRESULT Open(const SessionDesc2& desc, uint32_t flags) override;
    HRESULT GetPlayerCaps(DPID id, uint32_t flags, PlayerCaps& caps) override;
    HRESULT GetPlayerFlags(DPID id, uint32_t& flags) override;
    HRESULT GetSessionDesc2(SessionDesc2& desc) override;

    HRESULT GetCaps(uint32_t flags, Caps& caps) override;
    HRESULT CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data, uint32_t size,
                         uint32_t flags, DPID& id) override;
    HRESULT DestroyPlayer(DPID id) override;
    HRESULT EnumPlayers(std::vector<DPID>& players) override;
    HRESULT GetPlayerName(DPID id, std::string& shortName) override;
    HRESULT GetPlayerData(DPID id, std::vector<uint8_t>& data) override;
    HRESULT SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) override;
    HRESULT GetSessionDesc(SessionDesc& desc) override;
    HRESULT SetSessionDesc(const SessionDesc& desc) override;
    HRESULT Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) override;
    HRESULT Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) override;
    HRESULT Close() override;

    // The machine of the open session (null while none is open), for FakeNetwork::Disconnect.
    std::shared_ptr<FakeSession> Machine();
    // The network of the open session (null while none is open).
    std::shared_ptr<FakeNetwork> Network();
    // The connection InitializeConnection bound (its service provider), null GUID before.
    Guid ServiceProvider();

  private:
    std::shared_ptr<FakeLan> lan_;
    std::mutex mutex_;
    bool initialized_ = false;
    Guid provider_;
    std::shared_ptr<FakeNetwork> network_;
    std::shared_ptr<FakeSession> session_;
    Guid instance_;
    Guid application_;
    std::vector<DPID> local_; // players this object created

    std::shared_ptr<FakeSession> Current();
};

struct FakeLanOptions {
    std::vector<Connection> connections = {FakeTcpConnection()};
    // Whether sessions offer guaranteed sends (FakeNetwork::SetGuaranteedSupported).
    bool guaranteed = true;
    // The faults of sends without a guarantee between machines.
    FaultSettings faults;
    // What GetPlayerCaps reports as the link speed (0: unknown).
    uint32_t hundredBaud = 0;
};

class FakeLan : public std::enable_shared_from_this<FakeLan> {
  public:
    explicit FakeLan(FakeLanOptions options = {});

    // A new DirectPlay object on this LAN.
    std::unique_ptr<FakeDirectPlay> NewDirectPlay();
    // A factory for SetDirectPlayFactory that makes objects on this LAN.
    DirectPlayFactory Factory();

    void SetHundredBaud(uint32_t hundredBaud);
    // The network of a session on the LAN (null when there is none with that instance).
    std::shared_ptr<FakeNetwork> Network(const Guid& instance);
    // Sessions on the LAN that still have a machine, in creation order.
    size_t SessionCount();

  private:
    friend class FakeDirectPlay;
    struct Entry {
        Guid instance;
        Guid application;
        std::shared_ptr<FakeNetwork> network;
        std::vector<std::weak_ptr<FakeSession>> machines;
        // The machine of each player created through a DirectPlay object.
        std::map<DPID, std::weak_ptr<FakeSession>> players;
    };

    // Current descriptions of the live sessions; drops sessions whose machines are all gone.
    std::vector<SessionDesc2> Sessions();
    void Add(Entry entry);
    std::shared_ptr<FakeNetwork> Find(const Guid& instance, std::optional<SessionDesc2>& desc);
    void AddMachine(const Guid& instance, const std::shared_ptr<FakeSession>& machine);
    void AddPlayer(const Guid& instance, DPID id, const std::shared_ptr<FakeSession>& machine);
    // Whether the player's machine is the session's host now.
    bool OnHostMachine(const Guid& instance, DPID id);

    std::mutex mutex_;
    FakeLanOptions options_;
    std::vector<Entry> entries_;
};

} // namespace dplay
