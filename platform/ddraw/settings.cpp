/*
 * Keeps one process-wide record of settings and hooks behind a mutex. Setters replace a value
 * under the lock and getters hand back a copy, so a hook fetched here runs in its caller without
 * the lock held. PitchFor builds on the same copy to size a row of pixels.
 */
#include "platform/ddraw/settings.h"

#include <mutex>

namespace ddraw {
namespace {

struct Settings {
    std::mutex mutex;
    PitchPolicy pitch;
    std::function<bool()> has565;
    PrimarySurfaceFactory primary;
    CooperativeLevelHook cooperative;
    HRESULT createResult = DD_OK;
};

Settings& Get() {
    static Settings settings;
    return settings;
}

} // namespace

void SetPitchPolicy(PitchPolicy policy) {
    // PitchFor divides by the alignment, so 0 becomes 1, which means no rounding.
    if (policy.alignment == 0) policy.alignment = 1;
    std::lock_guard lock(Get().mutex);
    Get().pitch = policy;
}

PitchPolicy GetPitchPolicy() {
    std::lock_guard lock(Get().mutex);
    return Get().pitch;
}

LONG PitchFor(DWORD width, DWORD bytesPerPixel) {
    const PitchPolicy p = GetPitchPolicy();
    const uint64_t row = uint64_t(width) * bytesPerPixel + p.extraBytes;
    // Rounds up by whole division: 5 pixels of 3 bytes with alignment 4 give 15, then 18 / 4 * 4 =
    // 16.
    return LONG((row + p.alignment - 1) / p.alignment * p.alignment);
}

void SetHas565ModeQuery(std::function<bool()> query) {
    std::lock_guard lock(Get().mutex);
    Get().has565 = std::move(query);
}

bool QueryHas565Mode() {
    std::function<bool()> query;
    {
        std::lock_guard lock(Get().mutex);
        query = Get().has565;
    }
    // Called after the lock is released: the mutex is not recursive, and the query may come back
    // into these settings.
    return query ? query() : true;
}

void SetPrimarySurfaceFactory(PrimarySurfaceFactory factory) {
    std::lock_guard lock(Get().mutex);
    Get().primary = std::move(factory);
}

PrimarySurfaceFactory GetPrimarySurfaceFactory() {
    std::lock_guard lock(Get().mutex);
    return Get().primary;
}

void SetCooperativeLevelHook(CooperativeLevelHook hook) {
    std::lock_guard lock(Get().mutex);
    Get().cooperative = std::move(hook);
}

CooperativeLevelHook GetCooperativeLevelHook() {
    std::lock_guard lock(Get().mutex);
    return Get().cooperative;
}

void SetDirectDrawCreateResult(HRESULT result) {
    std::lock_guard lock(Get().mutex);
    Get().createResult = result;
}

HRESULT DirectDrawCreateResult() {
    std::lock_guard lock(Get().mutex);
    return Get().createResult;
}

} // namespace ddraw
