/*
 * Checks that win::ReplaceFileAtomically swaps in new contents whole or leaves the old file as it
 * was. The tests share a pattern: Put prepares a file with a known mode inside a fresh folder, the
 * function under test runs, then contents, mode and the folder's list of names are compared. The
 * list of names is what exposes a temporary left behind. Some tests change process-wide state,
 * namely the umask, the file size limit and a signal handler, and put it back before they end so
 * that later tests start from the same state.
 */
#include "platform/win/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/file_test_support.h"

namespace fs = std::filesystem;

namespace {

using filetest::Contents;
using filetest::ModeOf;

// The span does not own its bytes. A call such as Bytes("new") works because the temporary string
// lives until the end of the full expression, so the result must not be kept in a variable when
// the argument is a temporary.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The mode is set by chmod after the write because a newly created file would have its mode cut
// down by the umask.
void Put(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The umask belongs to the whole process, so the destructor restores it even when a failed ASSERT
// leaves the test early.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = filetest::MakeTempFolder("atomic-file");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { filetest::RemoveFolder(dir); }
    std::string In(const std::string& name) const { return dir + "/" + name; }
    // The names in the folder, sorted: nothing but what the test made may be left there.
    std::vector<std::string> Names() const { return filetest::Names(dir); }
    std::string dir;
};

TEST_F(AtomicFileTest, ReplacingKeepsTheOldFilesMode) {
    // Under a umask of 022 a fresh file cannot come out as 0664, so under such a mask that case
    // passes only if the old mode is carried over explicitly.
    for (mode_t mode : {mode_t(0644), mode_t(0600), mode_t(0640), mode_t(0664)}) {
        const std::string path = In("saved.puz");
        Put(path, "old contents", mode);
        ASSERT_TRUE(win::ReplaceFileAtomically(path, Bytes("new"))) << std::oct << mode;
        EXPECT_EQ(Contents(path), "new");
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.puz"});
    }
}

TEST_F(AtomicFileTest, NewFileFollowsTheUmask) {
    struct Case {
        mode_t umask, requested, expected;
    };
    // The expected mode is requested & ~umask: 0666 under 027 gives 0640, while 0644 under 002
    // stays 0644 because it has no write bit for others to lose.
    const Case cases[] = {
        {022, 0666, 0644}, {077, 0666, 0600}, {002, 0666, 0664}, {002, 0644, 0644}, {027, 0644, 0640}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = In("new" + std::to_string(n++));
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(win::ReplaceFileAtomically(path, Bytes("fresh"), c.requested));
        EXPECT_EQ(Contents(path), "fresh");
        EXPECT_EQ(ModeOf(path), c.expected) << std::oct << c.umask << " " << c.requested;
    }
    // One name per case; a leftover temporary would make the count larger.
    EXPECT_EQ(Names().size(), std::size(cases));
}

TEST_F(AtomicFileTest, WritingThroughALinkUpdatesItsTarget) {
    fs::create_directory(In("real"));
    const std::string target = In("real/puzzle.puz");
    Put(target, "old", 0640);
    // An absolute link, a relative one into another folder, and a link to that link.
    fs::create_symlink(target, In("absolute"));
    // Relative link text is resolved from the folder that holds the link, not from the process's
    // current folder.
    fs::create_symlink("real/puzzle.puz", In("relative"));
    fs::create_symlink("relative", In("chain"));
    for (const char* link : {"absolute", "relative", "chain"}) {
        const std::string text = std::string("through ") + link;
        ASSERT_TRUE(win::ReplaceFileAtomically(In(link), Bytes(text))) << link;
        // Renaming a temporary onto the link's own path would turn the link into a plain file, so
        // the link must be resolved first.
        EXPECT_TRUE(fs::is_symlink(In(link))) << link;
        EXPECT_EQ(Contents(target), text);
        EXPECT_EQ(ModeOf(target), mode_t(0640));
    }
    EXPECT_EQ(fs::read_symlink(In("chain")), fs::path("relative"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"absolute", "chain", "real", "relative"}));
    // The folder of the target is listed too, since a temporary made beside the target would not
    // show up in Names().
    std::vector<std::string> inner;
    for (const auto& e : fs::directory_iterator(In("real")))
        inner.push_back(e.path().filename().string());
    EXPECT_EQ(inner, std::vector<std::string>{"puzzle.puz"});
}

TEST_F(AtomicFileTest, ADanglingLinkGetsItsTargetMade) {
    fs::create_symlink("made.puz", In("link"));
    ScopedUmask mask(022);
    ASSERT_TRUE(win::ReplaceFileAtomically(In("link"), Bytes("made")));
    EXPECT_TRUE(fs::is_symlink(In("link")));
    EXPECT_EQ(Contents(In("made.puz")), "made");
    EXPECT_EQ(ModeOf(In("made.puz")), mode_t(0644));
}

TEST_F(AtomicFileTest, ALinkLoopIsRefused) {
    // a leads to b and b back to a, so following them has no end; the call must give up and leave
    // both links in place.
    fs::create_symlink("b", In("a"));
    fs::create_symlink("a", In("b"));
    EXPECT_FALSE(win::ReplaceFileAtomically(In("a"), Bytes("x")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

// The folder refuses new files: the save fails and the old file stays as it was.
TEST_F(AtomicFileTest, UnwritableFolderLeavesTheOldFile) {
    const std::string path = In("saved.puz");
    Put(path, "old contents", 0644);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    bool written = true;
    if (::geteuid() == 0) {
        // Permissions do not bind the superuser: the write is made by an ordinary user.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is dropped first, because once the user is no longer root the process may
            // not change its group. The child leaves through _exit so that it does not run the
            // parent's exit handlers or flush copied output buffers. Its status is 2 when the
            // switch failed, 1 when the file was written and 0 when the write was refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(win::ReplaceFileAtomically(path, Bytes("new")) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
        written = WEXITSTATUS(status) == 1;
    } else {
        written = win::ReplaceFileAtomically(path, Bytes("new"));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(ModeOf(path), mode_t(0644));
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.puz"});
}

// A write that fails half way (here the file size limit) removes the temporary.
TEST_F(AtomicFileTest, FailedWriteRemovesTheTemporary) {
    const std::string path = In("saved.puz");
    Put(path, "old contents", 0644);
    const std::string big(64 * 1024, 'x');
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; once ignored, the write past the limit fails with EFBIG
    // instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, to 4096 bytes against 65536 to write. The hard limit stays,
    // so an ordinary user can raise the soft one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = win::ReplaceFileAtomically(path, Bytes(big));
    // Saved at once, as the calls that follow may overwrite errno.
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.puz"});
}

TEST_F(AtomicFileTest, AFolderIsNotReplaced) {
    fs::create_directory(In("folder"));
    EXPECT_FALSE(win::ReplaceFileAtomically(In("folder"), Bytes("x")));
    EXPECT_TRUE(fs::is_directory(In("folder")));
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

TEST_F(AtomicFileTest, EmptyContentsMakeAnEmptyFile) {
    const std::string path = In("empty");
    Put(path, "something", 0644);
    // An empty span is a valid request to truncate, not an error.
    ASSERT_TRUE(win::ReplaceFileAtomically(path, {}));
    EXPECT_EQ(fs::file_size(path), 0u);
}

} // namespace
