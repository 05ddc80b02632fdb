/*
 * Plays entries through a CSoundQueue on the loopback device and counts the audible frames that
 * come out. Two threads share the work: the test thread mixes sound block by block, and the
 * queue's own thread starts the next entry once a buffer has stopped. Hence the tests wait for a
 * state with WaitUntil instead of expecting it at once, and allow a few blocks of tolerance in the
 * counts. The fixture starts the queue with room for three entries after the device exists, and
 * shuts it down before the device is released.
 */
#include <gtest/gtest.h>

#include "audio/CSoundQueue.h"
#include "test_support.h"

using namespace soundtest;

namespace {

constexpr size_t kFrames = 800;

class SoundQueueTest : public LoopbackTest {
  protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        ASSERT_TRUE(a.LoadWave(ToneWave(kFrames)));
        ASSERT_TRUE(b.LoadWave(ToneWave(2 * kFrames)));
        ASSERT_TRUE(queue.Start(3));
    }
    void TearDown() override {
        queue.Shutdown();
        LoopbackTest::TearDown();
    }
    // Mixes until the queue has nothing left to play; after each stop waits for the queue's
    // thread to start what comes next.
    Mix RenderQueue(size_t maxFrames) {
        Mix m;
        while (m.frames < maxFrames) {
            Mix block = RenderFrames(128);
            m.audible += block.audible;
            m.frames += block.frames;
            // Between entries there may be no current sound, so the pointer is tested before its
            // buffer is asked.
            auto playing = [&] {
                const CWaveSound* p = queue.Playing();
                return p && IsPlaying(p->buffer());
            };
            if (!playing()) {
                EXPECT_TRUE(WaitUntil([&] { return playing() || queue.size() == 0; }));
                if (queue.size() == 0) break;
            }
        }
        return m;
    }
    CWaveSound a, b;
    CSoundQueue queue;
};

TEST_F(SoundQueueTest, PlaysEntriesInOrderWithTheirCounts) {
    EXPECT_TRUE(queue.ThreadRunning());
    ASSERT_TRUE(queue.Enqueue(&a, 2));
    ASSERT_TRUE(queue.Enqueue(&b, 1));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue.flags() & CSoundQueue::kPlaying);
    Mix m = RenderQueue(40 * kFrames);
    size_t expected = 2 * kFrames + 2 * kFrames;
    // 2 * 800 + 1 * 1600 = 3200 frames are due; the margins accept 2816 to 3328, since a sound may
    // end inside a block.
    EXPECT_GE(m.audible + 3 * 128, expected);
    EXPECT_LE(m.audible, expected + 128);
    EXPECT_TRUE(WaitUntil([&] { return !(queue.flags() & CSoundQueue::kPlaying); }));
    EXPECT_EQ(queue.size(), 0u);
    // The queued objects themselves never played: the queue plays duplicates.
    EXPECT_EQ(a.buffer()->StartCount(), 0u);
}

TEST_F(SoundQueueTest, RefusesWhenFullOrWithoutSound) {
    CWaveSound empty;
    EXPECT_FALSE(queue.Enqueue(&empty, 1));
    EXPECT_FALSE(queue.Enqueue(nullptr, 1));
    // The two refused calls took no slot: three entries still fit, and the fourth fails.
    EXPECT_TRUE(queue.Enqueue(&a, -1));
    EXPECT_TRUE(queue.Enqueue(&b, 1));
    EXPECT_TRUE(queue.Enqueue(&a, 1));
    EXPECT_FALSE(queue.Enqueue(&b, 1));
    EXPECT_EQ(queue.size(), 3u);
}

TEST_F(SoundQueueTest, RemoveAndClear) {
    ASSERT_TRUE(queue.Enqueue(&a, -1)); // endless: plays until removed
    ASSERT_TRUE(queue.Enqueue(&b, 1));
    ASSERT_TRUE(queue.Enqueue(&a, 1));
    RenderFrames(4 * kFrames);
    EXPECT_EQ(queue.size(), 3u);
    queue.Remove(&a, FALSE); // the playing endless entry goes; b starts
    // Of a, b, a, the later entry of a stays queued behind b.
    EXPECT_EQ(queue.size(), 2u);
    const CWaveSound* playing = queue.Playing();
    ASSERT_NE(playing, nullptr);
    // The queue plays a duplicate, so its pointer can't be compared with &b; the size tells b from
    // the half as long a.
    EXPECT_EQ(playing->bufferSize(), b.bufferSize());
    queue.Clear();
    EXPECT_TRUE(WaitUntil([&] { return queue.size() == 0; }));
    EXPECT_EQ(queue.flags() & (CSoundQueue::kPlaying | CSoundQueue::kClear), 0u);
    EXPECT_EQ(RenderFrames(4 * kFrames).audible, 0u);
}

TEST_F(SoundQueueTest, ShutdownJoinsTheThread) {
    ASSERT_TRUE(queue.Enqueue(&a, -1));
    RenderFrames(kFrames);
    queue.Shutdown();
    EXPECT_FALSE(queue.ThreadRunning());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(RenderFrames(2 * kFrames).audible, 0u);
    // Started again, it works again.
    ASSERT_TRUE(queue.Start(2));
    ASSERT_TRUE(queue.Enqueue(&b, 1));
    Mix m = RenderQueue(20 * kFrames);
    EXPECT_GE(m.audible + 128, 2 * kFrames);
}

} // namespace
