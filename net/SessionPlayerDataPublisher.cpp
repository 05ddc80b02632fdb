/*
 * Turns the session's result code for a publish into a bool, so callers need no DirectPlay error
 * codes.
 */
#include "net/SessionPlayerDataPublisher.h"

namespace net {

bool SessionPlayerDataPublisher::SetPlayerData(uint32_t dpid,
                                               std::span<const uint8_t, kPlayerDataSize> data) {
    return !dplay::Failed(
        session_.SetPlayerData(dpid, data.data(), uint32_t(data.size()), dplay::DPSET_GUARANTEED));
}

} // namespace net
