// Delivery's view of the game's player slot table.
#pragma once
#include "net/PlayerDirectory.h"

namespace net {

class SlotTableDirectory : public PlayerDirectory {
  public:
    int SlotOfPlayer(uint32_t dpid) const override;
    bool SlotInUse(int slot) const override;
    uint32_t SlotPlayer(int slot) const override;
};

} // namespace net
