// Multimedia streaming of the DirectShow stand-in, over FFmpeg: a stream object that opens a movie
// file, its primary video stream rendered into DirectDraw surfaces through stream samples, and its
// primary audio stream played by the default audio renderer (audio_output.h). The filter graph is
// kept only as far as a caller needs it to see whether an audio pin is connected.
//
// Timing: a running stream has a clock; a sample's Update waits until its frame is due, so the
// frame rate bounds a loop that updates back to back. A stopped stream keeps its position; Update on
// it gives the first frame after an open or a seek and MS_E_NOTRUNNING after that.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddraw/directdraw.h"
#include "platform/ddraw/surface.h"
#include "platform/ddraw/types.h"

namespace dshow {

using HRESULT = int32_t;
using DWORD = uint32_t;
using STREAM_TIME = int64_t; // 100 ns units

constexpr HRESULT MakeResult(uint32_t v) {
    return static_cast<HRESULT>(v);
}
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT MS_S_ENDOFSTREAM = 0x40003;
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
constexpr HRESULT E_POINTER = MakeResult(0x80004003);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeResult(0x80070002);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeResult(0x8004025F);
constexpr HRESULT MS_E_NOSTREAM = MakeResult(0x80040403);
constexpr HRESULT MS_E_INCOMPATIBLE = MakeResult(0x80040405);
constexpr HRESULT MS_E_NOTINIT = MakeResult(0x80040407);
constexpr HRESULT MS_E_NOTRUNNING = MakeResult(0x8004040A);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

enum STREAM_TYPE { STREAMTYPE_READ = 0 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };
enum class PurposeId { PrimaryVideo, PrimaryAudio }; // MSPID_PrimaryVideo, MSPID_PrimaryAudio

constexpr DWORD AMMSF_NOGRAPHTHREAD = 0x1;      // Initialize
constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1; // AddMediaStream

enum class MajorType { Stream, Video, Audio };

struct Pin {
    bool connected = false;
    MajorType connectionMajorType = MajorType::Stream;
};
struct Filter {
    std::string name;
    std::vector<Pin> pins;
};
class FilterGraph {
  public:
    explicit FilterGraph(std::vector<Filter> filters) : filters_(std::move(filters)) {}
    const std::vector<Filter>& Filters() const { return filters_; }

  private:
    std::vector<Filter> filters_;
};

// Whether the streaming components are there (CoCreateInstance of the filter graph). Tests turn it off.
HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* out);
void SetStreamingInstalled(bool installed);

struct Engine;
class DirectDrawMediaStream;

class MediaStream {
  public:
    virtual ~MediaStream() = default;
    PurposeId Purpose() const { return purpose_; }
    // QueryInterface for IDirectDrawMediaStream: null for the audio stream.
    virtual DirectDrawMediaStream* AsDirectDraw() { return nullptr; }

  protected:
    explicit MediaStream(PurposeId purpose) : purpose_(purpose) {}

  private:
    PurposeId purpose_;
};

class StreamSample {
  public:
    explicit StreamSample(std::shared_ptr<Engine> engine, std::shared_ptr<ddraw::Surface> surface,
                          win::RECT rect);
    // Synchronous: writes the next frame into the surface. S_OK, MS_S_ENDOFSTREAM after the last frame
    // (the surface keeps it), MS_E_NOTRUNNING on a stopped stream, or a failure: E_FAIL for good once a
    // seek back to the start has failed.
    HRESULT Update(DWORD flags);
    const std::shared_ptr<ddraw::Surface>& Surface() const { return surface_; }

  private:
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<ddraw::Surface> surface_;
    win::RECT rect_;
};

class DirectDrawMediaStream : public MediaStream {
  public:
    explicit DirectDrawMediaStream(std::shared_ptr<Engine> engine);
    DirectDrawMediaStream* AsDirectDraw() override { return this; }
    // The frame size with the pixel format frames come in (32-bit unless SetFormat chose another);
    // palette: null (true-colour frames have none). MS_E_NOTINIT before a file is open.
    HRESULT GetFormat(ddraw::DDSURFACEDESC* format, std::shared_ptr<ddraw::Palette>* palette);
    // 16 (5-6-5 or 5-5-5), 24 or 32 bits; a size in the description scales the frames.
    HRESULT SetFormat(const ddraw::DDSURFACEDESC& format);
    // A sample that writes frames into surface (whose pixel format must be the stream's); rect null = all.
    HRESULT CreateSample(std::shared_ptr<ddraw::Surface> surface, const win::RECT* rect, DWORD flags,
                         std::shared_ptr<StreamSample>* out);

  private:
    std::shared_ptr<Engine> engine_;
};

class MultiMediaStream {
  public:
    // CoCreateInstance of the multimedia stream; fails when streaming is not installed.
    static HRESULT Create(std::shared_ptr<MultiMediaStream>* out);
    ~MultiMediaStream();

    HRESULT Initialize(STREAM_TYPE type, DWORD flags);
    // Video needs the DirectDraw object frames are drawn with; audio with AMMSF_ADDDEFAULTRENDERER plays
    // through the default renderer.
    HRESULT AddMediaStream(ddraw::DirectDraw* directDraw, PurposeId purpose, DWORD flags,
                           std::shared_ptr<MediaStream>* out);
    HRESULT GetMediaStream(PurposeId purpose, std::shared_ptr<MediaStream>* out);
    HRESULT OpenFile(const std::string& path, DWORD flags);
    // The graph of the open file: a source, a video decoder and, when the file has sound and the audio
    // stream was added, an audio renderer whose input pin carries audio.
    HRESULT GetFilterGraph(std::shared_ptr<FilterGraph>* out);

    HRESULT SetState(STREAM_STATE state);
    HRESULT GetState(STREAM_STATE* state);
    // Only 0 (the start) is needed and supported. E_FAIL when the file cannot be read again.
    HRESULT Seek(STREAM_TIME time);
    HRESULT GetDuration(STREAM_TIME* duration);
    // Current stream time.
    HRESULT GetTime(STREAM_TIME* time);

    // Tests: frames come at once instead of when they are due.
    void SetRealTimePacing(bool paced);
    // Tests: how many frames have been written into samples since the open.
    uint64_t FramesDelivered() const;

  private:
    MultiMediaStream();
    std::shared_ptr<Engine> engine_;
};

} // namespace dshow
