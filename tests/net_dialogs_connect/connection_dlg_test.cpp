/*
 * Runs the connection dialog headlessly against a fake LAN and checks the list it offers, the
 * connection it sets up on OK and the message it gives on failure. A test first installs a
 * DirectPlay factory and a dialogScript, because DoModal uses both: the script stands in for the
 * user while the dialog is up and hands what it saw back through captured locals. The outcome is
 * then read from the result code and the net globals, which outlive the dialog and so carry over
 * between rounds of a loop.
 */
#include "net/dialogs/CConnectionDlg.h"

#include "net_dialog_fixture.h"

namespace {

// Builds a connection whose address holds its provider's GUID as an element. A nonzero padding
// adds a second element of that many 'x' bytes, which serves to make the address longer.
dplay::Connection ProviderConnection(const dplay::Guid& provider, const std::string& name,
                                     size_t padding = 0) {
    std::vector<dplay::AddressElement> elements = {
        {dplay::DPAID_ServiceProvider, std::vector<uint8_t>(provider.bytes.begin(), provider.bytes.end())}};
    if (padding) elements.push_back({dplay::DPAID_INet, std::vector<uint8_t>(padding, 'x')});
    return dplay::Connection{provider, name, dplay::EncodeAddress(elements)};
}

class ConnectionDlgTest : public NetDialogTest {
  protected:
    // Replaces the fake LAN and the factory together, so the dialog is offered just these
    // connections. Must run before DoModal, and before a test installs a factory of its own, since
    // it overwrites the current one.
    void UseConnections(std::vector<dplay::Connection> connections) {
        dplay::FakeLanOptions options;
        options.connections = std::move(connections);
        lan_ = std::make_shared<dplay::FakeLan>(options);
        dplay::SetDirectPlayFactory(lan_->Factory());
    }
};

TEST_F(ConnectionDlgTest, IpxIsListedFirstAndSelectedTheOthersInDirectPlaysOrder) {
    const dplay::Connection tcp = ProviderConnection(dplay::DPSPGUID_TCPIP, "TCP/IP");
    const dplay::Connection udp = ProviderConnection(dplay::DPSPGUID_UDP, "UDP");
    const dplay::Connection ipx = ProviderConnection(dplay::DPSPGUID_IPX, "IPX");
    struct Case {
        std::vector<dplay::Connection> offered;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{tcp, udp, ipx}, {"IPX", "TCP/IP", "UDP"}},
        {{ipx, udp, tcp}, {"IPX", "UDP", "TCP/IP"}},
        {{udp, tcp}, {"UDP", "TCP/IP"}},
    };
    for (const Case& c : cases) {
        UseConnections(c.offered);
        std::vector<std::string> listed;
        // Neither a list index nor the usual -1 for no selection, so a script that did not run
        // cannot pass the check for 0.
        int selected = -2;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            listed = Items(dlg, net::kConnectionListId);
            selected = dlg.GetCurSel(net::kConnectionListId);
            Command(dlg, win::IDCANCEL);
        };
        net::CConnectionDlg dlg;
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(selected, 0);
        EXPECT_NE(net::TheDirectPlay(), nullptr);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConnectionDlgTest, OkInitialisesTheChosenConnectionAndKeepsItsAddress) {
    const dplay::Connection tcp = ProviderConnection(dplay::DPSPGUID_TCPIP, "TCP/IP");
    const dplay::Connection ipx = ProviderConnection(dplay::DPSPGUID_IPX, "IPX", 40);
    // pick counts rows of the displayed list, not of the offered vector: TCP/IP is offered first
    // but IPX is listed first, so 0 means ipx and 1 means tcp.
    for (int pick : {0, 1}) {
        UseConnections({tcp, ipx});
        // An earlier object with an open session is closed and replaced.
        // Its end is seen by its destructor: a new object may well be given the freed address.
        struct Tracked : dplay::FakeDirectPlay {
            using FakeDirectPlay::FakeDirectPlay;
            // Must point at a live bool before the object dies, as the destructor writes through
            // it unconditionally.
            bool* gone = nullptr;
            ~Tracked() override { *gone = true; }
        };
        bool earlierGone = false;
        auto earlier = std::make_unique<Tracked>(lan_);
        earlier->gone = &earlierGone;
        ASSERT_EQ(earlier->InitializeConnection(tcp.address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.guidApplication = net::NetApplicationGuid;
        ASSERT_EQ(earlier->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        net::AdoptDirectPlayObject(std::move(earlier));
        // The session was opened on the fake object directly, so the global flag is raised by hand
        // to match.
        net::SessionOpen = 1;
        ASSERT_EQ(lan_->SessionCount(), 1u);

        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            dlg.SetCurSel(net::kConnectionListId, pick);
            Command(dlg, win::IDOK);
        };
        net::CConnectionDlg dlg;
        EXPECT_EQ(dlg.DoModal(), win::IDOK);
        const dplay::Connection& chosen = pick == 0 ? ipx : tcp;
        EXPECT_EQ(net::ConnectionReady.load(), 1u);
        EXPECT_EQ(net::ConnectionAddress, chosen.address);
        ASSERT_NE(net::TheDirectPlay(), nullptr);
        EXPECT_TRUE(earlierGone);
        auto* now = dynamic_cast<dplay::FakeDirectPlay*>(net::TheDirectPlay());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->ServiceProvider(), chosen.serviceProvider);
        EXPECT_EQ(net::SessionOpen.load(), 0u);
        EXPECT_EQ(lan_->SessionCount(), 0u); // the earlier session was closed
        ResetNetState();
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConnectionDlgTest, FailuresShowTheirMessageAndCancel) {
    const dplay::Connection tcp = ProviderConnection(dplay::DPSPGUID_TCPIP, "TCP/IP");
    // Longer than the 2112 bytes kept of an address.
    const dplay::Connection huge = ProviderConnection(dplay::DPSPGUID_UDP, "Huge", 2200);
    ASSERT_GT(huge.address.size(), net::kConnectionAddressBytes);
    // Its provider is not one the LAN knows, so InitializeConnection fails.
    const dplay::Connection unknown{dplay::DPSPGUID_UDP, "Unknown",
                                    ProviderConnection(dplay::DPSPGUID_IPX, "").address};
    struct Case {
        const char* what;
        bool factory;
        std::vector<dplay::Connection> offered;
        // Row chosen in the dialog. It also marks the cases that get that far: 1 for the two where
        // the dialog opens, 0 for the two that fail before it.
        int pick;
        std::string message;
    };
    const Case cases[] = {
        {"no object", false, {tcp}, 0, "Unable to initialize DirectPlay"},
        {"no connection", true, {}, 0, "No Directplay interfaces were found"},
        {"address too long", true, {tcp, huge}, 1, "Unable to Initialize connection"},
        {"initialisation refused", true, {tcp, unknown}, 1, "Unable to Initialize connection"},
    };
    for (const Case& c : cases) {
        UseConnections(c.offered);
        // Has to follow UseConnections, whose own factory would otherwise replace this one that
        // yields null.
        if (!c.factory) dplay::SetDirectPlayFactory([] { return std::unique_ptr<dplay::DirectPlay>(); });
        win::GetHeadlessUi().messageBoxes.clear();
        bool shown = false;
        win::GetHeadlessUi().dialogScript = [&](win::Dialog& dlg) {
            shown = true;
            dlg.SetCurSel(net::kConnectionListId, c.pick);
            Command(dlg, win::IDOK);
        };
        net::CConnectionDlg dlg;
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL) << c.what;
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(win::GetHeadlessUi().messageBoxes.at(0).caption, "Varnacle Vesk");
        EXPECT_EQ(net::ConnectionReady.load(), 0u) << c.what;
        // The dialog is shown only when there is something to choose.
        EXPECT_EQ(shown, c.pick == 1) << c.what;
        // An address over the limit is dropped whole, not cut to fit.
        if (std::string(c.what) == "address too long") {
            EXPECT_TRUE(net::ConnectionAddress.empty());
        }
        ResetNetState();
    }
}

} // namespace
