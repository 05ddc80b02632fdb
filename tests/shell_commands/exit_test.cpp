// Exit posted to a real view: a cancelled save prompt keeps the game; otherwise the program quits.
#include <gtest/gtest.h>

#include <vector>

#include "shell/ShellGlobals.h"
#include "shell/ViewCommands.h"
#include "tests/shell_view/view_fixture.h"

namespace {

// Exit is posted to a real view whose exit hook runs shell::RunExitCommand on a fake path. The
// command asks the path for a new document, and whether the current document's identity has
// changed tells a cancelled save prompt from a completed one. Unchanged, the game goes on and
// LobbyLaunched is kept; changed, game mode 5 is started and LobbyLaunched is cleared.
constexpr win::UINT kExitGame = 32845;

// A document token and serial that the save prompt replaces, or keeps when cancelled.
class FakeExitPath : public shell::ExitPath {
  public:
    // Only the address matters, as the identity of the document; the value is not read.
    int docToken = 0;
    uint32_t serial = 7;
    bool cancelSave = false;
    bool replacesWithNone = false;
    std::vector<int32_t> startGames;
    int newDocuments = 0;

    // The serial belongs to the identity, because a new document may sit at the same address: here
    // the pointer stays equal while the serial goes from 7 to 8.
    std::pair<const void*, uint32_t> CurrentDocument() override {
        return {replacedWithNone_ ? nullptr : &docToken, serial};
    }
    // A cancelled prompt counts the call but leaves pointer and serial alone. Otherwise the
    // document is replaced, either by another serial or by no document at all.
    void NewDocumentSilently() override {
        ++newDocuments;
        if (cancelSave) return;
        if (replacesWithNone)
            replacedWithNone_ = true;
        else
            ++serial;
    }
    void StartGame(int32_t mode) override { startGames.push_back(mode); }

  private:
    bool replacedWithNone_ = false;
};

class ExitTest : public ViewFixture {
  protected:
    void SetUp() override {
        Start(320, 240, 24);
        shell::GetViewHooks().exitCommand = [this] { shell::RunExitCommand(path); };
    }
    void Post(win::UINT id) {
        view->PostMessage(win::WM_COMMAND, id, 0);
        win::PumpMessages();
    }
    FakeExitPath path;
};

TEST_F(ExitTest, CancellingTheSavePromptKeepsTheGame) {
    path.cancelSave = true;
    shell::LobbyLaunched = 1;
    Post(kExitGame);
    EXPECT_EQ(path.newDocuments, 1);
    EXPECT_TRUE(path.startGames.empty());
    EXPECT_EQ(shell::LobbyLaunched, 1u);
    shell::LobbyLaunched = 0;
}

TEST_F(ExitTest, ANewDocumentQuitsTheProgram) {
    for (bool none : {false, true}) {
        FakeExitPath fresh;
        fresh.replacesWithNone = none;
        // Assigned in place because the hook refers to the member path; this also resets the
        // counters and the serial for each pass.
        path = fresh;
        shell::LobbyLaunched = 1;
        Post(kExitGame);
        SCOPED_TRACE(none);
        EXPECT_EQ(path.newDocuments, 1);
        EXPECT_EQ(path.startGames, (std::vector<int32_t>{5}));
        EXPECT_EQ(shell::LobbyLaunched, 0u);
    }
}

} // namespace
