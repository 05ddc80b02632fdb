// GPFImage: a GPF picture in memory (see GPFCodec.h for the format), loaded from a file, an open
// stream or a "GPF" resource, and parsed into pointers to its successor table, code stream and
// escaped bytes. Loading checks every size against the bytes read, so a damaged file gives no picture.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/GPFCodec.h"
#include "platform/win/types.h"

class GPFImage {
  public:
    GPFImage() = default;
    explicit GPFImage(const char* path) { LoadFile(path); }
    explicit GPFImage(int resourceId) { LoadResourceId(resourceId); }
    GPFImage(const GPFImage&) = delete;
    GPFImage& operator=(const GPFImage&) = delete;

    // Frees the data unless it is a resource's, and clears every field.
    virtual void Reset();
    virtual ~GPFImage();
    // Two slots that do nothing.
    virtual win::BOOL ReservedSlot1(int) { return TRUE; }
    virtual win::BOOL ReservedSlot2(int) { return TRUE; }
    // A single picture read from an open file at its current position, then Parse.
    virtual win::BOOL LoadStream(std::FILE* file);
    virtual win::BOOL LoadFile(const char* path);
    virtual win::BOOL LoadResourceId(int id);
    // The "GPF" resource of that name; TRUE when it was found and parses.
    virtual win::BOOL LoadResourceName(std::string_view name);
    // Finds the table, code stream and escaped bytes in the data; FALSE (pointers null) when damaged.
    virtual win::BOOL Parse();
    virtual uint32_t CodeSize() const { return codeSize_; }
    virtual uint16_t TableSize() const { return tableSize_; }
    // The palette: right after the escaped bytes. Null without a parsed picture.
    virtual const uint8_t* PaletteData() const;

    // Takes over a single picture's bytes (an encoder's output) and parses them.
    win::BOOL LoadMemory(std::vector<uint8_t> bytes);
    bool IsResource() const { return isResource_ != 0; }
    // The checked picture, null until Parse succeeds.
    const gpf::View* View() const { return view_ ? &*view_ : nullptr; }
    std::span<const uint8_t> Data() const { return {data_, dataSize_}; }
    const uint8_t* CodeStream() const { return codeStream_; }
    const uint8_t* Table() const { return table_; }
    const uint8_t* EscapedBytes() const { return escaped_; }

  private:
    win::BOOL LoadResource(std::span<const uint8_t> data);

    uint8_t isResource_ = 0;
    const uint8_t* data_ = nullptr;
    uint32_t codeSize_ = 0;
    uint16_t tableSize_ = 0;
    const uint8_t* codeStream_ = nullptr;
    const uint8_t* table_ = nullptr;
    const uint8_t* escaped_ = nullptr;

    size_t dataSize_ = 0;
    std::vector<uint8_t> owned_;
    std::optional<gpf::View> view_;
};

// Writes a single picture (header, table, code stream, escaped bytes, palette) through a temporary
// file and a rename. FALSE when the picture is not parsed or the file cannot be written.
win::BOOL WriteGPFFile(const char* path, const GPFImage& image);

// Reads a picture with frames (header, frame table, shared table, code streams, escaped bytes,
// palette) and checks it; nullopt for a missing, short or damaged file. Parse the result with
// gpf::Parse(bytes, true).
std::optional<std::vector<uint8_t>> ReadGPFFramesFile(const char* path);
