// The RIFF WAVE reader of the effects. It takes only well-formed files: a "fmt " chunk of at
// least 16 bytes before a complete "data" chunk; chunks of odd size carry their pad byte.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/dsound/wave_format.h"
#include "platform/win/types.h"

// Parses a WAVE file held in memory. On success `format` holds the file's format (fields the
// file leaves out are 0) and `data` the samples of the first "data" chunk.
win::BOOL ReadWaveData(std::span<const uint8_t> file, dsound::WAVEFORMATEX& format,
                       std::vector<uint8_t>& data);

// Reads and parses the file at `path` (at most 64 MiB).
win::BOOL ReadWaveFile(const std::string& path, dsound::WAVEFORMATEX& format, std::vector<uint8_t>& data);
