/*
 * Keeps one device and one primary buffer behind a single mutex, so callers on different threads
 * see either both steps of a change or neither. InitDirectSound can be called again: it skips what
 * exists and carries on with what is still absent.
 */
#include "audio/direct_sound.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<dsound::IDirectSound> g_directSound;
dsound::SoundBuffer g_primary;

} // namespace

win::BOOL InitDirectSound(win::HWND window) {
    std::lock_guard lock(g_mutex);
    // A device from an earlier call is kept, so after a failed buffer creation the next call goes
    // on from there; a window passed later still gets its cooperative level set.
    if (!g_directSound && dsound::Failed(dsound::DirectSoundCreate(&g_directSound))) return FALSE;
    if (window && dsound::Failed(g_directSound->SetCooperativeLevel(window, dsound::DSSCL_PRIORITY)))
        return FALSE;
    if (g_primary) return TRUE;
    dsound::DSBUFFERDESC desc;
    desc.dwSize = dsound::kBufferDescSize;
    desc.dwFlags = dsound::DSBCAPS_PRIMARYBUFFER | dsound::DSBCAPS_GETCURRENTPOSITION2;
    return dsound::Succeeded(g_directSound->CreateSoundBuffer(&desc, &g_primary)) ? TRUE : FALSE;
}

std::shared_ptr<dsound::IDirectSound> DirectSoundObject() {
    std::lock_guard lock(g_mutex);
    return g_directSound;
}

dsound::SoundBuffer PrimarySoundBuffer() {
    std::lock_guard lock(g_mutex);
    return g_primary;
}

void ReleaseDirectSound() {
    // The swap happens under the lock, the release after it. Locals die in reverse order, so the
    // primary buffer goes before the device.
    std::shared_ptr<dsound::IDirectSound> ds;
    dsound::SoundBuffer primary;
    {
        std::lock_guard lock(g_mutex);
        ds.swap(g_directSound);
        primary.swap(g_primary);
    }
}
