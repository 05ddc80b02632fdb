/*
 * Turns the layer's values into byte or text forms and back, and keeps two process-wide hooks.
 * GUIDs are read from and written to text, session descriptions become 80-byte records, and
 * addresses become runs of elements; the decoders answer nullopt for input that breaks the form,
 * not a partly filled value. The address prompt and the object factory each sit behind a mutex of
 * their own and are copied out under it. CreateDirectPlay calls the factory that was set, or makes
 * the default object when there is none.
 */
#include "platform/dplay/directplay.h"

#include <mutex>
#include <random>

#include "platform/win/byte_order.h"

namespace dplay {

// ---- Guid ----
//
// The bytes are kept in the order a GUID has in memory on the systems whose sessions these
// descriptions come from: the first group little-endian u32, the next two little-endian u16, then
// the last eight bytes as written.

bool Guid::IsNull() const {
    for (uint8_t b : bytes)
        if (b) return false;
    return true;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Positions of the 16 byte values in the text form, in text order.
constexpr int kTextLength = 38;
constexpr int kHexStart[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
// Which byte of the array each text pair fills.
constexpr int kByteOfPair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

// In "{6F1C2A40-...}" pair 0 is 6F and lands in byte 3, pair 3 is 40 and lands in byte 0, so the
// first group is kept as 40 2A 1C 6F.
std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() != size_t(kTextLength) || text.front() != '{' || text.back() != '}') return std::nullopt;
    for (int dash : {9, 14, 19, 24})
        if (text[size_t(dash)] != '-') return std::nullopt;
    Guid g;
    for (int i = 0; i < 16; ++i) {
        int hi = HexValue(text[size_t(kHexStart[i])]);
        int lo = HexValue(text[size_t(kHexStart[i] + 1)]);
        if (hi < 0 || lo < 0) return std::nullopt;
        g.bytes[size_t(kByteOfPair[i])] = uint8_t(hi * 16 + lo);
    }
    return g;
}

std::string Guid::ToString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s(size_t(kTextLength), '-');
    s.front() = '{';
    s.back() = '}';
    for (int i = 0; i < 16; ++i) {
        uint8_t b = bytes[size_t(kByteOfPair[i])];
        s[size_t(kHexStart[i])] = kDigits[b >> 4];
        s[size_t(kHexStart[i] + 1)] = kDigits[b & 15];
    }
    return s;
}

Guid Guid::Random() {
    static std::mutex mutex;
    static std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    Guid g;
    {
        std::lock_guard lock(mutex);
        uint64_t a = rng(), b = rng();
        for (int i = 0; i < 8; ++i) {
            g.bytes[size_t(i)] = uint8_t(a >> (8 * i));
            g.bytes[size_t(8 + i)] = uint8_t(b >> (8 * i));
        }
    }
    // A version 4 value, so that it can never come out null.
    g.bytes[7] = uint8_t((g.bytes[7] & 0x0F) | 0x40);
    // Byte 7 is the high byte of the third group in memory, so the version digit went there; byte
    // 8 gets the variant bits 10, which leaves it between 80 and BF in hex.
    g.bytes[8] = uint8_t((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

// ---- GUID constants of this layer ----

namespace {
// The optional is dereferenced untested, so the text must be well formed. The constants below are
// filled during static initialisation, so static objects of other source files can't count on them
// yet.
Guid Fixed(const char* text) {
    return *Guid::Parse(text);
}
} // namespace

const Guid DPSPGUID_TCPIP = Fixed("{6F1C2A40-93B5-4E27-8D1A-3C52E0B7A101}");
const Guid DPSPGUID_UDP = Fixed("{6F1C2A40-93B5-4E27-8D1A-3C52E0B7A102}");
const Guid DPSPGUID_IPX = Fixed("{6F1C2A40-93B5-4E27-8D1A-3C52E0B7A103}");

const Guid DPAID_TotalSize = Fixed("{B2E8D7C0-51A4-4F60-9C3E-7A0D1F25C201}");
const Guid DPAID_ServiceProvider = Fixed("{B2E8D7C0-51A4-4F60-9C3E-7A0D1F25C202}");
const Guid DPAID_INet = Fixed("{B2E8D7C0-51A4-4F60-9C3E-7A0D1F25C203}");
const Guid DPAID_INetPort = Fixed("{B2E8D7C0-51A4-4F60-9C3E-7A0D1F25C204}");
const Guid DPAID_LobbyProvider = Fixed("{B2E8D7C0-51A4-4F60-9C3E-7A0D1F25C205}");

// ---- Session descriptions ----

namespace {
constexpr uint32_t kMaxSessionNameBytes = 255;
static_assert(kSessionDescBytes == 80);
} // namespace

// Writes the fields in the order DecodeSessionDesc reads them: 8 bytes of size and flags, 32 of
// GUIDs, 16 of counts, 16 of user values and 8 of zeros make 80.
std::array<uint8_t, kSessionDescBytes> EncodeSessionDesc(const SessionDesc2& desc) {
    std::vector<uint8_t> out;
    out.reserve(kSessionDescBytes);
    le::Writer w(out);
    w.u32(kSessionDescBytes);
    w.u32(desc.flags);
    w.bytes(desc.guidInstance.bytes.data(), 16);
    w.bytes(desc.guidApplication.bytes.data(), 16);
    w.u32(desc.maxPlayers);
    w.u32(desc.currentPlayers);
    // A 300-byte name is recorded as 255, so the decoder then wants the name cut to 255 bytes.
    w.u32(uint32_t(std::min<size_t>(desc.sessionName.size(), kMaxSessionNameBytes)));
    w.u32(0);
    for (uint32_t u : desc.user)
        w.u32(u);
    w.u32(0);
    w.u32(0);
    std::array<uint8_t, kSessionDescBytes> bytes{};
    std::copy(out.begin(), out.end(), bytes.begin());
    return bytes;
}

std::optional<SessionDesc2> DecodeSessionDesc(const uint8_t* bytes, uint32_t size, std::string name) {
    if (!bytes || size != kSessionDescBytes) return std::nullopt;
    le::Reader r(std::span<const uint8_t>(bytes, size));
    if (r.u32() != kSessionDescBytes) return std::nullopt;
    SessionDesc2 d;
    d.flags = r.u32();
    r.bytes(d.guidInstance.bytes.data(), 16);
    r.bytes(d.guidApplication.bytes.data(), 16);
    d.maxPlayers = r.u32();
    d.currentPlayers = r.u32();
    uint32_t nameLength = r.u32();
    uint32_t reserved = r.u32();
    for (uint32_t& u : d.user)
        u = r.u32();
    uint32_t tail1 = r.u32(), tail2 = r.u32();
    if (!r.ok() || reserved || tail1 || tail2) return std::nullopt;
    // The recorded length has to equal that of the name handed in, so a record isn't paired with a
    // name of another length.
    if (nameLength > kMaxSessionNameBytes || nameLength != name.size()) return std::nullopt;
    if (name.find('\0') != std::string::npos) return std::nullopt;
    d.sessionName = std::move(name);
    return d;
}

// ---- Addresses ----

std::vector<uint8_t> EncodeAddress(const std::vector<AddressElement>& elements) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    for (const AddressElement& e : elements) {
        w.bytes(e.id.bytes.data(), 16);
        w.u32(uint32_t(e.data.size()));
        w.bytes(e.data.data(), e.data.size());
    }
    return out;
}

// Empty input gives an empty list, and a null pointer is accepted with size 0 alone. Each round
// takes at least the 20 header bytes, so the loop ends.
std::optional<std::vector<AddressElement>> DecodeAddress(const uint8_t* bytes, size_t size) {
    if (size && !bytes) return std::nullopt;
    std::vector<AddressElement> elements;
    le::Reader r(std::span<const uint8_t>(bytes, size));
    while (r.remaining() > 0) {
        AddressElement e;
        if (!r.bytes(e.id.bytes.data(), 16)) return std::nullopt;
        uint32_t n = r.u32();
        // Compared with what is left before the span is taken: a size field of 100 with 16 bytes
        // remaining is refused.
        if (!r.ok() || n > r.remaining()) return std::nullopt;
        std::span<const uint8_t> data = r.span(n);
        e.data.assign(data.begin(), data.end());
        elements.push_back(std::move(e));
    }
    return elements;
}

// ---- Address prompt ----

namespace {
std::mutex gPromptMutex;
AddressPrompt gPrompt;
} // namespace

void SetAddressPrompt(AddressPrompt prompt) {
    std::lock_guard lock(gPromptMutex);
    gPrompt = std::move(prompt);
}

// Answers a copy, so the caller runs the prompt with the lock released.
AddressPrompt CurrentAddressPrompt() {
    std::lock_guard lock(gPromptMutex);
    return gPrompt;
}

// ---- Factory ----

std::unique_ptr<DirectPlay> CreateDefaultDirectPlay();

namespace {
std::mutex gFactoryMutex;
DirectPlayFactory gFactory;
} // namespace

std::unique_ptr<DirectPlay> CreateDirectPlay() {
    DirectPlayFactory factory;
    {
        std::lock_guard lock(gFactoryMutex);
        factory = gFactory;
    }
    // Called with the lock released, so a factory may itself call SetDirectPlayFactory. A null
    // from the factory is passed on; the default isn't tried then.
    return factory ? factory() : CreateDefaultDirectPlay();
}

DirectPlayFactory SetDirectPlayFactory(DirectPlayFactory factory) {
    std::lock_guard lock(gFactoryMutex);
    DirectPlayFactory previous = std::move(gFactory);
    gFactory = std::move(factory);
    return previous;
}

} // namespace dplay
