// Operations that other threads run (the host's receive thread joins and arranges, the colour
// search runs beside the view) must look at the pieces only under PIECEMutex: the GUI thread may
// free the pieces while they wait for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "model/FindPieces.h"
#include "model/JoinPieces.h"
#include "model/SolveArrange.h"
#include "platform/win/named_lock.h"
#include "tests/model_ops/ops_fixture.h"

namespace {

struct EntryCase {
    const char* name;
    // Runs the operation on the worker thread and says whether it gave its empty answer.
    std::function<bool()> run;
};

class LockEntryTest : public ::testing::TestWithParam<EntryCase> {
  protected:
    void SetUp() override {
        MakeSquareGrid(2, 2, 10, 10);
        for (int p = 0; p < 4; ++p)
            Place(p, 12 * (p % 2), 12 * (p / 2));
        image = PixelImage(20, 20, 1);
        env.pictureAccess = PictureAccess{image.View(), false, palette};
    }
    void TearDown() override { FreePieces(); }
    FakeOps env;
    PixelImage image;
    win::PALETTEENTRY palette[256] = {};
};

// The worker reaches the operation while this thread holds the lock, which it keeps until the
// pieces are gone: the operation must find no pieces once it holds the lock itself.
TEST_P(LockEntryTest, PiecesFreedWhileWaitingForTheLock) {
    std::atomic<bool> started{false};
    bool empty = false;
    std::thread worker;
    {
        win::NamedLockGuard lock(win::PieceMutex());
        worker = std::thread([&] {
            started = true;
            empty = GetParam().run();
        });
        while (!started)
            std::this_thread::yield();
        // Long enough for the worker to run up to the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PieceArray.reset();
    }
    worker.join();
    EXPECT_TRUE(empty);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LockEntryTest,
    ::testing::Values(EntryCase{"JoinNeighbours", [] { return JoinNeighbours(TableList, 0) == -1; }},
                      EntryCase{"FindByColour",
                                [] {
                                    const uint32_t samples[kColourSamples] = {};
                                    win::RECT rect{};
                                    PieceIndexArray out;
                                    return FindByColour(TableList, samples, 100, 0, &rect, out) == 0 &&
                                           !out && rect.IsEmpty();
                                }},
                      EntryCase{"ArrangePlayerPieces",
                                [] {
                                    const win::RECT start{0, 0, 100, 100};
                                    win::RECT rect = start;
                                    ArrangePlayerPieces(0, TableList, &rect, 0);
                                    return rect == start;
                                }}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

} // namespace
