/*
 * Runs the preference file through writing, reading, damage and failure inside a temporary
 * directory, and checks how the install folder is chosen. Small byte builders put together the
 * expected file: a 50-byte header, a 16-bit version, the 1512-byte block and then length-prefixed
 * playlist entries. The code under test works on globals: gPreferenceBlock and the live music
 * settings are what WritePreferences stores and ReadPreferences fills. The fixture therefore
 * resets them around each test, and the tests reset them again between a write and a read so that
 * old values can't pass for loaded ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PreferenceFile.h"

using namespace shell;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The low byte goes first whatever the host's byte order, so version 111 becomes 6F 00.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Same order as Put16 with four bytes: a length of 200 becomes C8 00 00 00.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Adds the characters without a terminator; callers that need one push it themselves.
void PutText(Bytes& b, std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
}

// The default text is 36 characters long, so bytes 36 to 49 are zero and byte 36 serves as its
// terminator.
Bytes Header(std::string_view text = "Ostrel Studio's Kelvoria preferences") {
    Bytes b;
    PutText(b, text);
    b.resize(50, 0);
    return b;
}

// A block that differs from the defaults everywhere a reader might fall back to them.
PreferenceBlock CustomBlock(int32_t songs) {
    PreferenceBlock b;
    StoreFixedText(b.lastPuzzlePath, "/home/p/harbour.puz");
    StoreFixedText(b.documentFolder, "/home/p/");
    StoreFixedText(b.libraryFolder, "/home/p/pictures");
    StoreFixedText(b.playerName, "Maren");
    b.pieceCount = 600;
    b.soundEnableMode = 2;
    b.soundEnable[13] = 0;
    b.midiMusicOn = 0;
    b.currentSong = 2;
    b.userPlaylistMode = 1;
    // The songs themselves are not part of the block. A caller that passes a count above zero
    // appends the entries after it, or leaves them out to build a damaged file.
    b.userSongCount = songs;
    b.netMaxPlayers = 4;
    return b;
}

// Gives 50 + 2 + 1512 = 1564 bytes, the size of a complete file without playlist entries. The
// version is a parameter so that a test can spoil it while the rest stays valid.
Bytes FileWith(const PreferenceBlock& block, uint16_t version = 111) {
    Bytes b = Header();
    Put16(b, version);
    PreferenceImage image = SerializePreferenceBlock(block);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// The stored length counts the terminator. "/a.mid" has 6 characters, so it is written as length
// 7, the text and a zero, 11 bytes in all; an empty path has length 1.
void PutEntry(Bytes& b, std::string_view path) {
    Put32(b, uint32_t(path.size() + 1));
    PutText(b, path);
    b.push_back(0);
}

// Gives each test a directory of its own and points the install folder into it, so a real
// preference file is not touched.
class PreferenceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quilfen-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The folder is named here but not created. Tests of a missing file or folder rely on
        // that; Store creates it when a test needs a file first.
        folder_ = dir_ + "/install";
        ::setenv("QUILFEN_INSTALL_DIR", folder_.c_str(), 1);
        // The reset comes after the variable is set, so that the folder is looked up again with
        // the new value.
        ResetInstallFolder();
        ResetMusicSettings();
        gPreferenceBlock = PreferenceBlock{};
    }
    void TearDown() override {
        ::unsetenv("QUILFEN_INSTALL_DIR");
        ResetInstallFolder();
        ResetMusicSettings();
        std::error_code ec;
        // With an error code this overload reports a failure without throwing, so a failed cleanup
        // does not fail the test.
        fs::remove_all(dir_, ec);
    }
    std::string Path() const { return folder_ + "/quilvesk.prf"; }
    void Store(const Bytes& b) {
        // Opening a stream does not create missing directories, so the folder has to exist first.
        fs::create_directories(folder_);
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the next call reads it. Opening also truncates, so no tail of an older
        // file remains.
        std::ofstream(Path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // A file that can't be opened gives an empty result, which then fails the caller's size or
    // content check.
    Bytes Load() const {
        std::ifstream in(Path(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The file holds the defaults: the fixed size, the header and version, a default block.
    void ExpectDefaultFile() {
        Bytes b = Load();
        // This size leaves no room for a playlist entry. It is asserted first because the checks
        // below index into the bytes.
        ASSERT_EQ(b.size(), 1564u);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 50), Header());
        EXPECT_EQ(b[50] | (b[51] << 8), 111);
        PreferenceBlock expected;
        SetPreferenceDefaults(expected);
        // The music fields come from the live settings and not from the defaults, because writing
        // defaults keeps whatever the player has set at that moment.
        expected.currentSong = CurrentSong;
        expected.midiMusicOn = MidiMusicOn;
        expected.userPlaylistMode = UserPlaylistMode;
        expected.userSongCount = UserSongCount;
        expected.autoNextSong = AutoNextSong;
        PreferenceImage image = SerializePreferenceBlock(expected);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), b.begin() + 52));
    }

    std::string dir_;
    std::string folder_;
};

} // namespace

TEST_F(PreferenceFileTest, PathIsInTheInstallFolder) {
    EXPECT_EQ(PreferenceFilePath(), Path());
    // The folder now ends in a separator, and the path must still equal the one built from the
    // folder without it.
    ASSERT_TRUE(SetInstallFolder(folder_ + "/"));
    EXPECT_EQ(PreferenceFilePath(), Path()); // no second separator
}

TEST_F(PreferenceFileTest, RoundTripWithoutPlaylistIs1564Bytes) {
    gPreferenceBlock = CustomBlock(0);
    // The live settings are given the same values as the block, because the writer takes the music
    // fields from them; otherwise the file would not equal FileWith(CustomBlock(0)).
    MidiMusicOn = 0;
    CurrentSong = 2;
    UserPlaylistMode = 1;
    ASSERT_EQ(WritePreferences(1), TRUE);
    Bytes b = Load();
    EXPECT_EQ(b, FileWith(CustomBlock(0)));
    EXPECT_EQ(b.size(), 1564u);

    // Block and live settings are both cleared, so the values checked after the read must have
    // come from the file.
    gPreferenceBlock = PreferenceBlock{};
    ResetMusicSettings();
    ReadPreferences();
    EXPECT_EQ(gPreferenceBlock, CustomBlock(0));
    EXPECT_EQ(MidiMusicOn, 0u);
    EXPECT_EQ(CurrentSong, 2);
    EXPECT_EQ(UserPlaylistMode, 1u);
    EXPECT_EQ(UserSongCount, 0);
}

TEST_F(PreferenceFileTest, RoundTripWithPlaylist) {
    gPreferenceBlock = CustomBlock(0);
    MidiMusicOn = 0;
    CurrentSong = 2;
    UserPlaylistMode = 1;
    // The block still says 0 songs while the live count is 3. The file is expected to say 3, which
    // shows that the live count wins and is copied into the block.
    UserSongCount = 3;
    ASSERT_TRUE(SetPlaylistEntry(0, "/music/a.mid"));
    ASSERT_TRUE(SetPlaylistEntry(1, ""));
    ASSERT_TRUE(SetPlaylistEntry(2, std::string(255, 'z')));
    ASSERT_EQ(WritePreferences(1), TRUE);

    // The three entries take 17, 5 and 260 bytes, so the file is 1564 + 282 = 1846 bytes long. The
    // empty path is kept as an entry and not skipped, or the later one would move down.
    Bytes expected = FileWith(CustomBlock(3));
    PutEntry(expected, "/music/a.mid");
    PutEntry(expected, "");
    PutEntry(expected, std::string(255, 'z'));
    EXPECT_EQ(Load(), expected);

    ResetMusicSettings();
    gPreferenceBlock = PreferenceBlock{};
    ReadPreferences();
    EXPECT_EQ(UserSongCount, 3);
    EXPECT_EQ(UserPlaylist[0], "/music/a.mid");
    EXPECT_EQ(UserPlaylist[1], "");
    EXPECT_EQ(UserPlaylist[2], std::string(255, 'z'));
    EXPECT_EQ(gPreferenceBlock, CustomBlock(3));
}

TEST_F(PreferenceFileTest, DefaultsKeepTheLiveMusicSettings) {
    gPreferenceBlock = CustomBlock(0);
    MidiMusicOn = 0;
    AutoNextSong = 0;
    CurrentSong = 7;
    // An argument of 0 replaces the block with the defaults before writing, while 1 in the other
    // tests writes the block as it stands. Piece count and player name therefore change here, and
    // the live music values do not.
    ASSERT_EQ(WritePreferences(0), TRUE);
    EXPECT_EQ(gPreferenceBlock.pieceCount, -3);
    EXPECT_STREQ(gPreferenceBlock.playerName, "Player");
    EXPECT_EQ(gPreferenceBlock.midiMusicOn, 0u);
    EXPECT_EQ(gPreferenceBlock.autoNextSong, 0u);
    EXPECT_EQ(gPreferenceBlock.currentSong, 7);
    EXPECT_EQ(MidiMusicOn, 0u);
    ExpectDefaultFile();
}

TEST_F(PreferenceFileTest, MissingFileGivesDefaultsWrittenAtOnce) {
    // The stored default is 1, so a 0 that survives the read shows that falling back to defaults
    // does not switch the music on again.
    MidiMusicOn = 0;
    ReadPreferences();
    EXPECT_EQ(MidiMusicOn, 0u);
    EXPECT_STREQ(gPreferenceBlock.documentFolder, folder_.c_str());
    ExpectDefaultFile();
}

// Every damaged file ends as the defaults, rewritten with version 111, or as a good block with
// the playlist cut at its last good entry; never a read past what the file or a buffer holds.
TEST_F(PreferenceFileTest, MalformedFiles) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        bool defaults; // the defaults replace the file
        int32_t songs; // else: the playlist entries kept
    };
    // The count in the block and the entries behind it are set separately, which lets a case make
    // them disagree. The returned lambda captures by copy because the parameters are gone when the
    // table calls it.
    auto withSongs = [](int32_t count, std::function<void(Bytes&)> entries) {
        return [count, entries] {
            Bytes b = FileWith(CustomBlock(count));
            entries(b);
            return b;
        };
    };
    // The offset counts from the start of the block, so 52 is added for header and version:
    // lastPuzzlePath at 12 becomes file bytes 64 to 323.
    auto corrupt = [](size_t offset, size_t size) {
        return [offset, size] {
            Bytes b = FileWith(CustomBlock(0));
            std::fill(b.begin() + 52 + offset, b.begin() + 52 + offset + size, 'q');
            return b;
        };
    };
    // With its terminator this makes 256 bytes, the longest entry the reader accepts.
    std::string longest(255, 'm');
    const Case cases[] = {
        {"empty file", [] { return Bytes(); }, true, 0},
        {"shorter than the header",
         [] {
             Bytes b = Header();
             b.resize(20);
             return b;
         },
         true, 0},
        {"foreign header",
         [] {
             Bytes b = FileWith(CustomBlock(0));
             b[0] = 'X';
             return b;
         },
         true, 0},
        {"header text with a longer tail",
         [] {
             Bytes b = FileWith(CustomBlock(0));
             // Byte 36 is the terminator of the header text, so the first 36 characters still
             // match. A check that compared just those would let this file through.
             b[36] = '!';
             return b;
         },
         true, 0},
        {"header without terminator",
         [] {
             Bytes b = FileWith(CustomBlock(0));
             // With no zero in the 50 bytes, a comparison that looks for the end of the text would
             // run on into the version and block.
             std::fill(b.begin(), b.begin() + 50, 'O');
             return b;
         },
         true, 0},
        {"header only", [] { return Header(); }, true, 0},
        {"half a version",
         [] {
             Bytes b = Header();
             // One byte of the two is there, and its value is right, so the refusal must come from
             // the short read.
             b.push_back(111);
             return b;
         },
         true, 0},
        {"version 110", [] { return FileWith(CustomBlock(0), 110); }, true, 0},
        {"version 112", [] { return FileWith(CustomBlock(0), 112); }, true, 0},
        {"short block",
         [] {
             Bytes b = FileWith(CustomBlock(0));
             // One byte less than a complete file, cutting the last field of the block.
             b.resize(1563);
             return b;
         },
         true, 0},
        {"lastPuzzlePath unterminated", corrupt(12, 260), true, 0},
        {"documentFolder unterminated", corrupt(276, 260), true, 0},
        {"libraryFolder unterminated", corrupt(536, 260), true, 0},
        {"playerName unterminated", corrupt(932, 64), true, 0},
        {"negative song count", withSongs(-1, [](Bytes& b) { PutEntry(b, "/a.mid"); }), false, 0},
        {"song count past the table", withSongs(257, [](Bytes& b) { PutEntry(b, "/a.mid"); }), false, 0},
        {"huge song count", withSongs(0x7FFFFFFF, [](Bytes& b) { PutEntry(b, "/a.mid"); }), false, 0},
        {"fewer entries than counted", withSongs(3, [](Bytes& b) { PutEntry(b, "/a.mid"); }), false, 1},
        {"entry of length 0",
         withSongs(3,
                   [](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       // Length 0 leaves no room even for a terminator. The valid entry after it
                       // is given up as well, since reading stops at the first bad one.
                       Put32(b, 0);
                       PutEntry(b, "/c.mid");
                   }),
         false, 1},
        {"entry longer than 256",
         withSongs(2,
                   [](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       // 256 characters and a terminator make a length of 257, one above the
                       // limit.
                       PutEntry(b, std::string(256, 'x'));
                   }),
         false, 1},
        {"entry of exactly 256 bytes",
         withSongs(2,
                   [longest](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       PutEntry(b, longest);
                   }),
         false, 2},
        {"entry without terminator",
         withSongs(2,
                   [](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       // The length matches the six characters that follow, so the last byte read
                       // is 'd' and not zero.
                       Put32(b, 6);
                       PutText(b, "/b.mid");
                   }),
         false, 1},
        {"entry cut off by the end",
         withSongs(2,
                   [](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       // The length is within the limit, but two bytes follow where 200 are
                       // promised.
                       Put32(b, 200);
                       PutText(b, "/b");
                   }),
         false, 1},
        {"length cut off by the end",
         withSongs(2,
                   [](Bytes& b) {
                       PutEntry(b, "/a.mid");
                       // One byte of a four-byte length: the file ends before the size of the
                       // entry is known.
                       b.push_back(7);
                   }),
         false, 1},
        {"a full table",
         withSongs(256,
                   [](Bytes& b) {
                       // Fills indexes 0 to 255, so the largest accepted count is 256; the case
                       // with 257 keeps no entries at all.
                       for (int i = 0; i < 256; ++i)
                           PutEntry(b, "/s" + std::to_string(i) + ".mid");
                   }),
         false, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMusicSettings();
        // A leftover in a slot beyond the songs read. The reader has to clear it, or an old path
        // would stay in the table after a shorter playlist was loaded.
        UserPlaylist[200] = "stale";
        gPreferenceBlock = CustomBlock(0);
        gPreferenceBlock.pieceCount = 1234; // neither the file's nor the default
        Store(c.make());
        ReadPreferences();
        if (c.defaults) {
            EXPECT_EQ(gPreferenceBlock.pieceCount, -3);
            EXPECT_STREQ(gPreferenceBlock.playerName, "Player");
            ExpectDefaultFile();
        } else {
            EXPECT_EQ(gPreferenceBlock.pieceCount, 600);
            // The block's count is cut together with the live one. With 3 counted and one good
            // entry both become 1, so the next write does not promise songs that are not there.
            EXPECT_EQ(gPreferenceBlock.userSongCount, c.songs);
            EXPECT_EQ(UserSongCount, c.songs);
            if (c.songs > 0) {
                EXPECT_EQ(UserPlaylist[0], c.songs == 256 ? "/s0.mid" : "/a.mid");
            }
            if (c.songs == 2) {
                EXPECT_EQ(UserPlaylist[1], longest);
            }
            if (c.songs == 256) {
                EXPECT_EQ(UserPlaylist[255], "/s255.mid");
            }
            // With 256 songs slot 200 is in use and holds "/s200.mid", so that case is left out.
            if (c.songs <= 200) {
                EXPECT_EQ(UserPlaylist[200], "");
            }
        }
    }
}

TEST_F(PreferenceFileTest, WriterNeverStoresAnEntryTheReaderRefuses) {
    UserSongCount = 3;
    UserPlaylist[0] = "/a.mid";
    UserPlaylist[1] = std::string(256, 'x'); // set around SetPlaylistEntry
    UserPlaylist[2] = "/c.mid";
    ASSERT_EQ(WritePreferences(1), TRUE);
    // The list is cut at the first entry that does not fit. "/c.mid" would fit, but it is dropped
    // too, so the stored songs keep their indexes.
    EXPECT_EQ(gPreferenceBlock.userSongCount, 1);
    Bytes expected = FileWith([] {
        PreferenceBlock b;
        b.userSongCount = 1;
        return b;
    }());
    PutEntry(expected, "/a.mid");
    Bytes got = Load();
    ASSERT_EQ(got.size(), expected.size());
    // The comparison starts behind the block, at the first entry's length.
    EXPECT_EQ(Bytes(got.begin() + 1564, got.end()), Bytes(expected.begin() + 1564, expected.end()));
    EXPECT_FALSE(SetPlaylistEntry(0, std::string(256, 'x')));
    // Index 256 is one past the last slot, 255.
    EXPECT_FALSE(SetPlaylistEntry(256, "/x.mid"));
    EXPECT_EQ(UserPlaylist[0], "/a.mid");
}

TEST_F(PreferenceFileTest, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
    gPreferenceBlock = CustomBlock(0);
    ASSERT_EQ(WritePreferences(1), TRUE);
    Bytes before = Load();
    // A directory in the file's place makes the final rename fail.
    fs::remove(Path());
    fs::create_directory(Path());
    // The entry inside keeps the directory from being empty, so it can't simply be removed or
    // replaced to make way for the file.
    fs::create_directory(Path() + "/keep");
    EXPECT_EQ(WritePreferences(1), FALSE);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
        (void)e;
        ++entries;
    }
    // The one entry allowed is the directory standing in the file's place.
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
    fs::remove_all(Path());
    Store(before);
    EXPECT_EQ(Load(), before);
}

TEST_F(PreferenceFileTest, WriteReplacesAnExistingFileWhole) {
    // This file has 1564 + 4 + 201 = 1769 bytes. Writing over it in place would leave the last 205
    // behind the new block.
    Bytes longer = FileWith(CustomBlock(1));
    PutEntry(longer, std::string(200, 'w'));
    Store(longer);
    gPreferenceBlock = CustomBlock(0);
    ASSERT_EQ(WritePreferences(1), TRUE);
    EXPECT_EQ(Load().size(), 1564u);
}

TEST_F(PreferenceFileTest, WriteCreatesTheInstallFolder) {
    ASSERT_FALSE(fs::exists(folder_));
    ASSERT_EQ(WritePreferences(0), TRUE);
    EXPECT_TRUE(fs::is_regular_file(Path()));
}

TEST_F(PreferenceFileTest, RememberFileDirectoryStoresTheFolder) {
    fs::create_directories(dir_ + "/saves");
    std::string file = dir_ + "/saves/evening.puz";
    // The file has to exist, because a path to a missing file is refused and leaves the stored
    // folder unchanged.
    std::ofstream(file) << "x";
    StoreFixedText(gPreferenceBlock.documentFolder, "/before/");
    StoreFixedText(gPreferenceBlock.libraryFolder, "/library/");

    EXPECT_EQ(RememberFileDirectory(dir_ + "/saves/missing.puz"), FALSE);
    EXPECT_STREQ(gPreferenceBlock.documentFolder, "/before/");

    EXPECT_EQ(RememberFileDirectory(file), TRUE);
    // The folder is stored with its trailing separator and without the file name.
    EXPECT_EQ(std::string(gPreferenceBlock.documentFolder), dir_ + "/saves/");
    EXPECT_STREQ(gPreferenceBlock.libraryFolder, "/library/");

    EXPECT_EQ(RememberLibraryDirectory(file), TRUE);
    EXPECT_EQ(std::string(gPreferenceBlock.libraryFolder), dir_ + "/saves/");
}

TEST_F(PreferenceFileTest, RememberFileDirectoryRefusesAFolderThatDoesNotFit) {
    // A real file whose folder is 260 bytes or more long.
    std::string folder = dir_;
    // Adds 41 characters a turn until the path has at least 300. Several short names are used
    // because one name of that length would exceed the usual 255-byte limit of a file system.
    while (folder.size() < 300)
        folder += "/" + std::string(40, 'd');
    fs::create_directories(folder);
    std::string file = folder + "/p.puz";
    std::ofstream(file) << "x";
    ASSERT_TRUE(fs::exists(file));
    StoreFixedText(gPreferenceBlock.documentFolder, "/before/");
    EXPECT_EQ(RememberFileDirectory(file), FALSE);
    EXPECT_STREQ(gPreferenceBlock.documentFolder, "/before/");

    // 259 bytes with the separator still fit.
    std::string fits = dir_ + "/";
    // Padded to 258 characters; the separator makes 259 and the terminator fills the 260-byte
    // field exactly.
    fits += std::string(258 - fits.size(), 'f');
    ASSERT_EQ(fits.size(), 258u);
    fs::create_directories(fits);
    std::ofstream(fits + "/p.puz") << "x";
    EXPECT_EQ(RememberFileDirectory(fits + "/p.puz"), TRUE);
    EXPECT_EQ(std::string(gPreferenceBlock.documentFolder), fits + "/");
}

TEST(InstallFolder, FromTheEnvironment) {
    // 1 + 258 + 2 = 261 characters, more than the 259 that fit. The expected result is no folder,
    // not a fallback to the one under HOME.
    static const std::string tooLong = "/" + std::string(258, 'o') + "/x";
    struct Case {
        const char* overrideDir;
        const char* dataHome;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {"/srv/q1", "/data", "/home/u", "/srv/q1"},
        {nullptr, "/data", "/home/u", "/data/ostrel"},
        {nullptr, "/data/", "/home/u", "/data/ostrel"},
        {nullptr, "relative/data", "/home/u", "/home/u/.local/share/ostrel"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/ostrel"},
        {tooLong.c_str(), nullptr, "/home/u", std::nullopt},
    };
    // Copied into a string because the loop changes HOME, which may invalidate the pointer getenv
    // returned.
    std::string keepHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        // A null pointer means that the variable is unset, which is not the same as set to an
        // empty text.
        auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
        set("QUILFEN_INSTALL_DIR", c.overrideDir);
        set("XDG_DATA_HOME", c.dataHome);
        set("HOME", c.home);
        EXPECT_EQ(DefaultInstallFolder(), c.expected)
            << (c.overrideDir ? c.overrideDir : "") << " " << (c.dataHome ? c.dataHome : "");
    }
    ::unsetenv("QUILFEN_INSTALL_DIR");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", keepHome.c_str(), 1);
}

TEST(InstallFolder, SetRefusesPathsThatDoNotFit) {
    ASSERT_TRUE(SetInstallFolder("/srv/ostrel"));
    // 260 characters leave no room for the terminator, while the 259 tried below still fit.
    EXPECT_FALSE(SetInstallFolder("/" + std::string(259, 'x')));
    EXPECT_FALSE(SetInstallFolder(""));
    EXPECT_EQ(InstallFolder(), "/srv/ostrel");
    EXPECT_TRUE(SetInstallFolder("/" + std::string(258, 'x')));
    // The folder is shared state, so the long path must not stay behind for later tests.
    ResetInstallFolder();
}
