// The DirectPlay object the game creates before it hosts or joins: the connections (service
// providers) it offers, the initialisation of one of them, the sessions that can be found on it,
// and opening a session, after which the object is the Session of dplay.h. Also the lobby
// settings a launcher hands to the program. Providers implement DirectPlay; the program makes its
// object through CreateDirectPlay, which tests may redirect to in-process providers.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dplay/dplay.h"

namespace dplay {

struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
    bool IsNull() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (case-insensitive); nullopt when malformed.
    static std::optional<Guid> Parse(std::string_view text);
    std::string ToString() const;
    // A fresh random value (session instances).
    static Guid Random();
};

// More results of this layer's own numbering.
constexpr HRESULT DPERR_ALREADYINITIALIZED = int32_t(0x80D00009);
constexpr HRESULT DPERR_NOSESSIONS = int32_t(0x80D0000A);
constexpr HRESULT DPERR_NOCONNECTION = int32_t(0x80D0000B);
constexpr HRESULT DPERR_UNINITIALIZED = int32_t(0x80D0000C);
constexpr HRESULT DPERR_CANTCREATESESSION = int32_t(0x80D0000D);
constexpr HRESULT DPERR_NONEWPLAYERS = int32_t(0x80D0000E);
constexpr HRESULT DPERR_CONNECTIONLOST = int32_t(0x80D0000F);

// Session description flags.
constexpr uint32_t DPSESSION_NEWPLAYERSDISABLED = 0x01;
constexpr uint32_t DPSESSION_MIGRATEHOST = 0x04;
constexpr uint32_t DPSESSION_JOINDISABLED = 0x20;
constexpr uint32_t DPSESSION_KEEPALIVE = 0x40;

// EnumConnections.
constexpr uint32_t DPCONNECTION_DIRECTPLAY = 0x1;
// EnumSessions.
constexpr uint32_t DPENUMSESSIONS_AVAILABLE = 0x1;
constexpr uint32_t DPENUMSESSIONS_ALL = 0x2;
constexpr uint32_t DPENUMSESSIONS_ASYNC = 0x10;
constexpr uint32_t DPENUMSESSIONS_STOPASYNC = 0x20;
// The flag handed to the session lister on the call that carries no session.
constexpr uint32_t DPESC_TIMEDOUT = 0x1;
// Open.
constexpr uint32_t DPOPEN_JOIN = 0x1;
constexpr uint32_t DPOPEN_CREATE = 0x2;
// GetPlayerFlags.
constexpr uint32_t DPPLAYER_LOCAL = 0x8;
constexpr uint32_t DPPLAYER_SPECTATOR = 0x2;

// The byte form of a session description as the game keeps it (its session table holds these):
// 0 u32 size (80), 4 u32 flags, 8 guidInstance, 24 guidApplication, 40 u32 maxPlayers,
// 44 u32 currentPlayers, 48 u32 name length (bytes, at most 255, the text itself travels apart),
// 52 u32 reserved (0), 56 u32 user1, 60 user2, 64 user3, 68 user4, 72 u32 0, 76 u32 0.
constexpr uint32_t kSessionDescBytes = 80;

struct SessionDesc2 : SessionDesc {
    Guid guidInstance;
    Guid guidApplication;
};
std::array<uint8_t, kSessionDescBytes> EncodeSessionDesc(const SessionDesc2& desc);
// The name is not part of the 80 bytes; it is given apart.
std::optional<SessionDesc2> DecodeSessionDesc(const uint8_t* bytes, uint32_t size, std::string name);

// A connection a provider offers: its service provider's GUID, its short name (what the
// Connection dialog lists) and its address, as handed to InitializeConnection.
struct Connection {
    Guid serviceProvider;
    std::string shortName;
    std::vector<uint8_t> address;
};

// The service providers of this layer.
extern const Guid DPSPGUID_TCPIP; // sessions over TCP: a guaranteed provider
extern const Guid DPSPGUID_UDP;   // datagrams without a guarantee (the game acknowledges itself)
extern const Guid DPSPGUID_IPX;   // never offered on this platform; the dialogs know its name

// Elements of an address: 16-byte GUID, u32 data size, data.
extern const Guid DPAID_TotalSize;       // u32
extern const Guid DPAID_ServiceProvider; // a service provider GUID
extern const Guid DPAID_INet;            // host name or address, NUL-terminated text
extern const Guid DPAID_INetPort;        // u16
extern const Guid DPAID_LobbyProvider;   // a GUID
struct AddressElement {
    Guid id;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> EncodeAddress(const std::vector<AddressElement>& elements);
// nullopt when an element runs past the end.
std::optional<std::vector<AddressElement>> DecodeAddress(const uint8_t* bytes, size_t size);

// The link speed a provider reports, in hundreds of bits per second (0: unknown).
struct PlayerCaps {
    uint32_t flags = 0;
    uint32_t hundredBaud = 0;
    uint32_t latencyMs = 0;
};

// Called for each connection; return false to stop.
using ConnectionLister = std::function<bool(const Connection& connection)>;
// Called for each session with its description; after the last one once more with null and
// DPESC_TIMEDOUT in flags. Return false to stop. timeoutMs may be rewritten to wait longer.
using SessionLister = std::function<bool(const SessionDesc2* desc, uint32_t& timeoutMs, uint32_t flags)>;

class DirectPlay : public Session {
  public:
    // Lists the connections of this machine (DPCONNECTION_DIRECTPLAY).
    virtual HRESULT EnumConnections(const Guid* application, const ConnectionLister& lister,
                                    uint32_t flags) = 0;
    // Binds the object to a connection; DPERR_ALREADYINITIALIZED when it already is.
    virtual HRESULT InitializeConnection(const std::vector<uint8_t>& address, uint32_t flags) = 0;
    // Lists the sessions found on the connection whose guidApplication equals filter's (all when
    // null). With DPENUMSESSIONS_ASYNC the call answers at once from the sessions found so far and
    // the search goes on in the background until DPENUMSESSIONS_STOPASYNC or Open.
    virtual HRESULT EnumSessions(const SessionDesc2& filter, uint32_t timeoutMs, const SessionLister& lister,
                                 uint32_t flags) = 0;
    // DPOPEN_CREATE: this machine hosts a new session described by desc (a guidInstance is made
    // when none is given). DPOPEN_JOIN: joins the session with desc.guidInstance.
    virtual HRESULT Open(const SessionDesc2& desc, uint32_t flags) = 0;
    virtual HRESULT GetPlayerCaps(DPID id, uint32_t flags, PlayerCaps& caps) = 0;
    // DPERR_INVALIDPLAYER while the session has no such player.
    virtual HRESULT GetPlayerFlags(DPID id, uint32_t& flags) = 0;
    // The open session's description with its instance and application.
    virtual HRESULT GetSessionDesc2(SessionDesc2& desc) = 0;
};

// Makes a DirectPlay object (null when none can be made). By default the sockets providers.
std::unique_ptr<DirectPlay> CreateDirectPlay();
using DirectPlayFactory = std::function<std::unique_ptr<DirectPlay>()>;
// Replaces the factory (tests); an empty one restores the default. Answers the previous one.
DirectPlayFactory SetDirectPlayFactory(DirectPlayFactory factory);

// Asked by a provider whose connection names no host, at the connection's first search (never
// for hosting): fills "host" or "host:port" (it comes in holding what was typed before) and
// answers true, or answers false to cancel. An empty text means: search this machine and the
// local network. The shell installs a native dialog; without a prompt the search is local.
using AddressPrompt = std::function<bool(std::string& hostAndPort)>;
void SetAddressPrompt(AddressPrompt prompt);
AddressPrompt CurrentAddressPrompt();

// True when a typed "host" or "host:port" names a computer the sockets providers can search:
// it parses and its name resolves (to IPv4). Blocks while the name is looked up.
bool CanResolveHost(const std::string& hostAndPort);

// Lobby launch: the settings a launcher hands to the program.
constexpr uint32_t DPLCONNECTION_JOINSESSION = 0x1;
constexpr uint32_t DPLCONNECTION_CREATESESSION = 0x2;
struct LobbySettings {
    uint32_t flags = 0; // DPLCONNECTION_CREATESESSION or DPLCONNECTION_JOINSESSION
    SessionDesc2 session;
    std::string playerShortName;
    std::vector<uint8_t> address; // the connection's address (elements as above)
};

class Lobby {
  public:
    virtual ~Lobby() = default;
    virtual HRESULT GetConnectionSettings(LobbySettings& settings) = 0;
    virtual HRESULT SetConnectionSettings(const LobbySettings& settings) = 0;
    // Opens (creates or joins) the session the settings name, on the connection they name.
    virtual HRESULT Connect(std::unique_ptr<DirectPlay>& object) = 0;
};

// The lobby that launched this process, or null when none did.
std::unique_ptr<Lobby> OpenLaunchingLobby();

} // namespace dplay
