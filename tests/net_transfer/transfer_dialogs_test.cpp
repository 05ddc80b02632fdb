// The "Downloading Image" and "Synchronizing Piece Positions" dialogs driven headless: their
// progress display, "Abort", Enter, the failure message, and whole exchanges with a host while
// their modal loops run.
#include <atomic>
#include <functional>
#include <memory>

#include "net/dialogs/CDownloadImageDlg.h"
#include "net/dialogs/CSyncDlg.h"
#include "platform/win/native_ui.h"
#include "platform/win/screen.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "tests/net_transfer/transfer_support.h"

namespace {

using namespace ttest;
constexpr NodeKind F = NodeKind::Full;
constexpr NodeKind R = NodeKind::Raw;

// The command is handled before this returns, so a test can read the dialog's texts and bar on the
// next line.
void Press(win::Dialog& d, int id) {
    d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED));
}

// Looks the control up in the in-memory backend, which also keeps what a test can't read through
// the dialog, such as visibility. Null means either another kind of backend or no control with
// that id, so callers assert on it first. The pointer refers into the backend's own list and must
// not outlive the dialog.
const win::MemoryDialogBackend::Control* Control(win::Dialog& d, int id) {
    auto* memory = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
    if (!memory) return nullptr;
    for (const auto& c : memory->controls)
        if (c.def.id == id) return &c;
    return nullptr;
}

// Pumps the machines from inside the dialog's modal loop, one pass per posted task.
class Pumper {
  public:
    explicit Pumper(Net& net) : net_(net), on_(std::make_shared<std::atomic<bool>>(true)) {}
    // A task may still be queued when the test ends. It shares ownership of the flag, sees false
    // and returns before it touches the net. For this the Pumper must be declared after its Net,
    // so that it is destroyed first.
    ~Pumper() { *on_ = false; }
    void Start() { Post(net_, on_); }

  private:
    // Each task does one pass and then posts its successor, instead of looping here, so the modal
    // loop gets back to the dialog's own messages between passes. The short sleep leaves time to
    // the sender and requester threads.
    static void Post(Net& net, std::shared_ptr<std::atomic<bool>> on) {
        win::PostTask([&net, on] {
            if (!*on) return;
            net.PumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Post(net, on);
        });
    }
    Net& net_;
    std::shared_ptr<std::atomic<bool>> on_;
};

class TransferDialogs : public ::testing::Test {
  protected:
    // The globals outlive a test, so each one starts with a fresh headless state, in which no
    // message boxes are recorded, and with the progress mark at zero.
    void SetUp() override {
        screen_ = std::make_unique<win::MemoryScreen>(800, 600);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        DownloadBytesAtLastUpdate = 0;
    }
    // The window system was given a raw pointer to the screen, so it is shut down before the
    // screen is freed. The tick source goes too, since a manual clock is local to the test body
    // and no longer exists here.
    void TearDown() override {
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
        win::SetTickSource({});
    }
    // Must be called before DoModal, which runs the function on the open dialog. The scripts
    // capture the test's locals by reference, which holds because DoModal returns before those
    // locals go.
    static void Script(std::function<void(win::Dialog&)> f) {
        win::GetHeadlessUi().dialogScript = std::move(f);
    }

    TempInstallFolder folder;
    std::unique_ptr<win::MemoryScreen> screen_;
};

TEST_F(TransferDialogs, DownloadProgressChangesOncePer2048BytesWithBarAndEstimate) {
    win::ManualTickClock clock(50000);
    win::SetTickSource(clock.Source());
    dtest::ResetGlobals(); // no session: the downloader waits for "Abort"
    struct Step {
        uint32_t size;
        uint32_t received;
        // Counted from the opening of the dialog, not from the previous row, so the values must
        // rise within a list.
        uint32_t elapsedMs;
        std::string status; // the texts and bar after the update
        std::string estimate;
        int bar;
    };
    // The bar is the whole percentage, rounded down: 4096 of 10000 is 40.96 and shows 40. The row
    // with 6000 leaves the mark at 4096, so 6144 is exactly 2048 further and updates again.
    const Step steps[] = {
        // Under 2048 bytes since the last update: nothing changes.
        {10000, 2047, 1000, "Requesting Image", "", 0},
        // 2 bytes/ms, 5904 bytes left: 2.952 s.
        {10000, 4096, 2000, "Received 4096 of 10000 bytes", "Time remaining: 0 m 2 s", 40},
        // 1904 bytes since the last update: unchanged; at 2048 the display follows.
        {10000, 6000, 2500, "Received 4096 of 10000 bytes", "Time remaining: 0 m 2 s", 40},
        {10000, 6144, 3000, "Received 6144 of 10000 bytes", "Time remaining: 0 m 1 s", 61},
        // Blocks that came twice: past the size the bar stays full and nothing remains.
        {10000, 12288, 4000, "Received 12288 of 10000 bytes", "Time remaining: 0 m 0 s", 100},
    };
    // In the second row 897000 bytes are left at 103000 / 343333 bytes/ms, which takes about
    // 2989997 ms. Cut to whole seconds that is 2989, or 49 m 49 s, just short of 49 m 50 s.
    const Step slow[] = {
        // 10 bytes/ms and 900000 bytes left: a minute and a half.
        {1000000, 100000, 10000, "Received 100000 of 1000000 bytes", "Time remaining: 1 m 30 s", 10},
        // Under 1000 bytes a second the whole-number rate is 0: the exact 0.3 bytes/ms estimates.
        {1000000, 103000, 343333, "Received 103000 of 1000000 bytes", "Time remaining: 49 m 49 s", 10},
    };
    // Runs one dialog through a list. Only the first row's size is announced, so all rows of a
    // list must share it. The clock is not set back between runs, hence the times relative to the
    // opening.
    auto run = [&](const std::vector<Step>& list, bool elapsedZeroFirst) {
        DownloadBytesAtLastUpdate = 0;
        net::OnImageName(list[0].size);
        CDownloadImageDlg dialog;
        const uint32_t opened = clock.Now();
        Script([&](win::Dialog& d) {
            auto& dlg = static_cast<CDownloadImageDlg&>(d);
            EXPECT_EQ(dlg.GetDlgItemText(kDownloadStatusTextId), "Requesting Image");
            EXPECT_EQ(dlg.GetDlgItemText(kDownloadEstimateTextId), "");
            if (elapsedZeroFirst) {
                // No time has passed: no rate, so no estimate yet; the rest is shown.
                dlg.receivedBytes = 4096;
                Press(dlg, kDownloadUpdateButtonId);
                EXPECT_EQ(dlg.GetDlgItemText(kDownloadStatusTextId), "Received 4096 of 10000 bytes");
                EXPECT_EQ(dlg.GetDlgItemText(kDownloadEstimateTextId), "");
                EXPECT_EQ(dlg.GetControlPos(kDownloadProgressBarId), 40);
                return Press(dlg, win::IDCANCEL);
            }
            for (const Step& s : list) {
                SCOPED_TRACE(s.received);
                // Advances only by what is missing: going from the row at 1000 ms to the one at
                // 2000 ms adds 1000.
                clock.Advance(s.elapsedMs - (clock.Now() - opened));
                dlg.receivedBytes = s.received;
                Press(dlg, kDownloadUpdateButtonId);
                EXPECT_EQ(dlg.GetDlgItemText(kDownloadStatusTextId), s.status);
                EXPECT_EQ(dlg.GetDlgItemText(kDownloadEstimateTextId), s.estimate);
                EXPECT_EQ(dlg.GetControlPos(kDownloadProgressBarId), s.bar);
            }
            // Without a session nothing else ends the modal loop.
            Press(dlg, win::IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    };
    run(std::vector<Step>(std::begin(steps), std::end(steps)), false);
    run(std::vector<Step>(std::begin(slow), std::end(slow)), false);
    run(std::vector<Step>(std::begin(steps), std::end(steps)), true);
}

TEST_F(TransferDialogs, DownloadDialogNamesTheFileEndsOnlyByTheDownloaderOrAbort) {
    dtest::ResetGlobals();
    // A path unlike the download target, so the check in the script shows that opening the dialog
    // replaced it.
    SetPicturePath("host/picture.bmp");
    net::OnImageName(1000);
    CDownloadImageDlg dialog;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Downloading Image");
        EXPECT_EQ(std::string(shell::gPuzzleState.picturePath), net::DownloadedPictureFile());
        const auto* abort = Control(d, win::IDCANCEL);
        ASSERT_NE(abort, nullptr);
        EXPECT_EQ(abort->text, "Abort");
        // The update button is never shown; it exists so that a press can make the dialog refresh
        // its progress.
        const auto* hidden = Control(d, kDownloadUpdateButtonId);
        ASSERT_NE(hidden, nullptr);
        EXPECT_FALSE(hidden->visible);
        // Enter is no way out while the picture is missing.
        Press(d, win::IDOK);
        EXPECT_TRUE(d.IsWindow());
        EXPECT_TRUE(net::SessionWindowOpen(net::SessionWindowKind::DownloadImage));
        Press(d, win::IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    EXPECT_FALSE(net::SessionWindowOpen(net::SessionWindowKind::DownloadImage));
    EXPECT_EQ(net::LastDownloadOutcome(), net::DownloadOutcome::Aborted);
    // An abort is the player's own choice and brings up no failure message.
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(TransferDialogs, DownloadFromTheHostEndsWithOkAndThePicture) {
    Net net({F, F});
    // 5137 bytes, not a multiple of 256, so the comparison at the end also covers an odd-sized
    // tail.
    const auto picture = Pattern(256 * 20 + 17, 21);
    const std::string hostPath = folder.File("host.jpg");
    WriteBytes(hostPath, picture);
    SetPicturePath(hostPath);
    net::OnImageName(uint32_t(picture.size()));
    Pumper pumper(net);
    CDownloadImageDlg dialog;
    Script([&](win::Dialog&) {
        EXPECT_EQ(std::string(shell::gPuzzleState.picturePath), net::DownloadedPictureFile());
        // Both machines share one puzzle state here: the host's picture path comes back.
        SetPicturePath(hostPath);
        // Pumping starts only after the host's path is back, because the host reads its picture
        // through that shared path.
        pumper.Start();
    });
    SetDispatchBinding(net[1].binding); // the dialog opens on the joining machine
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(ReadBytes(net::DownloadedPictureFile()), picture);
    // Not an equality, since blocks that arrive twice are counted twice.
    EXPECT_EQ(dialog.receivedBytes.load() >= picture.size(), true);
    EXPECT_FALSE(net::SessionWindowOpen(net::SessionWindowKind::DownloadImage));
}

TEST_F(TransferDialogs, UnwritableFileShowsTheMessageAndCancels) {
    Net net({R, F});
    const std::string blocker = folder.File("blocker");
    WriteBytes(blocker, {1});
    // The parent of this folder is a regular file, so nothing can be created below it and the
    // write must fail.
    shell::SetInstallFolder(blocker + "/ostrel");
    net::OnImageName(0);
    CDownloadImageDlg dialog;
    // The script presses nothing, so the cancel result comes from the failed write itself.
    Script([](win::Dialog&) {});
    SetDispatchBinding(net[1].binding);
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    const auto& boxes = win::GetHeadlessUi().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to write Image to disk");
    EXPECT_EQ(boxes[0].caption, std::string(win::kAppTitle));
}

TEST_F(TransferDialogs, SyncProgressReachesAHundredAndStaysThere) {
    Net net({R, F}); // the host never answers
    // No puzzle is started here, so the piece count the bar is measured against, 4 * 3 = 12, is
    // set by hand.
    shell::gPuzzleState.columns = 4;
    shell::gPuzzleState.rows = 3;
    CSyncDlg dialog;
    EXPECT_EQ(dialog.StatusText(), "Requesting Synchronization Info");
    Script([&](win::Dialog& d) {
        auto& dlg = static_cast<CSyncDlg&>(d);
        EXPECT_EQ(d.GetWindowText(), "Synchronizing Piece Positions");
        EXPECT_EQ(d.GetDlgItemText(kSyncStatusTextId), "Requesting Synchronization Info");
        struct Step {
            uint32_t records;
            int bar;
        };
        // Five records a message; pieces sent again raise the count past the piece count.
        for (Step s : {Step{5, 41}, Step{5, 83}, Step{2, 100}, Step{5, 100}}) {
            SCOPED_TRACE(s.records);
            dlg.AddReceived(s.records);
            Press(d, kSyncUpdateButtonId);
            EXPECT_EQ(d.GetControlPos(kSyncProgressBarId), s.bar);
        }
        Press(d, win::IDOK); // Enter is no way out
        EXPECT_TRUE(d.IsWindow());
        Press(d, win::IDCANCEL);
    });
    SetDispatchBinding(net[1].binding);
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
    EXPECT_FALSE(net::SessionWindowOpen(net::SessionWindowKind::Sync));
    EXPECT_FALSE(net::SyncRequesterDone());
}

TEST_F(TransferDialogs, SyncWithTheHostEndsWithOkAfterEveryRecord) {
    Net net({F, F});
    net.StartPuzzle(3, 4);
    // DoModal occupies the test's thread, so without the pumper neither machine would handle its
    // messages and the exchange would stand still.
    Pumper pumper(net);
    CSyncDlg dialog;
    Script([&](win::Dialog&) { pumper.Start(); });
    SetDispatchBinding(net[1].binding);
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    // At least one record for each of the 3 * 4 pieces; a piece that changes during the transfer
    // is sent again and raises the count.
    EXPECT_GE(dialog.receivedRecords.load(), 12);
    EXPECT_EQ(dialog.StatusText(), "Getting Synchronization Info");
}

TEST_F(TransferDialogs, SyncWithoutSessionEndsWithOkAtOnce) {
    dtest::ResetGlobals();
    CSyncDlg dialog;
    // The script does nothing, so the OK can only come from the requester, which finds no session
    // to ask.
    Script([](win::Dialog&) {});
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
}

} // namespace
