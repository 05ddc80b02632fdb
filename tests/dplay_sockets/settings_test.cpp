// The sockets providers' settings from the environment: good values are taken, anything else
// leaves the default.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dplay/socket_directplay.h"

namespace dplay {
namespace {

// Changes the process environment, reads the settings back through SocketSettings::FromEnvironment
// and compares them field by field. The environment outlives a test, so TearDown unsets the four
// variables to keep one test's values out of the next. Each table row sets its variables and then
// calls FromEnvironment again.
class EnvironmentSettings : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const char* v :
             {"QUILFEN_DPLAY_PORT", "QUILFEN_DPLAY_PORTS", "QUILFEN_DPLAY_BROADCAST", "QUILFEN_DPLAY_FAULTS"})
            unsetenv(v);
    }
};

TEST_F(EnvironmentSettings, PortsAndBroadcast) {
    // Read before any setenv here, so these are the defaults that the rejected rows below fall
    // back to.
    SocketSettings d = SocketSettings::FromEnvironment();
    EXPECT_EQ(d.discoveryPort, 28730);
    EXPECT_EQ(d.discoveryPorts, 8);
    EXPECT_TRUE(d.broadcast);
    struct Case {
        const char* port;
        const char* ports;
        const char* broadcast;
        uint16_t wantPort, wantPorts;
        bool wantBroadcast;
    };
    // From 65530 only 65530 to 65535 remain, so a request for 64 ports gives 6. A count of 64 is
    // accepted and 65 is not.
    const Case cases[] = {
        {"40000", "16", "0", 40000, 16, false},
        {"65530", "64", "1", 65530, 6, true}, // the range stops at the last port
        {"0", "0", "2", 28730, 8, true},
        {"70000", "65", "yes", 28730, 8, true},
        {"123abc", "-3", "", 28730, 8, true},
    };
    for (const Case& c : cases) {
        // The last argument, 1, overwrites the value the previous row left; with 0 every row would
        // test the first one.
        setenv("QUILFEN_DPLAY_PORT", c.port, 1);
        setenv("QUILFEN_DPLAY_PORTS", c.ports, 1);
        setenv("QUILFEN_DPLAY_BROADCAST", c.broadcast, 1);
        SocketSettings s = SocketSettings::FromEnvironment();
        EXPECT_EQ(s.discoveryPort, c.wantPort) << c.port;
        EXPECT_EQ(s.discoveryPorts, c.wantPorts) << c.ports;
        EXPECT_EQ(s.broadcast, c.wantBroadcast) << c.broadcast;
    }
}

TEST_F(EnvironmentSettings, Faults) {
    struct Case {
        const char* text;
        bool taken;
        FaultSettings want;
    };
    // A list is taken whole or not at all: "1,101" must not leave a seed of 1 behind. Values left
    // off the end become 0.
    const Case cases[] = {
        {"7,20,10,30,50", true, {7, 20, 10, 30, 50}},
        {"9,5", true, {9, 5, 0, 0, 0}},
        {"1,101", false, {}},
        {"1,2,3,4,5,6", false, {}},
        {"x", false, {}},
        {"1,,2", false, {}},
        {"1,2,3,4,20000", false, {}},
    };
    for (const Case& c : cases) {
        setenv("QUILFEN_DPLAY_FAULTS", c.text, 1);
        FaultSettings f = SocketSettings::FromEnvironment().faults;
        FaultSettings want = c.taken ? c.want : FaultSettings{};
        EXPECT_EQ(f.seed, want.seed) << c.text;
        EXPECT_EQ(f.lossPercent, want.lossPercent) << c.text;
        EXPECT_EQ(f.duplicatePercent, want.duplicatePercent) << c.text;
        EXPECT_EQ(f.reorderPercent, want.reorderPercent) << c.text;
        EXPECT_EQ(f.maxDelayMs, want.maxDelayMs) << c.text;
    }
}

} // namespace
} // namespace dplay
