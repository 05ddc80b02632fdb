// The view of the player slot table that delivery needs: which slots are in use, whose they
// are, and a player's slot. The game binds it to its slot table; tests use a small fake.
#pragma once
#include <cstdint>

namespace net {

class PlayerDirectory {
  public:
    virtual ~PlayerDirectory() = default;
    // The player's slot, or -1 when he has none.
    virtual int SlotOfPlayer(uint32_t dpid) const = 0;
    virtual bool SlotInUse(int slot) const = 0;
    virtual uint32_t SlotPlayer(int slot) const = 0;
};

} // namespace net
