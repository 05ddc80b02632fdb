/*
 * Plays DirectSound-style buffers through OpenAL: a secondary buffer is one OpenAL source, and its
 * PCM bytes sit in a SoundData shared with its duplicates. DirectSoundCreate opens a Core, the
 * device and context, which closes when the last object holding it goes. Data written after Lock
 * reaches the mixer in Unlock, through Upload, and Play starts the source. A buffer that ends by
 * itself is found by polling, from a monitor thread on a system device or from RenderSamples on
 * the loopback device, and its stop events are set then.
 */
#include "platform/dsound/dsound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dsound {
namespace {

// One lock for every OpenAL call and all bookkeeping: the current context is process-wide and
// the effects are few, so finer locking would buy nothing.
std::recursive_mutex& Mixer() {
    // Recursive because locked code enters locked code: CreateSoundBuffer, for one, holds it while
    // the BufferImpl constructor takes it again.
    static std::recursive_mutex m;
    return m;
}

std::atomic<DeviceChoice> g_choice{DeviceChoice::System};

class BufferImpl;

struct Core {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    // Bare pointers: a buffer adds itself in its constructor and takes itself out in its
    // destructor, both under the lock.
    std::vector<BufferImpl*> buffers;
    std::thread monitor;
    bool quit = false;
    // The _any variant is needed because std::condition_variable cannot wait on a recursive mutex.
    std::condition_variable_any wake;

    // Needed before OpenAL calls, since another Core may have made its own context current in the
    // meantime. Called with the lock held.
    void MakeCurrent() {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }
    void PollStops();

    // The join happens with the lock released, because the monitor needs it to see quit and leave.
    // For the same reason, the last reference to a Core with a monitor must not be dropped while
    // holding Mixer(). The context is made non-current before it is destroyed, and goes before its
    // device.
    ~Core() {
        if (monitor.joinable()) {
            {
                std::lock_guard lock(Mixer());
                quit = true;
            }
            wake.notify_all();
            monitor.join();
        }
        std::lock_guard lock(Mixer());
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
};

// The sound data of a buffer, shared by its duplicates.
struct SoundData {
    // Keeps the context alive until the destructor has deleted the OpenAL buffer.
    std::shared_ptr<Core> core;
    WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    ALuint alBuffer = 0;
    // The buffers whose sources play alBuffer. Upload has to detach all of them before it can
    // replace the data.
    std::vector<BufferImpl*> users;

    // OpenAL refuses to delete a buffer that is still attached to a source. Users hold this object
    // by shared_ptr and detach in their own destructor, so none is left here.
    ~SoundData() {
        std::lock_guard lock(Mixer());
        core->MakeCurrent();
        if (alBuffer) alDeleteBuffers(1, &alBuffer);
    }
};

// Expects a format that passed FormatUsable: anything but one channel counts as stereo, anything
// but 8 bits as 16.
ALenum AlFormat(const WAVEFORMATEX& f) {
    if (f.nChannels == 1) return f.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The block size must agree with the rest: 2 channels of 16 bits need 4. This also keeps
// nBlockAlign from being zero, which SetCurrentPosition and Upload divide by.
bool FormatUsable(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 &&
           f.nSamplesPerSec <= 200000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class BufferImpl final : public IDirectSoundBuffer, public std::enable_shared_from_this<BufferImpl> {
  public:
    // An OpenAL failure is not reported from here; CreateSoundBuffer and DuplicateSoundBuffer
    // check alGetError right after construction.
    BufferImpl(std::shared_ptr<Core> core, std::shared_ptr<SoundData> data, DWORD flags)
        : core_(std::move(core)), data_(std::move(data)), flags_(flags) {
        std::lock_guard lock(Mixer());
        core_->buffers.push_back(this);
        if (!data_) return; // the primary buffer mixes; it holds no sound of its own
        core_->MakeCurrent();
        alGenSources(1, &source_);
        // The source sits on the listener with no rolloff, so 3D placement neither pans nor fades
        // the sound.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.f, 0.f, 0.f);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.f);
        alSourcei(source_, AL_BUFFER, ALint(data_->alBuffer));
        data_->users.push_back(this);
    }

    // The source lets go of the OpenAL buffer here, as SoundData may be freed right after. The
    // shared pointers are released once this body has ended and the lock is free again.
    ~BufferImpl() override {
        std::lock_guard lock(Mixer());
        auto& all = core_->buffers;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        if (data_) {
            auto& users = data_->users;
            users.erase(std::remove(users.begin(), users.end(), this), users.end());
            core_->MakeCurrent();
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
    }

    bool primary() const { return !data_; }
    const std::shared_ptr<Core>& core() const { return core_; }
    const std::shared_ptr<SoundData>& data() const { return data_; }
    DWORD flags() const { return flags_; }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        std::lock_guard lock(Mixer());
        if (primary()) return DS_OK;
        core_->MakeCurrent();
        // Clears any older error, so that the check after alSourcePlay speaks for this call alone.
        alGetError();
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        ALint state = State();
        if (state == AL_PLAYING) return DS_OK;
        if (state != AL_PAUSED) alSourceRewind(source_); // played to its end: back at 0
        // Has to follow the rewind, which would set the offset back to 0.
        if (hasPending_) {
            alSourcei(source_, AL_BYTE_OFFSET, ALint(pending_));
            hasPending_ = false;
        }
        alSourcePlay(source_);
        if (alGetError() != AL_NO_ERROR) return DSERR_GENERIC;
        playing_ = true;
        ++starts_;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard lock(Mixer());
        if (primary()) return DS_OK;
        core_->MakeCurrent();
        // Paused rather than stopped, because a stopped OpenAL source loses its position.
        if (State() == AL_PLAYING) alSourcePause(source_);
        // Tests playing_ and not the source state, so a buffer that ended by itself since the last
        // poll still reports its stop, and only once.
        if (playing_) NotifyStopped();
        return DS_OK;
    }

    // Rounds down to a whole frame: 1003 with 4-byte frames becomes 1000. Unless the source is
    // playing, the position is only noted here, and Play applies it.
    HRESULT SetCurrentPosition(DWORD position) override {
        std::lock_guard lock(Mixer());
        if (primary()) return DSERR_INVALIDCALL;
        if (position >= data_->bytes.size()) return DSERR_INVALIDPARAM;
        position -= position % data_->format.nBlockAlign;
        core_->MakeCurrent();
        if (State() == AL_PLAYING) {
            alSourcei(source_, AL_BYTE_OFFSET, ALint(position));
            hasPending_ = false;
        } else {
            pending_ = position;
            hasPending_ = true;
        }
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard lock(Mixer());
        if (primary()) return DSERR_INVALIDCALL;
        core_->MakeCurrent();
        DWORD pos = 0;
        ALint state = State();
        // A noted position comes first, since the source does not know it yet. A buffer that
        // played to its end reports 0.
        if (hasPending_)
            pos = pending_;
        else if (state == AL_PLAYING || state == AL_PAUSED) {
            ALint offset = 0;
            alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
            pos = DWORD(std::max(offset, 0));
        }
        if (play) *play = pos;
        if (write) *write = pos;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard lock(Mixer());
        *status = 0;
        if (primary()) return DS_OK;
        core_->MakeCurrent();
        // A source paused by Stop counts as stopped, and looping is reported only during play.
        if (State() == AL_PLAYING) *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format) override {
        if (!format) return DSERR_INVALIDPARAM;
        if (primary()) {
            *format = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
            return DS_OK;
        }
        *format = data_->format;
        return DS_OK;
    }

    // Treats the buffer as a ring and hands out pointers straight into the shared bytes. With 1000
    // bytes, offset 900 and a length of 300, the first part is 100 bytes at 900 and the second 200
    // bytes at 0. The second pair of pointers is required only when the range wraps.
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags) override {
        if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
        std::lock_guard lock(Mixer());
        if (primary()) return DSERR_INVALIDCALL;
        DWORD size = DWORD(data_->bytes.size());
        if (flags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = size;
        }
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        *ptr1 = data_->bytes.data() + offset;
        *bytes1 = first;
        DWORD rest = bytes - first;
        if (rest && (!ptr2 || !bytes2)) return DSERR_INVALIDPARAM;
        if (ptr2) *ptr2 = rest ? data_->bytes.data() : nullptr;
        if (bytes2) *bytes2 = rest;
        return DS_OK;
    }

    // Ignores its arguments and uploads the whole buffer, which also stops every duplicate sharing
    // the data.
    HRESULT Unlock(void*, DWORD, void*, DWORD) override {
        std::lock_guard lock(Mixer());
        if (primary()) return DSERR_INVALIDCALL;
        return Upload(*data_) ? DS_OK : DSERR_GENERIC;
    }

    HRESULT QueryNotify(SoundNotify* out) override;

    uint32_t StartCount() const override {
        std::lock_guard lock(Mixer());
        return starts_;
    }

    // The mixer's view: a buffer that stopped on its own since the last look.
    void PollStop() {
        // Runs under the lock with the context already current. A paused source is passed over,
        // since Stop has reported it.
        if (!playing_ || primary()) return;
        ALint state = State();
        if (state != AL_PLAYING && state != AL_PAUSED) NotifyStopped();
    }

    // Replaces the whole list of events; an empty one clears it.
    HRESULT SetStopEvents(std::vector<EventHandle> events) {
        std::lock_guard lock(Mixer());
        core_->MakeCurrent();
        if (State() == AL_PLAYING) return DSERR_INVALIDCALL;
        stopEvents_ = std::move(events);
        return DS_OK;
    }

    // Called with the lock held, before the sound data is replaced.
    void Detach() {
        // OpenAL does not accept new data for a buffer attached to a source, so the source is
        // stopped and emptied first.
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        playing_ = false;
    }
    void Attach() { alSourcei(source_, AL_BUFFER, ALint(data_->alBuffer)); }

    static bool Upload(SoundData& d) {
        d.core->MakeCurrent();
        alGetError();
        for (BufferImpl* b : d.users)
            b->Detach();
        uint32_t frame = d.format.nBlockAlign;
        // Only whole frames are uploaded: 10 bytes with 4-byte frames give 10 / 4 * 4 = 8, and the
        // last 2 are left out.
        size_t usable = d.bytes.size() / frame * frame;
        const uint8_t silence8[4] = {0x80, 0x80, 0x80, 0x80};
        const uint8_t silence16[4] = {0, 0, 0, 0};
        if (usable == 0) // too short for one frame: a frame of silence keeps the source valid
            alBufferData(d.alBuffer, AlFormat(d.format), d.format.wBitsPerSample == 8 ? silence8 : silence16,
                         ALsizei(frame), ALsizei(d.format.nSamplesPerSec));
        else
            alBufferData(d.alBuffer, AlFormat(d.format), d.bytes.data(), ALsizei(usable),
                         ALsizei(d.format.nSamplesPerSec));
        // Read before the sources are attached again, so the result covers the upload only. They
        // are attached even if it failed.
        bool ok = alGetError() == AL_NO_ERROR;
        for (BufferImpl* b : d.users)
            b->Attach();
        return ok;
    }

  private:
    ALint State() const {
        // The value that stands if OpenAL cannot answer the query.
        ALint state = AL_INITIAL;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state;
    }
    void NotifyStopped() {
        // Cleared first, so one stop is reported once, whether Stop or a poll notices it.
        playing_ = false;
        for (auto& e : stopEvents_)
            if (e) e->Set();
    }

    std::shared_ptr<Core> core_; // declared first: released last
    std::shared_ptr<SoundData> data_;
    DWORD flags_;
    ALuint source_ = 0;
    // True from a successful Play until the stop is noticed, so it can stay true for a moment
    // after the source itself has ended.
    bool playing_ = false;
    bool looping_ = false;
    // Marks a position set while the source was not playing, kept in pending_ until Play.
    bool hasPending_ = false;
    DWORD pending_ = 0;
    uint32_t starts_ = 0;
    std::vector<EventHandle> stopEvents_;
};

class NotifyImpl final : public IDirectSoundNotify {
  public:
    explicit NotifyImpl(std::shared_ptr<BufferImpl> buffer) : buffer_(std::move(buffer)) {}
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override {
        if (count && !positions) return DSERR_INVALIDPARAM;
        std::vector<EventHandle> events;
        // Every entry is checked before anything changes, so a refused call leaves the earlier
        // events in place.
        for (DWORD i = 0; i < count; ++i) {
            if (positions[i].dwOffset != DSBPN_OFFSETSTOP) return DSERR_UNSUPPORTED;
            if (!positions[i].hEventNotify) return DSERR_INVALIDPARAM;
            events.push_back(positions[i].hEventNotify);
        }
        return buffer_->SetStopEvents(std::move(events));
    }

  private:
    std::shared_ptr<BufferImpl> buffer_;
};

HRESULT BufferImpl::QueryNotify(SoundNotify* out) {
    if (!out) return DSERR_INVALIDPARAM;
    if (primary() || !(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_UNSUPPORTED;
    *out = std::make_shared<NotifyImpl>(shared_from_this());
    return DS_OK;
}

void Core::PollStops() {
    MakeCurrent();
    for (BufferImpl* b : buffers)
        b->PollStop();
}

class DirectSoundImpl final : public IDirectSound {
  public:
    explicit DirectSoundImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    HRESULT SetCooperativeLevel(win::HWND, DWORD level) override {
        return level >= DSSCL_NORMAL && level <= 4 ? DS_OK : DSERR_INVALIDPARAM;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, SoundBuffer* out) override {
        if (!desc || !out) return DSERR_INVALIDPARAM;
        out->reset();
        std::lock_guard lock(Mixer());
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            // Requests share one primary buffer while somebody holds it, with the flags of the
            // call that created it. Once released, the next request makes another.
            auto existing = primary_.lock();
            if (!existing) {
                existing = std::make_shared<BufferImpl>(core_, nullptr, desc->dwFlags);
                primary_ = existing;
            }
            *out = existing;
            return DS_OK;
        }
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!FormatUsable(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        auto data = std::make_shared<SoundData>();
        // Set before the first return that can destroy data, because the SoundData destructor uses
        // core.
        data->core = core_;
        data->format = *desc->lpwfxFormat;
        data->format.cbSize = 0;
        try {
            // Starts as silence: 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM
            // is signed around 0.
            data->bytes.assign(desc->dwBufferBytes, data->format.wBitsPerSample == 8 ? 0x80 : 0);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        core_->MakeCurrent();
        alGetError();
        alGenBuffers(1, &data->alBuffer);
        if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
        // Done before the BufferImpl exists, so no source is attached yet and the new one gets a
        // filled buffer.
        if (!BufferImpl::Upload(*data)) return DSERR_GENERIC;
        auto buffer = std::make_shared<BufferImpl>(core_, data, desc->dwFlags);
        if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
        *out = std::move(buffer);
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(const SoundBuffer& original, SoundBuffer* out) override {
        if (!out) return DSERR_INVALIDPARAM;
        out->reset();
        auto impl = std::dynamic_pointer_cast<BufferImpl>(original);
        // A null pointer fails the cast and is refused here too. Buffers of another device are
        // refused, because their OpenAL names belong to another context.
        if (!impl || impl->primary() || impl->core() != core_) return DSERR_INVALIDPARAM;
        std::lock_guard lock(Mixer());
        core_->MakeCurrent();
        alGetError();
        // Shares the bytes, so data written through either buffer is heard from both. Position,
        // looping and stop events are not copied.
        auto copy = std::make_shared<BufferImpl>(core_, impl->data(), impl->flags());
        if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
        *out = std::move(copy);
        return DS_OK;
    }

    HRESULT RenderSamples(float* out, uint32_t frames) override {
        if (!core_->loopback) return DSERR_INVALIDCALL;
        if (!out && frames) return DSERR_INVALIDPARAM;
        std::lock_guard lock(Mixer());
        core_->MakeCurrent();
        if (frames) core_->render(core_->device, out, ALCsizei(frames));
        // Comes after the mixing, so a buffer that ended within these frames sets its events
        // before the call returns. With 0 frames only this poll happens.
        core_->PollStops();
        return DS_OK;
    }

  private:
    std::shared_ptr<Core> core_;
    std::weak_ptr<BufferImpl> primary_;
};

// The early returns need no clean-up, as the Core destructor closes what was opened. The thread
// starts last, when nothing can fail before it any more.
std::shared_ptr<Core> OpenSystem() {
    auto core = std::make_shared<Core>();
    core->device = alcOpenDevice(nullptr);
    if (!core->device) return nullptr;
    core->context = alcCreateContext(core->device, nullptr);
    if (!core->context) return nullptr;
    // A real device has no hook for "a source ended": look every few milliseconds.
    Core* raw = core.get();
    // Captures a bare pointer: a shared_ptr here would keep the Core alive, and its destructor,
    // which ends this loop, would never run.
    core->monitor = std::thread([raw] {
        std::unique_lock lock(Mixer());
        while (!raw->quit) {
            // The wait gives up the lock, which lets other calls in between polls. The destructor
            // wakes it early, hence the second look at quit.
            raw->wake.wait_for(lock, std::chrono::milliseconds(5));
            if (!raw->quit) raw->PollStops();
        }
    });
    return core;
}

std::shared_ptr<Core> OpenLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // Extension functions are looked up at run time, and all three must be found before a device
    // is opened.
    if (!open || !supported || !render) return nullptr;
    auto core = std::make_shared<Core>();
    core->loopback = true;
    core->render = render;
    core->device = open(nullptr);
    if (!core->device) return nullptr;
    if (!supported(core->device, ALCsizei(kLoopbackRate), ALC_MONO_SOFT, ALC_FLOAT_SOFT)) return nullptr;
    // Asks for mono float at 22050 Hz with HRTF and limiter off, so neither alters the mix. The
    // list ends with 0. There is no monitor thread here; RenderSamples does the polling.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_MONO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            ALCint(kLoopbackRate),
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            ALC_OUTPUT_LIMITER_SOFT,
                            ALC_FALSE,
                            0};
    core->context = alcCreateContext(core->device, attrs);
    if (!core->context) return nullptr;
    return core;
}

} // namespace

void SetDeviceChoice(DeviceChoice choice) {
    g_choice = choice;
}

// Each successful call opens a device and context of its own, so a later SetDeviceChoice affects
// new objects only. On failure *out is null.
HRESULT DirectSoundCreate(std::shared_ptr<IDirectSound>* out) {
    if (!out) return DSERR_INVALIDPARAM;
    out->reset();
    std::lock_guard lock(Mixer());
    std::shared_ptr<Core> core;
    switch (g_choice.load()) {
    case DeviceChoice::None:
        return DSERR_NODRIVER;
    case DeviceChoice::System:
        core = OpenSystem();
        break;
    case DeviceChoice::Loopback:
        core = OpenLoopback();
        break;
    }
    if (!core) return DSERR_NODRIVER;
    *out = std::make_shared<DirectSoundImpl>(std::move(core));
    return DS_OK;
}

} // namespace dsound
