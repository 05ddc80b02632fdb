/*
 * Streams interleaved 16-bit PCM through one OpenAL source and a fixed pool of buffers, with a
 * silent output as the last resort. Written samples gather in pending_, are copied into free
 * buffers and queued on the source, and a buffer returns to free_ once it has been played. No
 * thread does this in the background: the queue is refilled inside Write, SetPaused and Render.
 * Open has to succeed first, and Start has to set the format before Write keeps anything. The
 * factory that replaces the OpenAL output is process-wide and guarded by a mutex.
 */
#include "platform/dshow/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>
#include <vector>

namespace dshow {
namespace {

std::mutex g_factoryMutex;
AudioOutputFactory g_factory;

// Start reports success, so a caller carries on as if sound were playing.
class NullOutput : public AudioOutput {
  public:
    bool Start(int, int) override { return true; }
    void Write(const int16_t*, size_t) override {}
    void SetPaused(bool) override {}
    void Flush() override {}
};

using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

// OpenAL with a context current only on the calling thread for the length of each call, so that the
// effects' process-wide context stays as it is.
class OpenALOutput : public AudioOutput {
  public:
    // 16 buffers of 4096 frames hold at most 65536 frames, about 1.5 seconds at 44100 Hz; what
    // exceeds that waits in pending_.
    static constexpr int BufferCount = 16;
    static constexpr size_t ChunkFrames = 4096;

    // Also cleans up after an Open that failed partway, hence the null tests. The source goes
    // before the buffers because OpenAL refuses to delete buffers still queued on a source. The
    // inner block ends the Scope first, so the context is no longer current on this thread when it
    // is destroyed, and the device is closed last.
    ~OpenALOutput() override {
        if (context_) {
            Scope s(*this);
            alSourceStop(source_);
            alDeleteSources(1, &source_);
            alDeleteBuffers(BufferCount, buffers_);
        }
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
    }

    // loopbackRate 0: the default device.
    bool Open(int loopbackRate) {
        const ALCint* attrs = nullptr;
        // Declared outside the branch because attrs still points here when the context is created.
        // A loopback device has no output format of its own, so the context must name one.
        const ALCint loopbackAttrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_MONO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_FLOAT_SOFT,
                                        ALC_FREQUENCY,
                                        loopbackRate,
                                        0};
        if (loopbackRate > 0) {
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            render_ =
                reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !render_) return false;
            device_ = open(nullptr);
            attrs = loopbackAttrs;
        } else {
            device_ = alcOpenDevice(nullptr);
        }
        if (!device_) return false;
        if (!alcIsExtensionPresent(device_, "ALC_EXT_thread_local_context")) return false;
        setThreadContext_ =
            reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(device_, "alcSetThreadContext"));
        if (!setThreadContext_) return false;
        context_ = alcCreateContext(device_, attrs);
        if (!context_) return false;
        Scope s(*this);
        alGenSources(1, &source_);
        alGenBuffers(BufferCount, buffers_);
        for (ALuint b : buffers_)
            free_.push_back(b);
        // alGetError reports the first error since it was last read, so this one test covers both
        // the source and the buffers.
        return alGetError() == AL_NO_ERROR;
    }

    // Touches no OpenAL state: rate and channels are handed over with each buffer. Until it
    // succeeds channels_ is 0, which makes Write drop its samples and ServiceLocked return at
    // once.
    bool Start(int sampleRate, int channels) override {
        if (sampleRate <= 0 || channels < 1 || channels > 2) return false;
        rate_ = sampleRate;
        channels_ = channels;
        return true;
    }

    void Write(const int16_t* samples, size_t frames) override {
        if (!samples || !channels_) return;
        pending_.insert(pending_.end(), samples, samples + frames * size_t(channels_));
        Service();
    }

    void SetPaused(bool paused) override {
        paused_ = paused;
        Scope s(*this);
        // The source changes state before the refill, and paused_ is already set, so a paused
        // output still fills its queue without starting to play.
        if (paused)
            alSourcePause(source_);
        else
            PlayIfQueued();
        ServiceLocked();
    }

    void Flush() override {
        Scope s(*this);
        // Stopping marks all queued buffers as processed; OpenAL would not let unplayed ones be
        // unqueued otherwise.
        alSourceStop(source_);
        ALint queued = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        while (queued-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source_, 1, &b);
            free_.push_back(b);
        }
        pending_.clear();
    }

    void Render(float* out, size_t frames) {
        if (!render_ || !out) return;
        Scope s(*this);
        // Queues waiting samples so that the mix can contain them; the second call afterwards
        // takes back the buffers this mix used up.
        ServiceLocked();
        render_(device_, out, ALCsizei(frames));
        ServiceLocked();
    }

  private:
    // Must not be nested: the inner destructor would clear the thread's context while the outer
    // block still needs it.
    struct Scope {
        explicit Scope(OpenALOutput& o) : out(o) { out.setThreadContext_(out.context_); }
        ~Scope() { out.setThreadContext_(nullptr); }
        OpenALOutput& out;
    };

    void Service() {
        Scope s(*this);
        ServiceLocked();
    }

    // Needs a live Scope in the caller, which is all that "Locked" means here; no mutex is held.
    // First recovers played buffers, then refills from pending_ until buffers or samples run out.
    void ServiceLocked() {
        if (!channels_) return;
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source_, 1, &b);
            free_.push_back(b);
        }
        // Counted in samples, a multiple of the channel count, so a stereo frame is not split. For
        // 10000 stereo frames (20000 samples) the buffers get 8192, 8192 and 3616.
        const size_t chunk = ChunkFrames * size_t(channels_);
        while (!free_.empty() && !pending_.empty()) {
            const size_t n = std::min(chunk, pending_.size());
            const ALuint b = free_.back();
            free_.pop_back();
            // OpenAL copies the data, so the samples can be erased from pending_ right after.
            // Buffers in free_ are off the source, as alBufferData requires.
            alBufferData(b, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pending_.data(),
                         ALsizei(n * sizeof(int16_t)), rate_);
            alSourceQueueBuffers(source_, 1, &b);
            pending_.erase(pending_.begin(), pending_.begin() + long(n));
        }
        if (!paused_) PlayIfQueued();
    }

    void PlayIfQueued() {
        ALint state = 0, queued = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        // Playing an already playing source would restart it from its first queued buffer, hence
        // the state test. A source that ran dry has stopped by itself and is started again here.
        if (state != AL_PLAYING && queued > 0) alSourcePlay(source_);
    }

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    SetThreadContextFn setThreadContext_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    ALuint source_ = 0;
    ALuint buffers_[BufferCount] = {};
    std::vector<ALuint> free_;
    std::vector<int16_t> pending_;
    int rate_ = 0;
    int channels_ = 0;
    bool paused_ = false;
};

} // namespace

void SetAudioOutputFactory(AudioOutputFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<AudioOutput> CreateOpenALOutput() {
    auto out = std::make_unique<OpenALOutput>();
    if (!out->Open(0)) return nullptr;
    return out;
}

std::unique_ptr<AudioOutput> CreateOpenALLoopbackOutput(int rate, LoopbackRender* render) {
    if (rate <= 0 || !render) return nullptr;
    auto out = std::make_unique<OpenALOutput>();
    if (!out->Open(rate)) return nullptr;
    // Moving the unique_ptr to the caller leaves the object where it is, so the captured pointer
    // stays good until the output is destroyed.
    OpenALOutput* raw = out.get();
    *render = [raw](float* samples, size_t frames) { raw->Render(samples, frames); };
    return out;
}

std::unique_ptr<AudioOutput> CreateAudioOutput() {
    AudioOutputFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        // Copied so that the factory runs outside the lock; one that calls SetAudioOutputFactory
        // would otherwise deadlock.
        factory = g_factory;
    }
    // A factory that returns null leads to the silent output, not to OpenAL.
    std::unique_ptr<AudioOutput> out = factory ? factory() : CreateOpenALOutput();
    if (!out) out = std::make_unique<NullOutput>();
    return out;
}

} // namespace dshow
