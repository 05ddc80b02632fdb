/*
 * Sorts message types into requests to the server player, operations it relays, and announcements
 * reserved for the host, then judges sender and addressee by that class. The three sets do not
 * overlap, and types in none of them are accepted from anyone.
 */
#include "net/SenderChecks.h"

#include "net/NetMessageType.h"

namespace net {
namespace {

// A player sends these to the server player, which relays or announces them to all.
bool IsRelayedOperation(uint32_t type) {
    switch (type) {
    case MOVEPIECE:
    case MOVESELECTED:
    case DROPPIECE:
    case DROPSELECTED:
    case UNSELECTPIECES:
    case ARRANGEPIECES:
    case SOLVESELECTED:
    case INTOSORTINGBOX:
    case OUTOFSORTINGBOX:
    case CONNECTINBOX:
    case ROTATEINBOX:
    case SOLVEINBOX:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsRequestToServer(uint32_t type) {
    switch (type) {
    case REQUEST_IMAGENAME:
    case REQUEST_NETOPTIONS:
    case REQUEST_GAMEDATA:
    case REQUESTIMAGEBLOCK:
    case FINISHEDRECEIVINGIMAGE:
    case REQUESTSYNC:
    case REQUESTPICKUP:
    case REQUESTROTATE:
    case REQUESTSELECTION:
        return true;
    default:
        return false;
    }
}

bool IsHostOnlyType(uint32_t type) {
    switch (type) {
    case IMAGENAME:
    case NETOPTIONS:
    case GAMEDATA:
    case BEGINGAME:
    case IMAGEBLOCK:
    case FINISHEDSENDINGIMAGE:
    case FINISHEDRECEIVINGIMAGE_ACK:
    case SYNCDATA:
    case FINISHEDSYNC:
    case PICKUPPIECE:
    case REQUESTROTATE_ACK:
    case ROTATEPIECE:
    case SELECTPIECES:
    case NEWHOST:
    case KICKPLAYER:
        return true;
    default:
        return false;
    }
}

// A DROPPIECE from player 7 to player 9 is refused, but passes from 7 to the server player or from
// the server player to 9. hostPlayer is the host's ordinary player id, 0 if there is none.
bool IsAcceptableSender(uint32_t type, uint32_t from, uint32_t to, uint32_t hostPlayer) {
    if (type == INVALID || type >= LAST) return false;
    if (IsRequestToServer(type)) return to == kServerPlayerId;
    if (IsRelayedOperation(type)) return to == kServerPlayerId || from == kServerPlayerId;
    if (IsHostOnlyType(type)) {
        if (from == kServerPlayerId) return true;
        // Without the test for 0, a sender id of 0 would match an absent host. Only the two
        // image-transfer types may come from the host's ordinary player.
        bool fromHostPlayer = hostPlayer != 0 && from == hostPlayer;
        return fromHostPlayer && (type == IMAGEBLOCK || type == FINISHEDSENDINGIMAGE);
    }
    // Chat, the transfer's acknowledgement to the host and the delivery acknowledgement.
    return true;
}

} // namespace net
