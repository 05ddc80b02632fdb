/*
 * Converts player data to and from its 16-byte image and hands the image to whichever publisher is
 * registered. Both publish calls go through one helper, which reports FALSE when no publisher is
 * set, so a changed local copy stays unpublished until a later call succeeds.
 */
#include "net/players/PlayerData.h"

#include <atomic>

#include "net/players/PlayerSlots.h"
#include "platform/win/byte_order.h"

namespace net {

PlayerData LocalPlayerData;
PlayerData ServerPlayerData;

namespace {
std::atomic<PlayerDataPublisher*> publisher{nullptr};

win::BOOL Publish(uint32_t dpid, const PlayerData& data) {
    // Loaded once, so the null test and the call use the same pointer. The publisher is not owned
    // here and must outlive any call in progress.
    PlayerDataPublisher* p = publisher.load();
    if (!p) return FALSE;
    PlayerDataImage image = SerializePlayerData(data);
    return p->SetPlayerData(dpid, image) ? TRUE : FALSE;
}
} // namespace

PlayerDataImage SerializePlayerData(const PlayerData& d) {
    PlayerDataImage image{};
    // Each field goes to its fixed offset in little-endian order, independent of the struct's
    // memory layout: phase 3 becomes 03 00 00 00 at offset 8.
    le::Put32(image.data() + kPlayerDataReadyOffset, d.ready);
    le::Put32(image.data() + kPlayerDataPlacedOffset, d.piecesPlaced);
    le::Put32(image.data() + kPlayerDataPhaseOffset, d.phase);
    le::Put32(image.data() + kPlayerDataElapsedOffset, d.elapsedMs);
    return image;
}

bool DeserializePlayerData(std::span<const uint8_t> in, PlayerData& out) {
    if (in.size() != kPlayerDataSize) return false;
    out.ready = le::Get32(in.data() + kPlayerDataReadyOffset);
    out.piecesPlaced = le::Get32(in.data() + kPlayerDataPlacedOffset);
    out.phase = le::Get32(in.data() + kPlayerDataPhaseOffset);
    out.elapsedMs = le::Get32(in.data() + kPlayerDataElapsedOffset);
    return true;
}

void SetPlayerDataPublisher(PlayerDataPublisher* p) {
    publisher.store(p);
}
PlayerDataPublisher* CurrentPlayerDataPublisher() {
    return publisher.load();
}

win::BOOL PublishPlayerData() {
    return Publish(LocalPlayerId.load(), LocalPlayerData);
}
win::BOOL PublishServerPlayerData() {
    return Publish(kServerPlayerId, ServerPlayerData);
}

} // namespace net
