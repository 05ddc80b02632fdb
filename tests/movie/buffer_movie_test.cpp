/*
 * Tests the temporary copy that is made of a movie on slow or removable media before it plays.
 * Hooks replace the drive kind, the free space and the temporary folder, while the copying itself
 * works on real files below the fixture's folder. BufferMovie answers 1 when it made a copy and
 * stored its path, 0 when the movie is to play from where it is, and -1 when the user gives the
 * picture up. CloseMovie ends the life of a copy, so tests call it between cases. The last tests
 * leave the hooks out or go below them, to the mount table and the file system.
 */
#include <sstream>

#include "movie_fixture.h"

using namespace movie_test;

namespace {

// 10000 is 2 * 4096 + 1808, so the last block is a partial one.
constexpr size_t MovieBytes = 10000; // more than two copy blocks

class BufferMovieTest : public MovieTest {
  protected:
    void SetUp() override {
        // The base comes first: it creates dir and resets the storage hooks, which Storage sets
        // again below.
        MovieTest::SetUp();
        media = dir / "cdrom";
        disk = dir / "disk";
        other = dir / "other";
        fs::create_directories(media);
        fs::create_directories(disk);
        fs::create_directories(other);
        movie = WriteFile(media / "clip.avi", MovieBytes);
        Storage(DriveKind::CdRom, 1e9);
    }
    void Storage(DriveKind kind, double diskFree, double otherFree = 1e9) {
        // The hooks are called long after this function has returned, so they capture the numbers
        // by copy.
        SetMovieStorage(MovieStorage{[kind](const std::string&) { return kind; },
                                     [=, this](const std::string& p) {
                                         // A match at position 0 means the path starts with the
                                         // other folder, so files inside it get the same answer as
                                         // the folder.
                                         if (p.find(other.string()) == 0) return otherFree;
                                         return diskFree;
                                     },
                                     [this] { return disk.string(); }});
    }
    fs::path media, disk, other;
    std::string movie;
};

} // namespace

TEST_F(BufferMovieTest, AMovieOnAFixedDiskIsNeverCopied) {
    for (DriveKind kind : {DriveKind::Fixed, DriveKind::Remote, DriveKind::Unknown}) {
        Storage(kind, 1e9);
        // A marker that shows the output string is left alone when no copy is made.
        std::string out = "unchanged";
        EXPECT_EQ(BufferMovie(movie, &out), 0);
        EXPECT_EQ(out, "unchanged");
        EXPECT_FALSE(fs::exists(disk / TempMovieName));
        EXPECT_EQ(ui.opened, 0);
    }
}

TEST_F(BufferMovieTest, RemovableMediaAreCopiedWithProgress) {
    for (DriveKind kind : {DriveKind::CdRom, DriveKind::Removable}) {
        SCOPED_TRACE(int(kind));
        Storage(kind, 1e9);
        // Assigned in place, because the player holds the address of this very object.
        ui = FakeUi{};
        std::string out;
        ASSERT_EQ(BufferMovie(movie, &out), 1);
        EXPECT_EQ(out, (disk / TempMovieName).string());
        EXPECT_EQ(ReadAll(out), ReadAll(movie));
        EXPECT_EQ(MoviePlayer.bufferedCopy, out);
        EXPECT_EQ(ui.progressText, "Buffering the movie to your hard drive");
        EXPECT_EQ(ui.opened, 1);
        EXPECT_EQ(ui.closed, 1);
        ASSERT_FALSE(ui.progress.empty());
        EXPECT_EQ(ui.progress.front(), 0);
        // Percentages are rounded down: 4096 of 10000 bytes is 40.96 and shows as 40, 8192 is
        // 81.92 and shows as 81.
        EXPECT_EQ(ui.progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(ui.progress.begin(), ui.progress.end()));
        // 4096-byte blocks: 40, 81, 100.
        EXPECT_EQ(ui.progress, (std::vector<int>{0, 40, 81, 100}));
        CloseMovie();
        EXPECT_FALSE(fs::exists(out)); // the copy this run made goes with the movie
    }
}

// The boundary case: a copy needs more free space than the movie's size. With exactly 10000 bytes
// free there is neither a copy nor a question, unlike the 100 bytes further down, which lead to a
// question.
TEST_F(BufferMovieTest, FreeSpaceEqualToTheMovieMeansNoCopy) {
    Storage(DriveKind::CdRom, double(MovieBytes));
    std::string out;
    EXPECT_EQ(BufferMovie(movie, &out), 0);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_FALSE(fs::exists(disk / TempMovieName));
}

TEST_F(BufferMovieTest, AFolderEndingInASeparatorGetsNoSecondOne) {
    SetMovieStorage(MovieStorage{[](const std::string&) { return DriveKind::CdRom; },
                                 [](const std::string&) { return 1e9; },
                                 [this] { return disk.string() + "/"; }});
    std::string out;
    ASSERT_EQ(BufferMovie(movie, &out), 1);
    // Compared as text, since a doubled separator would still name the same file and go unnoticed.
    EXPECT_EQ(out, disk.string() + "/" + TempMovieName);
}

TEST_F(BufferMovieTest, NotEnoughSpaceAsksWhatToDo) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::string> picked;
        int expected;
        bool copiedToOther;
    };
    // Yes with no picked folder makes the fake picker answer cancel, which counts as giving up and
    // not as playing unbuffered.
    const Case cases[] = {
        {"cancel gives up the picture", {MovieUserInterface::IdCancel}, {}, -1, false},
        {"no plays unbuffered", {MovieUserInterface::IdNo}, {}, 0, false},
        {"cancel in the picker gives up", {MovieUserInterface::IdYes}, {}, -1, false},
        {"a folder with room takes the copy", {MovieUserInterface::IdYes}, {"other"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 100 bytes are free in the first folder, while the other one keeps the default of 1e9 and
        // so has room.
        Storage(DriveKind::CdRom, 100.0);
        ui = FakeUi{};
        ui.answers = c.answers;
        for (const std::string& p : c.picked)
            ui.pickedFolders.push_back((dir / p).string());
        std::string out;
        EXPECT_EQ(BufferMovie(movie, &out), c.expected);
        // Exactly one question: the picked folder has room, so it is accepted without asking
        // again.
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(
            ui.questions[0],
            "Not enough free space: There is not enough free space on " + disk.string() +
                " to make a temporary copy of the movie.  There are 100 bytes available, but 10000 bytes "
                "are required.  Select a new directory?  (Press Yes to select a new directory, No to play "
                "the movie without buffering, or cancel to choose a new image)");
        if (c.answers[0] == MovieUserInterface::IdYes) {
            ASSERT_EQ(ui.pickerTitles.size(), 1u);
            EXPECT_EQ(ui.pickerTitles[0], "Temporary File Location");
            // The picker opens at the folder that was too full.
            EXPECT_EQ(ui.pickerInitial[0], disk.string());
        }
        EXPECT_EQ(fs::exists(other / TempMovieName), c.copiedToOther);
        if (c.copiedToOther) {
            EXPECT_EQ(out, (other / TempMovieName).string());
        }
        EXPECT_FALSE(fs::exists(disk / TempMovieName));
        // Deletes the copy of the last case and resets the player for the next one.
        CloseMovie();
    }
}

TEST_F(BufferMovieTest, AFailedCopyIsReportedAndLeavesNoPartialFile) {
    // The copy's place is a link to a device that is always full: every write fails.
    ASSERT_TRUE(fs::exists("/dev/full"));
    fs::create_symlink("/dev/full", disk / TempMovieName);
    for (int answer : {MovieUserInterface::IdYes, MovieUserInterface::IdNo}) {
        ui = FakeUi{};
        ui.answers = {answer};
        std::string out;
        // The question here is whether to play unbuffered, so Yes gives 0 and No gives -1. In the
        // question about space it is No that gives 0.
        EXPECT_EQ(BufferMovie(movie, &out), answer == MovieUserInterface::IdYes ? 0 : -1);
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0], "Unable to create temporary file: Unable to copy the movie to a temporary "
                                   "file.  Attempt to play unbuffered?");
        // symlink_status looks at the link itself and not at the device behind it.
        EXPECT_FALSE(fs::exists(fs::symlink_status(disk / TempMovieName)));
        EXPECT_TRUE(MoviePlayer.bufferedCopy.empty());
        EXPECT_EQ(ui.closed, ui.opened); // the progress window went away
        // The failed copy removed the link, so the next answer needs a new one.
        fs::create_symlink("/dev/full", disk / TempMovieName);
    }
}

TEST_F(BufferMovieTest, CopyFileWithProgressFailsCleanlyWhenTheSourceIsMissing) {
    EXPECT_FALSE(CopyFileWithProgress((dir / "missing.avi").string(), (disk / "x.avi").string()));
    EXPECT_FALSE(fs::exists(disk / "x.avi"));
    // The second failure is on the other side: the source exists but the target's folder does not.
    EXPECT_FALSE(CopyFileWithProgress(movie, (dir / "no-such-folder" / "x.avi").string()));
    // The progress window opens before either failure is found, and must be closed on both ways
    // out.
    EXPECT_EQ(ui.opened, 2);
    EXPECT_EQ(ui.closed, 2);
}

TEST_F(BufferMovieTest, CloseMovieDeletesOnlyTheCopyThisRunMade) {
    // A puzzle saved with a buffered movie names its copy; a peer may name any path. Neither is ours.
    const std::string recorded = WriteFile(disk / TempMovieName, 10);
    CloseMovie();
    EXPECT_TRUE(fs::exists(recorded));

    std::string out;
    ASSERT_EQ(BufferMovie(movie, &out), 1); // overwrites the old copy, which is now ours
    CloseMovie();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::exists(movie));
    CloseMovie(); // nothing left to delete
    EXPECT_TRUE(fs::exists(movie));
}

// The drive kind and the free space would both allow a copy here. Opening the target for writing
// would empty the source before it is read, so equal paths must be caught first; the size check
// shows that the file was not touched.
TEST_F(BufferMovieTest, AMovieIsNeverCopiedOntoItself) {
    const std::string self = WriteFile(disk / TempMovieName, MovieBytes);
    std::string out;
    EXPECT_EQ(BufferMovie(self, &out), 0);
    EXPECT_EQ(fs::file_size(self), MovieBytes);
    EXPECT_TRUE(MoviePlayer.bufferedCopy.empty());
}

TEST_F(BufferMovieTest, DirPickTakesTheTitleAndFitsTheAnswerToTheBuffer) {
    CDirPick picker;
    // An initial folder of 300 characters is cut to 259, which the size check below expects.
    picker.SetInitialDir(std::string(300, 'a'));
    ui.pickedFolders = {"/some/long/folder"};
    // Eight bytes hold seven characters and the terminating zero, so "/some/long/folder" comes
    // back as "/some/l".
    char out[8];
    EXPECT_EQ(picker.PickDirectory(nullptr, nullptr, out, sizeof out), MovieUserInterface::IdOk);
    EXPECT_STREQ(out, "/some/l");
    ASSERT_EQ(ui.pickerTitles.size(), 1u);
    EXPECT_EQ(ui.pickerTitles[0], "Select A Directory");
    EXPECT_EQ(ui.pickerInitial[0].size(), 259u);
    // The one picked folder is used up, so the fake picker cancels.
    EXPECT_EQ(picker.PickDirectory(nullptr, "T", out, sizeof out), MovieUserInterface::IdCancel);
}

TEST_F(MovieTest, DriveKindsFromTheMountTable) {
    // A block folder as sysfs lays it out: partitions inside their disk, the flag on the disk.
    const fs::path block = dir / "block";
    fs::create_directories(dir / "devices" / "sdb" / "sdb1");
    fs::create_directories(dir / "devices" / "sda" / "sda1");
    std::ofstream(dir / "devices" / "sdb" / "removable") << "1\n";
    std::ofstream(dir / "devices" / "sda" / "removable") << "0\n";
    fs::create_directories(block);
    // The link leads to devices/sdb/sdb1. A partition has no removable flag of its own, so it has
    // to be found one folder up, in sdb.
    fs::create_symlink(dir / "devices" / "sdb" / "sdb1", block / "sdb1");
    fs::create_symlink(dir / "devices" / "sda" / "sda1", block / "sda1");
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sr0 /media/cd udf ro 0 0\n"
                              "/dev/loop3 /media/iso iso9660 ro 0 0\n"
                              "/dev/sdb1 /media/my\\040stick vfat rw 0 0\n"
                              "server:/share /mnt/net nfs4 rw 0 0\n"
                              "/dev/sda1 /media/cdrom2 ext4 rw 0 0\n";
    struct Case {
        const char* path;
        DriveKind expected;
    };
    // A mount point must match whole folder names: /media/cdrom2 is not inside /media/cd. The
    // table writes a space as \040, and ".." has to be resolved before the lookup, or the path
    // through /media/cd would count as a CD.
    const Case cases[] = {
        {"/home/player/clip.avi", DriveKind::Fixed},
        {"/media/cd/clip.avi", DriveKind::CdRom},
        {"/media/iso/a/b.mpg", DriveKind::CdRom},
        {"/media/my stick/clip.avi", DriveKind::Removable},
        {"/mnt/net/clip.avi", DriveKind::Remote},
        {"/media/cdrom2/clip.avi", DriveKind::Fixed},
        {"/media/cd/../cdrom2/clip.avi", DriveKind::Fixed},
        {"/proc/clip.avi", DriveKind::Fixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Reading uses the stream up, so every case gets a fresh one.
        std::istringstream mounts(table);
        EXPECT_EQ(DriveKindFromMountTable(c.path, mounts, block.string()), c.expected);
    }
    std::istringstream empty("");
    EXPECT_EQ(DriveKindFromMountTable("/x", empty, block.string()), DriveKind::Unknown);
}

TEST_F(MovieTest, FreeBytesComeFromTheFileSystem) {
    EXPECT_GT(GetDiskFreeBytes(dir.string()), 0.0);
    // A folder that does not exist reports no space instead of raising an error.
    EXPECT_EQ(GetDiskFreeBytes((dir / "no" / "such" / "folder").string()), 0.0);
    // Without a storage hook a movie in the temporary folder lies on a fixed disk and plays where it is.
    const std::string movie = WriteFile(dir / "local.avi", 100);
    std::string out;
    EXPECT_EQ(SystemDriveKind(movie), DriveKind::Fixed);
    EXPECT_EQ(BufferMovie(movie, &out), 0);
    EXPECT_TRUE(out.empty());
}
