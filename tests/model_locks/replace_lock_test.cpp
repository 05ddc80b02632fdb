// The GUI thread frees and replaces the pieces while the host's receive thread may be inside an
// operation on them. Such an operation holds PIECEMutex for its whole run, so every free or
// replacement must wait for it to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/PieceModel.h"
#include "model/PixelView.h"
#include "platform/win/named_lock.h"
#include "tests/model_ops/ops_fixture.h"

namespace {

struct ReplaceCase {
    const char* name;
    // Runs on the GUI thread's stand-in: frees or replaces the pieces.
    std::function<void()> run;
};

// The label map of a picture cut into n x n square cells of 10 pixels, without knobs.
PixelImage GridLabels(int32_t n) {
    PixelImage map(10 * n, 10 * n, 1, 0);
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            *map.View().At(x, y) = CellLabel(x / 10, y / 10, n);
    return map;
}

class PieceReplaceTest : public ::testing::TestWithParam<ReplaceCase> {
  protected:
    void SetUp() override {
        env.picture = win::SIZE{40, 40};
        MakeSquareGrid(2, 2, 10, 10);
    }
    void TearDown() override { FreePieces(); }
    FakeOps env;
};

TEST_P(PieceReplaceTest, WaitsForTheOperationInProgress) {
    const PieceArrayData* pieces = PieceArray.get();
    PieceList* table = TableList;
    std::atomic<bool> done{false};
    std::thread gui;
    {
        // The receive thread's operation.
        win::NamedLockGuard lock(win::PieceMutex());
        gui = std::thread([&] {
            GetParam().run();
            done = true;
        });
        // Long enough for an unguarded free to be over.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done) << "the pieces changed under an operation that holds the lock";
        if (!done) {
            EXPECT_EQ(PieceArray.get(), pieces);
            EXPECT_EQ(TableList, table);
            EXPECT_EQ(CountPieces(TableList), 4);
        }
    }
    gui.join();
    EXPECT_TRUE(done);
}

INSTANTIATE_TEST_SUITE_P(
    GuiThread, PieceReplaceTest,
    ::testing::Values(ReplaceCase{"FreePieces", [] { FreePieces(); }},
                      ReplaceCase{"FreePieceLists", [] { FreePieceLists(); }},
                      ReplaceCase{"CreatePieceLists", [] { CreatePieceLists(9); }},
                      ReplaceCase{"CutPuzzle", [] { EXPECT_EQ(CutPuzzle(GridLabels(3).View(), 3, 3), 1); }}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

} // namespace
