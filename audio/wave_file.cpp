/*
 * Loads a WAVE file into memory and walks its chunks, copying out the format and the samples, then
 * accepts only 8- or 16-bit PCM in mono or stereo. ReadWaveFile handles the disk and the size
 * limit and leaves all parsing to ReadWaveData. After FALSE the format may already be filled in,
 * so callers must go by the return value.
 */
#include "audio/wave_file.h"

#include <cstring>
#include <fstream>

#include "platform/win/byte_order.h"

namespace {

constexpr size_t kMaxWaveFile = 64u << 20;

bool IsId(std::span<const uint8_t> s, const char* id) {
    // The length is tested first, so memcmp never reads past a span shorter than four bytes.
    return s.size() == 4 && std::memcmp(s.data(), id, 4) == 0;
}

} // namespace

win::BOOL ReadWaveData(std::span<const uint8_t> file, dsound::WAVEFORMATEX& format,
                       std::vector<uint8_t>& data) {
    format = dsound::WAVEFORMATEX{};
    data.clear();
    le::Reader r(file);
    if (!IsId(r.span(4), "RIFF")) return FALSE;
    r.u32(); // the RIFF size: chunks are bounded by the file itself
    if (!IsId(r.span(4), "WAVE") || !r.ok()) return FALSE;

    bool haveFormat = false;
    bool haveData = false;
    // A chunk header takes 8 bytes, four of id and four of size; a shorter tail is ignored.
    while (r.remaining() >= 8) {
        std::span<const uint8_t> id = r.span(4);
        uint32_t size = r.u32();
        // Tested before the body is taken, so a size field of nearly 4 GiB in a small file cannot
        // reach past its end.
        if (size > r.remaining()) {
            // A cut-off chunk: fatal unless everything needed was already read.
            if (haveFormat && haveData) break;
            return FALSE;
        }
        std::span<const uint8_t> body = r.span(size);
        if (IsId(id, "fmt ")) {
            if (size < dsound::kPcmWaveFormatSize) return FALSE;
            le::Reader f(body);
            format = dsound::WAVEFORMATEX{};
            format.wFormatTag = f.u16();
            format.nChannels = f.u16();
            format.nSamplesPerSec = f.u32();
            format.nAvgBytesPerSec = f.u32();
            format.nBlockAlign = f.u16();
            format.wBitsPerSample = f.u16();
            // The 16-byte form has no cbSize; it then keeps the 0 from the reset above.
            if (size >= dsound::kWaveFormatExSize) format.cbSize = f.u16();
            haveFormat = true;
        } else if (IsId(id, "data") && !haveData) {
            if (!haveFormat) return FALSE; // samples without a format cannot be played
            data.assign(body.begin(), body.end());
            haveData = true;
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by one pad byte, which the
        // size does not count. Without the skip the next id would be read one byte early.
        if (size & 1) {
            if (r.remaining() == 0) break; // a missing final pad byte loses nothing
            r.skip(1);
        }
    }
    if (!haveFormat || !haveData) {
        data.clear();
        return FALSE;
    }
    const auto& f = format;
    // The block size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. The
    // samples must then fill at least one such block.
    bool pcm = f.wFormatTag == dsound::WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
               (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec != 0 &&
               f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
    if (!pcm || data.size() < f.nBlockAlign) {
        data.clear();
        return FALSE;
    }
    return TRUE;
}

win::BOOL ReadWaveFile(const std::string& path, dsound::WAVEFORMATEX& format, std::vector<uint8_t>& data) {
    format = dsound::WAVEFORMATEX{};
    data.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return FALSE;
    std::streamoff length = in.tellg();
    // A failed tellg gives -1. The limit is checked before the buffer is allocated, and a file of
    // exactly 64 MiB still passes.
    if (length < 0 || size_t(length) > kMaxWaveFile) return FALSE;
    std::vector<uint8_t> file(static_cast<size_t>(length));
    // The stream was opened at its end to learn the length, so it must go back to the start before
    // the read.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), length)) return FALSE;
    return ReadWaveData(file, format, data);
}
