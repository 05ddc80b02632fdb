// The provider CreateDirectPlay makes when no factory is set: the sockets providers.
#include "platform/dplay/directplay.h"
#include "platform/dplay/socket_directplay.h"

namespace dplay {

std::unique_ptr<DirectPlay> CreateDefaultDirectPlay() {
    return std::make_unique<SocketDirectPlay>();
}

} // namespace dplay
