// System messages as a Receive from DPID_SYSMSG hands them over: a u32 type first, then the
// fields of that type, little-endian.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/dplay/dplay.h"

namespace dplay {

enum SystemMessageType : uint32_t {
    DPSYS_CREATEPLAYERORGROUP = 1,
    DPSYS_DESTROYPLAYERORGROUP = 2,
    DPSYS_ADDPLAYERTOGROUP = 3,
    DPSYS_DELETEPLAYERFROMGROUP = 4,
    DPSYS_SESSIONLOST = 5,
    DPSYS_HOST = 6,
    DPSYS_SETPLAYERORGROUPDATA = 7,
};

constexpr uint32_t DPPLAYERTYPE_PLAYER = 1;
constexpr uint32_t DPPLAYERTYPE_GROUP = 0;

// Layout: 0 u32 type, 4 u32 player type (player or group), 8 u32 DPID; 12 bytes in all.
struct SystemMessage {
    uint32_t type = 0;
    uint32_t playerType = DPPLAYERTYPE_PLAYER;
    DPID id = 0;
};

constexpr uint32_t kSystemMessageSize = 12;

std::vector<uint8_t> EncodeSystemMessage(const SystemMessage& m);
std::optional<SystemMessage> DecodeSystemMessage(std::span<const uint8_t> bytes);

} // namespace dplay
