/*
 * Turns writes to the primary surface into 32-bit pixels for a sink. An observer on the surface
 * collects dirty rectangles; Present takes them, clips them to the screen, converts them and
 * delivers them either in the sink's own frame or through a buffer. A new primary makes Follow
 * move the observer and ask for a full repaint. The mutex guards only all_ and dirty_, so writes
 * may be reported from another thread, but calls to Present must not overlap.
 */
#include "platform/ddraw/presenter.h"

#include <algorithm>
#include <vector>

#include "platform/ddraw/palette.h"
#include "platform/ddraw/primary.h"
#include "platform/ddraw/surface.h"

namespace ddraw {
namespace {

// Past this many separate rectangles the presenter sends their bounding box instead.
constexpr size_t MaxDirtyRects = 64;

// A 5- or 6-bit channel scaled to 0-255, rounded to nearest.
template <uint32_t Max> struct ChannelTable {
    uint8_t v[Max + 1];
    constexpr ChannelTable() : v{} {
        // Adding Max / 2 before the division rounds to nearest: for Max 31, i = 16 gives (4080 +
        // 15) / 31 = 132, and i = 31 gives 255, so full intensity stays full.
        for (uint32_t i = 0; i <= Max; ++i)
            v[i] = uint8_t((i * 255 + Max / 2) / Max);
    }
};
constexpr ChannelTable<31> Table5;
constexpr ChannelTable<63> Table6;

inline uint32_t Expand5(uint32_t v) {
    return Table5.v[v];
}
inline uint32_t Expand6(uint32_t v) {
    return Table6.v[v];
}

// Every 16-bit value's colour, worked out once per form: the conversion is then one load a pixel.
template <bool Is555> const uint32_t* Table16() {
    // A function-local static is built on first use, once even if threads race, and stays until
    // the program ends: 65536 entries of 4 bytes for each form used.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t p = 0; p < 65536; ++p) {
            if constexpr (Is555)
                t[p] = Expand5((p >> 10) & 31) << 16 | Expand5((p >> 5) & 31) << 8 | Expand5(p & 31);
            else
                t[p] = Expand5((p >> 11) & 31) << 16 | Expand6((p >> 5) & 63) << 8 | Expand5(p & 31);
        }
        return t;
    }();
    return table.data();
}

// Builds each pixel from its low byte first, which needs no 2-byte alignment of the row; bytes 00
// F8 form 0xF800, pure red in 5-6-5.
void Convert16(const uint32_t* table, const uint8_t* row, int n, uint32_t* out) {
    for (int x = 0; x < n; ++x)
        out[x] = table[uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8];
}

// Needs at least one rectangle, since front() on an empty vector is undefined.
win::RECT Bounds(const std::vector<win::RECT>& rects) {
    win::RECT b = rects.front();
    for (const win::RECT& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

} // namespace

bool ConvertToXRGB(const Surface& surface, const win::RECT& rect, const win::PALETTEENTRY* palette,
                   uint32_t* out, size_t stride) {
    // The rectangle is refused rather than clipped, so nothing is written to out when it reaches
    // outside the surface.
    if (!out || rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > LONG(surface.Width()) ||
        rect.bottom > LONG(surface.Height()))
        return false;
    const DDPIXELFORMAT& f = surface.Format();
    const int n = rect.right - rect.left;
    const DWORD bits = f.dwRGBBitCount;
    if (bits == 8 && !palette) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // The red mask alone tells the 16-bit forms apart: 0x7C00 selects 5-5-5, and every other mask
    // is read as 5-6-5.
    const uint32_t* table16 =
        bits != 16 ? nullptr : (f.dwRBitMask == 0x7C00 ? Table16<true>() : Table16<false>());
    uint32_t table[256];
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            table[i] =
                uint32_t(palette[i].peRed) << 16 | uint32_t(palette[i].peGreen) << 8 | palette[i].peBlue;
    const size_t bpp = bits / 8;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        // Source rows are pitch bytes apart, target rows stride pixels apart. With pitch 4096,
        // left 10 and 32 bits, row 2 starts at 2 * 4096 + 10 * 4 = byte 8232.
        const uint8_t* row = surface.Memory() + size_t(y) * size_t(surface.Pitch()) + size_t(rect.left) * bpp;
        uint32_t* o = out + size_t(y - rect.top) * stride;
        switch (bits) {
        case 8:
            for (int x = 0; x < n; ++x)
                o[x] = table[row[x]];
            break;
        case 16:
            Convert16(table16, row, n, o);
            break;
        case 24:
            for (int x = 0; x < n; ++x, row += 3)
                o[x] = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
            break;
        default:
            // The fourth byte is skipped, so the top byte of the result is zero whatever the
            // surface holds there.
            for (int x = 0; x < n; ++x, row += 4)
                o[x] = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
            break;
        }
    }
    return true;
}

Presenter::Presenter(PresentSink& sink) : sink_(sink) {}

Presenter::~Presenter() {
    // The observer captures this; left in place, the next write to the surface would call into a
    // destroyed presenter.
    if (auto s = primary_.lock()) s->SetWriteObserver(nullptr);
}

void Presenter::InvalidateAll() {
    std::lock_guard lock(mutex_);
    all_ = true;
    dirty_.clear();
}

void Presenter::AddDirty(const win::RECT& r) {
    std::lock_guard lock(mutex_);
    // While a full repaint is pending, single rectangles add nothing.
    if (all_ || r.IsEmpty()) return;
    dirty_.push_back(r);
    // The 65th rectangle folds the list into one bounding box, which bounds its length at the cost
    // of repainting the area between.
    if (dirty_.size() > MaxDirtyRects) {
        const win::RECT b = Bounds(dirty_);
        dirty_.assign(1, b);
    }
}

void Presenter::Follow(const std::shared_ptr<Surface>& primary) {
    if (auto old = primary_.lock()) old->SetWriteObserver(nullptr);
    primary_ = primary;
    primaryKey_ = primary.get();
    primary->SetWriteObserver([this](const win::RECT& r) { AddDirty(r); });
    InvalidateAll();
    // The sink learns the new size before any pixels in it arrive, as Present delivers only after
    // Follow returns.
    if (int(primary->Width()) != width_ || int(primary->Height()) != height_) {
        width_ = int(primary->Width());
        height_ = int(primary->Height());
        sink_.Resize(width_, height_);
    }
}

void Presenter::Present() {
    const std::shared_ptr<Surface> primary = CurrentPrimarySurface();
    if (!primary) return;
    // The raw pointer is only compared, never dereferenced. The expired test catches a new surface
    // that happens to be allocated at the old one's address.
    if (primary.get() != primaryKey_ || primary_.expired()) Follow(primary);
    // Returns before the dirty list is taken, so pending rectangles wait until the surface is
    // restored.
    if (primary->IsLost() != DD_OK) return;

    win::PALETTEENTRY palette[256];
    const win::PALETTEENTRY* colours = nullptr;
    // 8-bit pixels are palette indexes: new colours alter the picture without any write to the
    // surface, so no rectangle would be reported for them.
    if (primary->Format().dwRGBBitCount == 8) {
        std::shared_ptr<Palette> p;
        primary->GetPalette(&p);
        const uint64_t sysGeneration = SystemPaletteGeneration();
        const bool samePalette = p ? !palette_.expired() && palette_.lock() == p : palette_.expired();
        if (!samePalette || (p && p->ChangeCount() != paletteChanges_) ||
            (!p && sysGeneration != systemPaletteGeneration_))
            InvalidateAll();
        palette_ = p;
        paletteChanges_ = p ? p->ChangeCount() : 0;
        systemPaletteGeneration_ = sysGeneration;
        if (p)
            p->GetEntries(0, 0, 256, palette);
        else
            GetSystemPaletteEntries(nullptr, 0, 256, palette);
        colours = palette;
    }

    std::vector<win::RECT> rects;
    {
        // The list is taken under the lock but converted outside it. A write that arrives during
        // conversion lands in the fresh list and is painted by the next call.
        std::lock_guard lock(mutex_);
        if (all_)
            rects.push_back(win::RECT{0, 0, width_, height_});
        else
            rects.swap(dirty_);
        all_ = false;
        dirty_.clear();
    }
    const win::RECT whole{0, 0, width_, height_};
    for (const win::RECT& r : rects) {
        win::RECT c;
        // Writers may report areas beyond the edges, which ConvertToXRGB would refuse outright;
        // {-5, 0, 10, 10} becomes {0, 0, 10, 10}.
        if (!win::IntersectRect(c, r, whole)) continue;
        size_t targetStride = 0;
        if (uint32_t* target = sink_.DirectTarget(c, &targetStride)) {
            // The sink's own frame takes the colours straight away: no copy between.
            if (ConvertToXRGB(*primary, c, colours, target, targetStride)) sink_.PresentedInPlace(c);
            continue;
        }
        const size_t stride = size_t(c.right - c.left);
        // The buffer is a member so that its memory is reused between calls; rows are packed, with
        // the stride equal to the clipped width.
        buffer_.resize(stride * size_t(c.bottom - c.top));
        if (ConvertToXRGB(*primary, c, colours, buffer_.data(), stride))
            sink_.Present(c, buffer_.data(), stride);
    }
}

} // namespace ddraw
