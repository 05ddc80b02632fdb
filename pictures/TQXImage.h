// TQX pictures: frames of 8-bit palette pixels, each row run-length coded (skip, fill, copy), drawn
// straight into locked surface memory. A picture re-codes itself once into a deeper surface's pixel
// format the first time it is drawn there.
//
// TQX data comes from users and, in network games, from the host: everything is checked against the
// data's size when it is loaded, and the drawing code is bounded by each row's bytes and clipped on
// all four edges of the destination.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

class DDSurface;

// Pixel value forms. Stored pictures are always TQXIndex8; the others exist only in memory after
// TQXImage::ConvertToSurfaceFormat.
enum TQXPixelFormat : int {
    TQXIndex8 = 0,
    TQX555 = 1, // bit 15 set
    TQX565 = 2,
    TQXBgr24 = 3,
    TQXBgr32 = 4, // blue, green, red, 0
};
int TQXBytesPerPixel(int format);
// The pixel code of a surface: 16-bit 5-5-5 1, 16-bit 5-6-5 2, 24-bit 3, 32-bit 4, anything else 0.
int SurfacePixelCode(const DDSurface& surface);

constexpr size_t kTQXOffsetsAt = 808; // the frame offsets follow the 808-byte header
constexpr size_t kTQXPaletteAt = 40;  // 256 x (red, green, blue)
constexpr size_t kTQXFrameHeaderSize = 20;
constexpr int kTQXVersion = 2;
constexpr int kTQXMaxRun = 4095; // the longest run a header can count

// Run types (the low two bits of a run header).
constexpr uint8_t kTQXSkip = 0;
constexpr uint8_t kTQXSkip1 = 1;
constexpr uint8_t kTQXFill = 2;
constexpr uint8_t kTQXCopy = 3;

// ---- The writer.
struct TQXCell {
    uint8_t type = kTQXSkip; // run type 0-3
    uint8_t value = 0;
};
// Cells from the first that share its type (and, unless the type is copy, its value); at most
// kTQXMaxRun and at most count.
size_t TQXRunLength(const TQXCell* cells, size_t count);
// One header byte (length << 4 | type) below 16, (type | 4, length) up to 255, else
// (((length >> 4) & 0xF0) | 8 | type, length & 0xFF). Returns the bytes written (1 or 2); 0 for a
// length above kTQXMaxRun.
size_t TQXEncodeRunHeader(uint8_t type, size_t length, uint8_t* out);
// Codes width x height cells row by row in the given order (a caller passes the bottom row first)
// into a frame: header, row offsets, row data. False for sizes beyond 16 bits or a bad run type.
bool TQXEncodeFrame(int width, int height, const TQXCell* cells, std::vector<uint8_t>& frameOut);

// ---- Row decoders. Each reads only the row's bytes and writes only within its limits.
// Expands one coded 8-bit row into destination[0 .. width): runs beyond width are cut off.
void TQXRowDecoder(uint8_t* destination, const uint8_t* row, uint16_t length, int width = 65535);
// The same rules; kept as the second decoder of the format.
void TQXDecodeRowC(uint8_t* destination, const uint8_t* row, uint16_t length, int width = 65535);
// Like TQXRowDecoder, but skip runs of type 0 copy their pixels from the same place of reference.
void TQXDecodeRowDelta(uint8_t* destination, const uint8_t* row, const uint8_t* reference, uint16_t length,
                       int width = 65535);
// Copies count bytes, leaving the destination byte wherever the source byte is 254.
void TQXCopyKeyed(uint8_t* destination, const uint8_t* source, size_t count);

// Reads a whole TQX file into out after checking it; 1, or -1 when it cannot be opened, 0 when
// it is damaged or too large.
int TQXReadFile(const char* path, std::vector<uint8_t>& out);

// How a file that cannot be opened is told to the user (a message box, text and caption). The
// shell installs its own; the default writes to standard error.
using TQXNoticeFn = void (*)(const std::string& text, const char* caption);
void SetTQXLoadFailureNotice(TQXNoticeFn fn);

class TQXImage {
  public:
    TQXImage();
    explicit TQXImage(const char* path);
    explicit TQXImage(int resourceId);
    ~TQXImage();
    TQXImage(const TQXImage&) = delete;
    TQXImage& operator=(const TQXImage&) = delete;

    // 1 loaded; 0 no memory, or the file is damaged; -1 it cannot be opened (after the notice
    // "%s: No such file, or sharing violation?", caption "TQX Load Failure").
    int LoadFile(const char* path);
    // Resource type "TQX"; the data stays the resource's (borrowed). 1, or -1 when missing or damaged.
    int LoadResource(int id, void* module = nullptr);
    int LoadResource(std::string_view name, void* module = nullptr);
    // A whole stored picture, checked. borrow: keep a view of the bytes instead of a copy (they must
    // outlive the picture). 1, or 0 when the data is damaged.
    int LoadMemory(std::span<const uint8_t> data, bool borrow);
    void Free();
    bool IsLoaded() const { return data_ != nullptr; }

    // Draws a frame with its top-left corner at (x, y) plus the surface's drawing offset, converting
    // the picture first when the surface is deeper. Clipped to the surface. Returns 0.
    int Draw(DDSurface& surface, int frame, int x, int y);
    // Re-codes every frame into the surface's pixel format. FALSE (nothing changed) without a surface,
    // for an 8-bit surface when the data is converted, or for a damaged row.
    win::BOOL ConvertToSurfaceFormat(DDSurface* surface);
    win::BOOL ConvertToPixelFormat(int code);

    // Draws into locked memory: rows a pitch apart, surfaceWidth x surfaceHeight pixels of this
    // picture's format. Returns the rows drawn. A stored row of length 0 ends the frame.
    int BlitFrame(uint8_t* pixels, int frame, int x, int y, int pitch, int surfaceWidth,
                  int surfaceHeight) const;
    // One coded row of the given format drawn with its first pixel at x of destinationRow, writing
    // only pixels in [clipLeft, clipRight).
    static void BlitRow(int format, uint8_t* destinationRow, int x, int clipLeft, int clipRight,
                        const uint8_t* row, size_t length);

    int FrameCount() const { return int(frames_.size()); }
    uint16_t FrameWidth(int frame) const;
    uint16_t FrameHeight(int frame) const;
    win::SIZE FrameSize(int frame) const;
    uint16_t Width() const;
    uint16_t Height() const;
    int PixelFormat() const;
    // 256 x (red, green, blue) from the header; empty when nothing is loaded.
    std::span<const uint8_t> Palette() const;
    // The coded bytes of a row counted from the top of the frame (empty when out of range).
    std::span<const uint8_t> GetRow(int frame, int row) const;
    std::span<const uint8_t> Data() const { return {data_, size_}; }
    bool Borrowed() const { return borrowed_; }

  private:
    struct Frame {
        size_t offset = 0; // from the start of the data
        uint32_t size = 0;
        uint16_t width = 0;
        uint16_t height = 0;
    };
    // Stored row r of a frame (0 = the bottom row): its bytes.
    std::span<const uint8_t> StoredRow(const Frame& f, int r) const;

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> owned_;
    std::vector<Frame> frames_;
    bool borrowed_ = false;
};
