// The records of the game's network messages and their little-endian codecs. Every decoder is a
// validator for outside input: it accepts only the exact layout of its type (size, counts against
// the bytes present and the piece count, ids and kinds in range, strings terminated) and otherwise
// answers false without reading past the bytes given.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/NetMessageType.h"

namespace net {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// What a decoder checks piece numbers and group ids against: the current puzzle's piece count
// (0 while no puzzle exists, which refuses every message that names a piece).
struct DecodeLimits {
    uint32_t pieceCount = 0;
};

// Fixed sizes of the records.
constexpr size_t kBareMessageSize = 4;
constexpr size_t kGuaranteedAckSize = 4;
constexpr size_t kImageNameSize = 264;
constexpr size_t kNetOptionsBlockSize = 168;
constexpr size_t kNetOptionsMessageSize = 4 + kNetOptionsBlockSize;
constexpr size_t kGameDataSize = 44;
constexpr size_t kChatMessageSize = 260;
constexpr size_t kImageBlockSize = 268;
constexpr size_t kImageBlockRequestSize = 8;
constexpr size_t kPieceStateRecordSize = 16;
constexpr size_t kSyncDataRecords = 5;
constexpr size_t kSyncDataSize = 8 + kSyncDataRecords * kPieceStateRecordSize;
constexpr size_t kPieceMoveSize = 20;
constexpr size_t kPieceDropSize = 24;
constexpr size_t kPickupSize = 16;
constexpr size_t kRotateRequestSize = 16;
constexpr size_t kRotatePieceSize = 12;
constexpr size_t kArrangeSize = 24;
constexpr size_t kSolveSelectedSize = 8;
constexpr size_t kImageNameChars = 128;
constexpr size_t kChatChars = 256;
constexpr size_t kImageBlockData = 256;
constexpr size_t kBatchMaxEntries = 30;
constexpr size_t kBatchEntrySize = 6;
constexpr size_t PieceBatchMessageSize(size_t n) {
    return 20 + kBatchEntrySize * (n - 1);
}
static_assert(kSyncDataSize == 88 && kNetOptionsMessageSize == 172);
static_assert(PieceBatchMessageSize(kBatchMaxEntries) == 194 && PieceBatchMessageSize(1) == 20);

// The largest message of the protocol but for long piece lists.
constexpr size_t kLargestFixedMessage = kImageBlockSize;

// A piece number with a rotation above bit 11, as DROPPIECE and batch entries carry it.
constexpr uint32_t PackPieceRotation(uint32_t piece, uint32_t rotation) {
    return (piece & 0xFFF) | (rotation << 12);
}

struct BareMessage {
    uint16_t type = INVALID;
};

struct GuaranteedAckMessage {
    uint16_t sequence = 0;
};

struct ImageNameMessage {
    std::string name;      // at most 127 characters
    uint32_t fileSize = 0; // 0 when the host cannot open the picture
};

struct NetOptions {
    std::string sessionName; // at most 127 characters
    uint32_t maxPlayers = 0;
    uint32_t gameType = 0; // 0 cooperative, 1 competitive, 2 team competitive
    uint32_t sortingBoxes = 0;
    std::array<uint32_t, 6> permissions{}; // Arrange, Solve, Find Nearby, Find Edges, Find by Color, Outline
    uint32_t seed = 0;
};

struct GameDataMessage {
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint32_t pictureKind = 0; // 0 BMP, 1 JPEG, 2 TQX, 3 movie in place, 4 movie from a copy
    uint32_t snapTolerance = 0;
    uint32_t gameState = 0;
    uint32_t rotatedPieces = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t pictureWidth = 0;
    uint32_t pictureHeight = 0;
};

struct ChatMessage {
    std::string text; // at most 255 characters
};

struct ImageBlockMessage {
    uint32_t index = 0;
    uint32_t length = 0; // 1 to 256
    std::array<uint8_t, kImageBlockData> data{};
};

struct ImageBlockRequest {
    int32_t index = 0; // -1 asks for the whole picture
};

// List kinds of a piece-state placement.
enum PieceListKind : uint32_t { kKindTable = 0, kKindSolved = 1, kKindHidden = 2 };

struct PieceStateRecord {
    uint32_t piece = 0;
    uint32_t holder = 0xFFFFFFFF; // DPID, or 0xFFFFFFFF for nobody
    int16_t x = 0;
    int16_t y = 0;
    uint32_t placement = 0; // bits 0-15 group id, 21-22 list kind, 23-24 rotation

    uint32_t GroupId() const { return placement & 0xFFFF; }
    uint32_t ListKind() const { return (placement >> 21) & 3; }
    uint32_t Rotation() const { return (placement >> 23) & 3; }
    static uint32_t MakePlacement(uint32_t group, uint32_t kind, uint32_t rotation) {
        return (group & 0xFFFF) | ((kind & 3) << 21) | ((rotation & 3) << 23);
    }
};

struct SyncDataMessage {
    uint32_t count = 0; // 1 to 5
    std::array<PieceStateRecord, kSyncDataRecords> records{};
};

// MOVEPIECE and MOVESELECTED.
struct PieceMoveMessage {
    uint16_t type = MOVEPIECE;
    uint32_t player = 0;
    uint32_t piece = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// Drop targets.
constexpr int32_t kDropPlain = -1;
constexpr int32_t kDropAtHome = -2;

// DROPPIECE and CONNECTINBOX.
struct PieceDropMessage {
    uint16_t type = DROPPIECE;
    uint32_t player = 0;
    uint32_t piece = 0;
    uint32_t rotation = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t target = kDropPlain; // -1 plain drop, -2 laid at home, else the joined group's id
};

struct PieceBatchEntry {
    uint16_t piece = 0;
    uint16_t rotation = 0;
    int16_t x = 0;
    int16_t y = 0;
    friend bool operator==(const PieceBatchEntry&, const PieceBatchEntry&) = default;
};

// DROPSELECTED and OUTOFSORTINGBOX: 1 to 30 entries, one per group.
struct PieceBatchMessage {
    uint16_t type = DROPSELECTED;
    uint32_t sender = 0;
    std::vector<PieceBatchEntry> entries;
};

// REQUESTPICKUP and PICKUPPIECE.
struct PickupMessage {
    uint16_t type = REQUESTPICKUP;
    uint32_t player = 0;
    uint32_t piece = 0;
    uint32_t granted = 0;
};

// REQUESTROTATE and REQUESTROTATE_ACK.
struct RotateRequestMessage {
    uint16_t type = REQUESTROTATE;
    uint32_t unused = 0;
    uint32_t piece = 0;
    uint32_t ok = 0;
};

// ROTATEPIECE and ROTATEINBOX.
struct RotatePieceMessage {
    uint16_t type = ROTATEPIECE;
    uint32_t piece = 0;
    uint32_t player = 0;
};

// REQUESTSELECTION, SELECTPIECES, UNSELECTPIECES, INTOSORTINGBOX, SOLVEINBOX. count is the
// wire count: ids.size(), or -1 (UNSELECTPIECES of every held piece, no list) or 0
// (SELECTPIECES granting nothing).
struct PieceListMessage {
    uint16_t type = REQUESTSELECTION;
    uint32_t player = 0;
    uint32_t requestId = 0;
    int32_t count = 0;
    std::vector<uint16_t> ids;
};

struct ArrangeMessage {
    uint32_t player = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct SolveSelectedMessage {
    uint32_t player = 0;
};

// Encoders write every byte of the record, zeros in the bytes it leaves open. They refuse
// (empty result) values that cannot be represented: text too long, counts out of range.
Bytes EncodeBareMessage(const BareMessage& m);
Bytes EncodeGuaranteedAck(const GuaranteedAckMessage& m);
Bytes EncodeImageName(const ImageNameMessage& m);
Bytes EncodeNetOptions(const NetOptions& m);
Bytes EncodeGameData(const GameDataMessage& m);
Bytes EncodeChat(const ChatMessage& m);
Bytes EncodeImageBlock(const ImageBlockMessage& m);
Bytes EncodeImageBlockRequest(const ImageBlockRequest& m);
Bytes EncodeSyncData(const SyncDataMessage& m);
Bytes EncodePieceMove(const PieceMoveMessage& m);
Bytes EncodePieceDrop(const PieceDropMessage& m);
Bytes EncodePieceBatch(const PieceBatchMessage& m);
Bytes EncodePickup(const PickupMessage& m);
Bytes EncodeRotateRequest(const RotateRequestMessage& m);
Bytes EncodeRotatePiece(const RotatePieceMessage& m);
Bytes EncodePieceList(const PieceListMessage& m);
Bytes EncodeArrange(const ArrangeMessage& m);
Bytes EncodeSolveSelected(const SolveSelectedMessage& m);

// The 168-byte options block on its own (it is also part of the saved puzzle state).
void WriteNetOptionsBlock(const NetOptions& m, std::span<uint8_t, kNetOptionsBlockSize> out);
bool ReadNetOptionsBlock(std::span<const uint8_t, kNetOptionsBlockSize> in, NetOptions& m);

void WritePieceStateRecord(const PieceStateRecord& r, std::span<uint8_t, kPieceStateRecordSize> out);
void ReadPieceStateRecord(std::span<const uint8_t, kPieceStateRecordSize> in, PieceStateRecord& r);
// A record names a piece of the puzzle, a group of it, a known kind and nothing in the spare bits.
bool IsValidPieceStateRecord(const PieceStateRecord& r, const DecodeLimits& limits);

// Decoders: true and the record filled when the bytes are a well-formed message of the type.
// The type in the word must be the decoder's (sequence bits must already be taken off).
bool DecodeBareMessage(ByteView in, BareMessage& m);
bool DecodeGuaranteedAck(ByteView in, GuaranteedAckMessage& m); // sequence bits kept
bool DecodeImageName(ByteView in, ImageNameMessage& m);
bool DecodeNetOptions(ByteView in, NetOptions& m);
bool DecodeGameData(ByteView in, GameDataMessage& m);
bool DecodeChat(ByteView in, ChatMessage& m);
bool DecodeImageBlock(ByteView in, ImageBlockMessage& m);
bool DecodeImageBlockRequest(ByteView in, ImageBlockRequest& m);
bool DecodeSyncData(ByteView in, const DecodeLimits& limits, SyncDataMessage& m);
bool DecodePieceMove(ByteView in, const DecodeLimits& limits, PieceMoveMessage& m);
bool DecodePieceDrop(ByteView in, const DecodeLimits& limits, PieceDropMessage& m);
bool DecodePieceBatch(ByteView in, const DecodeLimits& limits, PieceBatchMessage& m);
bool DecodePickup(ByteView in, const DecodeLimits& limits, PickupMessage& m);
bool DecodeRotateRequest(ByteView in, const DecodeLimits& limits, RotateRequestMessage& m);
bool DecodeRotatePiece(ByteView in, const DecodeLimits& limits, RotatePieceMessage& m);
bool DecodePieceList(ByteView in, const DecodeLimits& limits, PieceListMessage& m);
bool DecodeArrange(ByteView in, ArrangeMessage& m);
bool DecodeSolveSelected(ByteView in, SolveSelectedMessage& m);

// Checks a received message (sequence bits already off) with the decoder of its type; false for
// any type that is never sent and for anything its decoder refuses.
bool ValidateNetMessage(ByteView in, const DecodeLimits& limits);

// The type in a message's first word, or INVALID for fewer than four bytes.
uint16_t PeekMessageType(ByteView in);

} // namespace net
