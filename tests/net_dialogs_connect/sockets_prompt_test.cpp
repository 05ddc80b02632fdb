// The connection and join dialogs over the sockets providers with the address prompt installed:
// choosing a connection (which comes before hosting too) asks nothing; the Join dialog's first
// search asks once, and its refreshes do not ask again.
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "net/dialogs/CAddressPromptDlg.h"
#include "net/dialogs/CConnectionDlg.h"
#include "net/dialogs/CJoinNetGameDlg.h"
#include "net_dialog_fixture.h"
#include "platform/dplay/socket_directplay.h"

namespace {

// A port range of this test process, away from the one the sockets tests use.
dplay::SocketSettings LocalSettings(uint16_t offset = 0) {
    // The offset moves the whole range of 16 ports: with a start of 45520, offset 0 shares the
    // host's ports and offset 500 starts at 46020, clear of them. The largest result, 63984 + 500,
    // still fits 16 bits.
    dplay::SocketSettings s;
    s.discoveryPort = uint16_t(40000 + (getpid() % 1500) * 16 + offset);
    s.discoveryPorts = 16;
    s.broadcast = false;
    s.searchTimeoutMs = 150;
    return s;
}

class SocketsPromptTest : public NetDialogTest {
  protected:
    // The prompt goes first, because a test may have installed a lambda holding references to its
    // own locals, which are gone by now.
    void TearDown() override {
        dplay::SetAddressPrompt({});
        NetDialogTest::TearDown();
    }
    // A session of this game hosted by a sockets object of its own.
    std::unique_ptr<dplay::SocketDirectPlay> Host(const std::string& name) {
        // Uses EXPECT because ASSERT cannot return from a function with a result. The caller owns
        // the object and has to keep it alive for as long as the session should be found.
        auto dp = std::make_unique<dplay::SocketDirectPlay>(LocalSettings());
        EXPECT_EQ(dp->InitializeConnection(dplay::SocketTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.guidApplication = net::NetApplicationGuid;
        desc.sessionName = name;
        desc.maxPlayers = 5;
        EXPECT_EQ(dp->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        return dp;
    }
};

TEST_F(SocketsPromptTest, ChoosingAConnectionAndHostingAskNothing) {
    int asked = 0;
    // Counts any question and declines it, so one asked by mistake shows up as a wrong count
    // instead of waiting for an answer.
    dplay::SetAddressPrompt([&](std::string&) {
        ++asked;
        return false;
    });
    // The dialog creates its DirectPlay object itself, so the test's port settings have to reach
    // it through the factory.
    dplay::SetDirectPlayFactory([] { return std::make_unique<dplay::SocketDirectPlay>(LocalSettings()); });
    win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
        // Picks the row by the connection's name, so the test does not depend on the order of the
        // list.
        const std::vector<std::string> names = Items(dlg, net::kConnectionListId);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == dplay::SocketTcpConnection().shortName)
                dlg.SetCurSel(net::kConnectionListId, int(i));
        Command(dlg, win::IDOK);
    };
    net::CConnectionDlg dlg;
    ASSERT_EQ(dlg.DoModal(), win::IDOK);
    EXPECT_EQ(net::ConnectionReady.load(), 1u);
    EXPECT_EQ(asked, 0);
    ASSERT_NE(net::TheDirectPlay(), nullptr);
    // Hosts on the very object the dialog left behind, which shows that opening a session asks
    // nothing either.
    dplay::SessionDesc2 desc;
    desc.guidApplication = net::NetApplicationGuid;
    desc.sessionName = "Hosted";
    EXPECT_EQ(net::TheDirectPlay()->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SocketsPromptTest, TheJoinDialogsFirstSearchAsksOnce) {
    // Lives outside the loop, as all three cases search for this one session.
    std::unique_ptr<dplay::SocketDirectPlay> host = Host("Evening");
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(host->DiscoveryPort());
    struct Case {
        const char* what;
        // An empty string is different from nullopt: it is confirmed with OK, while nullopt never
        // presses OK.
        std::optional<std::string> typed; // nullopt: the player cancels the question
        uint16_t offset;                  // of the joiner's local port range; 500 misses the host
    };
    const Case cases[] = {
        {"the host's address, the local search would miss it", hostAndPort, 500},
        {"empty: this computer", "", 0},
        {"cancelled: this computer from then on", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        net::InstallAddressPrompt();
        auto joiner = std::make_unique<dplay::SocketDirectPlay>(LocalSettings(c.offset));
        ASSERT_EQ(joiner->InitializeConnection(dplay::SocketTcpConnection().address, 0), dplay::DP_OK);
        net::AdoptDirectPlayObject(std::move(joiner));
        // Set by hand because the connection dialog, which leaves this at 1 in the test above, is
        // not run here.
        net::ConnectionReady = 1;

        int asked = 0, refreshes = 0;
        // Expecting an empty text later then also proves that the prompt was opened and its edit
        // read.
        std::string initial = "unset";
        std::vector<std::string> listed;
        // One script serves both dialogs. The prompt opens while the Join dialog is still opening,
        // so its branch runs first and returns before the refresh loop.
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            if (dynamic_cast<net::CAddressPromptDlg*>(&dlg)) {
                ++asked;
                initial = dlg.GetDlgItemText(net::kAddressEditId);
                if (c.typed) {
                    dlg.SetDlgItemText(net::kAddressEditId, *c.typed);
                    Command(dlg, win::IDOK);
                }
                // Reached with the prompt still open in the cancelled case, where no OK was sent.
                CancelIfStillOpen(dlg);
                return;
            }
            // The Join dialog: its refresh timer, until the session shows up.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Each refresh may come too early for the host's answer, so it is repeated until
            // something is listed, for ten seconds at most.
            while (listed.empty() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                dlg.SendMessage(win::WM_TIMER, net::kSessionRefreshTimerId, 0);
                ++refreshes;
                listed = Items(dlg, net::kSessionListId);
            }
            Command(dlg, win::IDCANCEL);
        };
        net::CJoinNetGameDlg dlg;
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL) << c.what;
        // Together with the check that at least one refresh ran, this shows that only the first
        // search asks.
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(initial, "") << c.what;
        EXPECT_EQ(listed, std::vector<std::string>{"Evening"}) << c.what;
        EXPECT_GT(refreshes, 0) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
        // TearDown runs once after all cases, so the state has to be cleared here before the next
        // joiner is adopted.
        ResetNetState();
    }
}

} // namespace
