// Sound buffers over OpenAL: the few DirectSound operations the effects use. One device object,
// a primary buffer, secondary buffers holding PCM data, play/stop/looping and a notification
// event that fires when a buffer stops. Every call is safe from any thread.
//
// Without a sound device DirectSoundCreate fails with DSERR_NODRIVER. Tests select OpenAL's
// loopback device, which mixes only when RenderSamples is called, so playback is deterministic.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/dsound/event.h"
#include "platform/dsound/wave_format.h"
#include "platform/win/types.h"

namespace dsound {

using HRESULT = int32_t;
using DWORD = uint32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005);
constexpr HRESULT DSERR_UNSUPPORTED = int32_t(0x80004001);
constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057);
constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT DSERR_INVALIDCALL = int32_t(0x88780032);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFF;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// dwSize of a buffer description as the 32-bit program fills it.
constexpr DWORD kBufferDescSize = 20;

struct DSBUFFERDESC {
    DWORD dwSize = kBufferDescSize;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
};

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset = 0;
    EventHandle hEventNotify;
};

class IDirectSoundNotify;
class IDirectSoundBuffer;
using SoundBuffer = std::shared_ptr<IDirectSoundBuffer>;
using SoundNotify = std::shared_ptr<IDirectSoundNotify>;

class IDirectSoundBuffer {
  public:
    virtual ~IDirectSoundBuffer() = default;
    // Starts from the current position. A buffer that played to its end is back at 0; a stopped
    // one keeps its position. Play on a playing buffer only changes the looping flag.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    // Stops and keeps the position; a stop notification fires when the buffer was playing.
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Hands the written data to the mixer; a playing buffer stops first.
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
    // The notify interface, only for buffers made with DSBCAPS_CTRLPOSITIONNOTIFY.
    virtual HRESULT QueryNotify(SoundNotify* out) = 0;
    // Number of plays that started the buffer from a stop (for tests and diagnostics).
    virtual uint32_t StartCount() const = 0;
};

class IDirectSoundNotify {
  public:
    virtual ~IDirectSoundNotify() = default;
    // Only DSBPN_OFFSETSTOP is supported; the buffer must be stopped. Count 0 clears.
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

class IDirectSound {
  public:
    virtual ~IDirectSound() = default;
    virtual HRESULT SetCooperativeLevel(win::HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, SoundBuffer* out) = 0;
    // A second buffer over the same sound data, with its own position and state.
    virtual HRESULT DuplicateSoundBuffer(const SoundBuffer& original, SoundBuffer* out) = 0;
    // Loopback device only: mixes `frames` mono float frames at kLoopbackRate into `out` and
    // delivers the stop notifications of buffers that ended meanwhile. DSERR_INVALIDCALL on a
    // real device.
    virtual HRESULT RenderSamples(float* out, uint32_t frames) = 0;
};

enum class DeviceChoice {
    System,   // the default output device
    Loopback, // OpenAL's loopback device, mixed only by RenderSamples
    None,     // no device: DirectSoundCreate fails
};

constexpr uint32_t kLoopbackRate = 22050;

// Which device DirectSoundCreate opens (process-wide; default System).
void SetDeviceChoice(DeviceChoice choice);

// The default device (null guid in the original interface).
HRESULT DirectSoundCreate(std::shared_ptr<IDirectSound>* out);

} // namespace dsound
