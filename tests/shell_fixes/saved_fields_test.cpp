// Saved puzzles whose window places or snap tolerance no game could have written: refused or
// recomputed, while every value the game itself writes loads as it stands.
#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ShellTestFixture.h"
#include "model/JoinPieces.h"
#include "model/ModelBinding.h"
#include "model/PieceModel.h"
#include "platform/win/byte_order.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace {

using shell::PuzzleStateField;
using shell::SavedPuzzleError;

class SavedFieldsTest : public PuzzleShell {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PuzzleShell::SetUp());
        // A 160 x 120 picture in 4 x 3 pieces: cells of 40 x 40, tolerance 8.
        ASSERT_NO_FATAL_FAILURE(CutPuzzle(WritePlainPicture("plain.bmp", 160, 120, 0x405060), 4, 3));
        saved_ = folder_ + "/fields.kpz";
        ASSERT_TRUE(shell::SavePuzzleFile(saved_));
        std::ifstream f(saved_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(f), {});
        ASSERT_GT(bytes_.size(), shell::kSavedPuzzlePiecesOffset);
    }
    // The saved file with the i32 at `index` of `field` replaced.
    std::vector<uint8_t> With(PuzzleStateField field, size_t index, int32_t value) const {
        std::vector<uint8_t> out = bytes_;
        le::Put32(out.data() + shell::kSavedPuzzleStateOffset + shell::FieldFor(field).offset + 4 * index,
                  uint32_t(value));
        return out;
    }
    SavedPuzzleError Load(const std::vector<uint8_t>& data) {
        const std::string path = folder_ + "/edited.kpz";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return shell::LoadPuzzleFile(path);
    }

    std::string saved_;
    std::vector<uint8_t> bytes_;
};

TEST_F(SavedFieldsTest, WindowPlacesNoGameWritesAreRefusedBeforeTheGameIsTouched) {
    struct Case {
        PuzzleStateField field;
        size_t index; // 0 left / x, 1 top / y, 2 right, 3 bottom; boxRect: 4 * box + side
        int32_t value;
    };
    const Case cases[] = {
        {PuzzleStateField::previewRect, 0, INT_MIN}, // its width would overflow
        {PuzzleStateField::previewRect, 2, INT_MAX},
        {PuzzleStateField::previewRect, 3, -100},     // bottom above top
        {PuzzleStateField::overviewRect, 0, 5000000}, // left of right
        {PuzzleStateField::overviewRect, 3, 1 << 30},
        {PuzzleStateField::boxRect, 4 * 3 + 3, -2000000000},
        {PuzzleStateField::boxRect, 4 * 1 + 0, 40000},
        {PuzzleStateField::paletteX, 0, 1 << 30},
        {PuzzleStateField::paletteY, 0, -40000},
    };
    const win::POINT piece0{GetPieceRecord(0)->x, GetPieceRecord(0)->y};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.field));
        SCOPED_TRACE(c.index);
        EXPECT_EQ(shell::CheckSavedPuzzle(With(c.field, c.index, c.value), nullptr),
                  SavedPuzzleError::BadState);
        EXPECT_EQ(Load(With(c.field, c.index, c.value)), SavedPuzzleError::BadState);
        EXPECT_EQ(GetPieceRecord(0)->x, piece0.x);
        EXPECT_EQ(GetPieceRecord(0)->y, piece0.y);
    }
}

TEST_F(SavedFieldsTest, PlacesTheGameWritesStillLoadAsSaved) {
    // An empty preview (a picture far wider than high), the Overview's own "none yet", boxes and the
    // palette partly off a screen, a palette saved on a larger screen.
    std::vector<uint8_t> data = bytes_;
    auto put = [&](PuzzleStateField field, std::initializer_list<int32_t> values) {
        size_t i = 0;
        for (int32_t v : values)
            le::Put32(data.data() + shell::kSavedPuzzleStateOffset + shell::FieldFor(field).offset + 4 * i++,
                      uint32_t(v));
    };
    put(PuzzleStateField::previewRect, {900, 5, 1019, 5});
    put(PuzzleStateField::overviewRect, {0, 0, 0, 0});
    put(PuzzleStateField::boxRect, {-160, 60, 40, 260, 1000, 700, 1200, 900});
    put(PuzzleStateField::paletteX, {1900});
    put(PuzzleStateField::paletteY, {-12});
    shell::PuzzleState state;
    ASSERT_EQ(shell::CheckSavedPuzzle(data, &state), SavedPuzzleError::None);
    ASSERT_EQ(Load(data), SavedPuzzleError::None);
    EXPECT_EQ(shell::gPuzzleState.previewRect, (win::RECT{900, 5, 1019, 5}));
    EXPECT_EQ(shell::gPuzzleState.boxRect[0], (win::RECT{-160, 60, 40, 260}));
    EXPECT_EQ(shell::gPuzzleState.boxRect[1], (win::RECT{1000, 700, 1200, 900}));
    EXPECT_EQ(shell::gPuzzleState.paletteX, 1900);
    EXPECT_EQ(shell::gPuzzleState.paletteY, -12);
}

TEST_F(SavedFieldsTest, ASnapToleranceNoGridGivesIsRecomputedFromTheGrid) {
    ASSERT_EQ(ComputeSnapTolerance(160, 120, 4, 3), 8);
    struct Case {
        int32_t saved, used;
    };
    // Cells of 40 x 40: any tolerance up to 40 is a puzzle's own; beyond, every drop would join.
    const Case cases[] = {{8, 8}, {9, 9}, {40, 40}, {41, 8}, {INT_MAX, 8}, {0, 8}, {-5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        ASSERT_EQ(Load(With(PuzzleStateField::snapTolerance, 0, c.saved)), SavedPuzzleError::None);
        EXPECT_EQ(shell::gPuzzleState.snapTolerance, c.used);
        EXPECT_EQ(::SnapTolerance, c.used);
    }
}

TEST_F(SavedFieldsTest, TheLeastToleranceOfTinyCellsIsKept) {
    // Cells of 5 x 5 still get a tolerance of 7, larger than the cell: saved and read back as is.
    shell::PuzzleState s = shell::gPuzzleState;
    s.pictureWidth = 160;
    s.pictureHeight = 120;
    s.columns = 32;
    s.rows = 24;
    s.snapTolerance = 7;
    EXPECT_TRUE(shell::SnapToleranceUsable(s));
    s.snapTolerance = 8;
    EXPECT_FALSE(shell::SnapToleranceUsable(s));
}

} // namespace
