/*
 * Checks the byte format of the game's network messages. Encoders turn a record into little-endian
 * bytes that start with a 32-bit type word, and return an empty result when the record cannot be
 * sent; decoders and ValidateNetMessage judge received bytes against the piece count in a
 * DecodeLimits. The tests go from type numbers and 12-bit packed ids to a table that pins the size
 * and field offsets of types 1 to 39, then to input that must be refused because it is bent or cut
 * short, and to random bytes. Reencode links the two directions by decoding bytes and encoding the
 * result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "net/NetMessages.h"
#include "net/PackedPieceList.h"
#include "platform/win/byte_order.h"

using namespace net;

namespace {

// A puzzle of 100 pieces: ids 0 to 99 are accepted and 100 is the first one refused, which the
// hostile cases rely on.
const DecodeLimits kLimits{100};

// Does no length check of its own, so the caller must have asserted the message's size before it
// reads a field.
uint32_t U32At(const Bytes& b, size_t at) {
    return le::Get32(b.data() + at);
}

// Decodes with the type's validator and encodes again: the bytes must come back unchanged.
void ExpectValidRoundTrip(const Bytes& b, const DecodeLimits& limits = kLimits) {
    // An empty message means the encoder refused the record. The assertion leaves only this
    // helper, so the calling test goes on after a failure here.
    ASSERT_FALSE(b.empty());
    // Only acceptance is tested at this point; LayoutTable compares the bytes itself through
    // Reencode.
    EXPECT_TRUE(ValidateNetMessage(b, limits)) << MessageTypeName(PeekMessageType(b));
}

// Decodes a message by its type and encodes the record again.
Bytes Reencode(const Bytes& b) {
    switch (PeekMessageType(b)) {
    case GUARANTEEDACK: {
        GuaranteedAckMessage m;
        return DecodeGuaranteedAck(b, m) ? EncodeGuaranteedAck(m) : Bytes{};
    }
    case IMAGENAME: {
        ImageNameMessage m;
        return DecodeImageName(b, m) ? EncodeImageName(m) : Bytes{};
    }
    case NETOPTIONS: {
        NetOptions m;
        return DecodeNetOptions(b, m) ? EncodeNetOptions(m) : Bytes{};
    }
    case GAMEDATA: {
        GameDataMessage m;
        return DecodeGameData(b, m) ? EncodeGameData(m) : Bytes{};
    }
    case CHATMESSAGE: {
        ChatMessage m;
        return DecodeChat(b, m) ? EncodeChat(m) : Bytes{};
    }
    case IMAGEBLOCK: {
        ImageBlockMessage m;
        return DecodeImageBlock(b, m) ? EncodeImageBlock(m) : Bytes{};
    }
    case REQUESTIMAGEBLOCK: {
        ImageBlockRequest m;
        return DecodeImageBlockRequest(b, m) ? EncodeImageBlockRequest(m) : Bytes{};
    }
    case SYNCDATA: {
        SyncDataMessage m;
        return DecodeSyncData(b, kLimits, m) ? EncodeSyncData(m) : Bytes{};
    }
    // Types that share a layout share a record. The record carries the type, so the encoder can
    // write the same number back.
    case MOVEPIECE:
    case MOVESELECTED: {
        PieceMoveMessage m;
        return DecodePieceMove(b, kLimits, m) ? EncodePieceMove(m) : Bytes{};
    }
    case DROPPIECE:
    case CONNECTINBOX: {
        PieceDropMessage m;
        return DecodePieceDrop(b, kLimits, m) ? EncodePieceDrop(m) : Bytes{};
    }
    case DROPSELECTED:
    case OUTOFSORTINGBOX: {
        PieceBatchMessage m;
        return DecodePieceBatch(b, kLimits, m) ? EncodePieceBatch(m) : Bytes{};
    }
    case REQUESTPICKUP:
    case PICKUPPIECE: {
        PickupMessage m;
        return DecodePickup(b, kLimits, m) ? EncodePickup(m) : Bytes{};
    }
    case REQUESTROTATE:
    case REQUESTROTATE_ACK: {
        RotateRequestMessage m;
        return DecodeRotateRequest(b, kLimits, m) ? EncodeRotateRequest(m) : Bytes{};
    }
    case ROTATEPIECE:
    case ROTATEINBOX: {
        RotatePieceMessage m;
        return DecodeRotatePiece(b, kLimits, m) ? EncodeRotatePiece(m) : Bytes{};
    }
    case REQUESTSELECTION:
    case SELECTPIECES:
    case UNSELECTPIECES:
    case INTOSORTINGBOX:
    case SOLVEINBOX: {
        PieceListMessage m;
        return DecodePieceList(b, kLimits, m) ? EncodePieceList(m) : Bytes{};
    }
    case ARRANGEPIECES: {
        ArrangeMessage m;
        return DecodeArrange(b, m) ? EncodeArrange(m) : Bytes{};
    }
    case SOLVESELECTED: {
        SolveSelectedMessage m;
        return DecodeSolveSelected(b, m) ? EncodeSolveSelected(m) : Bytes{};
    }
    // Takes the types that are a type word alone, and also any number without a case above; for
    // those DecodeBareMessage has to refuse.
    default: {
        BareMessage m;
        return DecodeBareMessage(b, m) ? EncodeBareMessage(m) : Bytes{};
    }
    }
}

} // namespace

TEST(NetMessageType, NamesAndNumbers) {
    EXPECT_EQ(MessageTypeName(0), "INVALID");
    EXPECT_EQ(MessageTypeName(20), "DROPPIECE");
    EXPECT_EQ(MessageTypeName(32), "GUARANTEEDACK");
    EXPECT_EQ(MessageTypeName(37), "NEWHOST");
    EXPECT_EQ(MessageTypeName(40), "LAST");
    // 38 and 39 are real types, KICKPLAYER and SOLVEINBOX, but have no name text. Their rows in
    // LayoutTable therefore carry this same string.
    EXPECT_EQ(MessageTypeName(38), "UNKNOWN MESSAGE");
    EXPECT_EQ(MessageTypeName(39), "UNKNOWN MESSAGE");
    EXPECT_EQ(MessageTypeName(41), "UNKNOWN MESSAGE");
    EXPECT_EQ(MessageTypeName(0xFFFFFFFF), "UNKNOWN MESSAGE");
    EXPECT_EQ(int(KICKPLAYER), 38);
    EXPECT_EQ(int(SOLVEINBOX), 39);
    // A received word 0x00050014 is sequence 5 of a DROPPIECE; its acknowledgement word is 0x00050020.
    EXPECT_EQ(MessageTypeOf(0x00050014), DROPPIECE);
    EXPECT_EQ(MessageSequenceOf(0x00050014), 5);
    Bytes ack = EncodeGuaranteedAck({MessageSequenceOf(0x00050014)});
    EXPECT_EQ(U32At(ack, 0), 0x00050020u);
}

TEST(NetMessageType, BareTypes) {
    // Runs past LAST, which is 40, so the numbers just outside the valid types are tested too.
    for (uint32_t t = 0; t <= 41; ++t) {
        // The numbers are written out instead of taken from the enumerators, so renumbering a type
        // makes this test fail.
        bool bare = t == 1 || t == 2 || t == 3 || t == 8 || t == 11 || t == 12 || t == 13 || t == 14 ||
                    t == 15 || t == 17 || t == 37 || t == 38;
        EXPECT_EQ(IsBareMessageType(t), bare) << t;
        BareMessage m{uint16_t(t)};
        Bytes b = EncodeBareMessage(m);
        // For a type that is not bare the encoder must give nothing, not a lone type word that a
        // receiver would have to refuse.
        EXPECT_EQ(b.size(), bare ? 4u : 0u) << t;
    }
}

TEST(PackedPieceList, PairLayoutAndSizes) {
    uint8_t list[3] = {0, 0, 0};
    ASSERT_TRUE(SetPackedPieceId(0, 0x123, list));
    ASSERT_TRUE(SetPackedPieceId(1, 0xABC, list));
    // Two 12-bit ids share three bytes. 0x123 puts 0x23 in the first byte and its top digit 1 in
    // the low nibble of the second; 0xABC puts its low digit C in the high nibble, giving 0xC1,
    // and 0xAB in the third.
    EXPECT_EQ(list[0], 0x23);
    EXPECT_EQ(list[1], 0xC1);
    EXPECT_EQ(list[2], 0xAB);
    EXPECT_EQ(GetPackedPieceId(0, list), 0x123);
    EXPECT_EQ(GetPackedPieceId(1, list), 0xABC);
    // Rewriting one entry leaves its neighbour's nibble alone.
    SetPackedPieceId(0, 0xFFF, list);
    EXPECT_EQ(GetPackedPieceId(1, list), 0xABC);
    SetPackedPieceId(1, 0x000, list);
    EXPECT_EQ(GetPackedPieceId(0, list), 0xFFF);
    // Out of the buffer: refused, nothing read.
    EXPECT_FALSE(SetPackedPieceId(2, 1, list));
    // Entry 2 would start at the fourth byte. The answer 0xFFFF needs more than 12 bits, so it
    // cannot be mistaken for a stored id.
    EXPECT_EQ(GetPackedPieceId(2, list), 0xFFFF);

    // The ids start at offset 16, and each expected size is even and leaves at least one byte
    // after them: three ids take 5 bytes and end at 21 of 22, while 128 take 192 and end at 208 of
    // 210. Two and three ids both give 22, so the size alone does not tell the count and the
    // message has to carry it.
    struct Case {
        size_t n, size;
    } cases[] = {{1, 20}, {2, 22}, {3, 22}, {4, 24}, {5, 26}, {128, 210}};
    for (auto c : cases)
        EXPECT_EQ(PieceListMessageSize(c.n), c.size) << c.n;
}

TEST(PackedPieceList, EveryCountRoundTripsInsideItsMessage) {
    // Above the largest id made below, 3999, and still within what 12 bits can hold.
    DecodeLimits limits{4000};
    // Odd and even counts both occur, so the last id is tested in either half of a three-byte
    // pair.
    for (size_t n = 1; n <= 300; ++n) {
        PieceListMessage m;
        m.type = INTOSORTINGBOX;
        m.player = 77;
        m.requestId = uint32_t(n);
        m.count = int32_t(n);
        for (size_t i = 0; i < n; ++i)
            m.ids.push_back(uint16_t((i * 37 + 5) % 4000));
        Bytes b = EncodePieceList(m);
        ASSERT_EQ(b.size(), PieceListMessageSize(n));
        PieceListMessage back;
        ASSERT_TRUE(DecodePieceList(b, limits, back)) << n;
        EXPECT_EQ(back.ids, m.ids);
        EXPECT_EQ(back.requestId, n);
    }
}

// Every record: its size, where its fields lie, and that the decoder reads back what was written.
TEST(NetMessages, LayoutTable) {
    // The name is also the expected result of MessageTypeName, and the bytes come straight from
    // the encoder. A field is checked as a whole 32-bit word even where it covers two smaller
    // values.
    struct Row {
        const char* name;
        Bytes bytes;
        size_t size;
        std::vector<std::pair<size_t, uint32_t>> fields; // offset, u32 value
    };
    NetOptions opts;
    opts.sessionName = "Table";
    opts.maxPlayers = 8;
    opts.gameType = 2;
    opts.sortingBoxes = 1;
    // Six different-looking flags in a row: they travel as one 32-bit word each from offset 144 to
    // 167, which puts the seed at 168 and the end at 172.
    opts.permissions = {1, 0, 1, 0, 1, 1};
    opts.seed = 0xDEADBEEF;
    ImageBlockMessage block;
    block.index = 3;
    block.length = 2;
    block.data[0] = 0xAA;
    block.data[1] = 0xBB;
    SyncDataMessage sync;
    sync.count = 2;
    // The placement word holds the group in its low 21 bits, the list kind in the next two and the
    // rotation from bit 23. For this record that is 12 | 1 << 21 | 3 << 23. The negative x tests
    // that a 16-bit field keeps its sign.
    sync.records[0] = {7, 0x1234, -5, 9, PieceStateRecord::MakePlacement(12, kKindSolved, 3)};
    sync.records[1] = {8, 0xFFFFFFFF, 1, 2, PieceStateRecord::MakePlacement(8, kKindHidden, 0)};
    PieceBatchMessage batch;
    batch.type = OUTOFSORTINGBOX;
    batch.sender = 0x01020304;
    // Six bytes per entry: piece and rotation in one 16-bit word, then x and y. Piece 6 with
    // rotation 3 becomes 0x3006. Entries start at offset 12 and two more bytes follow the last
    // one, so two entries make 12 + 12 + 2 = 26.
    batch.entries = {{5, 1, -3, 4}, {6, 3, 100, -100}};
    PieceListMessage list;
    list.type = SELECTPIECES;
    list.player = 9;
    list.requestId = 44;
    list.count = 2;
    // Packed, these are the bytes 0x12, 0x40 and 0x03, which the table reads as the word
    // 0x00034012.
    list.ids = {0x12, 0x34};

    // The decoder checks further down pick rows by index (1, 2, 5, 7, 9 and 10), so new rows
    // belong at the end. Small values share a word: in DROPPIECE, piece 0x3F and rotation 2 become
    // 0x203F, and the batch entry {5, 1, -3, 4} starts with 0x1005 followed by x as 0xFFFD, read
    // together as 0xFFFD1005. Text, image blocks and sync data keep a fixed size however little
    // they hold: a chat of five letters is 260 bytes, and two sync records still take the room of
    // five, 8 + 5 * 16 = 88.
    std::vector<Row> rows = {
        {"BEGINGAME", EncodeBareMessage({BEGINGAME}), 4, {{0, 8}}},
        {"IMAGENAME", EncodeImageName({"c:\\pics\\a.bmp", 513}), 264, {{0, 4}, {260, 513}}},
        {"NETOPTIONS",
         EncodeNetOptions(opts),
         172,
         {{0, 5}, {132, 8}, {136, 2}, {140, 1}, {144, 1}, {148, 0}, {168, 0xDEADBEEF}}},
        {"GAMEDATA",
         EncodeGameData({1, 2, 2, 12, 3, 1, 10, 8, 640, 480}),
         44,
         {{0, 6},
          {4, 1},
          {8, 2},
          {12, 2},
          {16, 12},
          {20, 3},
          {24, 1},
          {28, 10},
          {32, 8},
          {36, 640},
          {40, 480}}},
        {"CHATMESSAGE", EncodeChat({"hello"}), 260, {{0, 7}}},
        {"IMAGEBLOCK", EncodeImageBlock(block), 268, {{0, 9}, {4, 3}, {8, 2}, {12, 0xBBAA}}},
        {"REQUESTIMAGEBLOCK", EncodeImageBlockRequest({-1}), 8, {{0, 10}, {4, 0xFFFFFFFF}}},
        {"SYNCDATA",
         EncodeSyncData(sync),
         88,
         {{0, 16},
          {4, 2},
          {8, 7},
          {12, 0x1234},
          {16, 0x0009FFFB},
          {20, 12u | (1u << 21) | (3u << 23)},
          {24, 8}}},
        {"MOVEPIECE",
         EncodePieceMove({MOVEPIECE, 5, 6, -7, 8}),
         20,
         {{0, 18}, {4, 5}, {8, 6}, {12, uint32_t(-7)}, {16, 8}}},
        {"DROPPIECE",
         EncodePieceDrop({DROPPIECE, 5, 0x3F, 2, 10, 20, kDropAtHome}),
         24,
         {{0, 20}, {4, 5}, {8, 0x203F}, {12, 10}, {16, 20}, {20, uint32_t(-2)}}},
        {"OUTOFSORTINGBOX",
         EncodePieceBatch(batch),
         26,
         {{0, 34}, {4, 0x01020304}, {8, 2}, {12, 0xFFFD1005}, {16, 0x30060004}}},
        {"PICKUPPIECE", EncodePickup({PICKUPPIECE, 3, 4, 1}), 16, {{0, 23}, {4, 3}, {8, 4}, {12, 1}}},
        {"REQUESTROTATE", EncodeRotateRequest({REQUESTROTATE, 0, 9, 0}), 16, {{0, 24}, {8, 9}}},
        {"ROTATEINBOX", EncodeRotatePiece({ROTATEINBOX, 9, 3}), 12, {{0, 36}, {4, 9}, {8, 3}}},
        {"SELECTPIECES", EncodePieceList(list), 22, {{0, 28}, {4, 9}, {8, 44}, {12, 2}, {16, 0x00034012}}},
        {"ARRANGEPIECES",
         EncodeArrange({4, -1, -2, 30, 40}),
         24,
         {{0, 30}, {4, 4}, {8, uint32_t(-1)}, {20, 40}}},
        {"SOLVESELECTED", EncodeSolveSelected({4}), 8, {{0, 31}, {4, 4}}},
        {"GUARANTEEDACK", EncodeGuaranteedAck({0x1340}), 4, {{0, 0x13400020}}},
        {"REQUEST_IMAGENAME", EncodeBareMessage({REQUEST_IMAGENAME}), 4, {{0, 1}}},
        {"REQUEST_NETOPTIONS", EncodeBareMessage({REQUEST_NETOPTIONS}), 4, {{0, 2}}},
        {"REQUEST_GAMEDATA", EncodeBareMessage({REQUEST_GAMEDATA}), 4, {{0, 3}}},
        {"FINISHEDRECEIVINGIMAGE", EncodeBareMessage({FINISHEDRECEIVINGIMAGE}), 4, {{0, 11}}},
        {"FINISHEDSENDINGIMAGE", EncodeBareMessage({FINISHEDSENDINGIMAGE}), 4, {{0, 12}}},
        {"FINISHEDSENDINGIMAGE_ACK", EncodeBareMessage({FINISHEDSENDINGIMAGE_ACK}), 4, {{0, 13}}},
        {"FINISHEDRECEIVINGIMAGE_ACK", EncodeBareMessage({FINISHEDRECEIVINGIMAGE_ACK}), 4, {{0, 14}}},
        {"REQUESTSYNC", EncodeBareMessage({REQUESTSYNC}), 4, {{0, 15}}},
        {"FINISHEDSYNC", EncodeBareMessage({FINISHEDSYNC}), 4, {{0, 17}}},
        {"NEWHOST", EncodeBareMessage({NEWHOST}), 4, {{0, 37}}},
        {"UNKNOWN MESSAGE", EncodeBareMessage({KICKPLAYER}), 4, {{0, 38}}},
        {"MOVESELECTED",
         EncodePieceMove({MOVESELECTED, 1, 2, 3, 4}),
         20,
         {{0, 19}, {4, 1}, {8, 2}, {12, 3}, {16, 4}}},
        {"DROPSELECTED",
         EncodePieceBatch({DROPSELECTED, 7, {PieceBatchEntry{99, 0, 1, 2}}}),
         20,
         {{0, 21}, {4, 7}, {8, 1}, {12, 0x00010063}, {16, 0x00000002}}},
        {"REQUESTPICKUP", EncodePickup({REQUESTPICKUP, 3, 4, 0}), 16, {{0, 22}, {4, 3}, {8, 4}, {12, 0}}},
        {"REQUESTROTATE_ACK",
         EncodeRotateRequest({REQUESTROTATE_ACK, 0, 9, 0}),
         16,
         {{0, 25}, {4, 0}, {8, 9}, {12, 0}}},
        {"ROTATEPIECE", EncodeRotatePiece({ROTATEPIECE, 9, 3}), 12, {{0, 26}, {4, 9}, {8, 3}}},
        {"REQUESTSELECTION",
         EncodePieceList({REQUESTSELECTION, 6, 1, 1, {0x55}}),
         20,
         {{0, 27}, {4, 6}, {8, 1}, {12, 1}, {16, 0x55}}},
        {"UNSELECTPIECES",
         EncodePieceList({UNSELECTPIECES, 6, 2, -1, {}}),
         20,
         {{0, 29}, {12, 0xFFFFFFFF}, {16, 0}}},
        {"INTOSORTINGBOX",
         EncodePieceList({INTOSORTINGBOX, 6, 3, 3, {1, 2, 3}}),
         22,
         {{0, 33}, {12, 3}, {16, 0x03002001}}},
        {"CONNECTINBOX",
         EncodePieceDrop({CONNECTINBOX, 5, 8, 0, 0, 0, 12}),
         24,
         {{0, 35}, {4, 5}, {8, 8}, {12, 0}, {16, 0}, {20, 12}}},
        {"UNKNOWN MESSAGE",
         EncodePieceList({SOLVEINBOX, 6, 4, 2, {10, 11}}),
         22,
         {{0, 39}, {12, 2}, {16, 0x0000B00A}}},
    };
    // Every type that is ever sent has its row.
    std::set<uint32_t> covered;
    for (const Row& r : rows)
        covered.insert(PeekMessageType(r.bytes));
    // Walks the numbers 1 to 39, so a type added before LAST fails here until it gets a row.
    for (uint32_t t = 1; t < LAST; ++t)
        EXPECT_TRUE(covered.count(t)) << MessageTypeName(t) << " (" << t << ") has no row";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Must stop the test on a mismatch, because the field reads below trust the size.
        ASSERT_EQ(r.bytes.size(), r.size);
        EXPECT_EQ(MessageTypeName(PeekMessageType(r.bytes)), r.name);
        for (auto [at, v] : r.fields)
            EXPECT_EQ(U32At(r.bytes, at), v) << "offset " << at;
        ExpectValidRoundTrip(r.bytes);
        // Catches a decoder that drops or shifts a field, which acceptance alone would not show.
        EXPECT_EQ(Reencode(r.bytes), r.bytes);
    }

    // Field-level round trips of the records with strings and lists.
    ImageNameMessage name;
    ASSERT_TRUE(DecodeImageName(rows[1].bytes, name));
    EXPECT_EQ(name.name, "c:\\pics\\a.bmp");
    EXPECT_EQ(name.fileSize, 513u);
    NetOptions o;
    ASSERT_TRUE(DecodeNetOptions(rows[2].bytes, o));
    EXPECT_EQ(o.sessionName, "Table");
    EXPECT_EQ(o.permissions, opts.permissions);
    EXPECT_EQ(o.seed, 0xDEADBEEF);
    SyncDataMessage s;
    ASSERT_TRUE(DecodeSyncData(rows[7].bytes, kLimits, s));
    // Sent as the 16 bits 0xFFFB; a decoder that did not extend the sign would give 65531.
    EXPECT_EQ(s.records[0].x, -5);
    EXPECT_EQ(s.records[0].GroupId(), 12u);
    EXPECT_EQ(s.records[0].ListKind(), 1u);
    EXPECT_EQ(s.records[0].Rotation(), 3u);
    EXPECT_EQ(s.records[1].holder, 0xFFFFFFFF);
    PieceBatchMessage bb;
    ASSERT_TRUE(DecodePieceBatch(rows[10].bytes, kLimits, bb));
    EXPECT_EQ(bb.entries, batch.entries);
    PieceDropMessage d;
    ASSERT_TRUE(DecodePieceDrop(rows[9].bytes, kLimits, d));
    EXPECT_EQ(d.piece, 0x3Fu);
    EXPECT_EQ(d.rotation, 2u);
    EXPECT_EQ(d.target, kDropAtHome);
    ImageBlockMessage ib;
    ASSERT_TRUE(DecodeImageBlock(rows[5].bytes, ib));
    EXPECT_EQ(ib.length, 2u);
    EXPECT_EQ(ib.data[1], 0xBB);
    // Past the stated length of 2 the block must read as zero.
    EXPECT_EQ(ib.data[2], 0);
}

TEST(NetMessages, ListFormsWithoutIds) {
    PieceListMessage none{SELECTPIECES, 3, 9, 0, {}};
    Bytes b = EncodePieceList(none);
    // No ids, yet as long as a message with one id, because the list part does not shrink below
    // four bytes.
    ASSERT_EQ(b.size(), 20u);
    EXPECT_TRUE(ValidateNetMessage(b, kLimits));
    PieceListMessage all{UNSELECTPIECES, 3, 9, -1, {}};
    b = EncodePieceList(all);
    ASSERT_EQ(b.size(), 20u);
    PieceListMessage back;
    ASSERT_TRUE(DecodePieceList(b, kLimits, back));
    // Here -1 stands in the count field and no ids follow, so code that loops over count must
    // handle the negative value first.
    EXPECT_EQ(back.count, -1);
    EXPECT_TRUE(back.ids.empty());
    // The forms belong to their own types only.
    EXPECT_TRUE(EncodePieceList({REQUESTSELECTION, 3, 9, 0, {}}).empty());
    EXPECT_TRUE(EncodePieceList({SELECTPIECES, 3, 9, -1, {}}).empty());
}

TEST(NetMessages, BatchesOfThirtyAndOne) {
    // 31 groups go out as 30 + 1 entries.
    PieceBatchMessage full{DROPSELECTED, 2, std::vector<PieceBatchEntry>(30, PieceBatchEntry{1, 0, 2, 3})};
    // 12 bytes before the entries, 30 * 6 for them and 2 after them make 194.
    EXPECT_EQ(EncodePieceBatch(full).size(), 194u);
    PieceBatchMessage one{DROPSELECTED, 2, {PieceBatchEntry{1, 0, 2, 3}}};
    EXPECT_EQ(EncodePieceBatch(one).size(), 20u);
    // A 31st entry is refused outright and not cut off, so the caller has to split its list
    // beforehand.
    full.entries.push_back({1, 0, 2, 3});
    EXPECT_TRUE(EncodePieceBatch(full).empty());
}

TEST(NetMessages, EncodersRefuseWhatCannotTravel) {
    // The name needs its closing zero within 128 bytes, so 127 characters is the longest that
    // fits, although the file size comes only at offset 260.
    EXPECT_TRUE(EncodeImageName({std::string(128, 'a'), 1}).empty());
    EXPECT_EQ(EncodeImageName({std::string(127, 'a'), 1}).size(), 264u);
    // The text field has 256 bytes, which leaves no room for the closing zero.
    EXPECT_TRUE(EncodeChat({std::string(256, 'a')}).empty());
    // A block carries 1 to 256 bytes; both neighbours of that range are refused.
    EXPECT_TRUE(EncodeImageBlock({0, 0, {}}).empty());
    EXPECT_TRUE(EncodeImageBlock({0, 257, {}}).empty());
    // 4096 needs a 13th bit, which would run into the rotation stored above the 12-bit piece
    // number.
    EXPECT_TRUE(EncodePieceDrop({DROPPIECE, 1, 4096, 0, 0, 0, -1}).empty());
    // 4095 does fit in 12 bits, but is not allowed as an id in a list; a received list with it is
    // refused below as well.
    EXPECT_TRUE(EncodePieceList({REQUESTSELECTION, 1, 1, 1, {4095}}).empty());
    // The message has room for five records.
    EXPECT_TRUE(EncodeSyncData({6, {}}).empty());
}

// Hostile input: each case is a well-formed message bent in one way; every one must be refused.
TEST(NetMessages, HostileMessagesAreRejected) {
    // Takes the message by value, so each case bends its own copy and the well-formed original can
    // be used again.
    auto mutate = [](Bytes b, auto f) {
        f(b);
        return b;
    };
    Bytes move = EncodePieceMove({MOVEPIECE, 5, 6, 1, 2});
    Bytes chat = EncodeChat({"hi"});
    Bytes list = EncodePieceList({REQUESTSELECTION, 5, 1, 3, {1, 2, 3}});
    Bytes batch =
        EncodePieceBatch({DROPSELECTED, 5, {PieceBatchEntry{1, 0, 0, 0}, PieceBatchEntry{2, 0, 0, 0}}});
    Bytes sync = EncodeSyncData({1, {PieceStateRecord{1, 0xFFFFFFFF, 0, 0, 0}}});
    Bytes drop = EncodePieceDrop({DROPPIECE, 5, 1, 0, 0, 0, kDropPlain});
    Bytes block = EncodeImageBlock({0, 10, {}});
    Bytes name = EncodeImageName({"x", 1});
    Bytes game = EncodeGameData({0, 0, 0, 10, 0, 0, 10, 10, 100, 100});
    // The originals must pass first; otherwise a case could be refused for a reason other than its
    // own change.
    for (const Bytes* b : {&move, &chat, &list, &batch, &sync, &drop, &block, &name, &game})
        ASSERT_TRUE(ValidateNetMessage(*b, kLimits)) << MessageTypeName(PeekMessageType(*b));

    // The offsets are those of the layout table: the list count at 12 and its ids from 16, the
    // batch count at 8, the placement word of the first sync record at 20. The value 0x00070012 is
    // a MOVEPIECE with sequence 7 in its upper half, so the sequence has to be taken off before
    // validation. A list count of 4 fails in the 22-byte message because four ids need 24 bytes.
    // In the drop message, 1 | (4 << 12) is piece 1 with rotation 4, one past the largest
    // rotation.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"three bytes", {18, 0, 0}},
        {"short move", Bytes(move.begin(), move.end() - 1)},
        {"long move", mutate(move, [](Bytes& b) { b.push_back(0); })},
        {"move of piece past the count", mutate(move, [](Bytes& b) { le::Put32(&b[8], 100); })},
        {"move with sequence bits left on", mutate(move, [](Bytes& b) { le::Put32(&b[0], 0x00070012); })},
        {"type 0", mutate(move, [](Bytes& b) { le::Put32(&b[0], 0); })},
        {"type 40", Bytes{40, 0, 0, 0}},
        {"type 1000", Bytes{0xE8, 0x03, 0, 0}},
        {"move labelled as pickup", mutate(move, [](Bytes& b) { le::Put32(&b[0], PICKUPPIECE); })},
        {"bare type not sent bare", Bytes{20, 0, 0, 0}},
        {"bare message too long", Bytes{8, 0, 0, 0, 0}},
        {"chat unterminated", mutate(chat, [](Bytes& b) { std::fill(b.begin() + 4, b.end(), 'A'); })},
        {"image name unterminated",
         mutate(name, [](Bytes& b) { std::fill(b.begin() + 4, b.begin() + 132, 'A'); })},
        {"list huge count", mutate(list, [](Bytes& b) { le::Put32(&b[12], 0x7FFFFFFF); })},
        {"list count beyond the bytes", mutate(list, [](Bytes& b) { le::Put32(&b[12], 4); })},
        {"list count above the pieces", mutate(list,
                                               [](Bytes& b) {
                                                   // The message grows to the right size for 101 ids,
                                                   // so the length agrees with the count and only the
                                                   // limit of 100 pieces can refuse it.
                                                   b.resize(PieceListMessageSize(101));
                                                   le::Put32(&b[12], 101);
                                               })},
        {"list negative count", mutate(list, [](Bytes& b) { le::Put32(&b[12], uint32_t(-2)); })},
        {"list id past the count",
         mutate(list, [](Bytes& b) { SetPackedPieceId(2, 100, std::span(b).subspan(16)); })},
        {"list struck-out id",
         mutate(list, [](Bytes& b) { SetPackedPieceId(0, 4095, std::span(b).subspan(16)); })},
        {"unselect with two ids", EncodePieceList({UNSELECTPIECES, 5, 1, 2, {1, 2}})},
        {"batch count zero", mutate(batch, [](Bytes& b) { le::Put32(&b[8], 0); })},
        {"batch count 31", mutate(batch, [](Bytes& b) { le::Put32(&b[8], 31); })},
        {"batch count past the bytes", mutate(batch, [](Bytes& b) { le::Put32(&b[8], 3); })},
        {"batch huge count", mutate(batch, [](Bytes& b) { le::Put32(&b[8], 0xFFFFFFFF); })},
        {"batch piece past the count", mutate(batch, [](Bytes& b) { le::Put16(&b[18], 100); })},
        {"batch stray high bits", mutate(batch, [](Bytes& b) { le::Put16(&b[12], 0x4001); })},
        {"sync count 0", mutate(sync, [](Bytes& b) { le::Put32(&b[4], 0); })},
        {"sync count 6", mutate(sync, [](Bytes& b) { le::Put32(&b[4], 6); })},
        {"sync second record bad", mutate(sync,
                                          [](Bytes& b) {
                                              // The first record stays valid. The second begins at
                                              // 8 + 16 = 24, so a validator that looked only at
                                              // the first would let piece 200 through.
                                              le::Put32(&b[4], 2);
                                              le::Put32(&b[24], 200);
                                          })},
        {"sync piece past the count", mutate(sync, [](Bytes& b) { le::Put32(&b[8], 500); })},
        {"sync list kind 3", mutate(sync, [](Bytes& b) { le::Put32(&b[20], 3u << 21); })},
        {"sync group past the count", mutate(sync, [](Bytes& b) { le::Put32(&b[20], 100); })},
        {"sync spare bits", mutate(sync, [](Bytes& b) { le::Put32(&b[20], 1u << 30); })},
        {"drop group past the count", mutate(drop, [](Bytes& b) { le::Put32(&b[20], 100); })},
        {"drop target -3", mutate(drop, [](Bytes& b) { le::Put32(&b[20], uint32_t(-3)); })},
        {"drop rotation 4", mutate(drop, [](Bytes& b) { le::Put32(&b[8], 1 | (4 << 12)); })},
        {"drop negative rotation", mutate(drop, [](Bytes& b) { le::Put32(&b[8], 0xFFFFF001); })},
        {"image block length 0", mutate(block, [](Bytes& b) { le::Put32(&b[8], 0); })},
        {"image block length 257", mutate(block, [](Bytes& b) { le::Put32(&b[8], 257); })},
        {"image block request -2", Bytes{10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"game data zero columns", mutate(game, [](Bytes& b) { le::Put32(&b[28], 0); })},
        {"game data grid over 4096", mutate(game,
                                            [](Bytes& b) {
                                                // 100 by 100 is 10000 cells, so the product has to
                                                // be checked and not only each side.
                                                le::Put32(&b[28], 100);
                                                le::Put32(&b[32], 100);
                                            })},
        {"game data picture kind 5", mutate(game, [](Bytes& b) { le::Put32(&b[12], 5); })},
        {"pickup granted 2",
         mutate(EncodePickup({PICKUPPIECE, 1, 1, 1}), [](Bytes& b) { le::Put32(&b[12], 2); })},
        {"acknowledgement too long", Bytes{32, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ValidateNetMessage(c.bytes, kLimits)) << c.what;
    // Without a puzzle no message that names a piece is accepted.
    EXPECT_FALSE(ValidateNetMessage(move, DecodeLimits{0}));
    // Chat names no piece, so it must pass even while the piece count is 0.
    EXPECT_TRUE(ValidateNetMessage(chat, DecodeLimits{0}));
}

TEST(NetMessages, ImageBlockCounts) {
    // Blocks of a file: 512 bytes are two full blocks, 513 bytes three with a last of one byte.
    auto blocks = [](uint32_t size) { return (size + kImageBlockData - 1) / kImageBlockData; };
    // Subtracts the full blocks before the last: 513 - 2 * 256 = 1. It needs a size of at least 1,
    // since a size of 0 has no blocks and so no last one.
    auto lastLength = [&](uint32_t size) { return size - kImageBlockData * (blocks(size) - 1); };
    EXPECT_EQ(blocks(512), 2u);
    EXPECT_EQ(lastLength(512), 256u);
    EXPECT_EQ(blocks(513), 3u);
    EXPECT_EQ(lastLength(513), 1u);
    // Index 2 is the third block, as blocks count from 0. One byte of data is enough for a valid
    // message.
    ImageBlockMessage last{2, uint32_t(lastLength(513)), {}};
    EXPECT_TRUE(ValidateNetMessage(EncodeImageBlock(last), kLimits));
}

// Every proper prefix of a valid message is refused, and random bytes never make a decoder read
// past what it was given (the sanitizer builds catch any overrun).
TEST(NetMessages, TruncatedAndRandomInput) {
    // Some records are filled to their limit, such as five sync records, 30 batch entries and a
    // block of 256 bytes, so that cuts fall inside the data as well as in the fields before it.
    std::vector<Bytes> valid = {
        EncodeImageName({"a", 1}),
        EncodeNetOptions({}),
        EncodeGameData({0, 0, 0, 1, 0, 0, 2, 2, 10, 10}),
        EncodeChat({"hello"}),
        EncodeImageBlock({0, 256, {}}),
        EncodeImageBlockRequest({0}),
        EncodeSyncData({5, {}}),
        EncodePieceMove({MOVEPIECE, 1, 1, 1, 1}),
        EncodePieceDrop({DROPPIECE, 1, 1, 1, 1, 1, 1}),
        EncodePieceBatch({OUTOFSORTINGBOX, 1, std::vector<PieceBatchEntry>(30)}),
        EncodePickup({PICKUPPIECE, 1, 1, 1}),
        EncodeRotateRequest({REQUESTROTATE, 0, 1, 0}),
        EncodeRotatePiece({ROTATEPIECE, 1, 1}),
        EncodePieceList({REQUESTSELECTION, 1, 1, 5, {1, 2, 3, 4, 5}}),
        EncodeArrange({1, 0, 0, 1, 1}),
        EncodeSolveSelected({1}),
        EncodeBareMessage({BEGINGAME}),
    };
    for (const Bytes& b : valid) {
        ASSERT_TRUE(ValidateNetMessage(b, kLimits)) << MessageTypeName(PeekMessageType(b));
        // Starts at 0 and stops one short of the full size, so the empty message is tried and the
        // valid one is not.
        for (size_t n = 0; n < b.size(); ++n) {
            // Heap copies of exactly n bytes, so that a read past the end is an overrun.
            std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
            std::copy(b.begin(), b.begin() + n, cut.get());
            EXPECT_FALSE(ValidateNetMessage(ByteView(cut.get(), n), kLimits))
                << MessageTypeName(PeekMessageType(b)) << " cut to " << n;
        }
    }
    // The fixed start value gives the same inputs on each run, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, which is well defined for unsigned values.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // Drops the low bits, which repeat after short periods in this kind of generator.
        return state >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Lengths 0 to 299 reach past the largest message in the layout table, 268 bytes.
        size_t n = next() % 300;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[n ? n : 1]);
        for (size_t i = 0; i < n; ++i)
            buf[i] = uint8_t(next());
        // Values 0 to 41 cover the valid types and their neighbours. Without this, nearly all
        // buffers would fail on the type word and the decoders behind it would hardly be tested.
        if (n >= 4) le::Put32(buf.get(), next() % 42); // a plausible type most of the time
        Bytes bytes(buf.get(), buf.get() + n);
        // The validator gets the heap buffer of exactly n bytes and not the vector copy, so that a
        // read past the end is caught.
        if (ValidateNetMessage(ByteView(buf.get(), n), kLimits)) {
            // What is accepted decodes to a record that encodes to an accepted message again.
            ++accepted;
            Bytes again = Reencode(bytes);
            // Only size and acceptance are compared. The input may hold random bytes that carry no
            // meaning, such as those after the end of a text, and they need not come back.
            EXPECT_EQ(again.size(), n);
            EXPECT_TRUE(ValidateNetMessage(again, kLimits));
        }
    }
    // Guards the checks above: if no buffer were accepted, they would never run and the test would
    // pass without testing them.
    EXPECT_GT(accepted, 0);
}
