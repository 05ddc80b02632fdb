// Internal to the surface code: a lock for the length of one operation that leaves a lock the caller
// already holds in place.
#pragma once
#include "pictures/DDSurface.h"

class SurfaceLock {
  public:
    explicit SurfaceLock(DDSurface& surface) : surface_(surface) {
        held_ = surface.LockedPixels() != nullptr;
        pixels_ = surface.DirectDrawSurface() ? surface.Lock() : nullptr;
    }
    ~SurfaceLock() {
        if (pixels_ && !held_) surface_.Unlock();
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    uint8_t* Pixels() const { return pixels_; }
    explicit operator bool() const { return pixels_ != nullptr; }

  private:
    DDSurface& surface_;
    bool held_ = false;
    uint8_t* pixels_ = nullptr;
};
