// The game's sound effects: one call plays an effect under the user's switches.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "audio/CWaveSound.h"
#include "audio/SoundId.h"
#include "platform/win/types.h"

// The user's effect switches, read at every play: by default those of the program's preference
// block (shell::gPreferenceBlock); tests put their own in place.
class EffectSwitches {
  public:
    virtual ~EffectSwitches() = default;
    virtual uint32_t SoundEffectsOn() const = 0;  // 0 silences every effect
    virtual uint32_t SoundEnableMode() const = 0; // 0 all, 1 none, 2 by SoundEnable
    virtual uint32_t SoundEnable(uint32_t id) const = 0;
};

constexpr uint32_t kSoundEnableAll = 0;
constexpr uint32_t kSoundDisableAll = 1;
constexpr uint32_t kSoundUseSelections = 2;

// The switches as plain values (defaults: on, all, every entry 1).
struct EffectSwitchValues final : EffectSwitches {
    uint32_t soundEffectsOn = 1;
    uint32_t soundEnableMode = kSoundEnableAll;
    std::array<uint32_t, kSoundIdCount> soundEnable = [] {
        std::array<uint32_t, kSoundIdCount> a{};
        a.fill(1);
        return a;
    }();
    uint32_t SoundEffectsOn() const override { return soundEffectsOn; }
    uint32_t SoundEnableMode() const override { return soundEnableMode; }
    uint32_t SoundEnable(uint32_t id) const override { return id < kSoundIdCount ? soundEnable[id] : 0; }
};

// The switches PlaySoundEffect reads; null restores those of the preference block. The object
// must outlive its use (set it before the effects start and clear it after they end).
void SetEffectSwitches(const EffectSwitches* switches);

// Shows what the user must know ("Unable to Initialize Directsound"); the shell routes it to a
// message box owned by the view. Without a handler the text goes to standard error.
void SetSoundMessageHandler(std::function<void(std::string_view text)> handler);

// Null until InitSoundEffects has loaded them; entry 25 is always null.
CWaveSound* SoundEffect(SoundId id);

// Plays effect `id` `repeats` times as CWaveSound::Play does, when the switches allow it; the
// two window sounds play at most once every 200 ms each. Any thread.
void PlaySoundEffect(SoundId id, int32_t repeats);
void StopSoundEffect(SoundId id);

// Once per process, after the main window exists: the device, the 25 effects, the sound queue.
void InitSoundEffects(win::HWND mainWindow);

// At exit: ends every repeat thread and the queue's thread, deletes the effects and drops the
// device. InitSoundEffects may run again afterwards (tests).
void ShutdownSoundEffects();
