#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/CWaveSound.h"
#include "test_support.h"

using namespace soundtest;

namespace {

// OpenAL reads its driver list once, at its first use: pick the null output before that.
const bool kNullOutput = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

// On a real device the mixer runs by itself; the layer notices each stop and the repeats go on
// without anyone rendering. (OpenAL's null output stands in for a sound card.)
TEST(SystemDevice, StopNotificationsComeFromTheMixer) {
    ASSERT_TRUE(kNullOutput);
    dsound::SetDeviceChoice(dsound::DeviceChoice::System);
    ASSERT_TRUE(InitDirectSound(nullptr));
    float sample;
    EXPECT_EQ(DirectSoundObject()->RenderSamples(&sample, 1), dsound::DSERR_INVALIDCALL);
    {
        CWaveSound sound;
        ASSERT_TRUE(sound.LoadWave(ToneWave(441))); // 20 ms
        ASSERT_TRUE(sound.Play(3));
        EXPECT_TRUE(WaitUntil([&] {
            return sound.buffer()->StartCount() == 3 && !sound.RepeatThreadRunning() &&
                   !IsPlaying(sound.buffer());
        }));
        EXPECT_EQ(sound.buffer()->StartCount(), 3u);
    }
    ReleaseDirectSound();
}

} // namespace
