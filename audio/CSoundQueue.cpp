/*
 * Plays duplicates of sounds one after another from a ring, with mutex_ guarding the ring, its
 * indices and the flags. Enqueue starts an entry itself when nothing plays. When a buffer stops,
 * its notification sets wake_, and ThreadMain then repeats the entry or advances to the next. Quit
 * and clear requests reach the thread as flag bits followed by a wake. Start has to come first,
 * because Enqueue refuses while the capacity is 0.
 */
#include "audio/CSoundQueue.h"

using namespace dsound;

CSoundQueue& TheSoundQueue() {
    static CSoundQueue queue;
    return queue;
}

CSoundQueue::~CSoundQueue() {
    Shutdown();
}

uint32_t CSoundQueue::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

uint32_t CSoundQueue::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// The queue keeps ownership: the pointer is good until the entry is freed, which the thread can do
// as soon as the sound ends.
const CWaveSound* CSoundQueue::Playing() const {
    std::lock_guard lock(mutex_);
    if (!(flags_ & kPlaying) || count_ == 0) return nullptr;
    return ring_[readIndex_].duplicate.get();
}

bool CSoundQueue::ThreadRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

win::BOOL CSoundQueue::Start(uint32_t capacity) {
    if (capacity == 0) return FALSE;
    std::lock_guard lock(mutex_);
    ClearLocked();
    ring_.clear();
    ring_.resize(capacity);
    capacity_ = capacity;
    flags_ = 0;
    // The event must exist before the thread starts, because ThreadMain copies it on entry. A
    // second Start reuses both and replaces just the ring.
    if (!wake_) wake_ = std::make_shared<Event>(true);
    if (!thread_.joinable()) thread_ = std::thread(&CSoundQueue::ThreadMain, this);
    return TRUE;
}

void CSoundQueue::Shutdown() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) {
            flags_ |= kQuit;
            wake_->Set();
        }
        // The thread is moved out so that it can be joined without the lock. ThreadMain needs
        // mutex_ to see kQuit, so joining while holding it would deadlock.
        thread.swap(thread_);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex_);
    ClearLocked();
    ring_.clear();
    capacity_ = 0;
    flags_ = 0;
    wake_.reset();
}

win::BOOL CSoundQueue::Enqueue(CWaveSound* sound, int32_t repeats) {
    if (!sound) return FALSE;
    // Duplicated before locking, so the playing thread is not held up meanwhile.
    std::unique_ptr<CWaveSound> duplicate = sound->Duplicate();
    if (!duplicate) return FALSE;
    std::lock_guard lock(mutex_);
    if (capacity_ == 0 || count_ == capacity_) return FALSE;
    uint32_t slot = writeIndex_;
    // Searches from the slot after the last write and wraps: with capacity 4 and writeIndex_ 3 it
    // tries slot 0 first. The loop ends because a full ring was refused above. An empty ring uses
    // writeIndex_ as it is.
    if (count_ != 0) {
        slot = (writeIndex_ + 1) % capacity_;
        while (ring_[slot].duplicate)
            slot = (slot + 1) % capacity_;
    }
    ring_[slot] = Entry{std::move(duplicate), sound, repeats};
    writeIndex_ = slot;
    ++count_;
    if (count_ == 1) readIndex_ = slot;
    if (!(flags_ & kPlaying)) StartEntry(readIndex_);
    if (wake_) wake_->Set();
    return TRUE;
}

void CSoundQueue::StartEntry(uint32_t index) {
    Entry& e = ring_[index];
    if (!e.duplicate || !e.duplicate->buffer()) return;
    flags_ |= kPlaying;
    const SoundBuffer& buffer = e.duplicate->buffer();
    playingNotify_.reset();
    if (Succeeded(buffer->QueryNotify(&playingNotify_))) {
        // DirectSound accepts notification positions only on a stopped buffer.
        buffer->Stop();
        DSBPOSITIONNOTIFY position;
        position.dwOffset = DSBPN_OFFSETSTOP;
        position.hEventNotify = wake_;
        playingNotify_->SetNotificationPositions(1, &position);
    }
    buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, e.repeats == -1 ? DSBPLAY_LOOPING : 0);
}

void CSoundQueue::FreeEntry(uint32_t index) {
    Entry& e = ring_[index];
    // Skipping an empty slot keeps count_ exact, and lets ClearLocked call this for the whole
    // ring.
    if (!e.duplicate) return;
    if (e.duplicate->buffer()) e.duplicate->buffer()->Stop();
    e = Entry{};
    --count_;
}

// The playing entry is done: on to the next queued one, in ring order.
void CSoundQueue::AdvanceLocked() {
    FreeEntry(readIndex_);
    playingNotify_.reset();
    if (count_ == 0) {
        flags_ &= ~(kPlaying | kPaused);
        readIndex_ = writeIndex_ = 0;
        return;
    }
    // At least one entry is left here, so the search for an occupied slot must end.
    uint32_t next = readIndex_;
    do
        next = (next + 1) % capacity_;
    while (!ring_[next].duplicate);
    readIndex_ = next;
    StartEntry(readIndex_);
}

void CSoundQueue::ClearLocked() {
    for (uint32_t i = 0; i < ring_.size(); ++i)
        FreeEntry(i);
    playingNotify_.reset();
    readIndex_ = writeIndex_ = 0;
    count_ = 0;
    // kQuit is not in the mask, so clearing the ring does not cancel a pending request to end the
    // thread.
    flags_ &= ~(kClear | kPlaying | kPaused | kSkip);
}

void CSoundQueue::ThreadMain() {
    EventHandle wake;
    {
        std::lock_guard lock(mutex_);
        // The thread's own reference lets it wait without holding the mutex.
        wake = wake_;
    }
    for (;;) {
        wake->Wait();
        // Reset before the flags are read: a request made after this point sets the event again
        // and is seen on the next round, where a later reset could lose it.
        wake->Reset();
        std::lock_guard lock(mutex_);
        if (flags_ & kQuit) {
            flags_ &= ~kQuit;
            return;
        }
        if (flags_ & kClear) {
            ClearLocked();
            continue;
        }
        if (flags_ & kSkip) {
            flags_ &= ~kSkip;
            if (count_)
                StartEntry(readIndex_);
            else
                flags_ &= ~kPlaying;
            continue;
        }
        // A paused buffer is not playing either; without this test it would be taken for finished.
        if (!(flags_ & kPlaying) || (flags_ & kPaused) || count_ == 0) continue;
        Entry& e = ring_[readIndex_];
        // The event also wakes for new entries: only a stopped buffer ends a play.
        DWORD status = 0;
        if (e.duplicate && e.duplicate->buffer()) e.duplicate->buffer()->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING) continue;
        // StartEntry made the first play, so 3 repeats go 3, 2, 1 with two replays here and then
        // advance. Values 0 and 1 play once.
        if (e.repeats >= 2) {
            --e.repeats;
            e.duplicate->buffer()->SetCurrentPosition(0);
            e.duplicate->buffer()->Play(0, 0, 0);
        } else {
            AdvanceLocked();
        }
    }
}

void CSoundQueue::Remove(CWaveSound* sound, win::BOOL all) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0) return;
    // Goes once round the ring from the current entry, in the order AdvanceLocked would play them,
    // so without `all` the match nearest to playing is removed.
    for (uint32_t n = 0, i = readIndex_; n < capacity_; ++n, i = (i + 1) % capacity_) {
        if (!ring_[i].duplicate || ring_[i].key != sound) continue;
        if (i == readIndex_ && (flags_ & kPlaying)) {
            AdvanceLocked(); // frees the entry and starts the next one
        } else {
            FreeEntry(i);
        }
        if (!all) break;
    }
    if (count_ == 0) readIndex_ = writeIndex_ = 0;
}

void CSoundQueue::Clear() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        // With a thread running this is just a request, so size() can report the old entries until
        // the thread wakes.
        flags_ |= kClear;
        wake_->Set();
    } else {
        ClearLocked();
    }
}

void CSoundQueue::Pause() {
    std::lock_guard lock(mutex_);
    if (!(flags_ & kPlaying) || (flags_ & kPaused) || count_ == 0) return;
    // kPlaying stays set, so an Enqueue during the pause does not start another buffer.
    flags_ |= kPaused;
    ring_[readIndex_].duplicate->Pause();
}

void CSoundQueue::Resume() {
    std::lock_guard lock(mutex_);
    if (!(flags_ & kPaused)) return;
    flags_ &= ~kPaused;
    Entry& e = ring_[readIndex_];
    if (!count_ || !e.duplicate) return;
    e.duplicate->Resume();
    // The queue plays its duplicates itself, so it restores an endless entry's looping too.
    if (e.repeats == -1 && e.duplicate->buffer()) e.duplicate->buffer()->Play(0, 0, DSBPLAY_LOOPING);
}
