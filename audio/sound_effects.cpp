/*
 * Holds a table of loaded effects indexed by sound id and plays them from any thread. A play
 * passes the id range, the main switch, the window-sound interval and the mode before it reaches
 * the effect, all but the first two under the table mutex. Start-up goes device, effects, queue;
 * shut-down ends the queue first, then the effects, then the device they play on. Both build or
 * destroy effects outside the mutex, so a play waits only for a short move or swap.
 */
#include "audio/sound_effects.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "audio/CSoundQueue.h"
#include "audio/direct_sound.h"
#include "platform/win/tick.h"
#include "shell/state/PreferenceBlock.h"

namespace {

constexpr uint32_t kWindowSoundInterval = 200;
constexpr uint32_t kSoundQueueCapacity = 1000;

// The switches of the program's preference block, read afresh at every play.
class PreferenceSwitches final : public EffectSwitches {
  public:
    uint32_t SoundEffectsOn() const override { return shell::gPreferenceBlock.soundEffectsOn; }
    uint32_t SoundEnableMode() const override { return shell::gPreferenceBlock.soundEnableMode; }
    uint32_t SoundEnable(uint32_t id) const override {
        // An id past the array reads as switched off.
        return id < shell::kSoundSwitchCount ? shell::gPreferenceBlock.soundEnable[id] : 0;
    }
};
// PlaySoundEffect accepts ids below kSoundIdCount and uses them as indexes here, so the two counts
// must stay equal.
static_assert(shell::kSoundSwitchCount == kSoundIdCount);

const PreferenceSwitches kPreferenceSwitches;
std::atomic<const EffectSwitches*> g_switches{nullptr};

std::mutex g_messageMutex;
std::function<void(std::string_view)> g_messageHandler;

// Held for each play and stop, so shut-down never deletes an effect that is being played.
std::mutex g_tableMutex;
std::array<std::unique_ptr<CWaveSound>, kSoundIdCount> g_table;
bool g_initialised = false;

const EffectSwitches& Switches() {
    const EffectSwitches* s = g_switches.load();
    return s ? *s : kPreferenceSwitches;
}

void ShowMessage(std::string_view text) {
    // The handler is copied under the lock and called after it: a message box may stay open for
    // long, and a handler that calls SetSoundMessageHandler would otherwise lock the same mutex
    // twice.
    std::function<void(std::string_view)> handler;
    {
        std::lock_guard lock(g_messageMutex);
        handler = g_messageHandler;
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}

} // namespace

void SetEffectSwitches(const EffectSwitches* switches) {
    g_switches = switches;
}

void SetSoundMessageHandler(std::function<void(std::string_view)> handler) {
    std::lock_guard lock(g_messageMutex);
    g_messageHandler = std::move(handler);
}

CWaveSound* SoundEffect(SoundId id) {
    std::lock_guard lock(g_tableMutex);
    // The table keeps ownership and the lock covers just the lookup, so the pointer must not be
    // used once ShutdownSoundEffects has begun.
    return Index(id) < kSoundIdCount ? g_table[Index(id)].get() : nullptr;
}

void PlaySoundEffect(SoundId id, int32_t repeats) {
    uint32_t index = Index(id);
    if (index >= kSoundIdCount) return;
    const EffectSwitches& switches = Switches();
    if (!switches.SoundEffectsOn()) return;
    std::lock_guard lock(g_tableMutex);
    CWaveSound* sound = g_table[index].get();
    if (id == SoundId::CloseWindow || id == SoundId::OpenWindow) {
        if (!sound) return;
        // Each window sound keeps its own tick, so an open and a close close together both sound.
        int32_t since = int32_t(win::GetTickCount() - sound->lastPlayTick());
        // The difference stays right when the tick counter wraps: from 0xFFFFFFC0 to 0x00000040 is
        // 128 ms, still under 200, so the play is dropped. Widening before the negation matters
        // because the lowest int32_t has no positive counterpart.
        if ((since < 0 ? -int64_t(since) : int64_t(since)) < kWindowSoundInterval) return;
    }
    uint32_t mode = switches.SoundEnableMode();
    if (mode == kSoundDisableAll) return;
    // Every mode other than 0 and 1 ends up here, so an unknown value is treated like 2 and asks
    // the effect's own switch.
    if (mode != kSoundEnableAll && !switches.SoundEnable(index)) return;
    if (sound) sound->Play(repeats);
}

void StopSoundEffect(SoundId id) {
    if (Index(id) >= kSoundIdCount) return;
    std::lock_guard lock(g_tableMutex);
    if (CWaveSound* sound = g_table[Index(id)].get()) sound->Stop();
}

void InitSoundEffects(win::HWND mainWindow) {
    {
        std::lock_guard lock(g_tableMutex);
        // Once only: a failure is not retried.
        if (g_initialised) return;
        // Set before the loading and under the lock, so two callers cannot both load. A second
        // caller may therefore return while the table is still empty; its plays are silent until
        // the effects are moved in.
        g_initialised = true;
    }
    if (!InitDirectSound(mainWindow)) {
        ShowMessage("Unable to Initialize Directsound");
        return;
    }
    std::array<std::unique_ptr<CWaveSound>, kSoundEffectCount> loaded;
    for (uint32_t i = 0; i < kSoundEffectCount; ++i)
        loaded[i] = std::make_unique<CWaveSound>(kSoundEffectResources[i]);
    {
        std::lock_guard lock(g_tableMutex);
        for (uint32_t i = 0; i < kSoundEffectCount; ++i)
            g_table[i] = std::move(loaded[i]);
    }
    TheSoundQueue().Start(kSoundQueueCapacity);
}

void ShutdownSoundEffects() {
    TheSoundQueue().Shutdown();
    std::array<std::unique_ptr<CWaveSound>, kSoundIdCount> table;
    {
        std::lock_guard lock(g_tableMutex);
        // From here on a play or stop finds null and does nothing, while the effects wait in the
        // local table to be destroyed without the lock.
        table.swap(g_table);
        g_initialised = false;
    }
    // Destroying an effect joins its repeat thread.
    for (auto& sound : table)
        sound.reset();
    ReleaseDirectSound();
}
