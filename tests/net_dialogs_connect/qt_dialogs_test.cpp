// The create and join dialogs as native widgets: the scroll bar's arrows step the maximum, the
// list's own selection signals during a refresh leave the info texts alone, and the Join dialog's
// first search over the sockets providers asks for the computer in a Find Games dialog of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/dialogs/CAddressPromptDlg.h"
#include "net/dialogs/CConnectionDlg.h"
#include "net/dialogs/CCreateNetGameDlg.h"
#include "net/dialogs/CJoinNetGameDlg.h"
#include "net/players/PlayerSlots.h"
#include "net/session/NetSession.h"
#include "platform/dplay/fake_directplay.h"
#include "platform/dplay/socket_directplay.h"
#include "tests/support/qt_test_support.h"

// The LeakSanitizer runtime looks this hook up by its plain C name, so it needs extern "C" and has
// to stay outside the anonymous namespace, which would give it internal linkage and hide it from
// the runtime.
extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS;
}

namespace {

using qttest::ControlOf;
using qttest::Scripted;

// Initialised at namespace scope so that the call is made before main starts any test; the pointer
// itself is not read again here.
const auto* g_env = qttest::AddQtEnvironment("net_dialogs_connect_qt_test");

class NetDialogsQt : public ::testing::Test {
  protected:
    void SetUp() override { frontend = qttest::StartFrontend(640, 480); }
    // The net globals outlive the fixture object, so a session or adopted DirectPlay object left
    // behind would show up in the next test. The frontend goes last, after the net state is gone.
    void TearDown() override {
        net::ReleaseDirectPlayObject();
        net::SessionOpen = 0;
        net::SessionTable.clear();
        net::SessionCount = 0;
        frontend.reset();
    }
    std::unique_ptr<qtui::Frontend> frontend;
};

// Starting from 15, the first step up gives 16, the second stays at 16 because that is the upper
// limit, and the step down gives 15 again. Scroll bar values grow downwards, so "Sub" is the up
// arrow.
TEST_F(NetDialogsQt, TheScrollBarArrowsStepTheMaximum) {
    Scripted<net::CCreateNetGameDlg> dlg;
    dlg.maxPlayers = 15;
    std::vector<std::string> seen;
    // An ASSERT in here returns from the lambda only; the test body goes on after DoModal and
    // judges whatever was collected by then.
    dlg.user = [&](win::Dialog& d) {
        auto* bar = qobject_cast<QScrollBar*>(ControlOf(d, net::kMaxPlayersArrowsId));
        auto* edit = qobject_cast<QLineEdit*>(ControlOf(d, net::kMaxPlayersEditId));
        ASSERT_TRUE(bar && edit);
        // The up arrow raises the count; each step reaches the dialog after the bar's own action.
        for (auto action : {QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepSub,
                            QAbstractSlider::SliderSingleStepAdd}) {
            bar->triggerAction(action);
            // Qt's queued events run first, then the win message queue they may have filled;
            // reading the edit before both would show the old number.
            QApplication::processEvents();
            win::PumpMessages();
            seen.push_back(edit->text().toStdString());
        }
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{"16", "16", "15"}));
}

TEST_F(NetDialogsQt, ARefreshOfTheNativeListKeepsTheInfoTexts) {
    // Host and joiner are made from the same fake LAN, which is how the dialog gets to see the
    // host's session without a network.
    auto lan = std::make_shared<dplay::FakeLan>();
    auto host = lan->NewDirectPlay();
    ASSERT_EQ(host->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
    dplay::SessionDesc2 desc;
    desc.guidApplication = net::NetApplicationGuid;
    desc.sessionName = "Evening";
    desc.maxPlayers = 5;
    desc.user[0] = 1;
    ASSERT_EQ(host->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
    auto mine = lan->NewDirectPlay();
    ASSERT_EQ(mine->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
    // Ownership moves to the net layer, where the dialog finds the object; it has to be connected
    // and adopted before DoModal.
    net::AdoptDirectPlayObject(std::move(mine));

    Scripted<net::CJoinNetGameDlg> dlg;
    std::string selectedType, typeAfterRefresh, typeAfterVanish;
    // -2 is neither a row nor the -1 of "no selection", so a script that stopped early cannot pass
    // the checks below by accident.
    int selAfterRefresh = -2, selAfterVanish = -2;
    dlg.user = [&](win::Dialog& d) {
        auto* list = qobject_cast<QListWidget*>(ControlOf(d, net::kSessionListId));
        auto* type = qobject_cast<QLabel*>(ControlOf(d, net::kGameTypeTextId));
        ASSERT_TRUE(list && type);
        ASSERT_EQ(list->count(), 1);
        // Changing the row on the native widget emits its selection signal, which is the path a
        // click takes into the dialog.
        list->setCurrentRow(0); // the user's click
        QApplication::processEvents();
        selectedType = type->text().toStdString();
        // The timer message is sent by hand, so the refresh happens at this point instead of
        // whenever a real timer fires.
        d.SendMessage(win::WM_TIMER, net::kSessionRefreshTimerId, 0);
        QApplication::processEvents();
        win::PumpMessages();
        typeAfterRefresh = type->text().toStdString();
        selAfterRefresh = d.GetCurSel(net::kSessionListId);
        // With the host closed, the next refresh finds no session: the row and its selection go
        // (-1), while the text of the last selected game stays.
        host->Close();
        d.SendMessage(win::WM_TIMER, net::kSessionRefreshTimerId, 0);
        QApplication::processEvents();
        win::PumpMessages();
        typeAfterVanish = type->text().toStdString();
        selAfterVanish = d.GetCurSel(net::kSessionListId);
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    EXPECT_EQ(selectedType, "Game Type: Competitive");
    EXPECT_EQ(typeAfterRefresh, "Game Type: Competitive");
    EXPECT_EQ(selAfterRefresh, 0);
    EXPECT_EQ(typeAfterVanish, "Game Type: Competitive");
    EXPECT_EQ(selAfterVanish, -1);
}

// Every static text of the dialogs shows whole in the native font: a text cut off at its last
// line hides what the player is asked.
TEST_F(NetDialogsQt, EveryStaticTextShowsWhole) {
    // Collects the cut texts instead of failing at the first, then cancels the dialog so that
    // DoModal returns.
    auto check = [](win::Dialog& d, const char* which, std::vector<std::string>& cut) {
        qtui::TemplateDialog* widget = qttest::WidgetOf(d);
        ASSERT_TRUE(widget) << which;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            // An empty label has nothing to lose, and one without word wrap has no further line
            // that could fall below its edge.
            if (label->text().isEmpty() || !label->wordWrap()) continue;
            // Asks how high the text becomes when wrapped at the label's real width: a text
            // needing 48 pixels in a label 40 high is reported.
            if (label->heightForWidth(label->width()) > label->height())
                cut.push_back(std::string(which) + ": " + label->text().toStdString());
        }
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    std::vector<std::string> cut;
    {
        Scripted<net::CAddressPromptDlg> dlg;
        dlg.user = [&](win::Dialog& d) { check(d, "address prompt", cut); };
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    }
    {
        Scripted<net::CCreateNetGameDlg> dlg;
        dlg.user = [&](win::Dialog& d) { check(d, "create net game", cut); };
        EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    }
    // Comparing with an empty list, rather than testing for emptiness, prints the cut texts when
    // the test fails.
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// A closed drop-down list is as tall as the toolkit draws one: the template's height includes the
// open list, and at that height the box covered the buttons below it.
TEST_F(NetDialogsQt, DropDownListsAreNoTallerThanOneLine) {
    Scripted<net::CConnectionDlg> dlg;
    int combos = 0;
    std::vector<std::string> faults;
    dlg.user = [&](win::Dialog& d) {
        qtui::TemplateDialog* widget = qttest::WidgetOf(d);
        ASSERT_TRUE(widget);
        for (QComboBox* box : widget->findChildren<QComboBox*>()) {
            ++combos;
            // The size hint is the height of the closed box in the current style, so the limit
            // follows the font and style and is no fixed number.
            if (box->height() > box->sizeHint().height())
                faults.push_back("height " + std::to_string(box->height()));
            // geometry() is relative to the parent widget, so this comparison relies on boxes and
            // buttons sharing one. Hidden buttons are left out, since nothing of them can be
            // covered.
            for (QPushButton* button : widget->findChildren<QPushButton*>())
                if (button->isVisible() && box->geometry().intersects(button->geometry()))
                    faults.push_back("covers " + button->text().toStdString());
        }
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    // Without a single combo box the loop would find no faults and prove nothing.
    EXPECT_GT(combos, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The question comes up from inside the Join dialog's opening, as a modal dialog of its own; what is
// typed there decides where the refreshes look.
TEST_F(NetDialogsQt, TheJoinDialogsFirstSearchAsksInAFindGamesDialog) {
    dplay::SocketSettings settings;
    // Gives each process id modulo 1500 its own block of 16 ports, so parallel runs rarely meet.
    // Process 12345 gets 40000 + 345 * 16 = 45520; the highest start is 63984, which leaves room
    // for the 500 added below within 16 bits.
    settings.discoveryPort = uint16_t(40000 + (getpid() % 1500) * 16);
    settings.discoveryPorts = 16;
    settings.broadcast = false;
    dplay::SocketDirectPlay host(settings);
    ASSERT_EQ(host.InitializeConnection(dplay::SocketTcpConnection().address, 0), dplay::DP_OK);
    dplay::SessionDesc2 desc;
    desc.guidApplication = net::NetApplicationGuid;
    desc.sessionName = "Evening";
    desc.maxPlayers = 5;
    ASSERT_EQ(host.Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
    // Asks the host for its port, since it may have taken any one of its range.
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(host.DiscoveryPort());

    net::InstallAddressPrompt();
    dplay::SocketSettings elsewhere = settings;
    // If the host's range is 45520 to 45535, this one is 46020 to 46035. They cannot overlap, so
    // only the typed address can lead to the session.
    elsewhere.discoveryPort = uint16_t(settings.discoveryPort + 500); // the local search misses the host
    auto mine = std::make_unique<dplay::SocketDirectPlay>(elsewhere);
    ASSERT_EQ(mine->InitializeConnection(dplay::SocketTcpConnection().address, 0), dplay::DP_OK);
    net::AdoptDirectPlayObject(std::move(mine));

    int prompts = 0;
    // Set up before DoModal, because the opening blocks inside the prompt's own modal loop and
    // only something run from that loop can answer it.
    qttest::RepeatUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* prompt = dynamic_cast<qtui::TemplateDialog*>(w);
                // Other top-level widgets may exist at the same time, so the prompt is picked out
                // by being visible and by its title.
                if (!prompt || !prompt->isVisible() || prompt->windowTitle() != "Find Games") continue;
                auto* edit = qobject_cast<QLineEdit*>(prompt->Control(net::kAddressEditId));
                auto* ok = qobject_cast<QPushButton*>(prompt->Control(win::IDOK));
                if (!edit || !ok) return false;
                // Counted before the click, which may close the prompt and let the Join dialog's
                // opening carry on.
                ++prompts;
                edit->setText(QString::fromStdString(hostAndPort));
                ok->click();
                // Leaves at once, as the click may have changed the widgets this loop was walking
                // over.
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        },
        500);
    Scripted<net::CJoinNetGameDlg> dlg;
    int listed = 0, promptsAtOpening = -1;
    dlg.user = [&](win::Dialog& d) {
        // Taken before any refresh is sent: 1 here means the question came during the opening, and
        // 1 again at the end means the refreshes did not repeat it.
        promptsAtOpening = prompts;
        auto* list = qobject_cast<QListWidget*>(ControlOf(d, net::kSessionListId));
        // Answers over sockets take time, so the refresh is repeated until a session is listed;
        // the ten seconds only bound a failing run.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (list && list->count() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            d.SendMessage(win::WM_TIMER, net::kSessionRefreshTimerId, 0);
            QApplication::processEvents();
            win::PumpMessages();
        }
        // -1 tells a missing list control from a list that stayed empty.
        listed = list ? list->count() : -1;
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
    };
    EXPECT_EQ(dlg.DoModal(), win::IDCANCEL);
    // The prompt is installed outside the fixture and TearDown does not remove it, so it is taken
    // out here for later tests.
    dplay::SetAddressPrompt({});
    EXPECT_EQ(promptsAtOpening, 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(listed, 1);
}

} // namespace
