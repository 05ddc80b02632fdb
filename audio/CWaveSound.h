// One sound effect in a sound buffer of its own: played once, a number of times (a repeat
// thread replays it each time it stops) or looping, and stopped.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/win/types.h"

class CWaveSound {
  public:
    static constexpr uint32_t kQuit = 0x1;      // asks the repeat thread to end
    static constexpr uint32_t kRepeating = 0x2; // a play with repeats or looping is under way
    static constexpr uint32_t kPaused = 0x4;

    // An empty object without a buffer (see Duplicate).
    CWaveSound();
    // Loads the built-in WAVE resource `resourceId`; without it the object has no buffer.
    explicit CWaveSound(uint32_t resourceId);
    virtual ~CWaveSound();
    CWaveSound(const CWaveSound&) = delete;
    CWaveSound& operator=(const CWaveSound&) = delete;

    win::BOOL LoadResource(uint32_t resourceId);
    win::BOOL LoadFile(const std::string& path);
    // Loads a WAVE file held in memory.
    win::BOOL LoadWave(std::span<const uint8_t> file);
    void ReleaseBuffer();

    // n = 1 (or 0, or below -1) plays once, n >= 2 plays n times in all, n = -1 loops until
    // Stop. A play with repeats while the repeat thread runs only resets the count.
    win::BOOL Play(int32_t n);
    void Stop();
    void Pause();
    void Resume();

    // A second object over the same sound data; null when this one has no buffer.
    std::unique_ptr<CWaveSound> Duplicate() const;

    const dsound::SoundBuffer& buffer() const { return buffer_; }
    uint32_t bufferSize() const { return bufferSize_; }
    uint32_t lastPlayTick() const;
    uint32_t flags() const;
    int32_t repeatsLeft() const;
    bool RepeatThreadRunning() const;

  private:
    static uint32_t RepeatThread(CWaveSound* sound, dsound::EventHandle stopEvent);
    void EndRepeatThread(); // with control_ held
    win::BOOL CreateBuffer(const dsound::WAVEFORMATEX& format, const std::vector<uint8_t>& data);

    // control_ serialises the callers (GUI and network threads); state_ guards what they share
    // with the repeat thread, which takes only state_, so callers may join it under control_.
    mutable std::mutex control_;
    mutable std::mutex state_;

    dsound::SoundBuffer buffer_;
    dsound::SoundNotify notify_;
    int32_t repeatsLeft_ = 0;
    uint32_t flags_ = 0;
    uint32_t bufferSize_ = 0;
    dsound::EventHandle stopEvent_;
    std::thread repeatThread_;
    bool threadRunning_ = false;
    uint32_t lastPlayTick_ = 0;
};
