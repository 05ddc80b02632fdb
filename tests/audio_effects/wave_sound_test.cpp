#include <gtest/gtest.h>

#include "audio/CWaveSound.h"
#include "test_support.h"

using namespace soundtest;

namespace {

constexpr size_t kFrames = 1000; // about 45 ms
constexpr size_t kBlock = 128;

class WaveSoundTest : public LoopbackTest {
  protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        ASSERT_TRUE(sound.LoadWave(ToneWave(kFrames)));
        ASSERT_TRUE(sound.buffer());
    }
    void TearDown() override {
        sound.ReleaseBuffer();
        LoopbackTest::TearDown();
    }
    // Each play is heard for its whole length: within a block either way of n lengths.
    static void ExpectPlays(const Mix& m, size_t n) {
        EXPECT_GE(m.audible + kBlock, n * kFrames) << "audible frames " << m.audible;
        EXPECT_LE(m.audible, n * kFrames + kBlock) << "audible frames " << m.audible;
    }
    CWaveSound sound;
};

TEST_F(WaveSoundTest, PlayZeroAndOnePlayOnce) {
    for (int n : {0, 1, -5}) {
        uint32_t before = sound.buffer()->StartCount();
        ASSERT_TRUE(sound.Play(n));
        EXPECT_FALSE(sound.RepeatThreadRunning()) << n;
        EXPECT_FALSE(sound.flags() & CWaveSound::kRepeating) << n;
        Mix m = RenderRepeats(sound, 20 * kFrames);
        ExpectPlays(m, 1);
        EXPECT_EQ(sound.buffer()->StartCount() - before, 1u) << n;
        EXPECT_FALSE(IsPlaying(sound.buffer()));
        EXPECT_EQ(RenderFrames(4 * kFrames).audible, 0u) << "sound after the end, n=" << n;
    }
}

TEST_F(WaveSoundTest, PlayThreePlaysThreeTimesAndEndsItsThread) {
    ASSERT_TRUE(sound.Play(3));
    EXPECT_TRUE(sound.RepeatThreadRunning());
    EXPECT_TRUE(sound.flags() & CWaveSound::kRepeating);
    Mix m = RenderRepeats(sound, 40 * kFrames);
    ExpectPlays(m, 3);
    EXPECT_EQ(sound.buffer()->StartCount(), 3u);
    EXPECT_TRUE(WaitUntil([&] { return !sound.RepeatThreadRunning(); }));
    EXPECT_FALSE(sound.flags() & CWaveSound::kRepeating);
    EXPECT_EQ(sound.repeatsLeft(), 0);
    EXPECT_EQ(RenderFrames(4 * kFrames).audible, 0u);

    // A second run of repeats starts a new thread on a new event.
    ASSERT_TRUE(sound.Play(2));
    EXPECT_TRUE(sound.RepeatThreadRunning());
    ExpectPlays(RenderRepeats(sound, 40 * kFrames), 2);
    EXPECT_EQ(sound.buffer()->StartCount(), 5u);
}

TEST_F(WaveSoundTest, StopEndsLongRepeatsAtOnce) {
    ASSERT_TRUE(sound.Play(128));
    // Mix until the third repetition is under way.
    std::vector<float> buf(kBlock);
    while (sound.buffer()->StartCount() < 3) {
        ASSERT_EQ(RenderRepeats(sound, kBlock).frames, kBlock);
        ASSERT_TRUE(IsPlaying(sound.buffer()));
    }
    EXPECT_EQ(sound.repeatsLeft(), 125);
    sound.Stop();
    // Stop returns with the thread gone and the buffer silent.
    EXPECT_FALSE(sound.RepeatThreadRunning());
    EXPECT_FALSE(IsPlaying(sound.buffer()));
    EXPECT_FALSE(sound.flags() & (CWaveSound::kRepeating | CWaveSound::kQuit));
    uint32_t starts = sound.buffer()->StartCount();
    EXPECT_EQ(RenderFrames(6 * kFrames).audible, 0u);
    EXPECT_EQ(sound.buffer()->StartCount(), starts);

    // A later play with repeats plays exactly that many times again, from the start.
    ASSERT_TRUE(sound.Play(3));
    ExpectPlays(RenderRepeats(sound, 40 * kFrames), 3);
    EXPECT_EQ(sound.buffer()->StartCount(), starts + 3);
}

TEST_F(WaveSoundTest, LoopsUntilStopped) {
    ASSERT_TRUE(sound.Play(-1));
    EXPECT_FALSE(sound.RepeatThreadRunning());
    EXPECT_TRUE(sound.flags() & CWaveSound::kRepeating);
    Mix m = RenderFrames(10 * kFrames);
    EXPECT_GE(m.audible + kBlock, m.frames);
    dsound::DWORD status = 0;
    sound.buffer()->GetStatus(&status);
    EXPECT_EQ(status, dsound::DSBSTATUS_PLAYING | dsound::DSBSTATUS_LOOPING);
    sound.Stop();
    EXPECT_EQ(RenderFrames(4 * kFrames).audible, 0u);
    EXPECT_EQ(sound.buffer()->StartCount(), 1u);
}

// A play with repeats while the thread runs only resets its count.
TEST_F(WaveSoundTest, PlayDuringRepeatsResetsTheCount) {
    ASSERT_TRUE(sound.Play(10));
    RenderRepeats(sound, kBlock);
    ASSERT_TRUE(sound.Play(2)); // restarts the sound; one repetition follows
    EXPECT_TRUE(sound.RepeatThreadRunning());
    EXPECT_EQ(sound.repeatsLeft(), 1);
    Mix m = RenderRepeats(sound, 40 * kFrames);
    ExpectPlays(m, 2);
    EXPECT_TRUE(WaitUntil([&] { return !sound.RepeatThreadRunning(); }));
}

// Destroying a sound while its repeats run ends and joins the thread first.
TEST_F(WaveSoundTest, DestroyWhileRepeating) {
    auto other = std::make_unique<CWaveSound>();
    ASSERT_TRUE(other->LoadWave(ToneWave(kFrames)));
    ASSERT_TRUE(other->Play(50));
    RenderFrames(3 * kFrames);
    other.reset();
    EXPECT_EQ(RenderFrames(2 * kFrames).audible, 0u);
}

TEST_F(WaveSoundTest, PauseHoldsTheRepeats) {
    ASSERT_TRUE(sound.Play(3));
    RenderRepeats(sound, 2 * kBlock);
    sound.Pause();
    EXPECT_TRUE(WaitUntil([&] { return !IsPlaying(sound.buffer()); }));
    EXPECT_EQ(RenderFrames(4 * kFrames).audible, 0u);
    EXPECT_TRUE(sound.RepeatThreadRunning()); // the stop while paused is not a repetition
    EXPECT_EQ(sound.repeatsLeft(), 2);
    sound.Resume();
    Mix m = RenderRepeats(sound, 40 * kFrames);
    // The rest of the first play, then the two repetitions.
    EXPECT_GE(m.audible + 2 * kBlock, 3 * kFrames - 2 * kBlock);
    EXPECT_LE(m.audible, 3 * kFrames);
    EXPECT_EQ(sound.buffer()->StartCount(), 4u); // first play, resume, two repetitions
}

// Without a usable file there is no buffer; plays and stops do nothing and succeed.
TEST_F(WaveSoundTest, NoBufferPlaysNothing) {
    CWaveSound empty;
    EXPECT_FALSE(empty.LoadWave(std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(empty.buffer());
    EXPECT_TRUE(empty.Play(1));
    EXPECT_TRUE(empty.Play(5));
    EXPECT_FALSE(empty.RepeatThreadRunning());
    empty.Stop();
    EXPECT_FALSE(empty.Duplicate());
    CWaveSound missing(228); // no such resource
    EXPECT_FALSE(missing.buffer());
    EXPECT_TRUE(missing.Play(1));
    EXPECT_EQ(RenderFrames(2 * kFrames).audible, 0u);
}

// A buffer only comes after the device and the primary buffer exist.
TEST(WaveSoundNoDevice, LoadFailsWithoutDevice) {
    ReleaseDirectSound();
    CWaveSound sound;
    EXPECT_FALSE(sound.LoadWave(ToneWave(100)));
    EXPECT_FALSE(sound.buffer());
    EXPECT_TRUE(sound.Play(1));
}

} // namespace
