// The sockets providers: a session's host process is its hub. Players' machines connect to it
// over TCP; the hub assigns the DPIDs, stamps the true sender of every message, fans messages out,
// replicates player names and data and the session description, and turns joins, departures and
// lost links into system messages. With DPSESSION_MIGRATEHOST the oldest remaining machine takes
// over as hub when the host leaves and the others reconnect to it, each proving itself by the secret
// the hub gave its machine (the hubs send every member the whole table of them over the stream).
//
// Sessions are found by a UDP query to a small range of ports on this machine and by LAN
// broadcast, or at an address typed in. A connection whose address names no host asks the address
// prompt (when one is installed at InitializeConnection) at its first search, once; hosting never
// asks. A cancel searches this machine and the local network from then on; a text that does not
// parse or resolve fails that search and is asked for again at the next (a search while the
// prompt is open is DPERR_BUSY).
//
// Two connections are offered: TCP/IP, where everything travels on the guaranteed stream, and
// UDP, where application messages travel as datagrams without a guarantee through a seeded fault
// injector; system messages and player data stay on the stream there too.
//
// Settings (environment):
//   QUILFEN_DPLAY_PORT       first port of the range hubs answer searches on (default 28730)
//   QUILFEN_DPLAY_PORTS      number of ports in that range (default 8, at most 64)
//   QUILFEN_DPLAY_BROADCAST  0: search this machine and a typed host only, no LAN broadcast
//   QUILFEN_DPLAY_FAULTS     "seed,loss%,duplicate%,reorder%,maxDelayMs" for the UDP connection
//
// Link speed: GetPlayerCaps reports hundredBaud 0 (unknown); the game then paces as for a fast link.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/dplay/directplay.h"
#include "platform/dplay/fake_session.h"

namespace dplay {

// Sessions a search remembers from answers: anybody who saw a query can answer it for any number.
constexpr size_t kMaxFoundSessions = 256;

struct SocketSettings {
    uint16_t discoveryPort = 28730;
    uint16_t discoveryPorts = 8;
    bool broadcast = true;
    FaultSettings faults;
    // How long a new hub waits for the other machines to reconnect before it drops them.
    uint32_t rejoinGraceMs = 5000;
    // A link silent this long is taken for lost; pings go out after a second of silence.
    uint32_t deadLinkMs = 10000;
    // The default time-out of a session search.
    uint32_t searchTimeoutMs = 1000;

    static SocketSettings FromEnvironment();
};

// The two connections the sockets providers offer.
Connection SocketTcpConnection();
Connection SocketUdpConnection();

class SocketDirectPlay : public DirectPlay {
  public:
    explicit SocketDirectPlay(SocketSettings settings = SocketSettings::FromEnvironment());
    ~SocketDirectPlay() override;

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

    // For tests and diagnostics.
    void SetFaults(const FaultSettings& faults);
    FakeNetworkStats DatagramStats();
    // The port this hub answers searches on (0 while it is no hub); the TCP port it listens on.
    uint16_t DiscoveryPort();
    uint16_t ListenPort();
    bool IsHub();
    // Drops every socket at once, as a crashed process would, without a word to the peers.
    void SimulateCrash();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace dplay
