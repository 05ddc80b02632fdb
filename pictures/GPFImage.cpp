/*
 * Loads GPF pictures from files, resources or memory and writes them back. The loaders clear the
 * object, point data_ and dataSize_ at the bytes (held in owned_, or a resource's in place) and
 * end in Parse, which sets the view and the pointers into that data. A file is read in two steps:
 * the fixed header gives the total size, which is compared with what the file still holds before
 * the rest is allocated and read. Pictures with frames bypass the class and come back as checked
 * bytes.
 */
#include "pictures/GPFImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/win/atomic_file.h"
#include "platform/win/byte_order.h"
#include "platform/win/native_ui.h"
#include "platform/win/resources.h"

namespace {

constexpr size_t kPaletteRoom = 768;

// Bytes left in a file from its position, or SIZE_MAX when it cannot be told (a pipe).
size_t BytesLeft(std::FILE* file) {
    // Measured by seeking to the end and back, so the caller's next read continues where it left
    // off. With SIZE_MAX the callers' size test passes and a short read decides instead.
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return SIZE_MAX;
    const long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return end >= at ? size_t(end - at) : 0;
}

bool ReadExactly(std::FILE* file, uint8_t* out, size_t size) {
    return size == 0 || std::fread(out, 1, size, file) == size;
}

void OutOfMemory() {
    win::MessageBox(nullptr, "Not enough memory for GPF build buffer", "oops", win::MB_OK);
}

} // namespace

// A virtual call from a destructor runs this class's Reset, not a derived override.
GPFImage::~GPFImage() {
    Reset();
}

void GPFImage::Reset() {
    // Tested before the flag is cleared below. Assigning a fresh vector releases the memory, which
    // clear() would keep as capacity.
    if (!isResource_) owned_ = std::vector<uint8_t>();
    isResource_ = 0;
    data_ = nullptr;
    codeSize_ = 0;
    tableSize_ = 0;
    codeStream_ = table_ = escaped_ = nullptr;
    dataSize_ = 0;
    view_.reset();
}

win::BOOL GPFImage::LoadStream(std::FILE* file) {
    Reset();
    if (!file) return FALSE;
    uint8_t head[gpf::kHeaderSize];
    if (!ReadExactly(file, head, sizeof head)) return FALSE;
    const gpf::Header header = gpf::ReadHeader(head);
    const auto total = gpf::ExpectedSize(header, 1, false);
    if (!total) return FALSE;
    const size_t palette = 3 * size_t(header.paletteCount);
    const size_t body = *total - gpf::kHeaderSize; // table, code stream, escaped bytes, palette
    // A header that asks for more than the file holds is refused before anything is allocated.
    if (BytesLeft(file) < body) return FALSE;
    std::vector<uint8_t> data;
    try {
        // The file's own palette size is swapped for the full 768 bytes. With 16 colours, 48 bytes
        // are read and the 720 after them stay zero.
        data.assign(*total - palette + kPaletteRoom, 0);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
        return FALSE;
    }
    std::copy(head, head + sizeof head, data.begin());
    if (!ReadExactly(file, data.data() + gpf::kHeaderSize, body)) return FALSE;
    // Ownership moves first, so that data_ points into the member and not into the local vector.
    owned_ = std::move(data);
    data_ = owned_.data();
    dataSize_ = owned_.size();
    return Parse();
}

win::BOOL GPFImage::LoadFile(const char* path) {
    Reset();
    if (!path || !*path) return FALSE;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return FALSE;
    const win::BOOL ok = LoadStream(f);
    std::fclose(f);
    return ok;
}

win::BOOL GPFImage::LoadResourceId(int id) {
    Reset();
    const auto data = win::FindResource("GPF", id);
    return data ? LoadResource(*data) : FALSE;
}

win::BOOL GPFImage::LoadResourceName(std::string_view name) {
    Reset();
    const auto data = win::FindResource("GPF", name);
    return data ? LoadResource(*data) : FALSE;
}

// Expects a Reset object, as both callers provide. The bytes are not copied, so they must stay
// valid while the picture is in use.
win::BOOL GPFImage::LoadResource(std::span<const uint8_t> data) {
    isResource_ = 1;
    data_ = data.data();
    dataSize_ = data.size();
    return Parse();
}

win::BOOL GPFImage::LoadMemory(std::vector<uint8_t> bytes) {
    Reset();
    owned_ = std::move(bytes);
    data_ = owned_.data();
    dataSize_ = owned_.size();
    return Parse();
}

// Clears the derived fields first, so a failure leaves them null or zero, while data_ and
// dataSize_ keep the rejected bytes.
win::BOOL GPFImage::Parse() {
    codeSize_ = 0;
    tableSize_ = 0;
    codeStream_ = table_ = escaped_ = nullptr;
    view_ = gpf::Parse(Data(), false);
    if (!view_) return FALSE;
    codeSize_ = uint32_t(view_->codeStreamSize);
    tableSize_ = uint16_t(view_->table.size());
    // The parts lie back to back after the header: a 100-byte table and a 500-byte code stream put
    // escaped_ 600 bytes past it.
    table_ = data_ + gpf::kHeaderSize;
    codeStream_ = table_ + tableSize_;
    escaped_ = codeStream_ + codeSize_;
    return TRUE;
}

const uint8_t* GPFImage::PaletteData() const {
    return view_ ? escaped_ + view_->header.escapedCount : nullptr;
}

win::BOOL WriteGPFFile(const char* path, const GPFImage& image) {
    const gpf::View* v = image.View();
    if (!v || !path || !*path) return FALSE;
    // Summed from the parsed parts, so the zero padding LoadStream adds after a short palette is
    // not written.
    const size_t size =
        gpf::kHeaderSize + v->table.size() + v->codes.size() + v->escaped.size() + v->palette.size();
    if (image.Data().size() < size) return FALSE;
    // A picture is an ordinary document, never group-writable when new.
    return win::ReplaceFileAtomically(path, image.Data().first(size), 0644) ? TRUE : FALSE;
}

std::optional<std::vector<uint8_t>> ReadGPFFramesFile(const char* path) {
    if (!path || !*path) return std::nullopt;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    // The four bytes after the fixed header are read with it, because the frame count in the first
    // two is needed to work out the total size.
    uint8_t head[gpf::kHeaderSize + 4];
    if (ReadExactly(f, head, sizeof head)) {
        const gpf::Header header = gpf::ReadHeader(head);
        const int frames = le::GetI16(head + gpf::kHeaderSize);
        const auto total = gpf::ExpectedSize(header, frames, true);
        if (total && BytesLeft(f) >= *total - sizeof head) {
            try {
                std::vector<uint8_t> data(*total);
                std::copy(head, head + sizeof head, data.begin());
                // The result is set only when the read and the parse both succeed; other outcomes
                // fall through to the fclose with it still empty.
                if (ReadExactly(f, data.data() + sizeof head, *total - sizeof head) && gpf::Parse(data, true))
                    result = std::move(data);
            } catch (const std::bad_alloc&) {
                OutOfMemory();
            }
        }
    }
    std::fclose(f);
    return result;
}
