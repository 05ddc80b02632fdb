// Builds expected byte images at literal offsets, independent of the layout tables under test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

struct Golden {
    std::vector<uint8_t> bytes;
    explicit Golden(size_t size) : bytes(size, 0) {}
    void u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + i) = uint8_t(v >> (8 * i));
    }
    void words(size_t at, std::initializer_list<uint32_t> vs) {
        for (uint32_t v : vs) {
            u32(at, v);
            at += 4;
        }
    }
    void text(size_t at, std::string_view s) {
        for (size_t i = 0; i < s.size(); ++i)
            bytes.at(at + i) = uint8_t(s[i]);
    }
};
