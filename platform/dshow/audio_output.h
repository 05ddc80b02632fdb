// Where a movie's sound goes: the default audio renderer. It plays 16-bit interleaved PCM through
// OpenAL on a device and context of its own (so it never disturbs the sound effects' context); tests
// install a factory that records instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace dshow {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // channels 1 or 2.
    virtual bool Start(int sampleRate, int channels) = 0;
    virtual void Write(const int16_t* samples, size_t frames) = 0;
    virtual void SetPaused(bool paused) = 0;
    // Drops what is queued and not yet heard (a seek).
    virtual void Flush() = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
// Null restores the default (OpenAL).
void SetAudioOutputFactory(AudioOutputFactory factory);
// The renderer of a new stream: the factory's, else OpenAL's, else one that drops the sound (no device).
std::unique_ptr<AudioOutput> CreateAudioOutput();
// Null when OpenAL has no device.
std::unique_ptr<AudioOutput> CreateOpenALOutput();
// Tests: the same renderer on OpenAL's loopback device, mixed only when *render is called (mono float
// frames at rate). *render is valid while the output lives.
using LoopbackRender = std::function<void(float* out, size_t frames)>;
std::unique_ptr<AudioOutput> CreateOpenALLoopbackOutput(int rate, LoopbackRender* render);

} // namespace dshow
