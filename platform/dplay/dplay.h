// The session layer the game's network code talks to: one session, its players, application
// messages between them, player data, the session description and the system messages that
// tell of players joining and leaving, a lost session and a change of host. Providers (the
// in-process fake for tests, the sockets providers) implement Session.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dplay {

using DPID = uint32_t;
using HRESULT = int32_t;

constexpr DPID DPID_SYSMSG = 0;       // as a sender: a system message
constexpr DPID DPID_ALLPLAYERS = 0;   // as an addressee: every player but the sender
constexpr DPID DPID_SERVERPLAYER = 1; // the host's arbiter
constexpr DPID DPID_UNKNOWN = 0xFFFFFFFF;

// Results of this layer's own numbering. Failures are negative; success is DP_OK.
constexpr HRESULT DP_OK = 0;
constexpr HRESULT DPERR_GENERIC = int32_t(0x80D00001);
constexpr HRESULT DPERR_INVALIDPARAMS = int32_t(0x80D00002);
constexpr HRESULT DPERR_BUSY = int32_t(0x80D00003);
constexpr HRESULT DPERR_BUFFERTOOSMALL = int32_t(0x80D00004);
constexpr HRESULT DPERR_INVALIDPLAYER = int32_t(0x80D00005);
constexpr HRESULT DPERR_NOMESSAGES = int32_t(0x80D00006);
constexpr HRESULT DPERR_SESSIONLOST = int32_t(0x80D00007);
constexpr HRESULT DPERR_NOSESSION = int32_t(0x80D00008);
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// Send flags.
constexpr uint32_t DPSEND_GUARANTEED = 1;

// Receive flags.
constexpr uint32_t DPRECEIVE_ALL = 1;      // any message for any player of this machine
constexpr uint32_t DPRECEIVE_TOPLAYER = 2; // only messages addressed to *to

// GetCaps.
constexpr uint32_t DPGETCAPS_GUARANTEED = 1;
constexpr uint32_t DPCAPS_ISHOST = 0x1;
constexpr uint32_t DPCAPS_GUARANTEEDOPTIMIZED = 0x20;
constexpr uint32_t DPCAPS_GUARANTEEDSUPPORTED = 0x40;

// CreatePlayer flags.
constexpr uint32_t DPPLAYER_SERVERPLAYER = 0x1;

// SetPlayerData flags.
constexpr uint32_t DPSET_GUARANTEED = 1;

// The largest message any provider carries.
constexpr uint32_t kMaxMessageSize = 65536;

struct Caps {
    uint32_t flags = 0;
    uint32_t maxBufferSize = 0;
};

struct SessionDesc {
    uint32_t flags = 0;
    std::string sessionName;
    uint32_t maxPlayers = 0;
    uint32_t currentPlayers = 0;
    uint32_t user[4] = {0, 0, 0, 0};
};

// Called by the provider, on any thread, whenever something arrives for a player.
using ArrivalNotify = std::function<void()>;

class Session {
  public:
    virtual ~Session() = default;

    virtual HRESULT GetCaps(uint32_t flags, Caps& caps) = 0;

    // The server player (DPPLAYER_SERVERPLAYER) is DPID 1 and only the host may create it.
    virtual HRESULT CreatePlayer(const std::string& shortName, ArrivalNotify notify, const void* data,
                                 uint32_t size, uint32_t flags, DPID& id) = 0;
    virtual HRESULT DestroyPlayer(DPID id) = 0;
    // Every player of the session, the server player included, in the order they were created.
    virtual HRESULT EnumPlayers(std::vector<DPID>& players) = 0;
    virtual HRESULT GetPlayerName(DPID id, std::string& shortName) = 0;
    virtual HRESULT GetPlayerData(DPID id, std::vector<uint8_t>& data) = 0;
    virtual HRESULT SetPlayerData(DPID id, const void* data, uint32_t size, uint32_t flags) = 0;
    virtual HRESULT GetSessionDesc(SessionDesc& desc) = 0;
    virtual HRESULT SetSessionDesc(const SessionDesc& desc) = 0;

    // Sends from a player of this machine to a player or to all (DPID_ALLPLAYERS, which reaches
    // every player but the sender). The provider stamps the true sender; the receiver sees its
    // own DPID as the addressee.
    virtual HRESULT Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) = 0;

    // Takes the next message for this machine's players (DPRECEIVE_ALL) or for *to alone
    // (DPRECEIVE_TOPLAYER). size is the buffer's size on the way in and the message's on the way
    // out; a message that does not fit stays queued and DPERR_BUFFERTOOSMALL is answered.
    // System messages come from DPID_SYSMSG, encoded as in system_message.h.
    virtual HRESULT Receive(DPID& from, DPID& to, uint32_t flags, void* buffer, uint32_t& size) = 0;

    virtual HRESULT Close() = 0;
};

} // namespace dplay
