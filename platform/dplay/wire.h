// The sockets providers' wire protocol. Over TCP every frame is a u32 body length followed by the
// body: a u8 frame type and that type's fields, little-endian. Over UDP every datagram starts with
// a magic u32 and a u8 kind. Decoding checks every size, count and field against the type's
// layout; anything else is refused, and a peer that sends it is disconnected.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dplay/directplay.h"

namespace dplay::wire {

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kMaxNameBytes = 255;
// The largest frame body: a message of the largest size with its header fields.
constexpr uint32_t kMaxFrameBody = kMaxMessageSize + 64;
constexpr uint32_t kMaxMachines = 64;
constexpr uint32_t kDatagramMagic = 0x31504451; // "QDP1"
// Application messages larger than this travel over the stream even on the datagram connection.
constexpr uint32_t kMaxDatagramPayload = 60000;

enum FrameType : uint8_t {
    kJoin = 1,         // member -> hub: version, instance, rejoin machine (0: new), its secret, tcp/udp ports
    kJoinReply = 2,    // hub -> member: result, machine, token, next id, description
    kMachines = 3,     // hub -> member: every machine of the session with its rejoin secret
    kPlayer = 4,       // both ways: a player with its name and data; announce: a new player
    kSynced = 5,       // hub -> member: the snapshot that followed a join reply is complete
    kCreatePlayer = 6, // member -> hub: request, flags, name, data
    kCreateReply = 7,  // hub -> member: request, result, id
    kDestroyPlayer = 8, // both ways: id
    kPlayerData = 9,    // both ways: id, data
    kSessionDesc = 10,  // hub -> member: description
    kSend = 11,         // member -> hub: from, to, flags, data
    kDeliver = 12,      // hub -> member: from, to, data
    kLeave = 13,        // member -> hub
    kPing = 14,         // both ways
};

enum DatagramKind : uint8_t {
    kQuery = 1,  // searcher -> hub: nonce, application (null: all), zeros up to kQueryBytes
    kAnswer = 2, // hub -> searcher: nonce, tcp port, udp port, description
    kData = 3,   // member <-> hub: token, from, to, data
};

// An answer to a search at its largest: the description with a name of kMaxNameBytes.
constexpr uint32_t kMaxAnswerBytes = 4 + 1 + 4 + 2 + 2 + kSessionDescBytes + 1 + kMaxNameBytes;
// A query is padded to the largest answer, so that a forged sender address gains nothing.
constexpr uint32_t kQueryBytes = kMaxAnswerBytes;

struct MachineEntry {
    uint32_t id = 0;
    uint32_t ipv4 = 0; // host order; 0: the hub's own address as the member knows it
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    // Proves the machine when it reconnects to a new hub (0: none; the hub hands them out).
    uint64_t secret = 0;
    bool operator==(const MachineEntry&) const = default;
};

// One decoded frame or datagram; which fields mean something depends on its type.
struct Frame {
    uint8_t type = 0;
    uint32_t version = 0;
    uint32_t machine = 0;
    uint32_t token = 0;
    uint32_t nextId = 0;
    uint32_t request = 0;
    int32_t result = 0;
    uint32_t id = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t flags = 0;
    uint32_t nonce = 0;
    uint64_t secret = 0;
    bool announce = false;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    Guid guid;
    std::string name;
    std::vector<uint8_t> data;
    SessionDesc2 desc;
    std::vector<MachineEntry> machines;
};

// A whole TCP frame, length prefix included.
std::vector<uint8_t> Join(const Guid& instance, uint32_t rejoinMachine, uint16_t tcpPort, uint16_t udpPort,
                          uint64_t secret = 0);
std::vector<uint8_t> JoinReply(HRESULT result, uint32_t machine, uint32_t token, uint32_t nextId,
                               const SessionDesc2& desc);
std::vector<uint8_t> Machines(const std::vector<MachineEntry>& machines);
std::vector<uint8_t> Player(bool announce, DPID id, uint32_t machine, const std::string& name,
                            const std::vector<uint8_t>& data);
std::vector<uint8_t> Synced();
std::vector<uint8_t> CreatePlayer(uint32_t request, uint32_t flags, const std::string& name,
                                  std::span<const uint8_t> data);
std::vector<uint8_t> CreateReply(uint32_t request, HRESULT result, DPID id);
std::vector<uint8_t> DestroyPlayer(DPID id);
std::vector<uint8_t> PlayerData(DPID id, std::span<const uint8_t> data);
std::vector<uint8_t> SessionDescFrame(const SessionDesc2& desc);
std::vector<uint8_t> Send(DPID from, DPID to, uint32_t flags, std::span<const uint8_t> data);
std::vector<uint8_t> Deliver(DPID from, DPID to, std::span<const uint8_t> data);
std::vector<uint8_t> Leave();
std::vector<uint8_t> Ping();

// The whole frame for a decoded one (the fields its type uses).
std::vector<uint8_t> EncodeFrame(const Frame& f);

// The body of one frame (without its length prefix); nullopt when it is not a valid frame.
std::optional<Frame> DecodeFrame(std::span<const uint8_t> body);

std::vector<uint8_t> Query(uint32_t nonce, const Guid& application);
std::vector<uint8_t> Answer(uint32_t nonce, uint16_t tcpPort, uint16_t udpPort, const SessionDesc2& desc);
std::vector<uint8_t> Data(uint32_t token, DPID from, DPID to, std::span<const uint8_t> data);
std::optional<Frame> DecodeDatagram(std::span<const uint8_t> bytes);

} // namespace dplay::wire
