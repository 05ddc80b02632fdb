// The PCM wave format record: the 18-byte "fmt " block of a RIFF WAVE file.
#pragma once
#include <cstdint>

namespace dsound {

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    friend bool operator==(const WAVEFORMATEX&, const WAVEFORMATEX&) = default;
};

// Size of the record as stored in files (the struct above may be padded).
constexpr uint32_t kWaveFormatExSize = 18;
// Size of the part every PCM file carries (without cbSize).
constexpr uint32_t kPcmWaveFormatSize = 16;

} // namespace dsound
