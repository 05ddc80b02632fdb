#include "net/PackedPieceList.h"

namespace net {
namespace {

// The bytes entry i touches: an even entry its first two, an odd entry its last two of the triple.
size_t EntryOffset(size_t i) {
    return 3 * (i / 2) + (i & 1);
}

} // namespace

bool SetPackedPieceId(size_t i, uint16_t id, std::span<uint8_t> list) {
    size_t at = EntryOffset(i);
    if (at + 2 > list.size()) return false;
    id &= 0x0FFF;
    if ((i & 1) == 0) {
        list[at] = uint8_t(id);
        list[at + 1] = uint8_t((list[at + 1] & 0xF0) | (id >> 8));
    } else {
        list[at] = uint8_t((list[at] & 0x0F) | ((id & 0x0F) << 4));
        list[at + 1] = uint8_t(id >> 4);
    }
    return true;
}

uint16_t GetPackedPieceId(size_t i, std::span<const uint8_t> list) {
    size_t at = EntryOffset(i);
    if (at + 2 > list.size()) return 0xFFFF;
    uint16_t word = uint16_t(list[at] | (list[at + 1] << 8));
    return (i & 1) == 0 ? uint16_t(word & 0x0FFF) : uint16_t(word >> 4);
}

} // namespace net
