// Process-wide settings and hooks of the DirectDraw stand-in.
#pragma once
#include <functional>
#include <memory>

#include "platform/ddraw/types.h"

namespace ddraw {

class DirectDraw;
class Surface;

// Row pitch of new surfaces: the row's bytes plus extraBytes, rounded up to a multiple of alignment.
// Tests use padded pitches to catch code that assumes pitch == width x bytes per pixel.
struct PitchPolicy {
    DWORD alignment = 4;
    DWORD extraBytes = 0;
};
void SetPitchPolicy(PitchPolicy policy);
PitchPolicy GetPitchPolicy();
LONG PitchFor(DWORD width, DWORD bytesPerPixel);

class ScopedPitchPolicy {
  public:
    explicit ScopedPitchPolicy(PitchPolicy policy) : previous_(GetPitchPolicy()) { SetPitchPolicy(policy); }
    ~ScopedPitchPolicy() { SetPitchPolicy(previous_); }
    ScopedPitchPolicy(const ScopedPitchPolicy&) = delete;
    ScopedPitchPolicy& operator=(const ScopedPitchPolicy&) = delete;

  private:
    PitchPolicy previous_;
};

// Largest side and largest pixel count of a surface; larger requests fail with DDERR_OUTOFMEMORY.
constexpr DWORD MaxSurfaceSide = 32768;
constexpr uint64_t MaxSurfacePixels = uint64_t(1) << 28;

// Whether the display offers a 16-bit 5-6-5 mode: decides the form of plain 16-bit off-screen surfaces.
// The display installs its own query; without one the answer is yes.
void SetHas565ModeQuery(std::function<bool()> query);
bool QueryHas565Mode();

// The display's primary surface: DirectDraw::CreateSurface hands DDSCAPS_PRIMARYSURFACE requests here.
using PrimarySurfaceFactory =
    std::function<HRESULT(DirectDraw&, const DDSURFACEDESC&, std::shared_ptr<Surface>*)>;
void SetPrimarySurfaceFactory(PrimarySurfaceFactory factory);
PrimarySurfaceFactory GetPrimarySurfaceFactory();

// The display's cooperative levels (exclusive full screen and its tolerated results).
using CooperativeLevelHook = std::function<HRESULT(DirectDraw&, win::HWND, DWORD)>;
void SetCooperativeLevelHook(CooperativeLevelHook hook);
CooperativeLevelHook GetCooperativeLevelHook();

// Test hook: the result of the next DirectDrawCreate calls (DD_OK = normal).
void SetDirectDrawCreateResult(HRESULT result);
HRESULT DirectDrawCreateResult();

} // namespace ddraw
