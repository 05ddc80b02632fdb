// Layout tables of the fixed records: every field's offset and size in the stored byte image.
// The tables are checked at compile time (each field starts where the one before ends, the last
// one ends at the record's size), and the field writers and readers below refuse, at compile
// time, a field whose size does not match the value written into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string> // byte_order.h uses std::string without including it

#include "platform/win/byte_order.h"
#include "platform/win/types.h"

namespace shell::layout {

struct Field {
    size_t id;
    const char* name;
    size_t offset;
    size_t size;
};

// True when the table lists its fields in id order, back to back from 0 to total.
template <size_t N> constexpr bool Contiguous(const Field (&fields)[N], size_t total) {
    size_t at = 0;
    for (size_t i = 0; i < N; ++i) {
        if (fields[i].id != i || fields[i].offset != at || fields[i].size == 0) return false;
        at += fields[i].size;
    }
    return at == total;
}

// Field access by id: each record's layout header provides a constexpr FieldFor(id) overload for
// its own id enum, found by argument-dependent lookup.
template <auto id> void PutU32(uint8_t* image, uint32_t v) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 4);
    le::Put32(image + f.offset, v);
}
template <auto id> void PutI32(uint8_t* image, int32_t v) {
    PutU32<id>(image, uint32_t(v));
}
template <auto id, typename T, size_t N> void PutWords(uint8_t* image, const T (&v)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(sizeof(T) == 4 && f.size == 4 * N);
    for (size_t i = 0; i < N; ++i)
        le::Put32(image + f.offset + 4 * i, uint32_t(v[i]));
}
template <auto id, size_t N> void PutBytes(uint8_t* image, const char (&v)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == N);
    std::memcpy(image + f.offset, v, N);
}
template <auto id> void PutRect(uint8_t* image, const win::RECT& r) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 16);
    le::Put32(image + f.offset, uint32_t(r.left));
    le::Put32(image + f.offset + 4, uint32_t(r.top));
    le::Put32(image + f.offset + 8, uint32_t(r.right));
    le::Put32(image + f.offset + 12, uint32_t(r.bottom));
}
template <auto id, size_t N> void PutRects(uint8_t* image, const win::RECT (&r)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 16 * N);
    for (size_t i = 0; i < N; ++i) {
        le::Put32(image + f.offset + 16 * i, uint32_t(r[i].left));
        le::Put32(image + f.offset + 16 * i + 4, uint32_t(r[i].top));
        le::Put32(image + f.offset + 16 * i + 8, uint32_t(r[i].right));
        le::Put32(image + f.offset + 16 * i + 12, uint32_t(r[i].bottom));
    }
}

template <auto id> uint32_t GetU32(const uint8_t* image) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 4);
    return le::Get32(image + f.offset);
}
template <auto id> int32_t GetI32(const uint8_t* image) {
    return int32_t(GetU32<id>(image));
}
template <auto id, typename T, size_t N> void GetWords(const uint8_t* image, T (&v)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(sizeof(T) == 4 && f.size == 4 * N);
    for (size_t i = 0; i < N; ++i)
        v[i] = T(le::Get32(image + f.offset + 4 * i));
}
template <auto id, size_t N> void GetBytes(const uint8_t* image, char (&v)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == N);
    std::memcpy(v, image + f.offset, N);
}
template <auto id> void GetRect(const uint8_t* image, win::RECT& r) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 16);
    r.left = le::GetI32(image + f.offset);
    r.top = le::GetI32(image + f.offset + 4);
    r.right = le::GetI32(image + f.offset + 8);
    r.bottom = le::GetI32(image + f.offset + 12);
}
template <auto id, size_t N> void GetRects(const uint8_t* image, win::RECT (&r)[N]) {
    constexpr Field f = FieldFor(id);
    static_assert(f.size == 16 * N);
    for (size_t i = 0; i < N; ++i) {
        r[i].left = le::GetI32(image + f.offset + 16 * i);
        r[i].top = le::GetI32(image + f.offset + 16 * i + 4);
        r[i].right = le::GetI32(image + f.offset + 16 * i + 8);
        r[i].bottom = le::GetI32(image + f.offset + 16 * i + 12);
    }
}

} // namespace shell::layout
