// The save prompt of a modified puzzle: before a new document, on Exit, on the main frame's close
// and before a saved puzzle replaces the game; Cancel keeps the game.
#include <filesystem>

#include "AppFixture.h"
#include "net/DeliveryFunctions.h"
#include "net/players/PlayerSlots.h"
#include "platform/dplay/dplay.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/ViewCommands.h"
#include "shell/state/PuzzleState.h"

namespace {

namespace fs = std::filesystem;

// Drives the application through the points where a modified puzzle could be lost and scripts the
// user's replies beforehand. Answer sets the button for the message box and the path for a file
// dialog, then a command or window message runs. The tests compare the recorded messages with the
// state left behind: the document's serial number, piece positions, the frame window and files on
// disk. Starting a puzzle already leaves the document modified, which several tests rely on.
// IdleSession stands in for a network connection in the test where a new puzzle must stay
// unmodified.
class SavePromptTest : public AppFixture {};

// The cases share one running application, so their order matters. A written file stays on disk,
// so the row that saves has to come last for the earlier rows to find none. The prompt still says
// Untitled in that row because the No before it brought a fresh, unnamed document.
TEST_F(SavePromptTest, NewDocumentAsksFirstAndOnlyNoOrASaveLetsItGo) {
    StartWithPuzzle();
    const std::string saved = folder_ + "/kept.kpz";
    struct Case {
        int answer;
        std::string file; // the Save As dialog's choice (empty: cancelled)
        bool replaced, written;
    };
    const Case cases[] = {
        {win::IDCANCEL, "", false, false},
        {win::IDYES, "", false, false}, // the save's dialog cancelled counts as Cancel
        {win::IDNO, "", true, false},
        {win::IDYES, saved, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SCOPED_TRACE(c.file);
        CQuilfenDoc* doc = app_->Doc();
        doc->SetModifiedFlag(true);
        // The document object is reused, as the pointer check below confirms, and
        // NewDocumentSilently returns true even after Cancel. The serial number is therefore what
        // shows whether the document was replaced.
        const uint32_t serial = doc->SerialNumber();
        Ui().messageBoxes.clear();
        Answer(c.answer, c.file);
        EXPECT_TRUE(NewDocumentSilently());
        ASSERT_EQ(Ui().messageBoxes.size(), 1u);
        EXPECT_EQ(Ui().messageBoxes[0].text, "Save changes to Untitled?");
        EXPECT_EQ(Ui().messageBoxes[0].caption, "Varnacle Vesk");
        // The low four bits of a message box type hold its button set; masking them ignores icon
        // and default-button flags.
        EXPECT_EQ(Ui().messageBoxes[0].type & 0x0F, win::MB_YESNOCANCEL);
        EXPECT_EQ(app_->Doc(), doc);
        EXPECT_EQ(doc->SerialNumber() != serial, c.replaced);
        EXPECT_EQ(doc->IsModified(), !c.replaced);
        EXPECT_EQ(fs::is_regular_file(saved), c.written);
    }
    // A document that was not changed goes without a question.
    Ui().messageBoxes.clear();
    // The last case ended with a replaced, unmodified document, so no flag has to be cleared here.
    const uint32_t serial = app_->Doc()->SerialNumber();
    EXPECT_TRUE(NewDocumentSilently());
    EXPECT_TRUE(Ui().messageBoxes.empty());
    EXPECT_NE(app_->Doc()->SerialNumber(), serial);
    app_->ExitInstance();
}

// The same ExitPath serves both attempts, so a cancelled exit must leave it usable for the next
// one.
TEST_F(SavePromptTest, ExitCancelledAtThePromptKeepsTheGame) {
    StartWithPuzzle();
    shell::ExitPath path;
    Answer(win::IDCANCEL);
    shell::RunExitCommand(path);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Save changes to Untitled?"}));
    EXPECT_TRUE(app_->Frame()->IsWindow());
    EXPECT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(CountPieces(TableList), 15);
    EXPECT_TRUE(app_->Doc()->IsModified());

    Answer(win::IDNO);
    shell::RunExitCommand(path);
    // The queue is emptied before the frame is checked, so a close that was posted rather than
    // sent has also run.
    win::PumpMessages();
    EXPECT_FALSE(shell::PuzzlePicture);
    EXPECT_FALSE(app_->Frame()->IsWindow());
    EXPECT_EQ(Messages().size(), 2u); // the game over, the close asks nothing more
    app_->ExitInstance();
}

TEST_F(SavePromptTest, ClosingTheMainFrameAsksFirst) {
    StartWithPuzzle();
    Answer(win::IDCANCEL);
    app_->Frame()->SendMessage(win::WM_CLOSE);
    EXPECT_TRUE(app_->Frame()->IsWindow());
    EXPECT_TRUE(shell::PuzzlePicture);

    // Yes, and a Save As that fails to find a name: still kept.
    Answer(win::IDYES);
    app_->Frame()->SendMessage(win::WM_COMMAND, 57665); // ID_APP_EXIT
    EXPECT_TRUE(app_->Frame()->IsWindow());
    // The Cancel before opened no file dialog, so the single one counted belongs to the Yes.
    EXPECT_EQ(fileDialogs_, 1);

    const std::string saved = folder_ + "/closing.kpz";
    Answer(win::IDYES, saved);
    app_->Frame()->SendMessage(win::WM_CLOSE);
    // SendMessage returns after the window has handled the message, so the frame is checked
    // without pumping.
    EXPECT_FALSE(app_->Frame()->IsWindow());
    EXPECT_TRUE(fs::is_regular_file(saved));
    // One prompt for each of the three attempts: Cancel, Yes without a name, Yes with a name.
    EXPECT_EQ(Messages().size(), 3u);
    app_->ExitInstance();
}

// The saved file holds piece 4 at its home position, and the piece is then moved by 37 and 11. Its
// position afterwards tells which game is in memory: movedX means nothing was loaded, home means
// the file was.
TEST_F(SavePromptTest, OpeningASavedPuzzleAsksBeforeTheGameIsReplaced) {
    StartWithPuzzle();
    const std::string saved = folder_ + "/before.kpz";
    Answer(win::IDOK, saved);
    ASSERT_TRUE(shell::SaveDocument(true));
    EXPECT_FALSE(app_->Doc()->IsModified());
    const win::POINT home{GetPieceRecord(4)->x, GetPieceRecord(4)->y};
    MovePieceTo(TableList, 4, home.x + 37, home.y + 11);
    const int32_t movedX = GetPieceRecord(4)->x;
    ASSERT_NE(movedX, home.x);
    app_->Doc()->SetModifiedFlag(true);

    // The file dialog would still supply a valid path, so an unchanged piece is due to the Cancel
    // and not to a missing file name.
    Answer(win::IDCANCEL, saved);
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57601)); // Open
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Save changes to before.kpz?"}));
    EXPECT_EQ(GetPieceRecord(4)->x, movedX);
    EXPECT_TRUE(app_->Doc()->IsModified());

    Answer(win::IDNO, saved);
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57601));
    win::PumpMessages();
    EXPECT_EQ(GetPieceRecord(4)->x, home.x);
    EXPECT_EQ(GetPieceRecord(4)->y, home.y);
    EXPECT_FALSE(app_->Doc()->IsModified());
    EXPECT_EQ(Messages().size(), 2u);
    app_->ExitInstance();
}

// A session that answers every call with success: enough for the delivery to count it as open.
class IdleSession : public dplay::Session {
  public:
    dplay::HRESULT GetCaps(uint32_t, dplay::Caps&) override { return 0; }
    dplay::HRESULT CreatePlayer(const std::string&, dplay::ArrivalNotify, const void*, uint32_t, uint32_t,
                                dplay::DPID&) override {
        return 0;
    }
    dplay::HRESULT DestroyPlayer(dplay::DPID) override { return 0; }
    dplay::HRESULT EnumPlayers(std::vector<dplay::DPID>&) override { return 0; }
    dplay::HRESULT GetPlayerName(dplay::DPID, std::string&) override { return 0; }
    dplay::HRESULT GetPlayerData(dplay::DPID, std::vector<uint8_t>&) override { return 0; }
    dplay::HRESULT SetPlayerData(dplay::DPID, const void*, uint32_t, uint32_t) override { return 0; }
    dplay::HRESULT GetSessionDesc(dplay::SessionDesc&) override { return 0; }
    dplay::HRESULT SetSessionDesc(const dplay::SessionDesc&) override { return 0; }
    dplay::HRESULT Send(dplay::DPID, dplay::DPID, uint32_t, const void*, uint32_t) override { return 0; }
    // The exception among these calls. Success would announce a message although the sender,
    // buffer and size were never filled in.
    dplay::HRESULT Receive(dplay::DPID&, dplay::DPID&, uint32_t, void*, uint32_t&) override { return -1; }
    dplay::HRESULT Close() override { return 0; }
};

TEST_F(SavePromptTest, APuzzleOfANetworkSessionIsNeverMarkedForSaving) {
    StartWithPuzzle();
    // Clears the mark left by StartWithPuzzle, so that a true flag at the end could come from
    // nothing but the new puzzle.
    app_->Doc()->SetModifiedFlag(false);
    IdleSession session;
    net::SetDirectPlayObject(&session);
    net::SessionOpen = 1;
    NewPuzzleChooser chooser;
    const std::string picture = WritePicture("shared.bmp", 200, 150, 0x205080);
    chooser.choosePicture = [&](std::string* path) {
        *path = picture;
        return true;
    };
    // Accepts without choosing a grid, so the grid of the first puzzle stays and the count below
    // is again 15.
    chooser.chooseGrid = [](int32_t, int32_t) { return true; };
    app_->OnFileNew(&chooser);
    // Both results are taken while the session is still open, since closing it would change the
    // condition under test. Without the check on built, an unmodified document could simply mean
    // that no puzzle was made.
    const bool built = shell::PuzzlePicture && CountPieces(TableList) == 15;
    const bool modified = app_->Doc()->IsModified();
    net::SessionOpen = 0;
    net::SetDirectPlayObject(nullptr);
    EXPECT_TRUE(built);
    EXPECT_FALSE(modified);
    app_->ExitInstance();
}

TEST_F(SavePromptTest, ASecondInstanceLeavesTheFirstOnesFilesAlone) {
    // The running first instance's downloaded picture of a network game.
    const std::string download = shell::JoinInstallPath(folder_, "gamedata.tmp");
    { std::ofstream(download) << "picture"; }
    // The stream above is a temporary that ends with its statement, so the file is closed before
    // the second instance runs.
    RunSecondInstance();
    EXPECT_TRUE(fs::is_regular_file(download));
}

} // namespace
