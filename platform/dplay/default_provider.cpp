// The provider CreateDirectPlay makes when no factory is set, and the launching lobby.
#include "platform/dplay/directplay.h"

namespace dplay {

std::unique_ptr<DirectPlay> CreateDefaultDirectPlay() {
    return nullptr;
}

std::unique_ptr<Lobby> OpenLaunchingLobby() {
    return nullptr;
}

} // namespace dplay
