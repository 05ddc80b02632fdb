// Internal to the surface code: a lock for the length of one operation that leaves a lock the caller
// already holds in place.
#pragma once
#include "pictures/DDSurface.h"

class SurfaceLock {
  public:
    // forReading: nothing is written through this lock (the pixels keep their content stamp).
    explicit SurfaceLock(DDSurface& surface, bool forReading = false) : surface_(surface) {
        held_ = surface.LockedPixels() != nullptr;
        if (surface.DirectDrawSurface()) pixels_ = forReading ? surface.LockForReading() : surface.Lock();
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
