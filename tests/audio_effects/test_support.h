// Helpers of the sound tests: WAVE files built in memory, and playback on the loopback device.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "audio/CWaveSound.h"
#include "audio/direct_sound.h"
#include "platform/dsound/dsound.h"
#include "platform/win/byte_order.h"

namespace soundtest {

// The loopback device needs no output; keep OpenAL from probing the sound servers at its first
// use (their client libraries start threads of their own).
inline const bool kNoOutputProbing = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Builds a RIFF WAVE file chunk by chunk.
class Riff {
  public:
    Riff() {
        put("RIFF");
        le::Writer(bytes_).u32(0);
        put("WAVE");
    }
    Riff& chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true,
                uint32_t declaredSize = UINT32_MAX) {
        put(id);
        le::Writer(bytes_).u32(declaredSize == UINT32_MAX ? uint32_t(body.size()) : declaredSize);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        if (pad && (body.size() & 1)) bytes_.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = bytes_;
        le::Put32(out.data() + 4, uint32_t(out.size() - 8));
        return out;
    }

  private:
    void put(const char* id) { bytes_.insert(bytes_.end(), id, id + 4); }
    std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint32_t size = 16, uint16_t cbSize = 0) {
    std::vector<uint8_t> f;
    le::Writer w(f);
    uint16_t align = uint16_t(channels * bits / 8);
    w.u16(tag);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * align);
    w.u16(align);
    w.u16(bits);
    if (size >= 18) w.u16(cbSize);
    f.resize(size, 0);
    return f;
}

// An 8-bit mono 22050 Hz tone: a square wave of half amplitude, easy to tell from silence.
inline std::vector<uint8_t> ToneSamples(size_t frames) {
    std::vector<uint8_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = (i / 11) % 2 ? 0xC0 : 0x40;
    return s;
}

inline std::vector<uint8_t> ToneWave(size_t frames) {
    return Riff().chunk("fmt ", Fmt(1, 1, 22050, 8)).chunk("data", ToneSamples(frames)).bytes();
}

// Waits for a state another thread brings about. The bound only keeps a broken build from
// hanging; no result depends on how long the wait takes.
inline bool WaitUntil(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline bool IsPlaying(const dsound::SoundBuffer& b) {
    dsound::DWORD status = 0;
    b->GetStatus(&status);
    return (status & dsound::DSBSTATUS_PLAYING) != 0;
}

constexpr float kSoundThreshold = 0.1f;

// Mixes the loopback device in small blocks. After a block in which `sound` stopped, waits
// until its repeat thread has reacted (replayed it, or ended), so the next block hears the
// repetition. Returns the number of frames that carried sound.
struct Mix {
    size_t audible = 0;
    size_t frames = 0;
};

inline Mix RenderFrames(size_t frames, size_t block = 128) {
    auto ds = DirectSoundObject();
    Mix m;
    std::vector<float> buf(block);
    for (size_t done = 0; done < frames; done += block) {
        EXPECT_EQ(ds->RenderSamples(buf.data(), uint32_t(block)), dsound::DS_OK);
        for (float v : buf)
            if (v > kSoundThreshold || v < -kSoundThreshold) ++m.audible;
        m.frames += block;
    }
    return m;
}

inline Mix RenderRepeats(CWaveSound& sound, size_t maxFrames, size_t block = 128) {
    auto ds = DirectSoundObject();
    Mix m;
    std::vector<float> buf(block);
    while (m.frames < maxFrames) {
        EXPECT_EQ(ds->RenderSamples(buf.data(), uint32_t(block)), dsound::DS_OK);
        for (float v : buf)
            if (v > kSoundThreshold || v < -kSoundThreshold) ++m.audible;
        m.frames += block;
        if (!IsPlaying(sound.buffer())) {
            bool settled =
                WaitUntil([&] { return IsPlaying(sound.buffer()) || !sound.RepeatThreadRunning(); });
            EXPECT_TRUE(settled);
            if (!IsPlaying(sound.buffer())) break;
        }
    }
    return m;
}

// Loopback device and primary buffer for one test.
class LoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dsound::SetDeviceChoice(dsound::DeviceChoice::Loopback);
        ASSERT_TRUE(InitDirectSound(nullptr));
    }
    void TearDown() override {
        ReleaseDirectSound();
        dsound::SetDeviceChoice(dsound::DeviceChoice::System);
    }
};

} // namespace soundtest
