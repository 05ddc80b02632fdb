// The "MIDI Options..." dialog on the real MIDI player (sequencer on its manual output): the song
// list, the two play lists, and the play list built from the file dialog with its kept folder.
#include <functional>

#include "audio/BuiltinSongs.h"
#include "audio/CMidiOptionsDlg.h"
#include "platform/win/ini_file.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"
#include "shell/state/MusicSettings.h"
#include "tests/audio_music/music_support.h"

using namespace music_test;

namespace {

// Opens the real dialog against the headless UI. SetUp registers a small MIDI resource for each
// built-in song, RunDialog plays the user through a script, and ChooseFiles answers the file
// dialog. The dialog, the player and the shell settings share global state, so the tests read
// shell:: and gMidiPlayerState directly to see what an action did, and both SetUp and TearDown
// reset the music settings.
class MidiOptionsDlgTest : public MciFixture {
  protected:
    void SetUp() override {
        MciFixture::SetUp();
        shell::ResetMusicSettings();
        ResetMidiPlayer();
        // This global decides whether a click on the empty user list explains itself. Starting
        // from 0 makes the first click in a test show the message.
        PlaylistEmptyToggle = 0;
        // Row 0 of the table is "None" and has no music, so rows start at 1 and row r uses songs[r
        // - 1]. The songs are all built before the next loop registers them, so the vector no
        // longer grows once resources have been made from its elements.
        for (int row = 1; row <= kBuiltinSongCount; ++row)
            songs.push_back(TinyMidi(2000, uint8_t(40 + row)));
        for (int row = 1; row <= kBuiltinSongCount; ++row)
            resources.push_back(std::make_unique<win::ScopedResource>(
                "MIDI", BuiltinSongTable[size_t(row)].resourceId, win::ResourceData(songs[size_t(row - 1)])));
        // The player reports the end of a song to this window.
        gMidiPlayerState.notifyWindow = window;
        window->endOfSong = true;
        // Keeps midiDir inside the test's own folder and away from the real settings of whoever
        // runs the tests.
        win::SetProfileFolder(dir / "config");
        win::GetHeadlessUi().messageBoxes.clear();
    }
    void TearDown() override {
        // The scripts capture the fixture or a test's locals, so they must not stay in the global
        // UI after the test.
        win::GetHeadlessUi().dialogScript = nullptr;
        win::GetHeadlessUi().fileDialogScript = nullptr;
        win::SetProfileFolder("");
        // The base class is torn down before the resources are released, so the songs remain
        // registered during its cleanup.
        MciFixture::TearDown();
        resources.clear();
        shell::ResetMusicSettings();
    }
    // `count` MIDI files in the user list, entry i named user<i+1>.mid.
    void UseUserList(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(
                shell::SetPlaylistEntry(size_t(i), MakeSong("user" + std::to_string(i + 1) + ".mid")));
        // The count is set after the entries are stored, so it does not cover entries that are
        // still to be filled.
        shell::UserSongCount = count;
    }
    // Writes a real file, since the player opens the path, and returns the full path as the play
    // list stores it.
    std::string MakeSong(const std::string& name) {
        std::string path = dir / name;
        WriteFile(path, TinyMidi(2000));
        return path;
    }
    // Shows the dialog with `script` as the user; answers DoModal's result.
    win::INT_PTR RunDialog(std::function<void(CMidiOptionsDlg&)> script) {
        // Captured by value, so the stored lambda keeps its own copy of the script for as long as
        // the UI holds it.
        win::GetHeadlessUi().dialogScript = [script](win::Dialog& dlg) {
            script(static_cast<CMidiOptionsDlg&>(dlg));
            // A script may close the dialog itself; otherwise OK is pressed here. This means that
            // each run also goes through the OK handler, which stores the state of the radio
            // buttons.
            if (dlg.IsWindow())
                dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
        };
        CMidiOptionsDlg dlg(nullptr);
        return dlg.DoModal();
    }
    // The file dialog answers with `paths` (OK), or cancels when empty; the last request is kept.
    void ChooseFiles(std::vector<std::string> paths) {
        win::GetHeadlessUi().fileDialogScript = [this, paths](win::FileDialogRequest& r) {
            // The request is copied before the answer is filled in, so the tests see what the
            // dialog asked for and not the chosen files.
            lastRequest = r;
            ++fileDialogs;
            if (paths.empty()) return win::IDCANCEL;
            r.fileNames = paths;
            // One file comes back as its full path, several come back with the folder alone. The
            // dialog derives the kept folder from this field, which is why the two cases store it
            // with and without the trailing slash.
            r.fileName = paths.size() == 1 ? paths[0] : dir.path;
            return win::IDOK;
        };
    }
    // WM_COMMAND carries the control's id in the low word and the notification code in the high
    // word.
    static void Press(win::Dialog& dlg, int id) {
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED), 0);
    }
    // The button is marked before the click is sent, as an automatic radio button does, so the
    // handler finds the new state and may change it back.
    static void ClickRadio(win::Dialog& dlg, int id) {
        dlg.CheckRadioButton(kMidiDefaultListId, kMidiUserListId, id);
        Press(dlg, id);
    }
    // Setting the selection from code sends no notification in Win32, so CBN_SELCHANGE is sent
    // separately to run the handler.
    static void Pick(win::Dialog& dlg, int index) {
        dlg.SetCurSel(kMidiSongListId, index);
        dlg.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(kMidiSongListId, win::CBN_SELCHANGE), 0);
    }
    static std::vector<std::string> ListOf(win::Dialog& dlg) {
        std::vector<std::string> items;
        for (int i = 0; i < dlg.GetCount(kMidiSongListId); ++i)
            items.push_back(dlg.GetLBText(kMidiSongListId, i));
        return items;
    }
    bool Playing() const { return gMidiPlayerState.playing && gMidiPlayerState.deviceId != kNoMidiDevice; }
    // Refers into the player's queue, so the reference must be used before the queue changes.
    const std::string& OpenPath() const { return gMidiPlayerState.queue[gMidiPlayerState.lastOpened].path; }
    // Only the first UserSongCount entries belong to the list; what lies beyond them is ignored.
    std::vector<std::string> Playlist() const {
        return {shell::UserPlaylist.begin(), shell::UserPlaylist.begin() + shell::UserSongCount};
    }
    const std::vector<win::HeadlessUi::MessageBoxCall>& Boxes() const {
        return win::GetHeadlessUi().messageBoxes;
    }

    // Declared before resources so that it is destroyed after them and the song bytes outlive
    // their registration.
    std::vector<std::vector<uint8_t>> songs;
    std::vector<std::unique_ptr<win::ScopedResource>> resources;
    win::FileDialogRequest lastRequest;
    int fileDialogs = 0;
};

TEST_F(MidiOptionsDlgTest, TemplateHoldsEveryControlById) {
    // The template is registered and looked up directly, so its layout is checked without opening
    // a dialog.
    RegisterMidiOptionsTemplate();
    const win::DialogTemplate* t = win::FindDialogTemplate(kMidiOptionsTemplateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "MIDI Options...");
    EXPECT_EQ(t->cx, 183);
    EXPECT_EQ(t->cy, 117);
    struct Expect {
        int id;
        win::ControlKind kind;
        const char* text;
    } expected[] = {
        {kMidiSongListId, win::ControlKind::ComboBox, ""},
        {kMidiDefaultListId, win::ControlKind::RadioButton, "&Default Play List"},
        {kMidiUserListId, win::ControlKind::RadioButton, "&User Play List"},
        {kMidiNewPlaylistId, win::ControlKind::PushButton, "&New Play List"},
        {kMidiAddToPlaylistId, win::ControlKind::PushButton, "&Add to Play List"},
        {kMidiPlayId, win::ControlKind::PushButton, "&Play MIDI Music"},
        {kMidiStopId, win::ControlKind::PushButton, "&Stop MIDI Music"},
        {win::IDOK, win::ControlKind::DefPushButton, "&OK"},
    };
    for (const Expect& e : expected) {
        const win::DialogControl* c = t->Find(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->kind, e.kind) << e.id;
        EXPECT_EQ(c->text, e.text) << e.id;
        // The right edge of the control has to stay within the template's width of 183.
        EXPECT_LE(c->x + c->cx, t->cx) << e.id;
    }
    // The group starts at the first radio button and must not start again at the second; otherwise
    // they would form two groups and could both be marked.
    EXPECT_TRUE(t->Find(kMidiDefaultListId)->style & win::kGroupStart);
    EXPECT_FALSE(t->Find(kMidiUserListId)->style & win::kGroupStart);
    // The label is found by its kind and text, because no id is used for it here.
    bool label = false;
    for (const win::DialogControl& c : t->controls)
        label |= c.kind == win::ControlKind::Static && c.text == "&Current MIDI Selection";
    EXPECT_TRUE(label);
}

TEST_F(MidiOptionsDlgTest, ListShowsTheChosenPlayListWithTheCurrentSongAndTheDialogIsKnownWhileOpen) {
    UseUserList(2);
    shell::CurrentSong = 4;
    std::vector<std::string> items;
    // -2 is neither a row nor the -1 that means no selection, so a script that did not run cannot
    // pass by accident.
    int sel = -2, radio = 0;
    MidiSongListView* seen = nullptr;
    EXPECT_EQ(RunDialog([&](CMidiOptionsDlg& dlg) {
                  items = ListOf(dlg);
                  sel = dlg.GetCurSel(kMidiSongListId);
                  radio = dlg.GetCheckedRadioButton(kMidiDefaultListId, kMidiUserListId);
                  // The view pointer is set while the dialog is open and must be null again after
                  // it closes, or a song ending later would be reported to a destroyed dialog.
                  seen = gMidiOptionsView;
              }),
              win::IDOK);
    EXPECT_EQ(gMidiOptionsView, nullptr);
    EXPECT_EQ(seen != nullptr, true);
    // 20 built-in songs plus the "None" row.
    ASSERT_EQ(items.size(), 21u);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i], BuiltinSongTable[i].title);
    EXPECT_EQ(items[0], "None");
    EXPECT_EQ(sel, 4);
    EXPECT_EQ(radio, kMidiDefaultListId);

    // With the user list chosen before opening, the same dialog shows file paths in place of
    // titles, and the row still equals the song number because "None" keeps row 0.
    shell::UserPlaylistMode = 1;
    shell::CurrentSong = 2;
    RunDialog([&](CMidiOptionsDlg& dlg) {
        items = ListOf(dlg);
        sel = dlg.GetCurSel(kMidiSongListId);
        radio = dlg.GetCheckedRadioButton(kMidiDefaultListId, kMidiUserListId);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"None", dir / "user1.mid", dir / "user2.mid"}));
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(radio, kMidiUserListId);
    EXPECT_EQ(shell::UserPlaylistMode, 1u);
}

TEST_F(MidiOptionsDlgTest, PickingNoneStopsAndPlayWaitsForARealSong) {
    RunDialog([&](CMidiOptionsDlg& dlg) {
        Pick(dlg, 7);
        EXPECT_EQ(shell::CurrentSong, 7);
        EXPECT_EQ(shell::MidiMusicOn, 1u);
        EXPECT_TRUE(Playing());
        // The temporary file is named by resource id, and in these tests the id is the row plus
        // 49: song 7 gives 56, song 3 gives 52.
        EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(56));

        // Row 0 is a choice in its own right: it stops the music and turns the setting off.
        Pick(dlg, 0);
        EXPECT_EQ(shell::CurrentSong, 0);
        EXPECT_EQ(shell::MidiMusicOn, 0u);
        EXPECT_FALSE(Playing());
        // With song 0 current there is nothing to start, so Play must not turn the setting on.
        Press(dlg, kMidiPlayId);
        EXPECT_EQ(shell::MidiMusicOn, 0u);
        EXPECT_FALSE(Playing());

        Pick(dlg, 3);
        EXPECT_TRUE(Playing());
        // Stop leaves the current song alone, unlike picking "None", so the Play that follows
        // starts song 3 again.
        Press(dlg, kMidiStopId);
        EXPECT_EQ(shell::MidiMusicOn, 0u);
        EXPECT_FALSE(Playing());
        Press(dlg, kMidiPlayId);
        EXPECT_EQ(shell::MidiMusicOn, 1u);
        EXPECT_TRUE(Playing());
        EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(52));
    });
}

TEST_F(MidiOptionsDlgTest, EndOfASongMovesTheSelectionOfTheOpenDialog) {
    std::vector<int> sels;
    RunDialog([&](CMidiOptionsDlg& dlg) {
        // The last built-in song is picked, so the one after it has to wrap round to 1 and not to
        // row 0.
        Pick(dlg, 20);
        Play(2600); // song 20 ends; song 1 follows
        // Read while the dialog is still open, to show that the end of the song updated the list
        // and not just CurrentSong.
        sels.push_back(dlg.GetCurSel(kMidiSongListId));
    });
    EXPECT_EQ(shell::CurrentSong, 1);
    EXPECT_EQ(sels, std::vector<int>{1});
}

TEST_F(MidiOptionsDlgTest, UserListWhileEmptyExplainsEverySecondTimeAndKeepsTheDefaultList) {
    std::vector<int> radios;
    RunDialog([&](CMidiOptionsDlg& dlg) {
        // The message alternates: click 1 shows it, click 2 is silent, click 3 shows it again.
        // Each time the mark goes back to the default list.
        for (int i = 0; i < 3; ++i) {
            ClickRadio(dlg, kMidiUserListId);
            radios.push_back(dlg.GetCheckedRadioButton(kMidiDefaultListId, kMidiUserListId));
        }
    });
    EXPECT_EQ(radios, std::vector<int>(3, kMidiDefaultListId));
    EXPECT_EQ(shell::UserPlaylistMode, 0u); // OK took the radio buttons back as they stand
    ASSERT_EQ(Boxes().size(), 2u);          // the first and the third click
    EXPECT_EQ(Boxes()[0].text, "Please add MIDI songs to your playlist first");
    EXPECT_EQ(Boxes()[0].caption, "Playlist Empty");
}

TEST_F(MidiOptionsDlgTest, SwitchingListsStartsTheMatchingSong) {
    // Two more entries than there are built-in songs, so that numbers 21 and 22 exist in the user
    // list alone.
    UseUserList(22);
    shell::CurrentSong = 5;
    RunDialog([&](CMidiOptionsDlg& dlg) {
        // Going to the user list starts its first song, even though song 5 was current and entry 5
        // exists.
        ClickRadio(dlg, kMidiUserListId);
        EXPECT_EQ(shell::UserPlaylistMode, 1u);
        EXPECT_EQ(shell::CurrentSong, 1);
        EXPECT_EQ(OpenPath(), dir / "user1.mid");
        // 22 entries plus "None".
        EXPECT_EQ(dlg.GetCount(kMidiSongListId), 23);

        Pick(dlg, 22);
        EXPECT_EQ(OpenPath(), dir / "user22.mid");
        ClickRadio(dlg, kMidiDefaultListId); // song 22 has no built-in counterpart: song 1
        EXPECT_EQ(shell::UserPlaylistMode, 0u);
        EXPECT_EQ(shell::CurrentSong, 1);
        EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(50));
        EXPECT_EQ(dlg.GetCount(kMidiSongListId), 21);

        // Going back to the built-in list keeps the number when it is in range: 9 stays 9, whereas
        // 22 fell back to 1 above.
        ClickRadio(dlg, kMidiUserListId);
        Pick(dlg, 9);
        ClickRadio(dlg, kMidiDefaultListId); // user song 9 becomes built-in song 9
        EXPECT_EQ(shell::CurrentSong, 9);
        EXPECT_EQ(OpenPath(), CMidiPlayer::TempPath(58));
        EXPECT_EQ(shell::LastStartedSong, 9);
    });
}

TEST_F(MidiOptionsDlgTest, NewPlayListStoresTheChoiceLastFirstAndKeepsItsFolder) {
    // The extension is matched without regard to case, and .midi is accepted as well as .mid.
    const std::vector<std::string> chosen = {MakeSong("a.mid"), MakeSong("B.MID"), MakeSong("c.midi")};
    UseUserList(4);
    ChooseFiles(chosen);
    win::BOOL loaded = FALSE;
    std::vector<std::string> items;
    RunDialog([&](CMidiOptionsDlg& dlg) {
        // A built-in song is playing when the list is replaced, so the checks below also show that
        // the music moves over to the new list.
        Pick(dlg, 2);
        Press(dlg, kMidiNewPlaylistId);
        loaded = TRUE;
        items = ListOf(dlg);
        EXPECT_EQ(dlg.GetCheckedRadioButton(kMidiDefaultListId, kMidiUserListId), kMidiUserListId);
    });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(lastRequest.title, "Load MIDI File");
    EXPECT_EQ(lastRequest.defaultExt, "mid");
    EXPECT_EQ(lastRequest.fileName.empty(), false);
    EXPECT_EQ(lastRequest.filter, "MIDI files (*.mid) | *.mid ||");
    EXPECT_EQ(lastRequest.flags,
              win::OFN_EXPLORER | win::OFN_ALLOWMULTISELECT | win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY);
    // The four earlier entries are gone, and a, B, c is stored as c, B, a. Entry 1, which starts
    // playing, is therefore the file chosen last.
    EXPECT_EQ(Playlist(), (std::vector<std::string>{chosen[2], chosen[1], chosen[0]}));
    EXPECT_EQ(items, (std::vector<std::string>{"None", chosen[2], chosen[1], chosen[0]}));
    EXPECT_EQ(shell::UserPlaylistMode, 1u);
    EXPECT_EQ(shell::CurrentSong, 1);
    EXPECT_EQ(shell::LastStartedSong, 0);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(gMidiPlayerState.paused, 0u);
    EXPECT_EQ(OpenPath(), chosen[2]);
    // Several files: the dialog's folder is kept as it is, and the next dialog starts there.
    EXPECT_EQ(ReadMidiDir(), dir.path);
    // The second file dialog is cancelled; it is opened just to see which folder it is given.
    ChooseFiles({});
    RunDialog([&](CMidiOptionsDlg& dlg) { Press(dlg, kMidiAddToPlaylistId); });
    EXPECT_EQ(lastRequest.initialDir, dir.path);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MidiOptionsDlgTest, AddingStartsTheFirstAddedSongEvenWhenTheSameNumberPlaysBuiltIn) {
    UseUserList(2);
    const std::string added = MakeSong("added.mid");
    ChooseFiles({added});
    RunDialog([&](CMidiOptionsDlg& dlg) {
        Pick(dlg, 3); // built-in song 3: the number the added entry will have
        ASSERT_EQ(OpenPath(), CMidiPlayer::TempPath(52));
        Press(dlg, kMidiAddToPlaylistId);
    });
    EXPECT_EQ(shell::UserSongCount, 3);
    // Two entries plus one makes song 3, which sits at index 2.
    EXPECT_EQ(shell::UserPlaylist[2], added);
    EXPECT_EQ(shell::CurrentSong, 3);
    // The song number is 3 before and after, so comparing numbers alone would leave the built-in
    // song running. The open path shows that the player really changed files.
    EXPECT_EQ(OpenPath(), added);
    EXPECT_TRUE(Playing());
    // One file: its folder, with the separator, is kept.
    EXPECT_EQ(ReadMidiDir(), dir.path + "/");
}

TEST_F(MidiOptionsDlgTest, AListThatIsFullKeepsWhatFitsAndSaysSo) {
    // With 254 entries there is one free place, entry 255; the first chosen file ends up there and
    // plays. With 255 entries nothing fits, none of the chosen files is stored and entry 1 plays.
    struct Case {
        int before;
        size_t added;
        int storedFirstAt; // 1-based entry of the first chosen file, 0 when none is stored
        int playing;       // entry that plays afterwards
    } cases[] = {{254, 3, 255, 255}, {255, 2, 0, 1}};
    for (const Case& c : cases) {
        // The previous case left a full list behind, so each case starts from cleared settings.
        shell::ResetMusicSettings();
        UseUserList(c.before);
        std::vector<std::string> chosen;
        for (size_t i = 0; i < c.added; ++i)
            chosen.push_back(MakeSong("new" + std::to_string(i) + ".mid"));
        ChooseFiles(chosen);
        // Cleared for each case so that the count of one box below refers to this run.
        win::GetHeadlessUi().messageBoxes.clear();
        RunDialog([&](CMidiOptionsDlg& dlg) { Press(dlg, kMidiAddToPlaylistId); });
        EXPECT_EQ(shell::UserSongCount, 255) << c.before;
        if (c.storedFirstAt) {
            EXPECT_EQ(shell::UserPlaylist[size_t(c.storedFirstAt - 1)], chosen[0]);
        }
        // The first 254 entries must be untouched in both cases.
        for (int i = 0; i < std::min(c.before, 254); ++i)
            ASSERT_EQ(shell::UserPlaylist[size_t(i)], dir / ("user" + std::to_string(i + 1) + ".mid"));
        ASSERT_EQ(Boxes().size(), 1u) << c.before;
        EXPECT_EQ(Boxes()[0].text, "Only the last 255 songs were selected");
        EXPECT_EQ(Boxes()[0].caption, "Note");
        EXPECT_EQ(Boxes()[0].type, win::MB_OK | win::MB_ICONINFORMATION);
        EXPECT_EQ(shell::CurrentSong, c.playing) << c.before;
        EXPECT_TRUE(Playing());
        EXPECT_EQ(OpenPath(), shell::UserPlaylist[size_t(c.playing - 1)]);
    }
}

TEST_F(MidiOptionsDlgTest, ARefusedChoiceKeepsTheListAndTheMusic) {
    UseUserList(3);
    // Pads the name so that the whole path is exactly 255 bytes, the longest an entry takes: 1
    // covers the slash and 4 the extension.
    const std::string longest = MakeSong(std::string(255 - dir.path.size() - 1 - 4, 'x') + ".mid");
    ASSERT_EQ(longest.size(), 255u);
    // An empty message means that the text is not compared, just the "Sorry" caption. One bad file
    // refuses the whole choice: ok.mid in the first row is not stored either.
    struct Case {
        std::vector<std::string> chosen;
        std::string message;
    } cases[] = {
        {{MakeSong("ok.mid"), dir / "song.wav"},
         "Please try again " + dir / "song.wav" + " does not end with .mid"},
        {{longest + "x"}, "Please try again " + longest + "x is too long for the play list"},
        {{dir / (std::string(260, 'y') + ".mid")}, ""},
    };
    for (Case& c : cases) {
        // Both ways in are tried, since replacing the list must not clear the old entries before
        // the new files have been checked.
        for (bool newList : {true, false}) {
            ChooseFiles(c.chosen);
            win::GetHeadlessUi().messageBoxes.clear();
            const std::vector<std::string> before = Playlist();
            shell::CurrentSong = 2;
            RunDialog([&](CMidiOptionsDlg& dlg) {
                Pick(dlg, 2);
                ASSERT_TRUE(Playing());
                // Called directly instead of through the button, because the button press does not
                // hand back the result.
                EXPECT_FALSE(dlg.LoadPlaylistFiles(newList));
                // 21 rows means that the built-in list is still shown and the dialog did not
                // switch to the user list.
                EXPECT_EQ(ListOf(dlg).size(), 21u);
            });
            EXPECT_EQ(Playlist(), before);
            EXPECT_EQ(shell::UserPlaylistMode, 0u);
            EXPECT_EQ(shell::CurrentSong, 2);
            EXPECT_TRUE(Playing());
            EXPECT_EQ(gMidiPlayerState.paused, 0u); // the music goes on as after a cancel
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].caption, "Sorry");
            if (!c.message.empty()) {
                EXPECT_EQ(Boxes()[0].text, c.message);
            }
        }
    }
    // A path that just fits an entry is taken.
    ChooseFiles({longest});
    // FALSE adds to the list, so the three entries kept through the refusals become four and the
    // new one sits at index 3.
    RunDialog([&](CMidiOptionsDlg& dlg) { EXPECT_TRUE(dlg.LoadPlaylistFiles(FALSE)); });
    EXPECT_EQ(shell::UserSongCount, 4);
    EXPECT_EQ(shell::UserPlaylist[3], longest);
    EXPECT_EQ(OpenPath(), longest);
}

TEST_F(MidiOptionsDlgTest, CancelledFileDialogResumesTheMusicAndChangesNothing) {
    UseUserList(2);
    ChooseFiles({});
    // 9 is a value the player does not give in this test, so the later check for 1 also proves
    // that the file dialog was shown.
    uint32_t pausedDuring = 9;
    win::GetHeadlessUi().fileDialogScript = [&](win::FileDialogRequest& r) {
        lastRequest = r;
        // Read while the file dialog is up: the music is paused for that time and released again
        // after the cancel.
        pausedDuring = gMidiPlayerState.paused;
        return win::IDCANCEL;
    };
    RunDialog([&](CMidiOptionsDlg& dlg) {
        Pick(dlg, 6);
        EXPECT_FALSE(dlg.LoadPlaylistFiles(TRUE));
    });
    EXPECT_EQ(pausedDuring, 1u);
    EXPECT_EQ(gMidiPlayerState.paused, 0u);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(shell::UserSongCount, 2);
    EXPECT_EQ(shell::CurrentSong, 6);
    // A cancel must not store a folder either, so the setting stays absent.
    EXPECT_FALSE(ReadMidiDir().has_value());
    // Nothing kept: the dialog starts in the process's folder.
    EXPECT_EQ(lastRequest.initialDir, std::filesystem::current_path().string());
}

TEST_F(MidiOptionsDlgTest, MidiDirIsWrittenAtomicallyAndReadBackOnlyWhenItFits) {
    EXPECT_TRUE(WriteMidiDir("/home/player/Music/"));
    EXPECT_EQ(ReadMidiDir(), "/home/player/Music/");
    // Reads the same entry through the INI functions, which fixes the file, section and key where
    // the folder is kept.
    EXPECT_EQ(win::GetPrivateProfileString("Quilfen", "midiDir", 256, "ostrel.ini"), "/home/player/Music/");
    int files = 0;
    // The expected file counts 1 and anything else counts 100, so a total of 1 proves that the
    // folder holds ostrel.ini and nothing more.
    for (const auto& e : std::filesystem::directory_iterator(dir / "config"))
        files += e.is_regular_file() && e.path().filename() == "ostrel.ini" ? 1 : 100;
    EXPECT_EQ(files, 1); // no temporary file left beside it
    // A folder that a 256-character read could not give back whole is not kept.
    EXPECT_FALSE(WriteMidiDir("/" + std::string(255, 'm')));
    // The slash plus 254 letters is 255 characters, which with the terminating NUL just fills 256;
    // one letter more was refused above.
    EXPECT_TRUE(WriteMidiDir("/" + std::string(254, 'm')));
    EXPECT_EQ(ReadMidiDir(), "/" + std::string(254, 'm'));
    // Nor is an overlong value that another program put there handed to the dialog.
    ASSERT_TRUE(
        win::WritePrivateProfileString("Quilfen", "midiDir", "/" + std::string(300, 'm'), "ostrel.ini"));
    // The write went straight to the INI functions and so passed by the length check in
    // WriteMidiDir. The reader has to reject the 301 characters on its own, and it gives no value
    // instead of a shortened path.
    EXPECT_FALSE(ReadMidiDir().has_value());
}

} // namespace
