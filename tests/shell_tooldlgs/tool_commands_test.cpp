// The commands behind the tool dialogs: what OK hands to the finders and the solve requests, that
// Cancel asks for nothing, and that a chosen sorting box receives what was found.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "audio/SoundId.h"
#include "model/PieceModel.h"
#include "platform/win/dialog.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/CFindDlg.h"
#include "shell/CSolveDlg.h"
#include "shell/InputEnvironment.h"
#include "shell/ToolDialogCommands.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"

namespace {

// Takes the place of the real input environment and writes down what the commands ask for without
// carrying it out, so a test can compare the requests afterwards.
struct RecordingEnvironment : shell::InputEnvironment {
    std::vector<win::RECT> homeAreas;
    // These pointers are only kept for comparison; the lists belong to the piece model.
    std::vector<PieceList*> homeAreaLists, solvedLists, intoBox;
    std::vector<SoundId> sounds;
    std::vector<int> opened;
    int selectOnTable = 0;
    int snapshots = 0;
    // Only the table reports a selection, of a size the test sets. Every sorting box answers 0,
    // which lets a test see whether lists without a selection are left out of the solve request.
    int RequestSelectionByHomeArea(PieceList* list, win::RECT& rect) override {
        homeAreaLists.push_back(list);
        homeAreas.push_back(rect);
        return list == TableList ? selectOnTable : 0;
    }
    void RequestSolveSelected(PieceList* list) override { solvedLists.push_back(list); }
    void TakeUndoSnapshot() override { ++snapshots; }
    void PlaySound(SoundId id) override { sounds.push_back(id); }
    // Records the target alone and moves no pieces, so any change in the lists comes from the
    // command itself.
    void SendSelectedIntoSortingBox(PieceList* source, PieceList* target) override {
        intoBox.push_back(target);
    }
    void OpenSortingBox(int box) override { opened.push_back(box); }
};

// Runs the commands against real piece lists, with the environment and the three finders replaced
// by recorders.
class ToolCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = std::make_unique<win::MemoryScreen>(800, 600);
        win::InitWindowSystem(screen_.get());
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::SetNativeUi(nullptr);
        // The earlier environment is kept so that TearDown can put it back before env_ is
        // destroyed.
        previous_ = shell::SetInputEnvironment(&env_);
        shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
        shell::gPuzzleState = shell::PuzzleState{};
        // Has to follow the reset of the whole state above, which would overwrite it.
        shell::gPuzzleState.netOptions.sortingBoxes = 1;
        // Sixteen pieces match the 4 by 4 puzzle of the solve test and include groups 3 and 5,
        // which SelectSome selects.
        CreatePieceLists(16);
        // The three finders capture this fixture, so they must be reset before it goes away;
        // TearDown does that first.
        shell::GetToolFinders().findEdges = [&](PieceList* list, uint32_t edges) {
            edgeCalls.push_back(edges);
            return SelectSome(list);
        };
        shell::GetToolFinders().findNearby = [&](PieceList* list, int32_t piece, int32_t radius) {
            nearbyCalls.push_back({piece, radius});
            return SelectSome(list);
        };
        // Keeps only the first colour sample, followed by tolerance and minimum, which is enough
        // to tell whether the samples and both sliders arrive in the right order.
        shell::GetToolFinders().findByColour = [&](PieceList* list, const uint32_t* s, int32_t tolerance,
                                                   int32_t minimum) {
            colourCalls.push_back({int(s[0]), tolerance, minimum});
            return SelectSome(list);
        };
    }
    void TearDown() override {
        shell::ResetToolFinders();
        shell::SetInputEnvironment(previous_);
        FreePieceLists();
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::ShutdownWindowSystem();
        win::ResetQuit();
        screen_.reset();
    }
    // Stands for a search that selects two groups and returns 2. With findSomething off it leaves
    // the list untouched and returns 0.
    int SelectSome(PieceList* list) {
        if (!findSomething) return 0;
        SelectGroup(list, 3);
        SelectGroup(list, 5);
        return 2;
    }
    // The script plays the user's part in the dialogs a command opens, so it has to end by
    // pressing a button.
    static void Script(std::function<void(win::Dialog&)> f) {
        win::GetHeadlessUi().dialogScript = std::move(f);
    }
    // Sent, not posted, so the click has been handled by the time this returns.
    static void Press(win::Dialog& d, int id) {
        d.SendMessage(win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED));
    }

    RecordingEnvironment env_;
    shell::InputEnvironment* previous_ = nullptr;
    std::unique_ptr<win::MemoryScreen> screen_;
    bool findSomething = true;
    std::vector<uint32_t> edgeCalls;
    std::vector<std::pair<int, int>> nearbyCalls;
    std::vector<std::vector<int>> colourCalls;
};

TEST_F(ToolCommands, CancelAsksForNothing) {
    // One script serves all four dialogs, since each closes on the same button.
    Script([](win::Dialog& d) { Press(d, win::IDCANCEL); });
    const uint32_t samples[kColourSamples] = {};
    EXPECT_EQ(shell::RunFindEdgesDialog(nullptr), 0);
    EXPECT_EQ(shell::RunFindNearbyDialog(nullptr, 4), 0);
    EXPECT_EQ(shell::RunColorMatchDialog(nullptr, samples), 0);
    EXPECT_EQ(shell::RunSolveAreaDialog(nullptr, win::POINT{10, 10}), 0);
    EXPECT_TRUE(edgeCalls.empty());
    EXPECT_TRUE(nearbyCalls.empty());
    EXPECT_TRUE(colourCalls.empty());
    EXPECT_TRUE(env_.homeAreas.empty());
    EXPECT_EQ(env_.snapshots, 0);
    EXPECT_TRUE(env_.sounds.empty());
}

TEST_F(ToolCommands, OkHandsTheDialogValuesToTheFinders) {
    // The same script runs for each of the three dialogs and picks its changes by template id,
    // then presses OK in all of them.
    Script([](win::Dialog& d) {
        // Only the left edge is unticked, so the mask expected below holds the other three.
        if (d.TemplateId() == kFindEdgesTemplateId) d.CheckDlgButton(kEdgeLeftCheckId, 0);
        if (d.TemplateId() == kFindNearbyTemplateId)
            d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(win::SB_THUMBPOSITION), 4), kNearbySliderId);
        if (d.TemplateId() == kColorMatchTemplateId) {
            d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(win::SB_THUMBPOSITION), 20),
                          kColorRangeSliderId);
            d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(win::SB_THUMBPOSITION), 60),
                          kThresholdSliderId);
        }
        Press(d, win::IDOK);
    });
    uint32_t samples[kColourSamples] = {77};
    EXPECT_EQ(shell::RunFindEdgesDialog(nullptr), 2);
    EXPECT_EQ(shell::RunFindNearbyDialog(nullptr, 9), 2);
    EXPECT_EQ(shell::RunColorMatchDialog(nullptr, samples), 2);
    ASSERT_EQ(edgeCalls.size(), 1u);
    EXPECT_EQ(edgeCalls[0], kEdgeTop | kEdgeBottom | kEdgeRight);
    ASSERT_EQ(nearbyCalls.size(), 1u);
    // Piece 9 comes from the caller and radius 4 from the slider.
    EXPECT_EQ(nearbyCalls[0], std::make_pair(9, 4));
    ASSERT_EQ(colourCalls.size(), 1u);
    EXPECT_EQ(colourCalls[0],
              (std::vector<int>{77, 20, 60})); // tolerance = colour range, minimum = threshold
    // One selection sound for each of the three successful searches.
    EXPECT_EQ(env_.sounds, (std::vector<SoundId>(3, SoundId::SelectPieces)));
    EXPECT_TRUE(env_.intoBox.empty());
}

TEST_F(ToolCommands, FoundPiecesGoIntoTheChosenBoxAndNothingFoundIsRefused) {
    Script([](win::Dialog& d) {
        // The third radio button stands for the box at index 1, as the checks below show: the
        // choice is two ahead of the list index.
        d.CheckRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId, kBoxChoiceFirstId + 2);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(shell::RunFindEdgesDialog(nullptr), 2);
    ASSERT_EQ(env_.intoBox.size(), 1u);
    EXPECT_EQ(env_.intoBox[0], SortingBoxList[1]);
    // Both groups must have left the table for the box, although the recording environment moves
    // nothing.
    EXPECT_NE(FindGroup(SortingBoxList[1], 3), nullptr);
    EXPECT_NE(FindGroup(SortingBoxList[1], 5), nullptr);
    EXPECT_EQ(FindGroup(TableList, 3), nullptr);
    EXPECT_EQ(env_.opened, std::vector<int>{1});
    EXPECT_EQ(shell::gPuzzleState.boxOpen[1], 1u);

    // The second run makes the same choice but finds nothing. The sounds are cleared first, so the
    // refusal must be the only one.
    findSomething = false;
    env_.sounds.clear();
    EXPECT_EQ(shell::RunFindEdgesDialog(nullptr), 0);
    EXPECT_EQ(env_.sounds, std::vector<SoundId>{SoundId::Refused});
}

TEST_F(ToolCommands, SolveThisSpaceAsksForTheHomeAreaAroundThePointOnEveryList) {
    // A 400 by 400 picture in 4 columns and 4 rows gives cells of 100 by 100, so the point at
    // offset 150, 150 lies in column 1, row 1.
    shell::gPuzzleState.columns = 4;
    shell::gPuzzleState.rows = 4;
    shell::gPuzzleState.pictureWidth = 400;
    shell::gPuzzleState.pictureHeight = 400;
    const win::POINT origin = shell::PictureFrameOrigin();
    // The three pieces on the table are also the command's expected result, as the boxes add 0.
    env_.selectOnTable = 3;
    int maxRadius = 0;
    Script([&](win::Dialog& d) {
        // The cast holds because the solve area command is the only one this test runs.
        maxRadius = static_cast<CSolveAreaDlg&>(d).maximumRadius;
        d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(win::SB_THUMBPOSITION), 2), kSolveAreaSliderId);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(shell::RunSolveAreaDialog(nullptr, win::POINT{origin.x + 150, origin.y + 150}), 3);
    EXPECT_EQ(maxRadius, 2);
    // One snapshot covers the whole command, however many lists it goes through.
    EXPECT_EQ(env_.snapshots, 1);
    ASSERT_EQ(env_.homeAreas.size(), 5u); // the table and the four boxes
    // Each list is asked about the same rectangle: columns and rows 0 to 2, the cell at the point
    // and one neighbour on either side, hence 0 to 300 from the origin.
    for (const win::RECT& r : env_.homeAreas) {
        EXPECT_EQ(r.left, origin.x);
        EXPECT_EQ(r.top, origin.y);
        EXPECT_EQ(r.right, origin.x + 300);
        EXPECT_EQ(r.bottom, origin.y + 300);
    }
    // Only the list that reported a selection is sent on to be solved.
    EXPECT_EQ(env_.solvedLists, std::vector<PieceList*>{TableList});

    // Outside the picture nothing is asked for and the command is refused.
    env_.homeAreas.clear();
    env_.sounds.clear();
    // Five pixels left of the picture but level with its top edge, so the horizontal position
    // alone puts the point outside.
    EXPECT_EQ(shell::RunSolveAreaDialog(nullptr, win::POINT{origin.x - 5, origin.y}), 0);
    EXPECT_TRUE(env_.homeAreas.empty());
    EXPECT_EQ(env_.sounds, std::vector<SoundId>{SoundId::Refused});
}

} // namespace
