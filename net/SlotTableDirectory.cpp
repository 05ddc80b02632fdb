/*
 * Answers delivery's lookups from the live slot table and holds no copy; slots outside the table
 * read as unused, with player 0.
 */
#include "net/SlotTableDirectory.h"

#include "net/players/PlayerSlots.h"

namespace net {

int SlotTableDirectory::SlotOfPlayer(uint32_t dpid) const {
    return net::SlotOfPlayer(dpid);
}

bool SlotTableDirectory::SlotInUse(int slot) const {
    // The bounds come first, so a negative slot never becomes an unsigned index.
    return slot >= 0 && slot < kPlayerSlots && PlayerSlotTable[size_t(slot)].flags.load() != 0;
}

uint32_t SlotTableDirectory::SlotPlayer(int slot) const {
    return slot >= 0 && slot < kPlayerSlots ? PlayerSlotTable[size_t(slot)].dpid.load() : 0;
}

} // namespace net
