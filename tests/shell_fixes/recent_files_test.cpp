// The recent saved puzzles: eight entries kept in the profile file, the most recent first, filled
// by every open and save, and opened again by the commands 57616-57623.
#include <filesystem>

#include "AppFixture.h"
#include "platform/win/ini_file.h"
#include "shell/SavedPuzzleFile.h"

namespace {

namespace fs = std::filesystem;

class RecentFilesTest : public AppFixture {
  protected:
    void TearDown() override {
        shell::LoadRecentFileList("");
        AppFixture::TearDown();
    }
    std::string Profile() const { return folder_ + "/quilvesk.ini"; }
    std::string Stored(int n) {
        return win::GetPrivateProfileString("Recent File List", "File" + std::to_string(n), 260, Profile())
            .value_or("<none>");
    }
};

TEST_F(RecentFilesTest, EightEntriesMostRecentFirstWithoutDuplicatesKeptInTheProfile) {
    shell::LoadRecentFileList(Profile());
    EXPECT_TRUE(shell::RecentFileList().empty());
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
        paths.push_back(folder_ + "/game" + std::to_string(i) + ".kpz");
    for (const std::string& p : paths)
        shell::AddToRecentFileList(p);
    std::vector<std::string> expected(paths.rbegin(), paths.rbegin() + 8);
    EXPECT_EQ(shell::RecentFileList(), expected);

    // An entry opened again moves to the front once; a relative name is made full.
    fs::current_path(folder_);
    shell::AddToRecentFileList("game4.kpz");
    expected.erase(std::find(expected.begin(), expected.end(), paths[4]));
    expected.insert(expected.begin(), paths[4]);
    EXPECT_EQ(shell::RecentFileList(), expected);

    shell::RemoveFromRecentFileList(paths[7]);
    expected.erase(std::find(expected.begin(), expected.end(), paths[7]));
    EXPECT_EQ(shell::RecentFileList(), expected);

    // The profile holds the list under File1..File8, and a new run reads it back.
    EXPECT_EQ(Stored(1), paths[4]);
    EXPECT_EQ(Stored(2), paths[9]);
    EXPECT_EQ(Stored(8), "");
    shell::LoadRecentFileList("");
    EXPECT_TRUE(shell::RecentFileList().empty());
    shell::LoadRecentFileList(Profile());
    EXPECT_EQ(shell::RecentFileList(), expected);
}

TEST_F(RecentFilesTest, OpensAndSavesFillTheListAndItsCommandsOpenTheEntries) {
    StartWithPuzzle();
    shell::LoadRecentFileList(Profile());
    const std::string first = folder_ + "/first.kpz", second = folder_ + "/second.kpz";
    Answer(win::IDNO, first);
    ASSERT_TRUE(shell::SaveDocument(true));
    const win::POINT saved{GetPieceRecord(2)->x, GetPieceRecord(2)->y};
    MovePieceTo(TableList, 2, saved.x + 50, saved.y + 20);
    Answer(win::IDNO, second);
    ASSERT_TRUE(shell::SaveDocument(true));
    EXPECT_EQ(shell::RecentFileList(), (std::vector<std::string>{second, first}));

    // The second entry, with the modified game offered for saving first.
    app_->Doc()->SetModifiedFlag(true);
    Ui().messageBoxes.clear();
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57617));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Save changes to second.kpz?"}));
    EXPECT_EQ(GetPieceRecord(2)->x, saved.x);
    EXPECT_EQ(GetPieceRecord(2)->y, saved.y);
    EXPECT_EQ(shell::DocumentPuzzlePath(), first);
    EXPECT_FALSE(app_->Doc()->IsModified());
    EXPECT_EQ(shell::RecentFileList(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(Stored(1), first);

    // Cancel at the prompt opens nothing and keeps the order.
    MovePieceTo(TableList, 2, saved.x + 50, saved.y + 20);
    const int32_t movedX = GetPieceRecord(2)->x;
    ASSERT_NE(movedX, saved.x);
    app_->Doc()->SetModifiedFlag(true);
    Answer(win::IDCANCEL);
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57617));
    EXPECT_EQ(GetPieceRecord(2)->x, movedX);
    EXPECT_EQ(shell::RecentFileList(), (std::vector<std::string>{first, second}));
    // An entry beyond the list does nothing.
    Ui().messageBoxes.clear();
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57623));
    EXPECT_TRUE(Ui().messageBoxes.empty());
    app_->ExitInstance();
}

TEST_F(RecentFilesTest, AnEntryThatIsGoneIsReportedAndLeavesTheList) {
    StartWithPuzzle();
    shell::LoadRecentFileList(Profile());
    const std::string gone = folder_ + "/gone.kpz", damaged = folder_ + "/damaged.kpz";
    { std::ofstream(damaged) << "not a saved puzzle"; }
    shell::AddToRecentFileList(gone);
    shell::AddToRecentFileList(damaged);
    Answer(win::IDNO);

    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57617)); // gone.kpz
    ASSERT_EQ(Messages().size(), 1u);                 // no save prompt for a file that is not there
    EXPECT_NE(Messages()[0].find(gone), std::string::npos);
    EXPECT_EQ(shell::RecentFileList(), (std::vector<std::string>{damaged}));
    EXPECT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(CountPieces(TableList), 15);

    Ui().messageBoxes.clear();
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57616)); // damaged.kpz: refused with its message
    EXPECT_EQ(Messages().back(), std::string(shell::SavedPuzzleMessage(shell::SavedPuzzleError::NotAPuzzle)));
    EXPECT_TRUE(shell::RecentFileList().empty());
    EXPECT_EQ(Stored(1), "");
    EXPECT_TRUE(shell::PuzzlePicture);
    app_->ExitInstance();
}

TEST_F(RecentFilesTest, StartupReadsTheListFromTheProgramsProfile) {
    const std::string kept = folder_ + "/kept.kpz";
    ASSERT_TRUE(win::WritePrivateProfileString("Recent File List", "File1", kept, Profile()));
    app_ = std::make_unique<CQuilfenApp>();
    AppPlatform p = Platform();
    p.profileFile = Profile();
    app_->SetPlatform(p);
    win::PostTask([] { win::InjectKey(win::VK_ESCAPE, true); });
    EXPECT_FALSE(app_->InitInstance());
    EXPECT_EQ(shell::RecentFileList(), (std::vector<std::string>{kept}));
    app_->ExitInstance();
}

} // namespace
