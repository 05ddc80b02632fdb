/*
 * Maps message type numbers to names for the trace and tells which types are a lone type word with
 * no fields after it.
 */
#include "net/NetMessageType.h"

namespace net {
namespace {

// The position in the table is the type number, so a new name has to stand at its own number.
constexpr const char* kNames[] = {
    "INVALID",
    "REQUEST_IMAGENAME",
    "REQUEST_NETOPTIONS",
    "REQUEST_GAMEDATA",
    "IMAGENAME",
    "NETOPTIONS",
    "GAMEDATA",
    "CHATMESSAGE",
    "BEGINGAME",
    "IMAGEBLOCK",
    "REQUESTIMAGEBLOCK",
    "FINISHEDRECEIVINGIMAGE",
    "FINISHEDSENDINGIMAGE",
    "FINISHEDSENDINGIMAGE_ACK",
    "FINISHEDRECEIVINGIMAGE_ACK",
    "REQUESTSYNC",
    "SYNCDATA",
    "FINISHEDSYNC",
    "MOVEPIECE",
    "MOVESELECTED",
    "DROPPIECE",
    "DROPSELECTED",
    "REQUESTPICKUP",
    "PICKUPPIECE",
    "REQUESTROTATE",
    "REQUESTROTATE_ACK",
    "ROTATEPIECE",
    "REQUESTSELECTION",
    "SELECTPIECES",
    "UNSELECTPIECES",
    "ARRANGEPIECES",
    "SOLVESELECTED",
    "GUARANTEEDACK",
    "INTOSORTINGBOX",
    "OUTOFSORTINGBOX",
    "CONNECTINBOX",
    "ROTATEINBOX",
    "NEWHOST",
};
// NEWHOST is 37, so the table must hold 38 names; adding or dropping one without moving NEWHOST
// stops the build.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == NEWHOST + 1);

} // namespace

void MessageTypeName(uint32_t type, std::string& out) {
    if (type <= NEWHOST)
        out = kNames[type];
    else if (type == LAST)
        out = "LAST";
    else
        out = "UNKNOWN MESSAGE";
}

std::string MessageTypeName(uint32_t type) {
    std::string s;
    MessageTypeName(type, s);
    return s;
}

// Takes the full 32-bit word, so sequence bits make it fail: 3 is REQUEST_GAMEDATA, but 0x00010003
// matches no case. DecodeBareMessage relies on this.
bool IsBareMessageType(uint32_t type) {
    switch (type) {
    case REQUEST_IMAGENAME:
    case REQUEST_NETOPTIONS:
    case REQUEST_GAMEDATA:
    case BEGINGAME:
    case FINISHEDRECEIVINGIMAGE:
    case FINISHEDSENDINGIMAGE:
    case FINISHEDSENDINGIMAGE_ACK:
    case FINISHEDRECEIVINGIMAGE_ACK:
    case REQUESTSYNC:
    case FINISHEDSYNC:
    case NEWHOST:
    case KICKPLAYER:
        return true;
    default:
        return false;
    }
}

} // namespace net
