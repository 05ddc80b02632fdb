/*
 * Feeds decoded movie frames into DirectDraw surfaces at the pace of a steady clock. One Engine,
 * guarded by its mutex, is shared by the multimedia stream, its video stream and the samples, so
 * it lives as long as the last of them. Initialize must come before AddMediaStream and OpenFile,
 * and a sound renderer must be asked for before OpenFile, which creates the audio output. SetState
 * then starts the clock, and each StreamSample::Update decodes one frame, waits for its time and
 * writes it, until the end is reported and Seek(0) rewinds.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/dshow/audio_output.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/movie_decoder.h"

namespace dshow {
namespace {

// Atomic because CreateFilterGraph and MultiMediaStream::Create read it without holding an engine
// mutex.
std::atomic<bool> g_installed{true};

using Clock = std::chrono::steady_clock;

// A frame more than this late moves the clock instead of rushing the frames that follow.
constexpr int64_t MaxLateMicroseconds = 250000;
// Longest wait for one frame (a damaged timestamp must not freeze the game).
constexpr int64_t MaxWaitMicroseconds = 1000000;

// Depth alone cannot tell the two 16-bit layouts apart, so the red mask decides: 0x7C00 is 555,
// and any other mask, such as 0xF800, is taken as 565. On false, *out is left unset.
bool LayoutFor(const ddraw::DDPIXELFORMAT& f, FrameLayout* out) {
    if (f.dwFlags & ddraw::DDPF_PALETTEINDEXED8) return false;
    switch (f.dwRGBBitCount) {
    case 32:
        *out = FrameLayout::Bgr0;
        return true;
    case 24:
        *out = FrameLayout::Bgr24;
        return true;
    case 16:
        *out = f.dwRBitMask == 0x7C00 ? FrameLayout::Rgb555 : FrameLayout::Rgb565;
        return true;
    default:
        return false;
    }
}

class AudioMediaStream : public MediaStream {
  public:
    AudioMediaStream() : MediaStream(PurposeId::PrimaryAudio) {}
};

} // namespace

struct Engine {
    std::mutex mutex;
    bool initialized = false;
    bool audioAdded = false;
    ddraw::DirectDraw* directDraw = nullptr;
    // Weak, because DirectDrawMediaStream holds the Engine strongly; a shared_ptr back to it would
    // form a cycle that never frees.
    std::weak_ptr<DirectDrawMediaStream> video;
    std::weak_ptr<MediaStream> audioStream;
    std::unique_ptr<MovieDecoder> decoder;
    std::unique_ptr<AudioOutput> audio;
    STREAM_STATE state = STREAMSTATE_STOP;
    // Movie position in microseconds at the moment runStart was taken. While stopped it is the
    // whole position.
    int64_t baseUs = 0;
    Clock::time_point runStart;
    // True from an open or a rewind until a frame has been written. It lets Update deliver one
    // frame while the stream is stopped.
    bool firstPending = true;
    bool ended = false;
    // A rewind could not read the file again: the stream has nothing more to give.
    bool broken = false;
    bool paced = true;
    ddraw::DDPIXELFORMAT format = ddraw::Format32();
    ddraw::DWORD width = 0, height = 0;
    uint64_t delivered = 0;

    // Needs the mutex held. With baseUs at 2000000 and 500 ms gone since runStart, a running
    // stream is at 2500000.
    int64_t NowUs() const {
        if (state != STREAMSTATE_RUN) return baseUs;
        return baseUs +
               std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - runStart).count();
    }
    // Both values move together: with a new baseUs and the old runStart, a running clock would add
    // the time already elapsed to the new position.
    void Rebase(int64_t us) {
        baseUs = us;
        runStart = Clock::now();
    }
};

// Gives a graph with no filters; the one that describes an open movie comes from GetFilterGraph.
HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* out) {
    if (!out) return E_POINTER;
    if (!g_installed) return REGDB_E_CLASSNOTREG;
    *out = std::make_shared<FilterGraph>(std::vector<Filter>{});
    return S_OK;
}

void SetStreamingInstalled(bool installed) {
    g_installed = installed;
}

// ---- Samples.

StreamSample::StreamSample(std::shared_ptr<Engine> engine, std::shared_ptr<ddraw::Surface> surface,
                           win::RECT rect)
    : engine_(std::move(engine)), surface_(std::move(surface)), rect_(rect) {}

// The mutex stays held through decoding and the pacing wait, so a SetState or GetTime from another
// thread waits until this frame is done.
HRESULT StreamSample::Update(DWORD) {
    Engine& e = *engine_;
    std::lock_guard lock(e.mutex);
    if (!e.decoder) return MS_E_NOTINIT;
    if (e.broken) return E_FAIL;
    if (e.state != STREAMSTATE_RUN && !e.firstPending) return MS_E_NOTRUNNING;
    // After the end the decoder is not asked again until Seek or OpenFile clears the flag.
    if (e.ended) return MS_S_ENDOFSTREAM;
    // A display mode change loses every surface; the frame surface comes back like any other.
    if (surface_->IsLost() != ddraw::DD_OK && ddraw::FAILED(surface_->Restore()))
        return ddraw::DDERR_SURFACELOST;
    // Settled before NextFrame, so that a surface with an unusable format does not use up a frame.
    FrameLayout layout;
    if (!LayoutFor(surface_->Format(), &layout)) return MS_E_INCOMPATIBLE;

    int64_t pts = 0;
    switch (e.decoder->NextFrame(&pts)) {
    case MovieDecoder::Step::End:
        e.ended = true;
        return MS_S_ENDOFSTREAM;
    case MovieDecoder::Step::Error:
        return E_FAIL;
    case MovieDecoder::Step::Frame:
        break;
    }
    // With pts at 1040000 and the clock at 1000000, this sleeps 40 ms. At 1100000 the frame is 60
    // ms late and is written at once. At 1400000 it is 360 ms late, so the clock goes back to pts.
    // A stopped or unpaced stream skips all of this.
    if (e.state == STREAMSTATE_RUN && e.paced) {
        const int64_t now = e.NowUs();
        if (pts > now)
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(pts - now, MaxWaitMicroseconds)));
        else if (now - pts > MaxLateMicroseconds)
            e.Rebase(pts);
    }

    ddraw::DDSURFACEDESC d;
    if (ddraw::FAILED(surface_->Lock(nullptr, &d, ddraw::DDLOCK_WAIT))) return E_FAIL;
    const size_t bpp = surface_->Format().dwRGBBitCount / 8;
    // First byte of the target rectangle: with top 10, left 20, a pitch of 2560 and 32 bits per
    // pixel it lies 10 * 2560 + 20 * 4 = 25680 bytes in. The pitch can be larger than the width in
    // bytes, so rows must be stepped by it.
    uint8_t* p =
        static_cast<uint8_t*>(d.lpSurface) + size_t(rect_.top) * size_t(d.lPitch) + size_t(rect_.left) * bpp;
    const bool ok = e.decoder->ConvertFrame(p, d.lPitch, rect_.Width(), rect_.Height(), layout);
    // Unlocked before the result is looked at, so a failed conversion does not leave the surface
    // locked.
    surface_->Unlock(d.lpSurface);
    if (!ok) return E_FAIL;
    e.firstPending = false;
    ++e.delivered;
    return S_OK;
}

// ---- The video stream.

DirectDrawMediaStream::DirectDrawMediaStream(std::shared_ptr<Engine> engine)
    : MediaStream(PurposeId::PrimaryVideo), engine_(std::move(engine)) {}

// A width or height set through SetFormat wins; zero means the movie's own, decided separately for
// each. The palette comes back null, as palettised formats are refused by LayoutFor.
HRESULT DirectDrawMediaStream::GetFormat(ddraw::DDSURFACEDESC* format,
                                         std::shared_ptr<ddraw::Palette>* palette) {
    if (!format) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    if (!engine_->decoder) return MS_E_NOTINIT;
    *format = ddraw::DDSURFACEDESC{};
    format->dwFlags = ddraw::DDSD_CAPS | ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT | ddraw::DDSD_PIXELFORMAT;
    format->dwWidth = engine_->width ? engine_->width : ddraw::DWORD(engine_->decoder->Width());
    format->dwHeight = engine_->height ? engine_->height : ddraw::DWORD(engine_->decoder->Height());
    format->ddpfPixelFormat = engine_->format;
    format->ddsCaps.dwCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_SYSTEMMEMORY;
    if (palette) palette->reset();
    return S_OK;
}

// Width and height change only when their flags are set. Samples made earlier are not affected,
// since Update goes by the format of the sample's own surface.
HRESULT DirectDrawMediaStream::SetFormat(const ddraw::DDSURFACEDESC& format) {
    FrameLayout layout;
    if (!(format.dwFlags & ddraw::DDSD_PIXELFORMAT) || !LayoutFor(format.ddpfPixelFormat, &layout))
        return MS_E_INCOMPATIBLE;
    std::lock_guard lock(engine_->mutex);
    engine_->format = format.ddpfPixelFormat;
    if (format.dwFlags & ddraw::DDSD_WIDTH) engine_->width = format.dwWidth;
    if (format.dwFlags & ddraw::DDSD_HEIGHT) engine_->height = format.dwHeight;
    return S_OK;
}

HRESULT DirectDrawMediaStream::CreateSample(std::shared_ptr<ddraw::Surface> surface, const win::RECT* rect,
                                            DWORD, std::shared_ptr<StreamSample>* out) {
    if (!out || !surface) return E_POINTER;
    const ddraw::DDPIXELFORMAT& f = surface->Format();
    {
        std::lock_guard lock(engine_->mutex);
        const ddraw::DDPIXELFORMAT& want = engine_->format;
        // The red mask matters only at 16 bits, where 555 and 565 have the same bit count.
        if (f.dwRGBBitCount != want.dwRGBBitCount ||
            (f.dwRGBBitCount == 16 && f.dwRBitMask != want.dwRBitMask))
            return MS_E_INCOMPATIBLE;
    }
    const win::RECT whole{0, 0, win::LONG(surface->Width()), win::LONG(surface->Height())};
    const win::RECT r = rect ? *rect : whole;
    // Right and bottom are exclusive: on a surface 640 wide, right may be 640 but not 641. Update
    // computes addresses from this rectangle without checking it again.
    if (r.IsEmpty() || r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom)
        return E_INVALIDARG;
    *out = std::make_shared<StreamSample>(engine_, std::move(surface), r);
    return S_OK;
}

// ---- The multimedia stream.

MultiMediaStream::MultiMediaStream() : engine_(std::make_shared<Engine>()) {}
MultiMediaStream::~MultiMediaStream() = default;

HRESULT MultiMediaStream::Create(std::shared_ptr<MultiMediaStream>* out) {
    if (!out) return E_POINTER;
    out->reset();
    if (!g_installed) return REGDB_E_CLASSNOTREG;
    out->reset(new MultiMediaStream());
    return S_OK;
}

HRESULT MultiMediaStream::Initialize(STREAM_TYPE type, DWORD) {
    if (type != STREAMTYPE_READ) return E_INVALIDARG;
    std::lock_guard lock(engine_->mutex);
    engine_->initialized = true;
    return S_OK;
}

HRESULT MultiMediaStream::AddMediaStream(ddraw::DirectDraw* directDraw, PurposeId purpose, DWORD flags,
                                         std::shared_ptr<MediaStream>* out) {
    std::lock_guard lock(engine_->mutex);
    if (!engine_->initialized) return MS_E_NOTINIT;
    if (purpose == PurposeId::PrimaryVideo) {
        if (!directDraw) return E_POINTER;
        engine_->directDraw = directDraw;
        auto v = std::make_shared<DirectDrawMediaStream>(engine_);
        engine_->video = v;
        if (out) *out = v;
    } else {
        // OpenFile reads this once, so a later change has no effect on a movie already open.
        engine_->audioAdded = (flags & AMMSF_ADDDEFAULTRENDERER) != 0;
        auto a = std::make_shared<AudioMediaStream>();
        engine_->audioStream = a;
        if (out) *out = a;
    }
    return S_OK;
}

HRESULT MultiMediaStream::GetMediaStream(PurposeId purpose, std::shared_ptr<MediaStream>* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    if (purpose == PurposeId::PrimaryVideo)
        *out = engine_->video.lock();
    else
        *out = engine_->audioStream.lock();
    return *out ? S_OK : MS_E_NOSTREAM;
}

// The decoder is opened before the lock is taken, so a slow open does not hold up other calls, and
// a failed one leaves the present movie in place.
HRESULT MultiMediaStream::OpenFile(const std::string& path, DWORD) {
    if (path.empty()) return E_INVALIDARG;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return HRESULT_FILE_NOT_FOUND;
    std::string error;
    auto decoder = MovieDecoder::Open(path, &error);
    if (!decoder) return VFW_E_UNSUPPORTED_STREAM;
    Engine& e = *engine_;
    std::lock_guard lock(e.mutex);
    if (!e.initialized) return MS_E_NOTINIT;
    e.audio.reset();
    if (e.audioAdded && decoder->HasAudio()) {
        e.audio = CreateAudioOutput();
        if (e.audio->Start(decoder->AudioRate(), decoder->AudioChannels())) {
            // Paused to match STREAMSTATE_STOP below; SetState lets the sound run. If Start fails,
            // the movie plays without sound.
            e.audio->SetPaused(true);
            AudioOutput* out = e.audio.get();
            // The callback holds a bare pointer, so decoder and audio output have to be replaced
            // together, under one lock.
            decoder->SetAudioCallback([out](const int16_t* s, size_t n) { out->Write(s, n); });
        } else {
            e.audio.reset();
        }
    }
    e.decoder = std::move(decoder);
    // Playback starts afresh, while format, size and pacing set earlier carry over to the new
    // file.
    e.state = STREAMSTATE_STOP;
    e.baseUs = 0;
    e.firstPending = true;
    e.ended = false;
    e.broken = false;
    e.delivered = 0;
    return S_OK;
}

// Builds a description of the open movie on each call; no frames pass through it. A movie with
// sound and a renderer gives four filters. Without a renderer there are three, and the splitter's
// audio pin is marked unconnected.
HRESULT MultiMediaStream::GetFilterGraph(std::shared_ptr<FilterGraph>* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    if (!engine_->decoder) return MS_E_NOTINIT;
    std::vector<Filter> filters;
    const bool sound = engine_->decoder->HasAudio();
    Filter source{"File Source", {Pin{true, MajorType::Stream}}};
    Filter splitter{"Splitter", {Pin{true, MajorType::Stream}, Pin{true, MajorType::Video}}};
    // The splitter's audio pin is connected only when a renderer takes the sound.
    if (sound) splitter.pins.push_back(Pin{engine_->audio != nullptr, MajorType::Audio});
    filters.push_back(source);
    filters.push_back(splitter);
    filters.push_back(Filter{"Video Decoder", {Pin{true, MajorType::Video}, Pin{true, MajorType::Video}}});
    if (sound && engine_->audio)
        filters.push_back(Filter{"Default Audio Renderer", {Pin{true, MajorType::Audio}}});
    *out = std::make_shared<FilterGraph>(std::move(filters));
    return S_OK;
}

HRESULT MultiMediaStream::SetState(STREAM_STATE state) {
    Engine& e = *engine_;
    std::lock_guard lock(e.mutex);
    if (!e.decoder) return MS_E_NOTINIT;
    if (state == e.state) return S_OK;
    if (state == STREAMSTATE_RUN) {
        e.runStart = Clock::now();
        e.state = STREAMSTATE_RUN;
        if (e.audio) e.audio->SetPaused(false);
    } else {
        // Must come before the state changes, because NowUs counts elapsed time only while
        // running. After 3 s from position 0 this stores 3000000, and the next run goes on from
        // there.
        e.baseUs = e.NowUs();
        e.state = STREAMSTATE_STOP;
        if (e.audio) e.audio->SetPaused(true);
    }
    return S_OK;
}

HRESULT MultiMediaStream::GetState(STREAM_STATE* state) {
    if (!state) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    *state = engine_->state;
    return S_OK;
}

// Only a rewind is possible. The state is kept: a running stream goes on from 0, a stopped one may
// deliver one frame again. Once broken, it fails until OpenFile loads a movie.
HRESULT MultiMediaStream::Seek(STREAM_TIME time) {
    if (time != 0) return E_INVALIDARG;
    Engine& e = *engine_;
    std::lock_guard lock(e.mutex);
    if (!e.decoder) return MS_E_NOTINIT;
    if (e.audio) e.audio->Flush();
    if (e.broken || !e.decoder->SeekToStart()) {
        // Answering the end again would have the caller seek again on every update.
        e.broken = true;
        e.ended = false;
        return E_FAIL;
    }
    e.Rebase(0);
    e.ended = false;
    e.firstPending = true;
    return S_OK;
}

// Stream time counts 100 ns units, so 1500000 microseconds become 15000000. A duration that is not
// positive is still stored, but answered with S_FALSE.
HRESULT MultiMediaStream::GetDuration(STREAM_TIME* duration) {
    if (!duration) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    if (!engine_->decoder) return MS_E_NOTINIT;
    *duration = engine_->decoder->DurationMicroseconds() * 10;
    return engine_->decoder->DurationMicroseconds() > 0 ? S_OK : S_FALSE;
}

// Reads the clock, not the last frame, so it keeps advancing after the end for as long as the
// stream runs.
HRESULT MultiMediaStream::GetTime(STREAM_TIME* time) {
    if (!time) return E_POINTER;
    std::lock_guard lock(engine_->mutex);
    *time = engine_->NowUs() * 10;
    return S_OK;
}

void MultiMediaStream::SetRealTimePacing(bool paced) {
    std::lock_guard lock(engine_->mutex);
    engine_->paced = paced;
}

// Counts since the last OpenFile; a rewind does not reset it.
uint64_t MultiMediaStream::FramesDelivered() const {
    std::lock_guard lock(engine_->mutex);
    return engine_->delivered;
}

} // namespace dshow
