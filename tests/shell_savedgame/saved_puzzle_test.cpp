/*
 * Cuts small puzzles from generated pictures, saves them and checks what comes back, by comparing
 * bytes, the state record and a snapshot of pieces and lists. The offset helpers walk a sound file
 * so that tests can change chosen fields and expect a particular error. A refused file must leave
 * the running game as it was, and a failed write must leave the old file. The later tests drive
 * the same code through file dialogs, menu commands and startup, with scripted answers in place of
 * a user.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "ShellTestFixture.h"
#include "model/JoinPieces.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "model/SolveArrange.h"
#include "platform/win/byte_order.h"
#include "shell/CQuilfenDoc.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

using shell::SavedPuzzleError;

// Everything of the pieces a saved puzzle must bring back, positions relative to the frame.
struct PieceSnapshot {
    struct Piece {
        int32_t x, y, rotation, srcX, srcY, width, height;
        // Edge pixels are left out on purpose: a load builds them again from the picture, and the
        // mid-play test checks them by themselves.
        std::vector<uint8_t> mask, edgeMask;
        bool operator==(const Piece&) const = default;
    };
    struct Group {
        uint32_t id;
        std::vector<std::pair<uint32_t, uint32_t>> members; // piece, selected
        bool operator==(const Group&) const = default;
    };
    int32_t rows = 0, columns = 0;
    std::vector<Piece> pieces;
    // The order is table, solved pieces, then the four sorting boxes, so index 2 is box 1 and
    // index 4 is box 3.
    std::vector<std::vector<Group>> lists;
    bool operator==(const PieceSnapshot&) const = default;
};

PieceSnapshot TakeSnapshot() {
    PieceSnapshot s;
    // Without a puzzle the snapshot is empty, and it equals another empty one.
    if (!PieceArray) return s;
    s.rows = PieceArray->rows;
    s.columns = PieceArray->columns;
    // Positions are taken relative to the picture frame, so two snapshots agree even if the frame
    // itself lies elsewhere after a load.
    const win::POINT origin = ops::PictureFrameOrigin();
    for (const PieceRecord& r : PieceArray->records)
        s.pieces.push_back({r.x - origin.x, r.y - origin.y, r.rotation, r.srcX, r.srcY, r.width, r.height,
                            r.mask, r.edgeMask});
    PieceList* lists[] = {TableList,         SolvedList,        SortingBoxList[0],
                          SortingBoxList[1], SortingBoxList[2], SortingBoxList[3]};
    for (PieceList* list : lists) {
        auto& out = s.lists.emplace_back();
        // A list that does not exist still gets its empty entry, which keeps the indexes of the
        // others fixed. Groups without members are recorded as well, so a load that dropped or
        // reordered them would show.
        for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next) {
            PieceSnapshot::Group group{g->id, {}};
            for (GroupMember* m = g->first; m; m = m->next)
                group.members.emplace_back(m->piece, m->selected);
            out.push_back(group);
        }
    }
    return s;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    // The temporary stream is closed at the end of the statement, so the data has been handed over
    // before a test reads the file back. An existing file is replaced entirely.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Offset of the first list block of a saved puzzle.
size_t ListsOffset(const std::vector<uint8_t>& file) {
    const uint8_t* p = file.data() + shell::kSavedPuzzlePiecesOffset;
    const uint32_t count = le::Get32(p);
    // The piece section opens with three 32-bit numbers: piece count, rows and columns. The first
    // piece record follows these 12 bytes.
    size_t pos = shell::kSavedPuzzlePiecesOffset + 12;
    for (uint32_t i = 0; i < count; ++i)
        pos += 48 + le::Get32(file.data() + pos + 28) + le::Get32(file.data() + pos + 36);
    return pos;
}

// Offsets of the piece fields of the members of the table's block.
std::vector<size_t> TableMemberOffsets(const std::vector<uint8_t>& file) {
    std::vector<size_t> out;
    size_t pos = ListsOffset(file);
    // The table's block comes first: a group count, then for each group 8 bytes with the member
    // count at offset 4, then 8 bytes for each member, piece number first. A group without members
    // adds no offset.
    const uint32_t groups = le::Get32(file.data() + pos);
    pos += 4;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t members = le::Get32(file.data() + pos + 4);
        pos += 8;
        for (uint32_t m = 0; m < members; ++m, pos += 8)
            out.push_back(pos);
    }
    return out;
}

size_t StateField(shell::PuzzleStateField field) {
    // A field's offset is relative to the state record, so the record's place in the file is
    // added.
    return shell::kSavedPuzzleStateOffset + shell::FieldFor(field).offset;
}

class SavedPuzzleTest : public PuzzleShell {
  protected:
    // A freshly cut puzzle of a 160 x 120 picture in 4 x 3 pieces, turned pieces allowed.
    void CutPuzzle(const std::string& picture, uint32_t columns = 4, uint32_t rows = 3) {
        // Must be set before the cut, so that the puzzle is made with turned pieces allowed.
        shell::gPuzzleState.rotatedPieces = 1;
        // The base version has to be named, because this function hides it and a plain call would
        // end up here again.
        PuzzleShell::CutPuzzle(picture, columns, rows);
    }

    // Some pieces joined, one turned group, one placed, two in sorting boxes, one selected.
    void PlayALittle() {
        // Piece 0 lies turned above and left of the frame, wherever the scatter put it.
        const win::POINT origin = ops::PictureFrameOrigin();
        MovePieceTo(TableList, 0, origin.x - 100, origin.y - 100);
        // Pieces 0 and 1 get the same rotation before the fitted position is asked for, since they
        // are meant to join.
        SetGroupRotation(TableList, 0, 1);
        SetGroupRotation(TableList, 1, 1);
        // The place where piece 1 fits against piece 0 in its present position and rotation.
        // Moving it there makes the join possible.
        const win::POINT fit = FittedPosition(1, 0);
        MovePieceTo(TableList, 1, fit.x, fit.y);
        // The later of the two groups in the list joins the earlier one.
        if (JoinNeighbours(TableList, 1) == -1) ASSERT_NE(JoinNeighbours(TableList, 0), -1);
        SetGroupRotation(TableList, 5, 2);
        // A fatal assertion leaves only this helper and not the test that called it, so the tests
        // check the outcome again for themselves.
        ASSERT_EQ(SolvePiece(TableList, 6, shell::gPuzzleState.panOffsetX, shell::gPuzzleState.panOffsetY),
                  1);
        MovePieceToList(SortingBoxList[0], TableList, 7);
        MovePieceToList(SortingBoxList[2], TableList, 8);
        SelectGroup(TableList, 3);
        // The values from here on are picked to differ from an untouched game, so that a field
        // lost in saving or loading is noticed. They are not the result of real window actions.
        shell::gPuzzleState.boxOpen[0] = 1;
        shell::gPuzzleState.boxRect[0] = win::RECT{100, 110, 300, 320};
        shell::gPuzzleState.boxZoom[2] = 3;
        shell::gPuzzleState.viewZoom = 1;
        shell::gPuzzleState.toolMode = shell::kToolSolve;
        shell::gPuzzleState.previewShown = 0;
        shell::gPuzzleState.paletteX = 44;
        shell::gPuzzleState.backgroundColour = 0x123456;
    }

    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : Ui().messageBoxes)
            out.push_back(m.text);
        return out;
    }
};

TEST_F(SavedPuzzleTest, SmallPuzzleWritesTheLayoutAndReadsBackByteForByte) {
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    const std::string first = folder_ + "/first.kpz", second = folder_ + "/second.kpz";
    ASSERT_TRUE(shell::SavePuzzleDocument(first));
    // Saving as a document also records the path for Continue. SavePuzzleFile, used further down,
    // writes the file alone.
    EXPECT_STREQ(shell::gPreferenceBlock.lastPuzzlePath, first.c_str());

    const std::vector<uint8_t> file = ReadFile(first);
    ASSERT_GT(file.size(), shell::kSavedPuzzlePiecesOffset + 12);
    // The rest of the 50-character array is filled with zeros, so the comparison covers the
    // padding as well as the text.
    char header[50] = "Ostrel Kelvoria Saved Puzzle";
    EXPECT_EQ(std::memcmp(file.data(), header, 50), 0);
    // The version, 108, and after it the length of the state record, 1264. The record starts at 50
    // + 4 + 4 = 58 and so ends at 58 + 1264 = 1322, where the pieces begin.
    EXPECT_EQ(le::Get32(file.data() + 50), 108u);
    EXPECT_EQ(le::Get32(file.data() + 54), 1264u);
    const shell::PuzzleStateImage image = shell::SerializePuzzleState(shell::gPuzzleState);
    EXPECT_EQ(std::memcmp(file.data() + 58, image.data(), image.size()), 0);
    EXPECT_EQ(le::Get32(file.data() + 1322), 12u);
    EXPECT_EQ(le::Get32(file.data() + 1326), 3u);
    EXPECT_EQ(le::Get32(file.data() + 1330), 4u);
    // A fresh cut: twelve one-piece groups on the table, five empty lists, nothing after them.
    const size_t lists = ListsOffset(file);
    // The table takes 4 bytes for its count and 12 groups of 16, which is 8 for the group and 8
    // for its one member. Each of the five empty lists is a zero count of 4 bytes, 216 bytes in
    // all.
    EXPECT_EQ(file.size(), lists + 4 + 12 * 16 + 5 * 4);

    const PieceSnapshot before = TakeSnapshot();
    const shell::PuzzleState state = shell::gPuzzleState;
    // Cleared so that the check after opening can succeed only if the open has written the path
    // again.
    shell::gPreferenceBlock.lastPuzzlePath[0] = 0;
    ASSERT_TRUE(shell::OpenPuzzleDocument(first));
    EXPECT_TRUE(Messages().empty());
    EXPECT_STREQ(shell::gPreferenceBlock.lastPuzzlePath, first.c_str());
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_EQ(shell::gPuzzleState, state);
    // Saving the loaded game again must give the same bytes, which also covers fields that the
    // snapshot does not hold.
    ASSERT_TRUE(shell::SavePuzzleFile(second));
    EXPECT_EQ(ReadFile(second), file);
}

TEST_F(SavedPuzzleTest, GameSavedMidPlayComesBackPieceForPiece) {
    const std::string picture = WritePicture("stripes.bmp", 160, 120);
    CutPuzzle(picture);
    PlayALittle();
    const PieceSnapshot before = TakeSnapshot();
    ASSERT_EQ(before.lists[1].size(), 1u); // placed
    ASSERT_EQ(before.lists[2].size(), 1u); // box 1
    ASSERT_EQ(before.lists[4].size(), 1u); // box 3
    // Twelve groups were cut and three have left the table, one placed and two in boxes, which
    // leaves 9. Joining does not reduce the number, as it only empties a group.
    ASSERT_EQ(CountGroups(TableList), 9);  // the joined group's emptied one stays
    ASSERT_EQ(FindGroup(TableList, 0), FindGroup(TableList, 1));
    const shell::PuzzleState state = shell::gPuzzleState;
    const std::string saved = folder_ + "/mid.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(saved));

    // Another game in play: another picture and grid, other window places.
    CutPuzzle(WritePicture("other.bmp", 200, 160), 2, 2);
    // Changed away from the saved values, so a load that skipped them would be caught by the
    // comparison of states.
    shell::gPuzzleState.viewZoom = 3;
    shell::gPuzzleState.boxOpen[0] = 0;

    ASSERT_EQ(shell::LoadPuzzleFile(saved), SavedPuzzleError::None);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_EQ(shell::gPuzzleState, state);
    ASSERT_TRUE(shell::PuzzlePicture);
    EXPECT_EQ(shell::PuzzlePicture->Width(), 160);
    EXPECT_EQ(shell::PuzzlePicture->Height(), 120);
    // Group pointers are compared, so both pieces must be in the very same group after the load.
    EXPECT_EQ(FindGroup(TableList, 0), FindGroup(TableList, 1));
    EXPECT_EQ(GetPieceRotation(5), 2);
    EXPECT_EQ(IsPieceSelected(TableList, 3), 1u);
    EXPECT_EQ(shell::ScreenMode, shell::kScreenModePuzzle);
    // The model keeps its own copy of the tolerance in a global, and the load has to bring it into
    // line with the state.
    EXPECT_EQ(::SnapTolerance, state.snapTolerance);
    // The edge pixels are built again from the picture.
    for (const PieceRecord& r : PieceArray->records)
        EXPECT_FALSE(r.edgePixels.empty());
    // The list for network play must exist after a load and be empty.
    EXPECT_TRUE(NetworkPieceList && !NetworkPieceList->head);
}

TEST_F(SavedPuzzleTest, PictureIsFoundWithEitherSeparatorOrBesideTheSavedPuzzle) {
    const std::string picture = WritePicture("stripes.bmp", 160, 120);
    CutPuzzle(picture);
    const std::string saved = folder_ + "/p.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(saved));
    const std::vector<uint8_t> good = ReadFile(saved);
    const size_t at = StateField(shell::PuzzleStateField::picturePath);

    std::string backslashed = picture;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // The first path is the real one with backslashes. The other two name folders that do not hold
    // the picture, so only the file name is of use and the picture is found next to the saved
    // puzzle.
    for (const std::string& recorded : {backslashed, std::string("C:\\Pictures\\Old\\stripes.bmp"),
                                        std::string("/no/such/folder/stripes.bmp")}) {
        SCOPED_TRACE(recorded);
        std::vector<uint8_t> file = good;
        // The whole 260-byte field is cleared first, so no tail of the longer old path remains and
        // the new one ends in a zero.
        std::memset(file.data() + at, 0, 260);
        std::memcpy(file.data() + at, recorded.data(), recorded.size());
        WriteFile(saved, file);
        ASSERT_EQ(shell::LoadPuzzleFile(saved), SavedPuzzleError::None);
        // The state holds the path where the picture was found and not the one recorded in the
        // file.
        EXPECT_STREQ(shell::gPuzzleState.picturePath, picture.c_str());
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SavedPuzzleTest, DamagedFilesAreRefusedWithTheGameInPlayUnchanged) {
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    PlayALittle();
    const std::string saved = folder_ + "/good.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(saved));
    const std::vector<uint8_t> good = ReadFile(saved);
    const size_t lists = ListsOffset(good);
    const size_t firstPiece = shell::kSavedPuzzlePiecesOffset + 12;

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Builds an edit that overwrites one 32-bit field. Place and value are captured by copy,
    // because the edit runs long after this call has returned.
    auto put32 = [](size_t at, uint32_t v) {
        return Edit([=](std::vector<uint8_t>& f) { le::Put32(f.data() + at, v); });
    };
    auto cut = [](size_t size) { return Edit([=](std::vector<uint8_t>& f) { f.resize(size); }); };
    struct Case {
        const char* name;
        Edit edit;
        SavedPuzzleError error;
    };
    // Each case does one kind of damage to a fresh copy and names the error for the first part
    // that no longer holds. In the case of the piece outside the picture, for example, a source
    // position of 150 leaves only 10 pixels of a 160-pixel picture that was cut into 4 columns.
    const Case cases[] = {
        {"empty", cut(0), SavedPuzzleError::NotAPuzzle},
        {"short header", cut(30), SavedPuzzleError::NotAPuzzle},
        {"foreign header", [](auto& f) { f[27] = 'f'; }, SavedPuzzleError::NotAPuzzle},
        {"text in the header padding", [](auto& f) { f[45] = 'x'; }, SavedPuzzleError::NotAPuzzle},
        {"version 107", put32(50, 107), SavedPuzzleError::WrongVersion},
        {"record length 1263", put32(54, 1263), SavedPuzzleError::WrongVersion},
        {"record cut short", cut(1000), SavedPuzzleError::BadState},
        {"picture path without end",
         [](auto& f) { std::memset(f.data() + StateField(shell::PuzzleStateField::picturePath), 'a', 260); },
         SavedPuzzleError::BadState},
        {"view zoom 9", put32(StateField(shell::PuzzleStateField::viewZoom), 9), SavedPuzzleError::BadState},
        {"tool mode 7", put32(StateField(shell::PuzzleStateField::toolMode), 7), SavedPuzzleError::BadState},
        {"picture width 0", put32(StateField(shell::PuzzleStateField::pictureWidth), 0),
         SavedPuzzleError::BadState},
        {"no piece section", cut(shell::kSavedPuzzlePiecesOffset), SavedPuzzleError::BadPieces},
        {"piece count not the grid", put32(shell::kSavedPuzzlePiecesOffset, 13), SavedPuzzleError::BadPieces},
        {"grid not the record's", put32(shell::kSavedPuzzlePiecesOffset + 4, 12),
         SavedPuzzleError::BadPieces},
        {"rotation 4", put32(firstPiece + 8, 4), SavedPuzzleError::BadPieces},
        {"piece outside the picture", put32(firstPiece + 12, 150), SavedPuzzleError::BadPieces},
        {"mask length past the end", put32(firstPiece + 28, 0x7FFFFFFF), SavedPuzzleError::BadPieces},
        {"more groups than pieces", put32(lists, 1000), SavedPuzzleError::BadPieces},
        {"piece listed twice",
         [](auto& f) {
             // The second member gets the number of the first, so one piece is listed twice and
             // another not at all, while all counts stay correct.
             const std::vector<size_t> members = TableMemberOffsets(f);
             le::Put32(f.data() + members[1], le::Get32(f.data() + members[0]));
         },
         SavedPuzzleError::BadPieces},
        {"section ends early", [](auto& f) { f.resize(f.size() - 4); }, SavedPuzzleError::BadPieces},
        {"bytes after the last list", [](auto& f) { f.push_back(0); }, SavedPuzzleError::BadPieces},
        {"picture missing",
         [](auto& f) {
             const char missing[] = "/no/such/folder/nowhere.bmp";
             // The size includes the terminating zero, so whatever remains of the old path behind
             // it is not read as part of the name.
             std::memcpy(f.data() + StateField(shell::PuzzleStateField::picturePath), missing,
                         sizeof missing);
         },
         SavedPuzzleError::PictureMissing},
    };

    const PieceSnapshot inPlay = TakeSnapshot();
    const shell::PuzzleState state = shell::gPuzzleState;
    // Only the address is kept. The same surface object has to be in place after each refusal, not
    // an equal one loaded again.
    const DDSurface* picture = shell::PuzzlePicture.get();
    const std::string damaged = folder_ + "/damaged.kpz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().messageBoxes.clear();
        std::vector<uint8_t> file = good;
        c.edit(file);
        WriteFile(damaged, file);
        // The picture is looked for only once the file itself is sound.
        EXPECT_EQ(shell::CheckSavedPuzzle(file, nullptr),
                  c.error == SavedPuzzleError::PictureMissing ? SavedPuzzleError::None : c.error);
        EXPECT_EQ(shell::LoadPuzzleFile(damaged), c.error);
        // One message for each refused load, with the text that belongs to the error.
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], shell::SavedPuzzleMessage(c.error));
        EXPECT_EQ(TakeSnapshot(), inPlay);
        EXPECT_EQ(shell::gPuzzleState, state);
        EXPECT_EQ(shell::PuzzlePicture.get(), picture);
    }
    // A file that does not exist and a folder in place of a file both count as not openable.
    for (const std::string& path : {folder_ + "/none.kpz", folder_}) {
        SCOPED_TRACE(path);
        Ui().messageBoxes.clear();
        EXPECT_EQ(shell::LoadPuzzleFile(path), SavedPuzzleError::CannotOpen);
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_EQ(TakeSnapshot(), inPlay);
    }
    int reopened = 0;
    shell::SetSavedPuzzleWindowHooks({[&] { ++reopened; }});
    // The damaged file is still the one from the last case, with the missing picture. The hook
    // that reopens windows must not run for it.
    EXPECT_FALSE(shell::OpenPuzzleDocument(damaged));
    EXPECT_EQ(shell::gPreferenceBlock.lastPuzzlePath[0], 0);
    EXPECT_EQ(reopened, 0);
    // The sound file opens, and its windows come back as saved.
    shell::SetSavedPuzzleWindowHooks({[&] {
        ++reopened;
        EXPECT_EQ(shell::gPuzzleState.boxOpen[0], 1u);
        EXPECT_EQ(shell::gPuzzleState.previewShown, 0u);
    }});
    EXPECT_TRUE(shell::OpenPuzzleDocument(saved));
    EXPECT_EQ(reopened, 1);
    // The hook captures a local counter by reference, so it is removed before the counter goes out
    // of scope.
    shell::SetSavedPuzzleWindowHooks({});
}

TEST_F(SavedPuzzleTest, PictureOfAnotherSizeLeavesNoHalfBuiltPuzzle) {
    const std::string picture = WritePicture("stripes.bmp", 160, 120);
    CutPuzzle(picture);
    const std::string saved = folder_ + "/p.kpz";
    ASSERT_TRUE(shell::SavePuzzleFile(saved));
    // The same file name now holds a picture 170 wide where the saved puzzle says 160. The file
    // itself is sound, so the mismatch comes to light only after the picture has been found.
    WritePicture("stripes.bmp", 170, 120);
    EXPECT_EQ(shell::LoadPuzzleFile(saved), SavedPuzzleError::PictureFailed);
    ASSERT_EQ(Messages().size(), 1u);
    // Unlike a damaged file, this failure does not keep the old game: no pieces and no picture
    // remain, and the screen is back in tiled mode.
    EXPECT_FALSE(PieceArray);
    EXPECT_FALSE(shell::PuzzlePicture);
    EXPECT_EQ(shell::ScreenMode, shell::kScreenModeTiled);
}

TEST_F(SavedPuzzleTest, FailedWriteLeavesTheOldFileWhole) {
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    const std::string path = folder_ + "/keep.kpz";
    const std::vector<uint8_t> old(3000, 0xAB);
    WriteFile(path, old);
    // Lists the regular files of the folder, so a temporary file left behind by a failed save
    // would show. Directory order is unspecified, hence the sort; subfolders are not counted.
    auto onlyFiles = [this] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto filesBefore = onlyFiles();

    // The disk refuses the data half-way: a file size limit below the puzzle's size.
    struct sigaction ignore {
    }, previous{};
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. When it is ignored
    // the write fails with an error instead, and the save can react to it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{}, small{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    small = limit;
    // The header and state record alone take 1322 bytes, so 1000 stops the write before the end.
    // Only the soft limit is lowered, which allows it to be raised again.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const win::BOOL written = shell::SavePuzzleFile(path);
    // The limit and the signal handler are restored before anything is checked, so that they act
    // on the save alone.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(onlyFiles(), filesBefore);
    ASSERT_EQ(Messages().size(), 1u);

    // A folder that does not exist, and a target that is a folder; Continue keeps the last file.
    std::snprintf(shell::gPreferenceBlock.lastPuzzlePath, sizeof shell::gPreferenceBlock.lastPuzzlePath, "%s",
                  path.c_str());
    EXPECT_FALSE(shell::SavePuzzleDocument(folder_ + "/missing/keep.kpz"));
    EXPECT_STREQ(shell::gPreferenceBlock.lastPuzzlePath, path.c_str());
    std::filesystem::create_directory(folder_ + "/adir");
    EXPECT_FALSE(shell::SavePuzzleFile(folder_ + "/adir"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/adir"));
    // The folder made above is not a regular file, so the list has to be the same as at the start.
    EXPECT_EQ(onlyFiles(), filesBefore);

    // The same write without the limit replaces the file whole.
    ASSERT_TRUE(shell::SavePuzzleFile(path));
    const std::vector<uint8_t> saved = ReadFile(path);
    // The file must equal the image built in memory, with nothing left of the old 3000 bytes.
    EXPECT_EQ(saved, shell::BuildSavedPuzzle(shell::gPuzzleState));

    // With no puzzle there is nothing that could be read back: the file stays.
    shell::FreePuzzle();
    EXPECT_FALSE(shell::SavePuzzleFile(path));
    EXPECT_EQ(ReadFile(path), saved);
}

TEST_F(SavedPuzzleTest, FileDialogsOfferSavedPuzzlesInTheRememberedFolder) {
    std::snprintf(shell::gPreferenceBlock.documentFolder, sizeof shell::gPreferenceBlock.documentFolder,
                  "%s/", folder_.c_str());
    std::vector<win::FileDialogRequest> asked;
    std::string answer;
    // Keeps a copy of each request for the checks at the end, and answers with Cancel as long as
    // no file name has been set.
    Ui().fileDialogScript = [&](win::FileDialogRequest& request) {
        asked.push_back(request);
        request.fileName = answer;
        return answer.empty() ? win::IDCANCEL : win::IDOK;
    };
    std::string path = "unchanged";
    EXPECT_FALSE(shell::ChooseSavedPuzzleToOpen(&path));
    // Cancelling must leave the caller's path alone.
    EXPECT_EQ(path, "unchanged");
    answer = folder_ + "/game";
    ASSERT_TRUE(shell::ChooseSavedPuzzleToSave(&path));
    // The name was given without an extension, and the saved puzzle's own was added.
    EXPECT_EQ(path, folder_ + "/game.kpz");
    answer = folder_ + "/game.kpz";
    ASSERT_TRUE(shell::ChooseSavedPuzzleToOpen(&path));
    EXPECT_EQ(path, answer);
    ASSERT_EQ(asked.size(), 3u);
    for (const auto& request : asked) {
        EXPECT_EQ(request.filter, "Kelvoria Puzzles (.kpz)|*.kpz||");
        EXPECT_EQ(request.initialDir, folder_ + "/");
    }
    // The first request came from opening and the second from saving, and the flag tells the
    // dialogs apart.
    EXPECT_TRUE(asked[0].open);
    EXPECT_FALSE(asked[1].open);
}

TEST_F(SavedPuzzleTest, PaletteFileCommandsSaveAndOpenTheDocument) {
    // The document has to exist before the commands run, as they work on its path and modified
    // flag.
    CQuilfenDoc doc;
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    std::vector<bool> opens;
    const std::string saved = folder_ + "/menu.kpz";
    Ui().fileDialogScript = [&](win::FileDialogRequest& request) {
        opens.push_back(request.open);
        // When saving, the name comes without an extension, so the file found below also shows
        // that it was completed.
        request.fileName = request.open ? saved : folder_ + "/menu";
        return win::IDOK;
    };
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57603)); // Save without a file: as Save As
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_EQ(shell::DocumentPuzzlePath(), saved);
    EXPECT_FALSE(doc.IsModified());
    // The file is removed so that its presence after the second Save proves that it was written
    // again.
    std::filesystem::remove(saved);
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57603)); // Save: the document's own file, no dialog
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
    // A single entry: the second Save went to the known file without asking.
    EXPECT_EQ(opens, (std::vector<bool>{false}));

    const PieceSnapshot before = TakeSnapshot();
    // Makes the game differ from the saved file, so the snapshot can match again only if the file
    // was really loaded.
    MovePieceTo(TableList, 2, 0, 0);
    doc.SetModifiedFlag(true);
    // The moved piece is not to be kept: No to the save prompt.
    Ui().messageBoxScript = [](const win::HeadlessUi::MessageBoxCall&) { return win::IDNO; };
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57601)); // Open: the dialog, the prompt, then the file
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(opens, (std::vector<bool>{false, true}));

    // A new puzzle has no file: Save asks for one.
    shell::SilentNewFlag = 1;
    doc.OnNewDocument();
    shell::SilentNewFlag = 0;
    EXPECT_EQ(shell::DocumentPuzzlePath(), "");
    Ui().fileDialogScript = [&](win::FileDialogRequest& request) {
        opens.push_back(request.open);
        return win::IDCANCEL;
    };
    EXPECT_TRUE(shell::RunSavedPuzzleCommand(57603));
    EXPECT_EQ(opens.size(), 3u);
    // A command that is not one of the saved puzzle's is reported as not handled.
    EXPECT_FALSE(shell::RunSavedPuzzleCommand(57600));
    // The whole test brought up one message, the prompt before opening; neither saving nor the
    // cancelled dialog added another.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Save changes to menu.kpz?"}));
}

TEST_F(SavedPuzzleTest, StartupLoadAndContinueOpenTheDocument) {
    CQuilfenDoc doc;
    CutPuzzle(WritePicture("stripes.bmp", 160, 120));
    const std::string saved = folder_ + "/last.kpz";
    ASSERT_TRUE(shell::SavePuzzleDocument(saved));
    const PieceSnapshot before = TakeSnapshot();

    // Continue opens lastPuzzlePath without a dialog.
    shell::FreePuzzle();
    int dialogs = 0;
    Ui().fileDialogScript = [&](win::FileDialogRequest& request) {
        ++dialogs;
        request.fileName = saved;
        return win::IDOK;
    };
    // With true the last path is opened directly. The dialog script would answer with the same
    // file, so the counter is what shows that it was not asked.
    EXPECT_TRUE(shell::OpenSavedPuzzleAtStartup(true));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_EQ(shell::DocumentPuzzlePath(), saved);

    // Load asks for the file.
    shell::FreePuzzle();
    EXPECT_TRUE(shell::OpenSavedPuzzleAtStartup(false));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(TakeSnapshot(), before);
    EXPECT_TRUE(Messages().empty());

    // A removed last file: refused with its message, no puzzle.
    shell::FreePuzzle();
    // Only the file goes; the recorded path still names it, so Continue has to meet the missing
    // file itself.
    std::filesystem::remove(saved);
    EXPECT_FALSE(shell::OpenSavedPuzzleAtStartup(true));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(shell::PuzzlePicture);
}

} // namespace
