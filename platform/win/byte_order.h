// Little-endian readers and writers for fixed records and wire messages. Records are read and
// written field by field through these, never by copying structs, so layout never depends on
// the compiler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace le {

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t GetI16(const uint8_t* p) { return int16_t(Get16(p)); }
inline int32_t GetI32(const uint8_t* p) { return int32_t(Get32(p)); }
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads a byte span front to back. A read past the end yields zeros and clears ok(); callers
// check ok() once after a run of reads.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    void seek(size_t pos) {
        if (pos > data_.size()) ok_ = false;
        else pos_ = pos;
    }
    void skip(size_t n) { take(n); }

    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16() {
        const uint8_t* p = take(2);
        return p ? Get16(p) : 0;
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? Get32(p) : 0;
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    bool bytes(void* out, size_t n) {
        const uint8_t* p = take(n);
        if (!p) {
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, p, n);
        return true;
    }
    // The next n bytes in place (empty span and ok() false when fewer remain).
    std::span<const uint8_t> span(size_t n) {
        const uint8_t* p = take(n);
        return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
    }

private:
    const uint8_t* take(size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends little-endian fields to a byte vector.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        uint8_t b[2];
        Put16(b, v);
        out_.insert(out_.end(), b, b + 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        Put32(b, v);
        out_.insert(out_.end(), b, b + 4);
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    // A fixed-size, zero-padded string field. Callers refuse text that does not fit first;
    // here it is cut to leave room for the terminator.
    void fixedString(std::string_view s, size_t field) {
        size_t n = s.size() < field ? s.size() : (field ? field - 1 : 0);
        bytes(s.data(), n);
        zeros(field - n);
    }
    size_t size() const { return out_.size(); }

private:
    std::vector<uint8_t>& out_;
};

// A fixed-size string field read back: the text up to the first NUL, or nullopt-like empty
// flag when the field holds no terminator (outside input must be rejected then).
inline bool ReadFixedString(std::span<const uint8_t> field, std::string& out) {
    const void* nul = std::memchr(field.data(), 0, field.size());
    if (!nul) return false;
    out.assign(reinterpret_cast<const char*>(field.data()),
               size_t(static_cast<const uint8_t*>(nul) - field.data()));
    return true;
}

} // namespace le
