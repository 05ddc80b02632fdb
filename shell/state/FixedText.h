// Zero-terminated text in the fixed character fields of the stored records.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

namespace shell {

// The longest path a 260-byte path field holds, its terminator not counted.
constexpr size_t kMaxPathField = 260;

// Stores text with its terminator in a fixed field. Text that does not fit whole is refused (the
// field is left as it was): a path cut short would name another file.
template <size_t N> bool StoreFixedText(char (&field)[N], std::string_view text) {
    if (text.size() >= N || text.find('\0') != std::string_view::npos) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// The text of a fixed field up to its terminator; a field without one yields all N bytes (only
// a record that failed its checks can hold such a field).
template <size_t N> std::string_view FixedText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    return std::string_view(field, nul ? size_t(static_cast<const char*>(nul) - field) : N);
}

template <size_t N> bool IsTerminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

} // namespace shell
