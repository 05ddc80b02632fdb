#include <gtest/gtest.h>

#include "net/NetMessageType.h"
#include "net/SenderChecks.h"

using namespace net;

TEST(SenderChecks, WhoMaySendWhat) {
    constexpr uint32_t kHostPlayer = 0x1001, kGuest = 0x2002, kOther = 0x3003;
    struct Case {
        uint32_t type, from, to;
        bool ok;
    } cases[] = {
        // Requests are served only when addressed to the server player.
        {REQUESTPICKUP, kGuest, kServerPlayerId, true},
        {REQUESTPICKUP, kGuest, kHostPlayer, false},
        {REQUESTPICKUP, kGuest, kAllPlayersId, false},
        {REQUEST_GAMEDATA, kGuest, kServerPlayerId, true},
        {REQUEST_GAMEDATA, kGuest, kOther, false},
        {REQUESTSYNC, kGuest, kServerPlayerId, true},
        {REQUESTSELECTION, kGuest, kOther, false},
        // Session replies and announcements only from the host.
        {GAMEDATA, kServerPlayerId, kGuest, true},
        {GAMEDATA, kOther, kGuest, false},
        {NETOPTIONS, kHostPlayer, kGuest, false},
        {PICKUPPIECE, kServerPlayerId, kAllPlayersId, true},
        {PICKUPPIECE, kOther, kGuest, false},
        {BEGINGAME, kOther, kGuest, false},
        {KICKPLAYER, kOther, kGuest, false},
        {NEWHOST, kServerPlayerId, kGuest, true},
        {SYNCDATA, kOther, kGuest, false},
        {SELECTPIECES, kOther, kGuest, false},
        // The picture transfer also comes from the host's own player, and from nobody else.
        {IMAGEBLOCK, kHostPlayer, kGuest, true},
        {IMAGEBLOCK, kOther, kGuest, false},
        {FINISHEDSENDINGIMAGE, kHostPlayer, kGuest, true},
        {FINISHEDSENDINGIMAGE, kOther, kGuest, false},
        // Operations: requests to the server player, announcements only from it.
        {DROPPIECE, kGuest, kServerPlayerId, true},
        {DROPPIECE, kServerPlayerId, kAllPlayersId, true},
        {DROPPIECE, kOther, kGuest, false},
        {MOVEPIECE, kOther, kAllPlayersId, false},
        {OUTOFSORTINGBOX, kServerPlayerId, kGuest, true},
        // Anyone may chat.
        {CHATMESSAGE, kOther, kAllPlayersId, true},
        // Never-sent types.
        {INVALID, kServerPlayerId, kGuest, false},
        {LAST, kServerPlayerId, kGuest, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableSender(c.type, c.from, c.to, kHostPlayer), c.ok)
            << MessageTypeName(c.type) << " from " << c.from << " to " << c.to;
    // Without knowing the host's player only the server player passes for the transfer.
    EXPECT_FALSE(IsAcceptableSender(IMAGEBLOCK, kHostPlayer, kGuest, 0));
    EXPECT_TRUE(IsAcceptableSender(IMAGEBLOCK, kServerPlayerId, kGuest, 0));
}
