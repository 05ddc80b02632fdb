/*
 * Turns a system message into its 12 little-endian bytes and back; input of any other length is
 * refused, so neither a cut nor a padded message decodes.
 */
#include "platform/dplay/system_message.h"

#include "platform/win/byte_order.h"

namespace dplay {

std::vector<uint8_t> EncodeSystemMessage(const SystemMessage& m) {
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.u32(m.type);
    w.u32(m.playerType);
    w.u32(m.id);
    return out;
}

std::optional<SystemMessage> DecodeSystemMessage(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSystemMessageSize) return std::nullopt;
    le::Reader r(bytes);
    SystemMessage m;
    m.type = r.u32();
    m.playerType = r.u32();
    m.id = r.u32();
    if (!r.ok()) return std::nullopt;
    return m;
}

} // namespace dplay
