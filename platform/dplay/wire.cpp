/*
 * Encodes and decodes what the sockets providers exchange, holding no state between calls. Stream
 * frames are built by chaining field writers on a temporary FrameWriter, whose Finish fills in the
 * length; datagrams are written straight into a vector and carry no overall length. On the way in,
 * DecodeFrame takes a body already stripped of its prefix and DecodeDatagram a whole datagram, and
 * both read through a FieldReader that remembers failures, so validity is judged once at the end.
 * Fields have no tags: a builder and its decoding case must list the same fields in the same order
 * and change together.
 */
#include "platform/dplay/wire.h"

#include <algorithm>
#include <cstring>

#include "platform/win/byte_order.h"

namespace dplay::wire {

namespace {

// Builds a frame body and puts the length in front at the end.
class FrameWriter {
  public:
    // The zero holds the place of the length prefix, which is known only once the last field is
    // written; Finish overwrites it.
    explicit FrameWriter(uint8_t type) : w_(out_) {
        w_.u32(0);
        w_.u8(type);
    }
    FrameWriter& u8(uint8_t v) {
        w_.u8(v);
        return *this;
    }
    FrameWriter& u16(uint16_t v) {
        w_.u16(v);
        return *this;
    }
    FrameWriter& u32(uint32_t v) {
        w_.u32(v);
        return *this;
    }
    FrameWriter& u64(uint64_t v) {
        // The low half goes first, which makes the eight bytes plain little-endian:
        // 0x0000000200000001 is written as 1, then 2. FieldReader::u64 reads the halves in that
        // order.
        w_.u32(uint32_t(v));
        w_.u32(uint32_t(v >> 32));
        return *this;
    }
    FrameWriter& guid(const Guid& g) {
        w_.bytes(g.bytes.data(), 16);
        return *this;
    }
    // Names are cut to kMaxNameBytes; callers refuse longer ones where it matters.
    FrameWriter& name(const std::string& s) {
        // The limit of 255 is also the largest value the one-byte length can hold, so raising
        // kMaxNameBytes would make the cast below wrap.
        size_t n = std::min<size_t>(s.size(), kMaxNameBytes);
        w_.u8(uint8_t(n));
        w_.bytes(s.data(), n);
        return *this;
    }
    FrameWriter& blob(std::span<const uint8_t> d) {
        // The size is not checked here, but FieldReader::blob refuses more than kMaxMessageSize,
        // so a caller has to stay within that for the frame to be accepted.
        w_.u32(uint32_t(d.size()));
        w_.bytes(d.data(), d.size());
        return *this;
    }
    // The fixed-size block has no room for the session name, which follows as an ordinary
    // length-prefixed name.
    FrameWriter& desc(const SessionDesc2& d) {
        std::array<uint8_t, kSessionDescBytes> b = EncodeSessionDesc(d);
        w_.bytes(b.data(), b.size());
        return name(d.sessionName);
    }
    // The length counts the body only, not its own four bytes: a ping is 5 bytes long and says 1.
    // The buffer is moved out, so a writer can finish just once.
    std::vector<uint8_t> Finish() {
        le::Put32(out_.data(), uint32_t(out_.size() - 4));
        return std::move(out_);
    }

  private:
    // Must stay declared before w_, which is constructed from it; members are initialised in
    // declaration order.
    std::vector<uint8_t> out_;
    le::Writer w_;
};

// Reads fields and remembers whether every one was there and valid.
class FieldReader {
  public:
    // Failures stick: a read past the end shows in r_.ok(), a bad value clears valid_, and nothing
    // sets valid_ back. Callers can therefore read a whole layout and test done() once, but must
    // not use the fields before that.
    explicit FieldReader(std::span<const uint8_t> body) : r_(body) {}
    bool ok() const { return r_.ok() && valid_; }
    // Leftover bytes count as failure too, so a body longer than its type's layout is refused.
    bool done() const { return ok() && r_.remaining() == 0; }
    uint8_t u8() { return r_.u8(); }
    uint16_t u16() { return r_.u16(); }
    uint32_t u32() { return r_.u32(); }
    uint64_t u64() {
        // The low half is read in its own statement because C++ does not fix the order in which
        // the two operands of | are evaluated.
        uint64_t lo = r_.u32();
        return lo | uint64_t(r_.u32()) << 32;
    }
    Guid guid() {
        Guid g;
        r_.bytes(g.bytes.data(), 16);
        return g;
    }
    std::string name() {
        uint8_t n = r_.u8();
        std::span<const uint8_t> s = r_.span(n);
        if (!r_.ok()) return {};
        // A name with a zero byte inside fails the frame; it would read as a shorter name wherever
        // it is handled as a C string. The string is still returned, but done() is false from here
        // on.
        if (std::memchr(s.data(), 0, s.size())) valid_ = false;
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }
    std::vector<uint8_t> blob() {
        uint32_t n = r_.u32();
        // The claimed length is compared with the bytes really present before anything is
        // allocated. A length of 1000 with 10 bytes left fails here instead of reserving 1000
        // bytes.
        if (!r_.ok() || n > kMaxMessageSize || n > r_.remaining()) {
            valid_ = false;
            return {};
        }
        std::span<const uint8_t> s = r_.span(n);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    SessionDesc2 desc() {
        // Block and name are both taken before the check, since DecodeSessionDesc needs the two
        // together. It can still refuse the contents, which fails the frame like any bad field.
        std::span<const uint8_t> b = r_.span(kSessionDescBytes);
        std::string n = name();
        if (!r_.ok()) return {};
        std::optional<SessionDesc2> d = DecodeSessionDesc(b.data(), kSessionDescBytes, std::move(n));
        if (!d) {
            valid_ = false;
            return {};
        }
        return *d;
    }
    // For rules that span fields or belong to one frame type, which the readers above cannot know.
    void fail() { valid_ = false; }

  private:
    le::Reader r_;
    bool valid_ = true;
};

} // namespace

// The version goes first, ahead of the fields it governs, and is always this build's own. A
// rejoinMachine of 0 joins as a new machine.
std::vector<uint8_t> Join(const Guid& instance, uint32_t rejoinMachine, uint16_t tcpPort, uint16_t udpPort,
                          uint64_t secret) {
    return FrameWriter(kJoin)
        .u32(kProtocolVersion)
        .guid(instance)
        .u32(rejoinMachine)
        .u64(secret)
        .u16(tcpPort)
        .u16(udpPort)
        .Finish();
}

// The result travels as its unsigned bit pattern and DecodeFrame casts it back, so a negative
// HRESULT such as 0x80004005 keeps its sign.
std::vector<uint8_t> JoinReply(HRESULT result, uint32_t machine, uint32_t token, uint32_t nextId,
                               const SessionDesc2& desc) {
    return FrameWriter(kJoinReply)
        .u32(uint32_t(result))
        .u32(machine)
        .u32(token)
        .u32(nextId)
        .desc(desc)
        .Finish();
}

std::vector<uint8_t> Machines(const std::vector<MachineEntry>& machines) {
    FrameWriter w(kMachines);
    // The count and the loop share the same cap, since a count that differs from the entries
    // written would make the frame undecodable. With 70 machines, 64 is written, followed by the
    // first 64 entries.
    w.u8(uint8_t(std::min<size_t>(machines.size(), kMaxMachines)));
    for (size_t i = 0; i < machines.size() && i < kMaxMachines; ++i)
        w.u32(machines[i].id)
            .u32(machines[i].ipv4)
            .u16(machines[i].tcpPort)
            .u16(machines[i].udpPort)
            .u64(machines[i].secret);
    return w.Finish();
}

std::vector<uint8_t> Player(bool announce, DPID id, uint32_t machine, const std::string& name,
                            const std::vector<uint8_t>& data) {
    return FrameWriter(kPlayer).u8(announce ? 1 : 0).u32(id).u32(machine).name(name).blob(data).Finish();
}

std::vector<uint8_t> Synced() {
    return FrameWriter(kSynced).Finish();
}

std::vector<uint8_t> CreatePlayer(uint32_t request, uint32_t flags, const std::string& name,
                                  std::span<const uint8_t> data) {
    return FrameWriter(kCreatePlayer).u32(request).u32(flags).name(name).blob(data).Finish();
}

std::vector<uint8_t> CreateReply(uint32_t request, HRESULT result, DPID id) {
    return FrameWriter(kCreateReply).u32(request).u32(uint32_t(result)).u32(id).Finish();
}

std::vector<uint8_t> DestroyPlayer(DPID id) {
    return FrameWriter(kDestroyPlayer).u32(id).Finish();
}

std::vector<uint8_t> PlayerData(DPID id, std::span<const uint8_t> data) {
    return FrameWriter(kPlayerData).u32(id).blob(data).Finish();
}

std::vector<uint8_t> SessionDescFrame(const SessionDesc2& desc) {
    return FrameWriter(kSessionDesc).desc(desc).Finish();
}

std::vector<uint8_t> Send(DPID from, DPID to, uint32_t flags, std::span<const uint8_t> data) {
    return FrameWriter(kSend).u32(from).u32(to).u32(flags).blob(data).Finish();
}

// Carries no flags, unlike Send, so a decoded kDeliver leaves Frame::flags at 0.
std::vector<uint8_t> Deliver(DPID from, DPID to, std::span<const uint8_t> data) {
    return FrameWriter(kDeliver).u32(from).u32(to).blob(data).Finish();
}

std::vector<uint8_t> Leave() {
    return FrameWriter(kLeave).Finish();
}

std::vector<uint8_t> Ping() {
    return FrameWriter(kPing).Finish();
}

// The inverse of DecodeFrame, except that it returns the length prefix as well. Frame::version is
// not used, because Join writes kProtocolVersion itself. kPing has no case of its own and takes
// the default.
std::vector<uint8_t> EncodeFrame(const Frame& f) {
    switch (f.type) {
    case kJoin:
        return Join(f.guid, f.machine, f.tcpPort, f.udpPort, f.secret);
    case kJoinReply:
        return JoinReply(f.result, f.machine, f.token, f.nextId, f.desc);
    case kMachines:
        return Machines(f.machines);
    case kPlayer:
        return Player(f.announce, f.id, f.machine, f.name, f.data);
    case kSynced:
        return Synced();
    case kCreatePlayer:
        return CreatePlayer(f.request, f.flags, f.name, f.data);
    case kCreateReply:
        return CreateReply(f.request, f.result, f.id);
    case kDestroyPlayer:
        return DestroyPlayer(f.id);
    case kPlayerData:
        return PlayerData(f.id, f.data);
    case kSessionDesc:
        return SessionDescFrame(f.desc);
    case kSend:
        return Send(f.from, f.to, f.flags, f.data);
    case kDeliver:
        return Deliver(f.from, f.to, f.data);
    case kLeave:
        return Leave();
    default:
        return Ping();
    }
}

// The cases only collect fields and mark bad values; the single done() check after the switch
// decides, so a partly filled Frame never leaves this function.
std::optional<Frame> DecodeFrame(std::span<const uint8_t> body) {
    if (body.empty() || body.size() > kMaxFrameBody) return std::nullopt;
    FieldReader r(body);
    Frame f;
    f.type = r.u8();
    switch (f.type) {
    case kJoin:
        f.version = r.u32();
        f.guid = r.guid();
        f.machine = r.u32();
        f.secret = r.u64();
        f.tcpPort = r.u16();
        f.udpPort = r.u16();
        // There is no negotiation: a join from any other protocol version is an invalid frame.
        if (f.version != kProtocolVersion) r.fail();
        break;
    case kJoinReply:
        f.result = int32_t(r.u32());
        f.machine = r.u32();
        f.token = r.u32();
        f.nextId = r.u32();
        f.desc = r.desc();
        break;
    case kMachines: {
        uint8_t n = r.u8();
        // A count of 65 fails here, and the r.ok() in the loop condition then keeps the loop from
        // running at all. The same condition stops a list that ends early at the entry where the
        // bytes run out.
        if (n > kMaxMachines) r.fail();
        for (uint8_t i = 0; i < n && r.ok(); ++i) {
            MachineEntry m;
            m.id = r.u32();
            m.ipv4 = r.u32();
            m.tcpPort = r.u16();
            m.udpPort = r.u16();
            m.secret = r.u64();
            // 0 cannot name a machine, as in a join it means a new one.
            if (m.id == 0) r.fail();
            f.machines.push_back(m);
        }
        break;
    }
    case kPlayer: {
        uint8_t a = r.u8();
        // Only 0 and 1 are accepted, so every valid player frame has exactly one encoding of the
        // flag.
        if (a > 1) r.fail();
        f.announce = a == 1;
        f.id = r.u32();
        f.machine = r.u32();
        f.name = r.name();
        f.data = r.blob();
        if (f.id == 0 || f.id == DPID_UNKNOWN || f.machine == 0) r.fail();
        break;
    }
    // These types have no fields, so done() accepts them only when the body is the type byte
    // alone.
    case kSynced:
    case kLeave:
    case kPing:
        break;
    case kCreatePlayer:
        f.request = r.u32();
        f.flags = r.u32();
        f.name = r.name();
        f.data = r.blob();
        break;
    case kCreateReply:
        f.request = r.u32();
        f.result = int32_t(r.u32());
        f.id = r.u32();
        break;
    case kDestroyPlayer:
        f.id = r.u32();
        break;
    case kPlayerData:
        f.id = r.u32();
        f.data = r.blob();
        break;
    case kSessionDesc:
        f.desc = r.desc();
        break;
    case kSend:
        f.from = r.u32();
        f.to = r.u32();
        f.flags = r.u32();
        f.data = r.blob();
        break;
    case kDeliver:
        f.from = r.u32();
        f.to = r.u32();
        f.data = r.blob();
        break;
    default:
        return std::nullopt;
    }
    if (!r.done()) return std::nullopt;
    return f;
}

std::vector<uint8_t> Query(uint32_t nonce, const Guid& application) {
    std::vector<uint8_t> out;
    le::Writer o(out);
    o.u32(kDatagramMagic);
    o.u8(kQuery);
    o.u32(nonce);
    o.bytes(application.bytes.data(), 16);
    // 25 bytes are written by now (4 + 1 + 4 + 16), and zeros fill the rest up to kQueryBytes.
    // DecodeDatagram insists on that exact size.
    o.zeros(kQueryBytes - out.size());
    return out;
}

// The description is laid out as FrameWriter::desc does it, so FieldReader::desc can read both.
// Cutting the name to kMaxNameBytes also keeps an answer within kMaxAnswerBytes, and so no larger
// than the query it replies to.
std::vector<uint8_t> Answer(uint32_t nonce, uint16_t tcpPort, uint16_t udpPort, const SessionDesc2& desc) {
    std::vector<uint8_t> out;
    le::Writer o(out);
    o.u32(kDatagramMagic);
    o.u8(kAnswer);
    o.u32(nonce);
    o.u16(tcpPort);
    o.u16(udpPort);
    std::array<uint8_t, kSessionDescBytes> b = EncodeSessionDesc(desc);
    o.bytes(b.data(), b.size());
    size_t n = std::min<size_t>(desc.sessionName.size(), kMaxNameBytes);
    o.u8(uint8_t(n));
    o.bytes(desc.sessionName.data(), n);
    return out;
}

// The header takes 21 bytes, so the largest payload the decoder accepts, 60000, gives 60021 bytes,
// below the 65507 that fit one UDP datagram over IPv4. The size is not checked here.
std::vector<uint8_t> Data(uint32_t token, DPID from, DPID to, std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    le::Writer o(out);
    o.u32(kDatagramMagic);
    o.u8(kData);
    o.u32(token);
    o.u32(from);
    o.u32(to);
    o.u32(uint32_t(data.size()));
    o.bytes(data.data(), data.size());
    return out;
}

std::optional<Frame> DecodeDatagram(std::span<const uint8_t> bytes) {
    FieldReader r(bytes);
    if (r.u32() != kDatagramMagic) return std::nullopt;
    Frame f;
    f.type = r.u8();
    switch (f.type) {
    case kQuery: {
        f.nonce = r.u32();
        f.guid = r.guid();
        // Only a query of the full size with its padding all zeros is answered.
        if (bytes.size() != kQueryBytes) return std::nullopt;
        // The padding starts after the 25 bytes of fields. The size check has to come first,
        // because subspan past the end of a shorter datagram is undefined. This case returns by
        // itself, as the padding is never read through r and done() would be false.
        std::span<const uint8_t> pad = bytes.subspan(4 + 1 + 4 + 16);
        if (std::any_of(pad.begin(), pad.end(), [](uint8_t b) { return b != 0; })) return std::nullopt;
        return f;
    }
    case kAnswer:
        f.nonce = r.u32();
        f.tcpPort = r.u16();
        f.udpPort = r.u16();
        f.desc = r.desc();
        // An answer without both ports gives the searcher nothing to connect to.
        if (f.tcpPort == 0 || f.udpPort == 0) r.fail();
        break;
    case kData:
        f.token = r.u32();
        f.from = r.u32();
        f.to = r.u32();
        f.data = r.blob();
        // A limit for datagrams on top of the one blob() applies, as larger messages belong on the
        // stream.
        if (f.data.size() > kMaxDatagramPayload) r.fail();
        break;
    default:
        return std::nullopt;
    }
    if (!r.done()) return std::nullopt;
    return f;
}

} // namespace dplay::wire
