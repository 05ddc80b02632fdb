// A queue of effects played one after another by a thread of its own. Started and cleared by
// the program; nothing in the game adds to it yet.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/CWaveSound.h"
#include "platform/dsound/dsound.h"
#include "platform/win/types.h"

class CSoundQueue {
  public:
    static constexpr uint32_t kQuit = 0x1;
    static constexpr uint32_t kPlaying = 0x2;
    static constexpr uint32_t kPaused = 0x4;
    static constexpr uint32_t kSkip = 0x8;
    static constexpr uint32_t kClear = 0x10;

    CSoundQueue() = default;
    virtual ~CSoundQueue();
    CSoundQueue(const CSoundQueue&) = delete;
    CSoundQueue& operator=(const CSoundQueue&) = delete;

    // A fresh ring of `capacity` entries and the queue's thread (started once).
    win::BOOL Start(uint32_t capacity);
    // Plays `sound` (through a duplicate of its buffer) `repeats` times after the entries
    // before it; -1 loops until removed. FALSE when the ring is full or the sound has no buffer.
    win::BOOL Enqueue(CWaveSound* sound, int32_t repeats);
    // Removes the first entry queued for `sound`, or all of them.
    void Remove(CWaveSound* sound, win::BOOL all);
    void Clear();
    void Pause();
    void Resume();
    // Ends and joins the thread and frees every entry.
    void Shutdown();

    uint32_t flags() const;
    uint32_t size() const;
    // The duplicate that plays now, or null.
    const CWaveSound* Playing() const;
    bool ThreadRunning() const;

  private:
    struct Entry {
        std::unique_ptr<CWaveSound> duplicate;
        CWaveSound* key = nullptr;
        int32_t repeats = 0;
    };

    void ThreadMain();
    void StartEntry(uint32_t index); // with mutex_ held
    void FreeEntry(uint32_t index);
    void AdvanceLocked();
    void ClearLocked();

    mutable std::mutex mutex_;
    uint32_t flags_ = 0;
    std::vector<Entry> ring_;
    uint32_t capacity_ = 0;
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = 0;
    uint32_t count_ = 0;
    dsound::EventHandle wake_;
    std::thread thread_;
    dsound::SoundNotify playingNotify_;
};

// The program's one queue.
CSoundQueue& TheSoundQueue();
