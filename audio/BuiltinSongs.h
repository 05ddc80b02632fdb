// The built-in songs: row 0 "None", rows 1-20 the "MIDI" resources 50-69 with their titles.
#pragma once
#include <array>
#include <cstdint>

struct BuiltinSong {
    uint16_t resourceId;
    char title[20]; // at most 19 characters, NUL-padded
};

constexpr int kBuiltinSongCount = 20;
extern const std::array<BuiltinSong, kBuiltinSongCount + 1> BuiltinSongTable;
