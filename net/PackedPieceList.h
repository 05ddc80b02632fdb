// Piece ids packed 12 bits each, two ids in three bytes, as lists travel in piece-list messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace net {

// Marks an entry struck out by the host's filter; never sent.
constexpr uint16_t kStruckOutPieceId = 4095;

// The list part of a piece-list message of n ids: 3n/2 (rounded down) rounded up to the next
// even number. The message's two bytes after it hold the tail of an odd last entry.
constexpr size_t PackedPieceListBytes(size_t n) {
    return ((3 * n / 2) + 1) & ~size_t(1);
}

// The size of a piece-list message carrying n ids (n >= 1): a 16-byte head, the list, two more.
constexpr size_t PieceListMessageSize(size_t n) {
    return 18 + PackedPieceListBytes(n);
}

// Bytes that entries 0 to n-1 actually touch.
constexpr size_t PackedPieceBytesTouched(size_t n) {
    return n == 0 ? 0 : 3 * ((n - 1) / 2) + ((n - 1) & 1) + 2;
}
static_assert(PackedPieceBytesTouched(1) == 2 && PackedPieceBytesTouched(2) == 3 &&
              PackedPieceBytesTouched(3) == 5);
static_assert(16 + PackedPieceBytesTouched(3) <= PieceListMessageSize(3));

static_assert(PieceListMessageSize(1) == 20);
static_assert(PieceListMessageSize(2) == 22 && PieceListMessageSize(3) == 22);
static_assert(PieceListMessageSize(4) == 24 && PieceListMessageSize(5) == 26);
static_assert(PieceListMessageSize(128) == 210);

// Writes entry i, leaving the neighbouring entry's bits untouched. The list must hold
// PackedPieceListBytes(i + 1) bytes; false (nothing written) when it does not.
bool SetPackedPieceId(size_t i, uint16_t id, std::span<uint8_t> list);

// Reads entry i; 0xFFFF when the list is too short to hold it.
uint16_t GetPackedPieceId(size_t i, std::span<const uint8_t> list);

} // namespace net
