// GUIDs, the session-description and address codecs, the factory and the address prompt.
#include <gtest/gtest.h>

#include <set>

#include "platform/dplay/directplay.h"
#include "platform/win/byte_order.h"

namespace dplay {
namespace {

// The first three groups are stored with their lowest byte first: 4C1D2E60 becomes 60 2E 1D 4C,
// 7A32 becomes 32 7A and 11D2 becomes D2 11. The last two groups keep the order of the text.
TEST(Guid, ParsesAndPrintsInTheMemoryOrderOfItsGroups) {
    std::optional<Guid> g = Guid::Parse("{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");
    ASSERT_TRUE(g);
    const std::array<uint8_t, 16> expected = {0x60, 0x2E, 0x1D, 0x4C, 0x32, 0x7A, 0xD2, 0x11,
                                              0xB2, 0xD7, 0x00, 0xC0, 0xF0, 0x1A, 0x2B, 0x03};
    EXPECT_EQ(g->bytes, expected);
    EXPECT_EQ(g->ToString(), "{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");
    // Lower case is read, upper case is written.
    std::optional<Guid> lower = Guid::Parse("{4c1d2e60-7a32-11d2-b2d7-00c0f01a2b03}");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, *g);
    EXPECT_FALSE(g->IsNull());
    EXPECT_TRUE(Guid{}.IsNull());
}

TEST(Guid, RefusesMalformedText) {
    // The texts with a wrong or misplaced separator, a bad digit or round brackets have the right
    // length, so counting characters is not enough to refuse them.
    const char* cases[] = {
        "",
        "4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03",    // no braces
        "{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B0}",   // short
        "{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B033}", // long
        "{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B0G}",  // not hex
        "{4C1D2E60+7A32-11D2-B2D7-00C0F01A2B03}",  // wrong separator
        "{4C1D2E607-A32-11D2-B2D7-00C0F01A2B03}",  // separator misplaced
        "(4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03)",
    };
    for (const char* text : cases)
        EXPECT_FALSE(Guid::Parse(text)) << text;
}

TEST(Guid, RandomValuesAreDistinctAndNeverNull) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Guid g = Guid::Random();
        EXPECT_FALSE(g.IsNull());
        // The insertion reports false for a text already in the set, which is how a repeated value
        // is found.
        EXPECT_TRUE(seen.insert(g.ToString()).second);
        EXPECT_EQ(Guid::Parse(g.ToString()), g);
    }
}

TEST(Guid, ConstantsOfTheLayerDiffer) {
    std::set<std::string> all;
    for (const Guid* g : {&DPSPGUID_TCPIP, &DPSPGUID_UDP, &DPSPGUID_IPX, &DPAID_TotalSize,
                          &DPAID_ServiceProvider, &DPAID_INet, &DPAID_INetPort, &DPAID_LobbyProvider}) {
        EXPECT_FALSE(g->IsNull());
        all.insert(g->ToString());
    }
    // The set drops duplicates, so it reaches 8 only if no two of the eight constants are equal.
    EXPECT_EQ(all.size(), 8u);
}

// The numeric fields hold differing values, so two that are swapped in the encoding are noticed.
// 0xDEADBEEF has its top bit set and would show a sign mistake.
SessionDesc2 SampleDesc() {
    SessionDesc2 d;
    d.flags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE | DPSESSION_JOINDISABLED;
    d.sessionName = "Evening puzzle";
    d.maxPlayers = 5;
    d.currentPlayers = 2;
    d.user[0] = 1;
    d.user[1] = 0xDEADBEEF;
    d.user[2] = 0x41;
    d.user[3] = 7;
    d.guidInstance = *Guid::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    d.guidApplication = *Guid::Parse("{4C1D2E60-7A32-11D2-B2D7-00C0F01A2B03}");
    return d;
}

TEST(SessionDescCodec, WritesEachFieldAtItsOffset) {
    SessionDesc2 d = SampleDesc();
    std::array<uint8_t, kSessionDescBytes> b = EncodeSessionDesc(d);
    EXPECT_EQ(le::Get32(&b[0]), 80u);
    // The three flags of the sample joined together.
    EXPECT_EQ(le::Get32(&b[4]), 0x64u);
    EXPECT_TRUE(std::equal(d.guidInstance.bytes.begin(), d.guidInstance.bytes.end(), b.begin() + 8));
    EXPECT_TRUE(std::equal(d.guidApplication.bytes.begin(), d.guidApplication.bytes.end(), b.begin() + 24));
    EXPECT_EQ(le::Get32(&b[40]), 5u);
    EXPECT_EQ(le::Get32(&b[44]), 2u);
    // The bytes hold the name's length, 14 here, but not its text. The text travels separately and
    // has to be handed to DecodeSessionDesc.
    EXPECT_EQ(le::Get32(&b[48]), uint32_t(d.sessionName.size()));
    // This field and the two at 72 and 76 are written as zero, and decoding refuses other values
    // in them.
    EXPECT_EQ(le::Get32(&b[52]), 0u);
    EXPECT_EQ(le::Get32(&b[56]), 1u);
    EXPECT_EQ(le::Get32(&b[60]), 0xDEADBEEFu);
    EXPECT_EQ(le::Get32(&b[64]), 0x41u);
    EXPECT_EQ(le::Get32(&b[68]), 7u);
    EXPECT_EQ(le::Get32(&b[72]), 0u);
    EXPECT_EQ(le::Get32(&b[76]), 0u);

    std::optional<SessionDesc2> back = DecodeSessionDesc(b.data(), uint32_t(b.size()), d.sessionName);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flags, d.flags);
    EXPECT_EQ(back->sessionName, d.sessionName);
    EXPECT_EQ(back->maxPlayers, d.maxPlayers);
    EXPECT_EQ(back->currentPlayers, d.currentPlayers);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back->user[i], d.user[i]);
    EXPECT_EQ(back->guidInstance, d.guidInstance);
    EXPECT_EQ(back->guidApplication, d.guidApplication);
}

// Each case starts from a valid encoding and spoils one thing, so a refusal can be put down to
// that one.
TEST(SessionDescCodec, RefusesInconsistentBytes) {
    SessionDesc2 d = SampleDesc();
    struct Case {
        const char* what;
        size_t offset; // byte to change, or SIZE_MAX for none
        uint8_t value;
        uint32_t size;
        std::string name;
    };
    const Case cases[] = {
        {"short buffer", SIZE_MAX, 0, 79, d.sessionName}, {"long buffer", SIZE_MAX, 0, 81, d.sessionName},
        {"size field", 0, 81, 80, d.sessionName},         {"name length differs", 48, 3, 80, d.sessionName},
        {"reserved field", 52, 1, 80, d.sessionName},     {"trailing field", 72, 1, 80, d.sessionName},
        {"last field", 79, 1, 80, d.sessionName},         {"name too long", 48, 0, 80, std::string(256, 'x')},
    };
    for (const Case& c : cases) {
        // One byte longer than a description, so that the case with size 81 still points at memory
        // that exists.
        std::array<uint8_t, kSessionDescBytes + 1> b{};
        std::array<uint8_t, kSessionDescBytes> enc = EncodeSessionDesc(d);
        std::copy(enc.begin(), enc.end(), b.begin());
        // The length field is made to agree with the 256-byte name, so the refusal must come from
        // the limit on length and not from a mismatch.
        if (c.name.size() == 256) le::Put32(&b[48], 256);
        if (c.offset != SIZE_MAX && c.name.size() != 256) b[c.offset] = c.value;
        EXPECT_FALSE(DecodeSessionDesc(b.data(), c.size, c.name)) << c.what;
    }
    EXPECT_FALSE(DecodeSessionDesc(nullptr, 80, ""));
    // A name with a NUL inside cannot have come from a description.
    SessionDesc2 nul = d;
    // The explicit length 4 keeps the NUL and the c after it; a plain literal would end at "ab".
    nul.sessionName = std::string("ab\0c", 4);
    std::array<uint8_t, kSessionDescBytes> enc = EncodeSessionDesc(nul);
    EXPECT_FALSE(DecodeSessionDesc(enc.data(), 80, nul.sessionName));
}

TEST(SessionDescCodec, CutsANameLongerThan255Bytes) {
    SessionDesc2 d = SampleDesc();
    d.sessionName = std::string(300, 'n');
    std::array<uint8_t, kSessionDescBytes> b = EncodeSessionDesc(d);
    EXPECT_EQ(le::Get32(&b[48]), 255u);
    // Decoding needs the cut name, since the stored length is now 255. That is also the longest
    // name accepted: the test above shows 256 refused.
    EXPECT_TRUE(DecodeSessionDesc(b.data(), 80, std::string(255, 'n')));
}

// An element is a 16-byte id, a 4-byte size and then its data, which may be empty. The four
// headers take 80 bytes and the data 16 + 5 + 2, which makes 103.
TEST(AddressCodec, RoundTripsElements) {
    std::vector<AddressElement> elements = {
        {DPAID_ServiceProvider,
         std::vector<uint8_t>(DPSPGUID_TCPIP.bytes.begin(), DPSPGUID_TCPIP.bytes.end())},
        {DPAID_INet, {'h', 'o', 's', 't', 0}},
        {DPAID_INetPort, {0x34, 0x12}},
        {DPAID_LobbyProvider, {}},
    };
    std::vector<uint8_t> bytes = EncodeAddress(elements);
    EXPECT_EQ(bytes.size(), 4 * 20 + 16 + 5 + 2u);
    std::optional<std::vector<AddressElement>> back = DecodeAddress(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ((*back)[i].id, elements[i].id);
        EXPECT_EQ((*back)[i].data, elements[i].data);
    }
    // No bytes at all are a valid address without elements, so the result is an empty list and not
    // a failure.
    std::optional<std::vector<AddressElement>> empty = DecodeAddress(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(AddressCodec, RefusesElementsThatRunPastTheEnd) {
    std::vector<uint8_t> good = EncodeAddress({{DPAID_INet, {'a', 'b', 0}}, {DPAID_INetPort, {1, 2}}});
    // Every cut inside an element fails; only the cut between the two elements decodes.
    for (size_t cut = 1; cut < good.size(); ++cut) {
        // The first element ends after its 20-byte header and 3 bytes of data, at 23. The whole is
        // 45 bytes long.
        bool boundary = cut == 20 + 3;
        EXPECT_EQ(DecodeAddress(good.data(), cut).has_value(), boundary) << cut;
    }
    // A size field that claims more than there is, up to the largest u32.
    for (uint32_t claimed : {3u + 1, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFECu}) {
        std::vector<uint8_t> bad = good;
        // The size follows the 16-byte id of the first element.
        le::Put32(&bad[16], claimed);
        EXPECT_FALSE(DecodeAddress(bad.data(), bad.size())) << claimed;
    }
}

TEST(Factory, ReplacesAndRestoresTheMaker) {
    int made = 0;
    // The maker counts its calls in a local variable held by reference, so it must be taken out
    // again before the test ends.
    DirectPlayFactory previous = SetDirectPlayFactory([&]() -> std::unique_ptr<DirectPlay> {
        ++made;
        return nullptr;
    });
    // No maker was set before, so the one handed back is empty.
    EXPECT_FALSE(previous);
    // A null from the maker is passed on to the caller as it is, and the count shows that the
    // maker was asked once.
    EXPECT_EQ(CreateDirectPlay(), nullptr);
    EXPECT_EQ(made, 1);
    DirectPlayFactory mine = SetDirectPlayFactory({});
    ASSERT_TRUE(mine);
    // The maker handed back is the one set above and can still be called after it has been
    // replaced.
    mine();
    EXPECT_EQ(made, 2);
}

TEST(AddressPrompt, IsKeptUntilReplaced) {
    EXPECT_FALSE(CurrentAddressPrompt());
    // The prompt writes the address into the caller's string and returns true to say that there is
    // one.
    SetAddressPrompt([](std::string& text) {
        text = "192.0.2.1:2300";
        return true;
    });
    AddressPrompt p = CurrentAddressPrompt();
    ASSERT_TRUE(p);
    std::string text;
    EXPECT_TRUE(p(text));
    EXPECT_EQ(text, "192.0.2.1:2300");
    // An empty prompt removes the current one, so nothing is left set for later tests.
    SetAddressPrompt({});
    EXPECT_FALSE(CurrentAddressPrompt());
}

} // namespace
} // namespace dplay
