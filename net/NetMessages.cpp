/*
 * Converts the game's message structs to their wire bytes and back, refusing whatever does not fit
 * the format. An encoder starts a buffer with the type word, appends the fields in wire order and
 * returns an empty buffer when a message cannot be expressed. A decoder checks type word and exact
 * size first, then the values, and returns false on the first mismatch. Apart from the
 * acknowledgement, a decoder refuses a word that still carries a sequence number, so that half
 * must be cleared beforehand. ValidateNetMessage picks the decoder by type and keeps just its
 * verdict. Nothing is shared between calls; the puzzle's piece count comes in through
 * DecodeLimits.
 */
#include "net/NetMessages.h"

#include "net/PackedPieceList.h"
#include "platform/win/byte_order.h"

namespace net {
namespace {

// Group ids are numbered below the piece count; piece numbers must name a piece.
bool PieceInRange(uint32_t piece, const DecodeLimits& l) {
    // The 4096 bound matters when the piece count is larger, because packed forms give a piece
    // number 12 bits. With a piece count of 0 no piece passes.
    return piece < l.pieceCount && piece < 4096;
}
// The 64-bit parameter keeps a signed -1 negative, so it is refused instead of turning into a huge
// unsigned number.
bool GroupInRange(int64_t group, const DecodeLimits& l) {
    return group >= 0 && group < int64_t(l.pieceCount);
}

// The size is just reserved: the returned buffer holds four bytes, and the caller must append or
// resize to reach the full length.
Bytes Start(uint16_t type, size_t size) {
    Bytes out;
    out.reserve(size);
    le::Writer(out).u32(MakeMessageWord(type));
    return out;
}

// The word must be exactly one of the types given (no sequence bits) and the size exact.
bool HeadIs(ByteView in, size_t size, uint16_t type) {
    // The size test comes first so that a buffer shorter than four bytes is not read.
    return in.size() == size && le::Get32(in.data()) == MessageWord(type);
}
// Sets type on success alone. Callers pass an uninitialised variable and must not read it after
// false.
bool HeadIsOneOf(ByteView in, size_t size, uint16_t a, uint16_t b, uint16_t& type) {
    if (in.size() != size) return false;
    uint32_t w = le::Get32(in.data());
    if (w != a && w != b) return false;
    type = uint16_t(w);
    return true;
}

} // namespace

// Ignores the sequence half, and reports input too short for a word as INVALID, which
// ValidateNetMessage refuses.
uint16_t PeekMessageType(ByteView in) {
    return in.size() < 4 ? uint16_t(INVALID) : MessageTypeOf(le::Get32(in.data()));
}

// ---- encoders ----

Bytes EncodeBareMessage(const BareMessage& m) {
    // An empty result signals refusal; it cannot be mistaken for a message, since the shortest one
    // has four bytes.
    if (!IsBareMessageType(m.type)) return {};
    return Start(m.type, kBareMessageSize);
}

Bytes EncodeGuaranteedAck(const GuaranteedAckMessage& m) {
    Bytes out;
    // Start would leave the upper half zero, but here that half is the payload. Sequence 4928
    // (0x1340) gives the word 0x13400020.
    le::Writer(out).u32(MakeMessageWord(GUARANTEEDACK, m.sequence));
    return out;
}

Bytes EncodeImageName(const ImageNameMessage& m) {
    // The name must leave at least one byte of its field free and contain no zero byte, which
    // would read as the end of the string.
    if (m.name.size() >= kImageNameChars || m.name.find('\0') != std::string::npos) return {};
    Bytes out = Start(IMAGENAME, kImageNameSize);
    le::Writer w(out);
    w.fixedString(m.name, kImageNameChars);
    // A second field of the same width is sent as zeros; DecodeImageName skips it, but it still
    // counts towards the exact size.
    w.zeros(kImageNameChars);
    w.u32(m.fileSize);
    return out;
}

// Does not check the session name itself: a direct caller must keep it under 128 characters with
// no zero byte, as EncodeNetOptions does.
void WriteNetOptionsBlock(const NetOptions& m, std::span<uint8_t, kNetOptionsBlockSize> out) {
    Bytes b;
    le::Writer w(b);
    w.fixedString(m.sessionName, 128);
    w.u32(m.maxPlayers);
    w.u32(m.gameType);
    w.u32(m.sortingBoxes);
    for (uint32_t p : m.permissions)
        w.u32(p);
    w.u32(m.seed);
    // The fields written above must add up to exactly the block size; more would run past the
    // span, fewer would leave old bytes at its end.
    std::copy(b.begin(), b.end(), out.begin());
}

// The reads must follow the order of WriteNetOptionsBlock. They go into a local copy, so the
// caller's options stay as they were when anything is refused.
bool ReadNetOptionsBlock(std::span<const uint8_t, kNetOptionsBlockSize> in, NetOptions& m) {
    le::Reader r(in);
    NetOptions o;
    if (!le::ReadFixedString(r.span(128), o.sessionName)) return false;
    o.maxPlayers = r.u32();
    o.gameType = r.u32();
    o.sortingBoxes = r.u32();
    for (uint32_t& p : o.permissions)
        p = r.u32();
    o.seed = r.u32();
    // Game types 0 to 2 and at most 16 players are accepted; the sorting boxes, permissions and
    // seed pass with any value.
    if (!r.ok() || o.gameType > 2 || o.maxPlayers > 16) return false;
    m = std::move(o);
    return true;
}

Bytes EncodeNetOptions(const NetOptions& m) {
    if (m.sessionName.size() >= 128 || m.sessionName.find('\0') != std::string::npos) return {};
    Bytes out = Start(NETOPTIONS, kNetOptionsMessageSize);
    // The buffer must have its full length before the block is written, because the block goes in
    // place behind the four-byte type word.
    out.resize(kNetOptionsMessageSize);
    WriteNetOptionsBlock(m, std::span<uint8_t, kNetOptionsBlockSize>(out.data() + 4, kNetOptionsBlockSize));
    return out;
}

Bytes EncodeGameData(const GameDataMessage& m) {
    Bytes out = Start(GAMEDATA, kGameDataSize);
    le::Writer w(out);
    // This order is the wire order and must match the list in DecodeGameData. Ten words after the
    // type word make 44 bytes.
    for (uint32_t v : {m.reserved1, m.reserved2, m.pictureKind, m.snapTolerance, m.gameState, m.rotatedPieces,
                       m.columns, m.rows, m.pictureWidth, m.pictureHeight})
        w.u32(v);
    return out;
}

Bytes EncodeChat(const ChatMessage& m) {
    if (m.text.size() >= kChatChars || m.text.find('\0') != std::string::npos) return {};
    Bytes out = Start(CHATMESSAGE, kChatMessageSize);
    le::Writer(out).fixedString(m.text, kChatChars);
    return out;
}

Bytes EncodeImageBlock(const ImageBlockMessage& m) {
    // An empty block is not expressible: the length runs from 1 to kImageBlockData, the same range
    // DecodeImageBlock accepts.
    if (m.length < 1 || m.length > kImageBlockData) return {};
    Bytes out = Start(IMAGEBLOCK, kImageBlockSize);
    le::Writer w(out);
    w.u32(m.index);
    w.u32(m.length);
    w.bytes(m.data.data(), m.length);
    // Pads a short block so that the message keeps its fixed size; the length field tells the
    // receiver how many bytes count.
    w.zeros(kImageBlockData - m.length);
    return out;
}

Bytes EncodeImageBlockRequest(const ImageBlockRequest& m) {
    // The one negative index let through is -1, on this side and in DecodeImageBlockRequest alike.
    if (m.index < -1) return {};
    Bytes out = Start(REQUESTIMAGEBLOCK, kImageBlockRequestSize);
    le::Writer(out).i32(m.index);
    return out;
}

// Coordinates travel as 16-bit patterns: -5 is stored as 0xFFFB, and the signed read in
// ReadPieceStateRecord gives -5 back.
void WritePieceStateRecord(const PieceStateRecord& r, std::span<uint8_t, kPieceStateRecordSize> out) {
    le::Put32(&out[0], r.piece);
    le::Put32(&out[4], r.holder);
    le::Put16(&out[8], uint16_t(r.x));
    le::Put16(&out[10], uint16_t(r.y));
    le::Put32(&out[12], r.placement);
}

void ReadPieceStateRecord(std::span<const uint8_t, kPieceStateRecordSize> in, PieceStateRecord& r) {
    r.piece = le::Get32(&in[0]);
    r.holder = le::Get32(&in[4]);
    r.x = le::GetI16(&in[8]);
    r.y = le::GetI16(&in[10]);
    r.placement = le::Get32(&in[12]);
}

bool IsValidPieceStateRecord(const PieceStateRecord& r, const DecodeLimits& limits) {
    // The mask is 0x01E0FFFF: bits 0-15, 21-22 and 23-24. A record with any other placement bit
    // set is refused, for example 0x00010000.
    constexpr uint32_t kUsedBits = 0xFFFFu | (3u << 21) | (3u << 23);
    return PieceInRange(r.piece, limits) && (r.placement & ~kUsedBits) == 0 && r.ListKind() <= kKindHidden &&
           GroupInRange(r.GroupId(), limits);
}

Bytes EncodeSyncData(const SyncDataMessage& m) {
    if (m.count < 1 || m.count > kSyncDataRecords) return {};
    Bytes out = Start(SYNCDATA, kSyncDataSize);
    // The count must be appended before the resize, or it would land behind the record area. The
    // resize then zero-fills the records beyond the count, as the message has one fixed size.
    le::Writer(out).u32(m.count);
    out.resize(kSyncDataSize);
    for (uint32_t i = 0; i < m.count; ++i)
        WritePieceStateRecord(m.records[i],
                              std::span<uint8_t, kPieceStateRecordSize>(
                                  out.data() + 8 + i * kPieceStateRecordSize, kPieceStateRecordSize));
    return out;
}

Bytes EncodePieceMove(const PieceMoveMessage& m) {
    if (m.type != MOVEPIECE && m.type != MOVESELECTED) return {};
    Bytes out = Start(m.type, kPieceMoveSize);
    le::Writer w(out);
    w.u32(m.player);
    w.u32(m.piece);
    w.i32(m.x);
    w.i32(m.y);
    return out;
}

Bytes EncodePieceDrop(const PieceDropMessage& m) {
    // Piece and rotation share one word, so a piece above 0xFFF would spill into the rotation
    // bits; DecodePieceDrop shows the split.
    if ((m.type != DROPPIECE && m.type != CONNECTINBOX) || m.piece > 0xFFF || m.rotation > 3) return {};
    Bytes out = Start(m.type, kPieceDropSize);
    le::Writer w(out);
    w.u32(m.player);
    w.u32(PackPieceRotation(m.piece, m.rotation));
    w.i32(m.x);
    w.i32(m.y);
    w.i32(m.target);
    return out;
}

Bytes EncodePieceBatch(const PieceBatchMessage& m) {
    size_t n = m.entries.size();
    if ((m.type != DROPSELECTED && m.type != OUTOFSORTINGBOX) || n < 1 || n > kBatchMaxEntries) return {};
    Bytes out = Start(m.type, PieceBatchMessageSize(n));
    le::Writer w(out);
    w.u32(m.sender);
    w.u32(uint32_t(n));
    for (const PieceBatchEntry& e : m.entries) {
        // Refusing in mid-loop is harmless, because the partly filled buffer is dropped and an
        // empty one returned.
        if (e.piece > 0xFFF || e.rotation > 3) return {};
        // The packed value fits 16 bits: the largest, piece 4095 with rotation 3, is 0x3FFF.
        w.u16(uint16_t(PackPieceRotation(e.piece, e.rotation)));
        w.i16(e.x);
        w.i16(e.y);
    }
    // Two closing bytes complete the layout: three entries take 12 + 3 * 6 + 2 = 32 bytes.
    // PieceBatchMessageSize has to agree, since the decoder demands the exact size.
    w.zeros(2);
    return out;
}

// The caller must set granted to 0 or 1; it is not checked here, and DecodePickup refuses anything
// larger.
Bytes EncodePickup(const PickupMessage& m) {
    if (m.type != REQUESTPICKUP && m.type != PICKUPPIECE) return {};
    Bytes out = Start(m.type, kPickupSize);
    le::Writer w(out);
    w.u32(m.player);
    w.u32(m.piece);
    w.u32(m.granted);
    return out;
}

Bytes EncodeRotateRequest(const RotateRequestMessage& m) {
    if (m.type != REQUESTROTATE && m.type != REQUESTROTATE_ACK) return {};
    Bytes out = Start(m.type, kRotateRequestSize);
    le::Writer w(out);
    w.u32(m.unused);
    w.u32(m.piece);
    w.u32(m.ok);
    return out;
}

// The piece comes before the player here, the reverse of the move, drop and pickup messages.
Bytes EncodeRotatePiece(const RotatePieceMessage& m) {
    if (m.type != ROTATEPIECE && m.type != ROTATEINBOX) return {};
    Bytes out = Start(m.type, kRotatePieceSize);
    le::Writer w(out);
    w.u32(m.piece);
    w.u32(m.player);
    return out;
}

namespace {
// Encoder and decoder share this list. The decoder passes the whole word, so leftover sequence
// bits make it fail.
bool IsPieceListType(uint32_t t) {
    return t == REQUESTSELECTION || t == SELECTPIECES || t == UNSELECTPIECES || t == INTOSORTINGBOX ||
           t == SOLVEINBOX;
}
} // namespace

Bytes EncodePieceList(const PieceListMessage& m) {
    if (!IsPieceListType(m.type)) return {};
    size_t n = m.ids.size();
    // Count 0 and -1 carry no list and take the 20 bytes of a one-id message.
    if (m.count == 0 || m.count == -1) {
        // Count 0 belongs to SELECTPIECES and -1 to UNSELECTPIECES; with either, the id vector
        // must be empty.
        if (n != 0 || (m.count == 0 && m.type != SELECTPIECES) || (m.count == -1 && m.type != UNSELECTPIECES))
            return {};
    } else if (m.count < 0 || size_t(m.count) != n || n > 4096) {
        // Otherwise the count must equal the number of ids, since the receiver derives the
        // expected size from it.
        return {};
    }
    size_t size = n == 0 ? PieceListMessageSize(1) : PieceListMessageSize(n);
    Bytes out = Start(m.type, size);
    le::Writer w(out);
    w.u32(m.player);
    w.u32(m.requestId);
    w.i32(m.count);
    // The header is appended first, then the list area is created zero-filled. The span below
    // points into the buffer, so the buffer must not grow after it is taken.
    out.resize(size);
    std::span<uint8_t> list(out.data() + 16, size - 16);
    for (size_t i = 0; i < n; ++i) {
        // The struck-out id is a marker inside packed lists, not a piece, and the decoder refuses
        // it too.
        if (m.ids[i] >= kStruckOutPieceId) return {};
        SetPackedPieceId(i, m.ids[i], list);
    }
    return out;
}

Bytes EncodeArrange(const ArrangeMessage& m) {
    Bytes out = Start(ARRANGEPIECES, kArrangeSize);
    le::Writer w(out);
    w.u32(m.player);
    w.i32(m.left);
    w.i32(m.top);
    w.i32(m.right);
    w.i32(m.bottom);
    return out;
}

Bytes EncodeSolveSelected(const SolveSelectedMessage& m) {
    Bytes out = Start(SOLVESELECTED, kSolveSelectedSize);
    le::Writer(out).u32(m.player);
    return out;
}

// ---- decoders ----

bool DecodeBareMessage(ByteView in, BareMessage& m) {
    if (in.size() != kBareMessageSize) return false;
    uint32_t w = le::Get32(in.data());
    // Testing the whole word also rejects a bare message whose sequence half is not zero.
    if (!IsBareMessageType(w)) return false;
    m.type = uint16_t(w);
    return true;
}

bool DecodeGuaranteedAck(ByteView in, GuaranteedAckMessage& m) {
    if (in.size() != kGuaranteedAckSize) return false;
    uint32_t w = le::Get32(in.data());
    // Compares the low half alone, unlike the other decoders, because the upper half is the
    // acknowledged sequence number. Any sequence value is accepted.
    if (MessageTypeOf(w) != GUARANTEEDACK) return false;
    m.sequence = MessageSequenceOf(w);
    return true;
}

bool DecodeImageName(ByteView in, ImageNameMessage& m) {
    if (!HeadIs(in, kImageNameSize, IMAGENAME)) return false;
    le::Reader r(in);
    r.skip(4);
    std::string name, reserved;
    if (!le::ReadFixedString(r.span(kImageNameChars), name)) return false;
    r.skip(kImageNameChars); // reserved: nobody reads it
    uint32_t size = r.u32();
    if (!r.ok()) return false;
    // The output is written after the last check, so a refused message leaves it unchanged.
    m.name = std::move(name);
    m.fileSize = size;
    return true;
}

bool DecodeNetOptions(ByteView in, NetOptions& m) {
    if (!HeadIs(in, kNetOptionsMessageSize, NETOPTIONS)) return false;
    // The fixed-size span does not check its bounds; the exact size test above guarantees that the
    // block lies inside the message.
    return ReadNetOptionsBlock(
        std::span<const uint8_t, kNetOptionsBlockSize>(in.data() + 4, kNetOptionsBlockSize), m);
}

bool DecodeGameData(ByteView in, GameDataMessage& m) {
    if (!HeadIs(in, kGameDataSize, GAMEDATA)) return false;
    le::Reader r(in);
    r.skip(4);
    GameDataMessage g;
    for (uint32_t* f : {&g.reserved1, &g.reserved2, &g.pictureKind, &g.snapTolerance, &g.gameState,
                        &g.rotatedPieces, &g.columns, &g.rows, &g.pictureWidth, &g.pictureHeight})
        *f = r.u32();
    // The grid decides the piece count of the joining player's puzzle: piece numbers stay below 4096.
    if (!r.ok() || g.pictureKind > 4 || g.columns == 0 || g.rows == 0 ||
        uint64_t(g.columns) * g.rows > 4096 || g.pictureWidth == 0 || g.pictureHeight == 0 ||
        g.pictureWidth > 65535 || g.pictureHeight > 65535)
        return false;
    // The cell count was taken in 64 bits, because 65536 columns by 65536 rows would wrap to 0 in
    // 32 bits and pass. A 64 by 64 grid, 4096 cells, is the largest square accepted.
    m = g;
    return true;
}

bool DecodeChat(ByteView in, ChatMessage& m) {
    if (!HeadIs(in, kChatMessageSize, CHATMESSAGE)) return false;
    // The text is read straight into the output, with no local copy in between, so it should not
    // be used after false.
    return le::ReadFixedString(in.subspan(4, kChatChars), m.text);
}

bool DecodeImageBlock(ByteView in, ImageBlockMessage& m) {
    if (!HeadIs(in, kImageBlockSize, IMAGEBLOCK)) return false;
    uint32_t length = le::Get32(in.data() + 8);
    // This bound keeps the copy below inside both the message and the array. The index is not
    // bounded, as no block count is passed in.
    if (length < 1 || length > kImageBlockData) return false;
    m.index = le::Get32(in.data() + 4);
    m.length = length;
    // Clearing first keeps bytes of an earlier, longer block from remaining when the caller reuses
    // the struct.
    m.data.fill(0);
    std::copy(in.begin() + 12, in.begin() + 12 + length, m.data.begin());
    return true;
}

bool DecodeImageBlockRequest(ByteView in, ImageBlockRequest& m) {
    if (!HeadIs(in, kImageBlockRequestSize, REQUESTIMAGEBLOCK)) return false;
    int32_t index = le::GetI32(in.data() + 4);
    if (index < -1) return false;
    m.index = index;
    return true;
}

bool DecodeSyncData(ByteView in, const DecodeLimits& limits, SyncDataMessage& m) {
    if (!HeadIs(in, kSyncDataSize, SYNCDATA)) return false;
    SyncDataMessage s;
    s.count = le::Get32(in.data() + 4);
    // The count must be checked before the loop, because it indexes the fixed record array and the
    // message bytes.
    if (s.count < 1 || s.count > kSyncDataRecords) return false;
    for (uint32_t i = 0; i < s.count; ++i) {
        ReadPieceStateRecord(std::span<const uint8_t, kPieceStateRecordSize>(
                                 in.data() + 8 + i * kPieceStateRecordSize, kPieceStateRecordSize),
                             s.records[i]);
        // One bad record refuses the whole message; no partial set reaches the caller.
        if (!IsValidPieceStateRecord(s.records[i], limits)) return false;
    }
    m = s;
    return true;
}

bool DecodePieceMove(ByteView in, const DecodeLimits& limits, PieceMoveMessage& m) {
    uint16_t type;
    if (!HeadIsOneOf(in, kPieceMoveSize, MOVEPIECE, MOVESELECTED, type)) return false;
    le::Reader r(in);
    r.skip(4);
    PieceMoveMessage v;
    v.type = type;
    v.player = r.u32();
    v.piece = r.u32();
    v.x = r.i32();
    v.y = r.i32();
    // Just the piece is checked. The player id and both coordinates pass with any value, so the
    // handler has to judge them.
    if (!r.ok() || !PieceInRange(v.piece, limits)) return false;
    m = v;
    return true;
}

bool DecodePieceDrop(ByteView in, const DecodeLimits& limits, PieceDropMessage& m) {
    uint16_t type;
    if (!HeadIsOneOf(in, kPieceDropSize, DROPPIECE, CONNECTINBOX, type)) return false;
    le::Reader r(in);
    r.skip(4);
    PieceDropMessage v;
    v.type = type;
    v.player = r.u32();
    // Read as signed, so a set top bit gives a negative rotation and is refused. 8492 splits into
    // piece 300 (low 12 bits) and rotation 2; 0x4000 would give rotation 4 and fails.
    int32_t packed = r.i32();
    v.piece = uint32_t(packed) & 0xFFF;
    int32_t rotation = packed >> 12;
    v.x = r.i32();
    v.y = r.i32();
    v.target = r.i32();
    if (!r.ok() || rotation < 0 || rotation > 3 || !PieceInRange(v.piece, limits)) return false;
    // The target is either one of the two special values or a group id below the piece count.
    if (v.target != kDropPlain && v.target != kDropAtHome && !GroupInRange(v.target, limits)) return false;
    v.rotation = uint32_t(rotation);
    m = v;
    return true;
}

bool DecodePieceBatch(ByteView in, const DecodeLimits& limits, PieceBatchMessage& m) {
    // The smallest batch already contains the whole header, so the reads of the word, sender and
    // count stay inside the buffer.
    if (in.size() < PieceBatchMessageSize(1)) return false;
    uint32_t w = le::Get32(in.data());
    if (w != DROPSELECTED && w != OUTOFSORTINGBOX) return false;
    uint32_t n = le::Get32(in.data() + 8);
    // The count is bounded before it enters the size calculation and the resize, so a huge value
    // can neither overflow the one nor make the other allocate.
    if (n < 1 || n > kBatchMaxEntries || in.size() != PieceBatchMessageSize(n)) return false;
    PieceBatchMessage v;
    v.type = uint16_t(w);
    v.sender = le::Get32(in.data() + 4);
    v.entries.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = in.data() + 12 + i * kBatchEntrySize;
        uint16_t packed = le::Get16(p);
        PieceBatchEntry& e = v.entries[i];
        e.piece = packed & 0xFFF;
        e.rotation = uint16_t(packed >> 12);
        e.x = le::GetI16(p + 2);
        e.y = le::GetI16(p + 4);
        // The shift leaves four bits, 0 to 15, so rotations 4 to 15 have to be refused here.
        if (e.rotation > 3 || !PieceInRange(e.piece, limits)) return false;
    }
    m = std::move(v);
    return true;
}

bool DecodePickup(ByteView in, const DecodeLimits& limits, PickupMessage& m) {
    uint16_t type;
    if (!HeadIsOneOf(in, kPickupSize, REQUESTPICKUP, PICKUPPIECE, type)) return false;
    PickupMessage v;
    v.type = type;
    v.player = le::Get32(in.data() + 4);
    v.piece = le::Get32(in.data() + 8);
    v.granted = le::Get32(in.data() + 12);
    if (!PieceInRange(v.piece, limits) || v.granted > 1) return false;
    m = v;
    return true;
}

bool DecodeRotateRequest(ByteView in, const DecodeLimits& limits, RotateRequestMessage& m) {
    uint16_t type;
    if (!HeadIsOneOf(in, kRotateRequestSize, REQUESTROTATE, REQUESTROTATE_ACK, type)) return false;
    RotateRequestMessage v;
    v.type = type;
    v.unused = le::Get32(in.data() + 4);
    v.piece = le::Get32(in.data() + 8);
    v.ok = le::Get32(in.data() + 12);
    // Unlike granted in a pickup, ok is not limited to 0 and 1, and the unused word is passed on
    // as received.
    if (!PieceInRange(v.piece, limits)) return false;
    m = v;
    return true;
}

bool DecodeRotatePiece(ByteView in, const DecodeLimits& limits, RotatePieceMessage& m) {
    uint16_t type;
    if (!HeadIsOneOf(in, kRotatePieceSize, ROTATEPIECE, ROTATEINBOX, type)) return false;
    RotatePieceMessage v;
    v.type = type;
    v.piece = le::Get32(in.data() + 4);
    v.player = le::Get32(in.data() + 8);
    if (!PieceInRange(v.piece, limits)) return false;
    m = v;
    return true;
}

bool DecodePieceList(ByteView in, const DecodeLimits& limits, PieceListMessage& m) {
    // A one-id message is the shortest form, so all four header words can be read after this test.
    if (in.size() < PieceListMessageSize(1)) return false;
    uint32_t w = le::Get32(in.data());
    if (!IsPieceListType(w)) return false;
    PieceListMessage v;
    v.type = uint16_t(w);
    v.player = le::Get32(in.data() + 4);
    v.requestId = le::Get32(in.data() + 8);
    v.count = le::GetI32(in.data() + 12);
    if (v.count == 0 || v.count == -1) {
        // No list: only "granted nothing" and "every piece I hold" have this form.
        bool allowed = v.count == 0 ? v.type == SELECTPIECES : v.type == UNSELECTPIECES;
        // The form without a list still has to take the full one-id size; its list bytes are not
        // looked at.
        if (!allowed || in.size() != PieceListMessageSize(1)) return false;
        m = std::move(v);
        return true;
    }
    // Every id must name a distinct piece, so a list never outgrows the puzzle.
    if (v.count < 0 || uint32_t(v.count) > limits.pieceCount || uint32_t(v.count) > 4095) return false;
    // With a list, UNSELECTPIECES names exactly one piece; releasing everything uses count -1
    // instead.
    if (v.type == UNSELECTPIECES && v.count != 1) return false;
    size_t n = size_t(v.count);
    // The exact size must hold before any id is unpacked, since the loop reads as many ids as the
    // count claims.
    if (in.size() != PieceListMessageSize(n)) return false;
    ByteView list = in.subspan(16);
    v.ids.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint16_t id = GetPackedPieceId(i, list);
        if (id == kStruckOutPieceId || !PieceInRange(id, limits)) return false;
        v.ids[i] = id;
    }
    m = std::move(v);
    return true;
}

bool DecodeArrange(ByteView in, ArrangeMessage& m) {
    if (!HeadIs(in, kArrangeSize, ARRANGEPIECES)) return false;
    // Nothing can fail after the head check, so the fields go straight to the output. The
    // rectangle's edges are not compared with each other.
    m.player = le::Get32(in.data() + 4);
    m.left = le::GetI32(in.data() + 8);
    m.top = le::GetI32(in.data() + 12);
    m.right = le::GetI32(in.data() + 16);
    m.bottom = le::GetI32(in.data() + 20);
    return true;
}

bool DecodeSolveSelected(ByteView in, SolveSelectedMessage& m) {
    if (!HeadIs(in, kSolveSelectedSize, SOLVESELECTED)) return false;
    m.player = le::Get32(in.data() + 4);
    return true;
}

// The switch sees just the type half, so a message still carrying a sequence number reaches its
// decoder and is refused there, except for the acknowledgement.
bool ValidateNetMessage(ByteView in, const DecodeLimits& limits) {
    switch (PeekMessageType(in)) {
    // These cases must match IsBareMessageType: a type listed there but missing here would fall to
    // the default and be refused.
    case REQUEST_IMAGENAME:
    case REQUEST_NETOPTIONS:
    case REQUEST_GAMEDATA:
    case BEGINGAME:
    case FINISHEDRECEIVINGIMAGE:
    case FINISHEDSENDINGIMAGE:
    case FINISHEDSENDINGIMAGE_ACK:
    case FINISHEDRECEIVINGIMAGE_ACK:
    case REQUESTSYNC:
    case FINISHEDSYNC:
    case NEWHOST:
    case KICKPLAYER: {
        BareMessage m;
        return DecodeBareMessage(in, m);
    }
    case GUARANTEEDACK: {
        GuaranteedAckMessage m;
        return DecodeGuaranteedAck(in, m);
    }
    case IMAGENAME: {
        ImageNameMessage m;
        return DecodeImageName(in, m);
    }
    case NETOPTIONS: {
        NetOptions m;
        return DecodeNetOptions(in, m);
    }
    case GAMEDATA: {
        GameDataMessage m;
        return DecodeGameData(in, m);
    }
    case CHATMESSAGE: {
        ChatMessage m;
        return DecodeChat(in, m);
    }
    case IMAGEBLOCK: {
        ImageBlockMessage m;
        return DecodeImageBlock(in, m);
    }
    case REQUESTIMAGEBLOCK: {
        ImageBlockRequest m;
        return DecodeImageBlockRequest(in, m);
    }
    // The limits go to the decoders that check piece numbers. With a piece count of 0 these refuse
    // everything but the piece lists with count 0 or -1.
    case SYNCDATA: {
        SyncDataMessage m;
        return DecodeSyncData(in, limits, m);
    }
    case MOVEPIECE:
    case MOVESELECTED: {
        PieceMoveMessage m;
        return DecodePieceMove(in, limits, m);
    }
    case DROPPIECE:
    case CONNECTINBOX: {
        PieceDropMessage m;
        return DecodePieceDrop(in, limits, m);
    }
    case DROPSELECTED:
    case OUTOFSORTINGBOX: {
        PieceBatchMessage m;
        return DecodePieceBatch(in, limits, m);
    }
    case REQUESTPICKUP:
    case PICKUPPIECE: {
        PickupMessage m;
        return DecodePickup(in, limits, m);
    }
    case REQUESTROTATE:
    case REQUESTROTATE_ACK: {
        RotateRequestMessage m;
        return DecodeRotateRequest(in, limits, m);
    }
    case ROTATEPIECE:
    case ROTATEINBOX: {
        RotatePieceMessage m;
        return DecodeRotatePiece(in, limits, m);
    }
    case REQUESTSELECTION:
    case SELECTPIECES:
    case UNSELECTPIECES:
    case INTOSORTINGBOX:
    case SOLVEINBOX: {
        PieceListMessage m;
        return DecodePieceList(in, limits, m);
    }
    case ARRANGEPIECES: {
        ArrangeMessage m;
        return DecodeArrange(in, m);
    }
    case SOLVESELECTED: {
        SolveSelectedMessage m;
        return DecodeSolveSelected(in, m);
    }
    // Catches input shorter than a word, which peeks as INVALID, as well as LAST and unknown
    // numbers. A new type needs a case here before it is accepted.
    default:
        return false;
    }
}

} // namespace net
