/*
 * Loads WAVE data into a DirectSound buffer and plays it once, in a loop or a counted number of
 * times. The loaders drop the old buffer and end in CreateBuffer, which installs the new one. Play
 * starts single and looping sounds directly; for two or more plays it also starts RepeatThread,
 * which sleeps on an event signalled when the buffer stops and then starts the next repetition.
 * Where both locks are needed, control_ is taken before state_, and the thread is joined before
 * its buffer goes.
 */
#include "audio/CWaveSound.h"

#include <cstring>

#include "audio/direct_sound.h"
#include "audio/wave_file.h"
#include "platform/win/resources.h"
#include "platform/win/tick.h"

using namespace dsound;

CWaveSound::CWaveSound() = default;

CWaveSound::CWaveSound(uint32_t resourceId) {
    LoadResource(resourceId);
}

CWaveSound::~CWaveSound() {
    std::lock_guard control(control_);
    EndRepeatThread();
}

uint32_t CWaveSound::lastPlayTick() const {
    std::lock_guard lock(state_);
    return lastPlayTick_;
}
uint32_t CWaveSound::flags() const {
    std::lock_guard lock(state_);
    return flags_;
}
int32_t CWaveSound::repeatsLeft() const {
    std::lock_guard lock(state_);
    return repeatsLeft_;
}
bool CWaveSound::RepeatThreadRunning() const {
    std::lock_guard lock(state_);
    return threadRunning_;
}

// The join comes after state_ is released: the woken thread must take state_ to see kQuit, so
// joining under that lock would never return. A thread that ended by itself is still joinable and
// is collected here too, since a joinable std::thread may not be destroyed.
void CWaveSound::EndRepeatThread() {
    {
        std::lock_guard lock(state_);
        if (threadRunning_) {
            flags_ |= kQuit;
            if (stopEvent_) stopEvent_->Set();
        }
    }
    // The thread needs only state_, so it can finish while control_ is held here.
    if (repeatThread_.joinable()) repeatThread_.join();
}

win::BOOL CWaveSound::LoadResource(uint32_t resourceId) {
    auto data = win::FindResource("WAVE", int(resourceId));
    if (!data) return FALSE;
    // Parsed in place: the resource never goes through a file.
    return LoadWave(*data);
}

win::BOOL CWaveSound::LoadFile(const std::string& path) {
    WAVEFORMATEX format;
    std::vector<uint8_t> data;
    if (!DirectSoundObject() || !PrimarySoundBuffer()) return FALSE;
    // The old sound goes before the file is read, so an unreadable file leaves the object without
    // a buffer, while a missing DirectSound object leaves the old one in place.
    ReleaseBuffer();
    if (!ReadWaveFile(path, format, data)) return FALSE;
    return CreateBuffer(format, data);
}

win::BOOL CWaveSound::LoadWave(std::span<const uint8_t> file) {
    WAVEFORMATEX format;
    std::vector<uint8_t> data;
    if (!DirectSoundObject() || !PrimarySoundBuffer()) return FALSE;
    ReleaseBuffer();
    if (!ReadWaveData(file, format, data)) return FALSE;
    return CreateBuffer(format, data);
}

win::BOOL CWaveSound::CreateBuffer(const WAVEFORMATEX& format, const std::vector<uint8_t>& data) {
    auto ds = DirectSoundObject();
    if (!ds) return FALSE;
    DSBUFFERDESC desc;
    desc.dwSize = kBufferDescSize;
    desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = uint32_t(data.size());
    desc.lpwfxFormat = &format;
    SoundBuffer buffer;
    if (Failed(ds->CreateSoundBuffer(&desc, &buffer))) return FALSE;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (Failed(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0))) return FALSE;
    // The lock starts at 0 and spans the whole buffer, so nothing wraps into the second region and
    // n1 covers all the data.
    std::memcpy(p1, data.data(), n1);
    if (Failed(buffer->Unlock(p1, n1, p2, n2))) return FALSE;
    std::lock_guard control(control_);
    std::lock_guard lock(state_);
    buffer_ = std::move(buffer);
    bufferSize_ = desc.dwBufferBytes;
    return TRUE;
}

void CWaveSound::ReleaseBuffer() {
    std::lock_guard control(control_);
    // The thread is gone before the buffer it plays.
    EndRepeatThread();
    std::lock_guard lock(state_);
    flags_ = 0;
    buffer_.reset();
    notify_.reset();
    bufferSize_ = 0;
}

win::BOOL CWaveSound::Play(int32_t n) {
    std::lock_guard control(control_);
    std::unique_lock lock(state_);
    lastPlayTick_ = win::GetTickCount();
    // Counts the plays still to come after this one: 3 gives 2, 1 gives 0, and the looping -1
    // gives -2, the value Resume looks for.
    repeatsLeft_ = n - 1;
    if (!buffer_) return TRUE;
    if (n == -1 || n >= 2)
        flags_ |= kRepeating;
    else
        flags_ &= ~kRepeating;
    // With the thread already running, the new count is enough. A play with n = 1 then leaves 0
    // here, and the thread ends at the next stop.
    if (n >= 2 && !threadRunning_) {
        if (!notify_ && Failed(buffer_->QueryNotify(&notify_))) {
            repeatsLeft_ = 0;
            return FALSE;
        }
        // A thread that ended on its own has nothing left to do but return.
        if (repeatThread_.joinable()) repeatThread_.join();
        // Each run of repeats waits on an event of its own, so a stop meant for an earlier
        // run cannot count as a repetition of this one.
        stopEvent_ = std::make_shared<Event>(true);
        flags_ &= ~kQuit;
        threadRunning_ = true;
        repeatThread_ = std::thread(RepeatThread, this, stopEvent_);
        // DirectSound takes notification positions only while the buffer is stopped.
        buffer_->Stop();
        DSBPOSITIONNOTIFY position;
        position.dwOffset = DSBPN_OFFSETSTOP;
        position.hEventNotify = stopEvent_;
        notify_->SetNotificationPositions(1, &position);
    }
    buffer_->SetCurrentPosition(0);
    return Succeeded(buffer_->Play(0, 0, n == -1 ? DSBPLAY_LOOPING : 0)) ? TRUE : FALSE;
}

uint32_t CWaveSound::RepeatThread(CWaveSound* sound, EventHandle stopEvent) {
    if (!stopEvent) return 0;
    for (;;) {
        stopEvent->Wait();
        // Reset comes before the flags are read. A quit raised between Wait and Reset is still
        // seen, because kQuit is set before the event; one raised later wakes the next Wait.
        stopEvent->Reset();
        std::lock_guard lock(sound->state_);
        if (sound->flags_ & kQuit) {
            sound->flags_ &= ~kQuit;
            sound->stopEvent_.reset();
            sound->threadRunning_ = false;
            return 1;
        }
        // Pause stops the buffer too, and that stop must not use up a repetition.
        if (sound->flags_ & kPaused) continue;
        // A wake for a buffer that plays again (resumed, restarted) is not a repetition.
        DWORD status = 0;
        sound->buffer_->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING) continue;
        // After Play(3) the count is 2: the first stop makes it 1 and replays, the second makes it
        // 0, replays and ends the thread, giving three plays.
        if (sound->repeatsLeft_ > 0) {
            --sound->repeatsLeft_;
            sound->buffer_->Play(0, 0, 0);
        }
        if (sound->repeatsLeft_ < 1) {
            // Ends once the last repetition has started; the notification stays on the
            // buffer until the next play with repeats sets a new one.
            sound->flags_ &= ~kRepeating;
            sound->stopEvent_.reset();
            sound->threadRunning_ = false;
            return 1;
        }
    }
}

void CWaveSound::Stop() {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(state_);
        if (!buffer_) return;
    }
    // The thread must be gone before the buffer is stopped, or it could take this stop for a
    // finished play and start the sound again. control_ stays held, so buffer_ cannot be released
    // in between.
    EndRepeatThread();
    std::lock_guard lock(state_);
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    flags_ &= ~kRepeating;
}

void CWaveSound::Pause() {
    std::lock_guard control(control_);
    std::lock_guard lock(state_);
    if (!buffer_) return;
    flags_ |= kPaused;
    buffer_->Stop();
}

void CWaveSound::Resume() {
    std::lock_guard control(control_);
    std::lock_guard lock(state_);
    if (!buffer_ || !(flags_ & kPaused)) return;
    flags_ &= ~kPaused;
    bool looping = (flags_ & kRepeating) && repeatsLeft_ == -2;
    buffer_->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

std::unique_ptr<CWaveSound> CWaveSound::Duplicate() const {
    SoundBuffer original;
    uint32_t size;
    {
        std::lock_guard lock(state_);
        original = buffer_;
        size = bufferSize_;
    }
    auto ds = DirectSoundObject();
    if (!original || !ds) return nullptr;
    auto copy = std::make_unique<CWaveSound>();
    if (Failed(ds->DuplicateSoundBuffer(original, &copy->buffer_))) return nullptr;
    copy->bufferSize_ = size;
    return copy;
}
