// A movie file read with FFmpeg: its first video stream decoded frame by frame and converted to a
// surface's pixel format, and its first audio stream decoded to 16-bit PCM (mono or stereo) for the
// audio output. Not thread-safe: one owner drives it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dshow {

// Pixel layouts a frame can be converted to.
enum class FrameLayout {
    Bgr0,   // 32 bits: bytes blue, green, red, unused
    Bgr24,  // 24 bits: bytes blue, green, red
    Rgb565, // 16 bits little-endian 5-6-5
    Rgb555, // 16 bits little-endian 5-5-5 with bit 15 set, as the game's 5-5-5 pixels
};

class MovieDecoder {
  public:
    // Null when the file cannot be opened or has no decodable video; *error says why.
    static std::unique_ptr<MovieDecoder> Open(const std::string& path, std::string* error);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // 0 after a rewind that could not read the file again.
    int Width() const;
    int Height() const;
    // 0 when the container does not say.
    int64_t DurationMicroseconds() const;
    bool HasAudio() const;
    int AudioRate() const;
    int AudioChannels() const;

    // PCM met while demuxing goes here (interleaved, frames = samples per channel).
    using AudioCallback = std::function<void(const int16_t* samples, size_t frames)>;
    void SetAudioCallback(AudioCallback callback);

    enum class Step { Frame, End, Error };
    // Decodes the next video frame; *pts is its time in microseconds from the start.
    Step NextFrame(int64_t* pts);
    // The last decoded frame scaled to width x height into rows pitch bytes apart.
    bool ConvertFrame(uint8_t* pixels, int pitch, int width, int height, FrameLayout layout);
    // Back to the first frame. A file that cannot seek is opened again; when that fails the result is
    // false and from then on NextFrame gives only Error.
    bool SeekToStart();

  private:
    struct Impl;
    explicit MovieDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace dshow
