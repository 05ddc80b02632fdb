// The message trace log: its lines, and the file written only while the switch is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/DeliveryFunctions.h"
#include "net/NetDelivery.h"
#include "net/NetMessageType.h"
#include "net/players/PlayerSlots.h"
#include "net/session/TraceLog.h"
#include "platform/dplay/fake_session.h"
#include "shell/state/InstallFolder.h"

using namespace net;

// Calls the line builders directly, so no switch or file is involved. In the table, id 1 prints as
// ServerPlayer and id 0 as AllPlayers, while other ids stay decimal. Type 99 has no name, so it
// prints as UNKNOWN MESSAGE but keeps its number.
TEST(TraceLog, LinesNameTheServerPlayerAndAllPlayersAndGiveTheTypeByNameAndNumber) {
    struct Case {
        bool incoming;
        uint32_t from, to, type;
        std::string line;
    } cases[] = {
        {true, 1, 3801344, REQUESTPICKUP,
         "Incoming Message ID: from ServerPlayer to 3801344 REQUESTPICKUP , 22\n"},
        {false, 3801344, 0, CHATMESSAGE, "Outgoing Message ID: from 3801344 to AllPlayers CHATMESSAGE , 7\n"},
        {false, 3801601, 1, NEWHOST, "Outgoing Message ID: from 3801601 to ServerPlayer NEWHOST , 37\n"},
        {true, 3801344, 3801601, 99, "Incoming Message ID: from 3801344 to 3801601 UNKNOWN MESSAGE , 99\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageTraceLine(c.incoming, c.from, c.to, c.type), c.line);
    // The two waiting lines carry only the type's name, without players or number.
    EXPECT_EQ(WaitingTraceLine(GAMEDATA), "Waiting for Message ID: GAMEDATA\n");
    EXPECT_EQ(GotWaitingTraceLine(PICKUPPIECE), "Got Waiting Message ID: PICKUPPIECE\n");
}

TEST(TraceLog, TheFileInTheInstallFolderGrowsOnlyWhileTheSwitchIsSet) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tracelog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(shell::SetInstallFolder(folder.string()));
    const std::filesystem::path file = folder / "DPMSG.LOG";
    EXPECT_EQ(TraceLogPath(), file.string());
    // A leftover log would break both the check that no file exists and the exact comparison of
    // its text.
    std::filesystem::remove(file);

    // The switch is a global shared by the tests here, so each one sets it back to 0 after use.
    ASSERT_EQ(TraceLogEnabled.load(), 0u); // off at start
    TraceText("not written");
    TraceIncomingMessage(1, 0, NEWHOST);
    EXPECT_FALSE(std::filesystem::exists(file));

    TraceLogEnabled = 1;
    TraceText("StartGame");
    TraceOutgoingMessage(3801344, 1, REQUESTPICKUP);
    TraceWaitingFor(PICKUPPIECE);
    TraceGotWaitingMessage(PICKUPPIECE);
    TraceLogEnabled = 0;
    // Written with the switch off again, so this text must be missing from the contents compared
    // below.
    TraceText("after");

    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "StartGame\n"
                         "Outgoing Message ID: from 3801344 to ServerPlayer REQUESTPICKUP , 22\n"
                         "Waiting for Message ID: PICKUPPIECE\n"
                         "Got Waiting Message ID: PICKUPPIECE\n");
    shell::ResetInstallFolder();
    std::filesystem::remove_all(folder);
}

TEST(TraceLog, DeliveryReportsWhatItSendsOnceInstalled) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tracelog-send-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(shell::SetInstallFolder(folder.string()));
    const std::filesystem::path file = folder / "DPMSG.LOG";
    std::filesystem::remove(file);

    dplay::FakeNetwork network;
    auto host = network.Connect();
    dplay::DPID player = 0;
    ASSERT_EQ(host->CreatePlayer("Ada", {}, nullptr, 0, 0, player), dplay::DP_OK);
    // Delivery gets a plain pointer while host keeps ownership, so it is set back to null before
    // host goes out of scope.
    SetDirectPlayObject(host.get());
    SessionOpen = 1;
    LocalPlayerId = player;
    // Connects delivery to the trace log; the switch still decides whether a line reaches the
    // file.
    InstallDeliveryTrace();

    ASSERT_TRUE(SendBareMessage(player, 0, NEWHOST)); // switch off: nothing written
    EXPECT_FALSE(std::filesystem::exists(file));
    TraceLogEnabled = 1;
    // Same message as before, now with the switch on: of the two sends, just this one leaves a
    // line.
    ASSERT_TRUE(SendBareMessage(player, 0, NEWHOST));
    TraceLogEnabled = 0;

    // Undoes the global delivery state set above, so that later tests start without this hook,
    // session or player.
    SetDeliveryTrace(nullptr);
    ClearQueue(kOutgoingQueue);
    SessionOpen = 0;
    LocalPlayerId = 0;
    SetDirectPlayObject(nullptr);
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    // The fake network hands out the player id, so the expected line is built from it.
    EXPECT_EQ(all.str(),
              "Outgoing Message ID: from " + std::to_string(player) + " to AllPlayers NEWHOST , 37\n");
    shell::ResetInstallFolder();
    std::filesystem::remove_all(folder);
}
