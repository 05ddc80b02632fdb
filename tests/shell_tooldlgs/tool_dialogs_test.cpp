// The solve, find and calculator dialogs driven headless: controls by id, the values OK hands back,
// the limits of their sliders and the box choice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "shell/CCalculatorDlg.h"
#include "shell/CFindDlg.h"
#include "shell/CSolveDlg.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PuzzleState.h"
#include "tests/support/headless_dialog_support.h"

namespace {

// Drives each dialog by a script that runs while DoModal is open: it reads controls, sends scroll
// messages and presses a button, and the test then checks the result code and the dialog's fields.
// SetUp puts the shared hit code and the sorting-box count into a known state, because the box
// choice depends on both. A test that needs another hit must set it before it constructs the
// dialog. Thumb and Control are the shared ways to move a slider and to read its limits.
class ToolDialogs : public headlesstest::HeadlessDialogTest {
  protected:
    void SetUp() override {
        HeadlessDialogTest::SetUp();
        shell::gHitCode = shell::MakeViewHit(shell::kHitNoPiece);
        shell::gPuzzleState.netOptions.sortingBoxes = 1;
    }
    // Packs the scroll code into the low word and the position into the high word of wParam, as
    // WM_HSCROLL does. lParam carries the slider's control id, where Win32 passes a window handle.
    static void Thumb(win::Dialog& d, int slider, int pos, win::UINT code = win::SB_THUMBTRACK) {
        d.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(int(code), pos), win::LPARAM(slider));
    }
    // Reaches into the in-memory backend for what the dialog interface is not asked for here, such
    // as minPos and maxPos. Returns null for another backend or an unknown id, so callers assert
    // before use; the pointer refers to the backend's own entry and shows later changes of it.
    static const win::MemoryDialogBackend::Control* Control(win::Dialog& d, int id) {
        auto* memory = dynamic_cast<win::MemoryDialogBackend*>(d.Backend());
        if (!memory) return nullptr;
        for (const auto& c : memory->controls)
            if (c.def.id == id) return &c;
        return nullptr;
    }
};

TEST_F(ToolDialogs, SolveAreaSliderRunsToTheMaximumRadiusAndOkHandsBackTheRadius) {
    CSolveAreaDlg dialog;
    // Set before DoModal because the slider's upper limit is taken from it.
    dialog.maximumRadius = 6;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Solve an area");
        EXPECT_EQ(d.GetDlgItemText(kSolveAreaLabelId), "1");
        const auto* slider = Control(d, kSolveAreaSliderId);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minPos, 1);
        EXPECT_EQ(slider->maxPos, 6);
        EXPECT_EQ(slider->pos, 1);
        Thumb(d, kSolveAreaSliderId, 4);
        EXPECT_EQ(d.GetDlgItemText(kSolveAreaLabelId), "4");
        // A position beyond the range from the message is held to it.
        Thumb(d, kSolveAreaSliderId, 40, win::SB_THUMBPOSITION);
        EXPECT_EQ(d.GetDlgItemText(kSolveAreaLabelId), "6");
        // Other codes read the slider itself.
        d.SetControlPos(kSolveAreaSliderId, 3);
        // The message says 0 but the slider stands at 3; the label must become 3, which shows that
        // the message's position counts for thumb codes and not for this one.
        Thumb(d, kSolveAreaSliderId, 0, win::SB_LINEDOWN);
        EXPECT_EQ(d.GetDlgItemText(kSolveAreaLabelId), "3");
        Press(d, win::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    // The last position, 3, is what OK returns, not the 6 or the 4 shown earlier.
    EXPECT_EQ(dialog.radius, 3);
}

TEST_F(ToolDialogs, SolveAreaCancelReturnsCancel) {
    CSolveAreaDlg dialog;
    dialog.maximumRadius = 3;
    Script([&](win::Dialog& d) { Press(d, win::IDCANCEL); });
    EXPECT_EQ(dialog.DoModal(), win::IDCANCEL);
}

TEST_F(ToolDialogs, SolveAreaRectCoversTheCellsWithinTheRadius) {
    struct Case {
        int x, y, radius;
        win::RECT expected;
    } cases[] = {
        {150, 150, 1, {100, 100, 200, 200}}, // the cell under the point only
        {150, 150, 2, {0, 0, 300, 300}},     // its neighbours too
        {5, 395, 3, {0, 100, 300, 400}},     // cut to the grid at a corner
        {-1, 10, 1, {}},                     // outside the picture
        {400, 10, 1, {}},
    };
    for (const Case& c : cases) {
        // A 400 by 400 picture in 4 by 4 cells has cells of 100 pixels. Radius 1 is the cell
        // itself, and each further step adds one cell on all sides. For (5, 395) with radius 3 the
        // cell is column 0, row 3; two cells around it span columns -2 to 2 and rows 1 to 5, which
        // the grid cuts to 0..300 and 100..400.
        const win::RECT r = SolveAreaRect(c.x, c.y, c.radius, 4, 4, 400, 400);
        EXPECT_EQ(r.left, c.expected.left) << c.x << "," << c.y << " r" << c.radius;
        EXPECT_EQ(r.top, c.expected.top) << c.x << "," << c.y << " r" << c.radius;
        EXPECT_EQ(r.right, c.expected.right) << c.x << "," << c.y << " r" << c.radius;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.x << "," << c.y << " r" << c.radius;
    }
    EXPECT_EQ(SolveAreaMaximumRadius(10, 7), 5);
    // A single cell still gives 1, so the slider, which starts at 1, keeps a valid range.
    EXPECT_EQ(SolveAreaMaximumRadius(1, 1), 1);
}

TEST_F(ToolDialogs, ColorMatchSlidersRunFrom1To100AndOkHandsBackThresholdRangeAndBox) {
    CColorMatchDlg dialog;
    EXPECT_EQ(dialog.boxChoice, 0);
    Script([&](win::Dialog& d) {
        for (int id : {kColorRangeSliderId, kThresholdSliderId}) {
            const auto* slider = Control(d, id);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->minPos, 1);
            EXPECT_EQ(slider->maxPos, 100);
        }
        // The two sliders share their limits but not their starting values: 1 for the colour
        // range, 5 for the threshold.
        EXPECT_EQ(d.GetControlPos(kColorRangeSliderId), 1);
        EXPECT_EQ(d.GetControlPos(kThresholdSliderId), 5);
        EXPECT_EQ(d.GetCheckedRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId), kBoxChoiceFirstId);
        // 250 is cut to 100 and 0 is raised to 1. The 12 sent in between is replaced by the later
        // message.
        Thumb(d, kThresholdSliderId, 250);
        Thumb(d, kColorRangeSliderId, 12);
        Thumb(d, kColorRangeSliderId, 0);
        // The script receives the running dialog itself, so the cast is valid. It shows that the
        // fields follow the sliders before OK is pressed.
        auto& color = static_cast<CColorMatchDlg&>(d);
        EXPECT_EQ(color.threshold, 100);
        EXPECT_EQ(color.colourRange, 1);
        Thumb(d, kColorRangeSliderId, 30, win::SB_THUMBPOSITION);
        // The choice handed back is the radio's distance from the first id, here 2; the first
        // radio stands for 0, no box.
        d.CheckRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId, kBoxChoiceFirstId + 2);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(dialog.threshold, 100);
    EXPECT_EQ(dialog.colourRange, 30);
    EXPECT_EQ(dialog.boxChoice, 2);
}

TEST_F(ToolDialogs, FindOpenedOverSortingBox3PreselectsBox3AndOverTheViewNone) {
    // Hit codes count boxes from 0 and the choice counts from 1, since 0 means none: box index 2
    // becomes choice 3.
    shell::gHitCode = shell::MakeSortingBoxHit(2, 17);
    CFindEdgesDlg overBox;
    // Checked before DoModal, so the constructor must already have read the hit code.
    EXPECT_EQ(overBox.boxChoice, 3);
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetCheckedRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId), kBoxChoiceFirstId + 3);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(overBox.DoModal(), win::IDOK);
    EXPECT_EQ(overBox.boxChoice, 3);

    // The hit changes before the next two dialogs are constructed; overBox has already taken its
    // choice and is not affected.
    shell::gHitCode = shell::MakeViewHit(5);
    CFindNearbyDlg overView;
    EXPECT_EQ(overView.boxChoice, 0);
    CColorMatchDlg color;
    EXPECT_EQ(color.boxChoice, 0);
}

TEST_F(ToolDialogs, WithoutSortingBoxesTheColorAndNearbyBoxChoiceIsLockedButFindEdgesIsNot) {
    shell::gPuzzleState.netOptions.sortingBoxes = 0;
    // Box index 1 gives choice 2. With no sorting boxes in the options the choice is still made
    // from the hit; it just cannot be changed in two of the dialogs.
    shell::gHitCode = shell::MakeSortingBoxHit(1, 4);
    auto expectRadios = [&](win::Dialog& d, bool enabled) {
        for (int id = kBoxChoiceFirstId; id <= kBoxChoiceLastId; ++id)
            EXPECT_EQ(d.IsControlEnabled(id), enabled) << d.TemplateId() << " radio " << id;
        // The checked radio is tested for locked and unlocked dialogs alike, because locking must
        // not clear the choice.
        EXPECT_EQ(d.GetCheckedRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId), kBoxChoiceFirstId + 2);
    };
    // Set once for the three DoModal calls below, so the script tells the dialogs apart by their
    // template id.
    Script([&](win::Dialog& d) {
        expectRadios(d, d.TemplateId() == kFindEdgesTemplateId);
        Press(d, win::IDOK);
    });
    CColorMatchDlg color;
    EXPECT_EQ(color.DoModal(), win::IDOK);
    EXPECT_EQ(color.boxChoice, 2);
    CFindNearbyDlg nearby;
    EXPECT_EQ(nearby.DoModal(), win::IDOK);
    EXPECT_EQ(nearby.boxChoice, 2);
    CFindEdgesDlg edges;
    EXPECT_EQ(edges.DoModal(), win::IDOK);
}

TEST_F(ToolDialogs, FindEdgesChecksBecomeEdgeBits) {
    struct Case {
        int top, bottom, left, right;
        uint32_t bits;
    } cases[] = {{1, 1, 1, 1, 15}, {1, 0, 0, 0, 1}, {0, 1, 0, 1, 10}, {0, 0, 1, 0, 4}, {0, 0, 0, 0, 0}};
    // The bits are top 1, bottom 2, left 4 and right 8, so bottom and right give 2 + 8 = 10. The
    // script is set anew for each case because it refers to that case's values.
    for (const Case& c : cases) {
        CFindEdgesDlg dialog;
        Script([&](win::Dialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Find Edges");
            // All four boxes start checked, so a case has to clear the edges it does not want.
            for (int id : {kEdgeTopCheckId, kEdgeBottomCheckId, kEdgeLeftCheckId, kEdgeRightCheckId})
                EXPECT_EQ(d.IsDlgButtonChecked(id), 1) << id;
            d.CheckDlgButton(kEdgeTopCheckId, c.top);
            d.CheckDlgButton(kEdgeBottomCheckId, c.bottom);
            d.CheckDlgButton(kEdgeLeftCheckId, c.left);
            d.CheckDlgButton(kEdgeRightCheckId, c.right);
            Press(d, win::IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), win::IDOK);
        EXPECT_EQ(dialog.EdgeBits(), c.bits);
    }
    // Cancel leaves every edge chosen.
    CFindEdgesDlg cancelled;
    Script([&](win::Dialog& d) {
        d.CheckDlgButton(kEdgeTopCheckId, 0);
        Press(d, win::IDCANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), win::IDCANCEL);
    // The top box was cleared on screen, yet the bits stay 15: the checks reach the dialog's
    // fields on OK and not on cancel.
    EXPECT_EQ(cancelled.EdgeBits(), 15u);
}

TEST_F(ToolDialogs, FindNearbySliderStopsAt5Cells) {
    CFindNearbyDlg dialog;
    Script([&](win::Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Find Nearby Pieces");
        EXPECT_EQ(d.GetDlgItemText(kNearbyRangeEditId), "1");
        const auto* slider = Control(d, kNearbySliderId);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minPos, 1);
        EXPECT_EQ(slider->maxPos, 5);
        Thumb(d, kNearbySliderId, 3);
        EXPECT_EQ(d.GetDlgItemText(kNearbyRangeEditId), "3");
        Thumb(d, kNearbySliderId, 9, win::SB_THUMBPOSITION);
        EXPECT_EQ(d.GetDlgItemText(kNearbyRangeEditId), "5");
        // Tries to push the slider itself past its limit and then sends a code that reads the
        // slider; the range must still end at 5.
        d.SetControlPos(kNearbySliderId, 99);
        Thumb(d, kNearbySliderId, 0, win::SB_PAGEDOWN);
        EXPECT_EQ(static_cast<CFindNearbyDlg&>(d).range, 5);
        // Moves back to 2 after the limit tests, so the values after OK come from this last
        // message and not from the clamped 5.
        Thumb(d, kNearbySliderId, 2);
        // The last radio gives choice 4, so the ids run over five choices, 0 to 4.
        d.CheckRadioButton(kBoxChoiceFirstId, kBoxChoiceLastId, kBoxChoiceLastId);
        Press(d, win::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(dialog.range, 2);
    EXPECT_EQ(dialog.rangeText, "2");
    EXPECT_EQ(dialog.boxChoice, 4);
}

TEST_F(ToolDialogs, CalculatorIgnoresEnterClosesOnCancelAndOnTabOrMaximiseAsOk) {
    struct Case {
        std::function<void(win::Dialog&)> close;
        win::INT_PTR result;
    } cases[] = {
        {[](win::Dialog& d) { d.SendMessage(win::WM_KEYDOWN, win::VK_TAB); }, win::IDOK},
        {[](win::Dialog& d) { d.SendMessage(win::WM_SYSCOMMAND, win::SC_MAXIMIZE); }, win::IDOK},
        {[](win::Dialog& d) { Press(d, win::IDCANCEL); }, win::IDCANCEL},
    };
    // Tab and maximise end the dialog with OK, the cancel command with cancel. Each case gets a
    // fresh dialog, since the entry text of one must not reach the next.
    for (const Case& c : cases) {
        CCalculatorDlg dialog;
        bool stillOpenAfterOk = false;
        Script([&](win::Dialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Ostrel Calculator");
            EXPECT_EQ(d.GetDlgItemText(kCalculatorTapeId), "");
            // The OK and cancel buttons exist but are hidden; their commands can still arrive,
            // which the script uses below.
            EXPECT_FALSE(d.Backend()->IsVisible(win::IDOK));
            EXPECT_FALSE(d.Backend()->IsVisible(win::IDCANCEL));
            for (int id : {1028, 1036, 1038, 1039, 1040, 1044, 1046})
                EXPECT_TRUE(d.HasControl(id)) << id;
            Press(d, 1033); // a key does nothing
            Press(d, win::IDOK);
            // Recorded here because the window is gone once DoModal returns. Were OK to close the
            // dialog, the result would come from that press and not from the case's own way of
            // closing.
            stillOpenAfterOk = d.IsWindow() && d.Backend() != nullptr;
            d.SetDlgItemText(kCalculatorEntryId, "42");
            c.close(d);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_TRUE(stillOpenAfterOk);
        // The typed text reaches the entry field when the result is OK; after cancel it keeps its
        // initial empty value.
        EXPECT_EQ(dialog.entry, c.result == win::IDOK ? "42" : "");
    }
}

} // namespace
