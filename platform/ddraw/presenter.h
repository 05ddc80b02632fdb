// The presenter: takes the changed rectangles of the primary surface, converts them to 32-bit colour
// (0x00RRGGBB; 8-bit through the display palette, or the system palette when none is attached) and
// hands them to a sink, which paints them on the real desktop (platform/qt) or records them (tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ddraw/types.h"

namespace ddraw {

class Palette;
class Surface;

class PresentSink {
  public:
    virtual ~PresentSink() = default;
    // The screen's size changed (a new primary surface); everything follows.
    virtual void Resize(int width, int height) = 0;
    // pixels: the rectangle's rows, stride pixels apart.
    virtual void Present(const win::RECT& rect, const uint32_t* pixels, size_t stride) = 0;
    // A sink that keeps its own 0x00RRGGBB frame may offer the place of rect's top-left pixel in it
    // (rows *stride pixels apart); the presenter then converts straight into it and calls
    // PresentedInPlace instead of Present. Null (the default) when rect does not lie in the frame.
    virtual uint32_t* DirectTarget(const win::RECT& rect, size_t* stride) { return nullptr; }
    virtual void PresentedInPlace(const win::RECT& rect) {}
};

// Converts rect of a surface (8, 16 in 5-6-5 or 5-5-5, 24 or 32 bits) to 0x00RRGGBB rows stride pixels
// apart; palette (256 entries) is needed for 8 bits. False when the rectangle leaves the surface or the
// format is not one of these.
bool ConvertToXRGB(const Surface& surface, const win::RECT& rect, const win::PALETTEENTRY* palette,
                   uint32_t* out, size_t stride);

class Presenter {
  public:
    explicit Presenter(PresentSink& sink);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Hands over what changed since the last call: everything when the primary surface, its size or the
    // colours (display palette, system palette) changed. Nothing while there is no primary or it is lost.
    void Present();
    void InvalidateAll();

  private:
    void Follow(const std::shared_ptr<Surface>& primary);
    void AddDirty(const win::RECT& r);

    PresentSink& sink_;
    std::mutex mutex_;
    std::weak_ptr<Surface> primary_;
    const void* primaryKey_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::weak_ptr<Palette> palette_;
    uint32_t paletteChanges_ = 0;
    uint64_t systemPaletteGeneration_ = 0;
    bool all_ = true;
    std::vector<win::RECT> dirty_;
    std::vector<uint32_t> buffer_;
};

} // namespace ddraw
