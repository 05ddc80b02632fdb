// Publishes player data through the session (SetPlayerData, guaranteed).
#pragma once
#include "net/players/PlayerData.h"
#include "platform/dplay/dplay.h"

namespace net {

class SessionPlayerDataPublisher : public PlayerDataPublisher {
  public:
    explicit SessionPlayerDataPublisher(dplay::Session& session) : session_(session) {}
    bool SetPlayerData(uint32_t dpid, std::span<const uint8_t, kPlayerDataSize> data) override;

  private:
    dplay::Session& session_;
};

} // namespace net
