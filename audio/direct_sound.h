// The program's one sound device and primary buffer, made once and kept for the run.
#pragma once
#include <memory>

#include "platform/dsound/dsound.h"
#include "platform/win/types.h"

// TRUE when the device, the cooperative level (when a window is given) and the primary buffer
// are in place.
win::BOOL InitDirectSound(win::HWND window);

// Null until InitDirectSound has succeeded.
std::shared_ptr<dsound::IDirectSound> DirectSoundObject();
dsound::SoundBuffer PrimarySoundBuffer();

// Drops the device and the primary buffer (shut-down; every effect must be gone first).
void ReleaseDirectSound();
