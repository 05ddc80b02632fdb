// What one play costs the caller (the GUI or a network thread): a play is a position reset and
// a play call on a buffer filled at start-up, never a load or a conversion.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "audio/direct_sound.h"
#include "audio/sound_effects.h"
#include "platform/dsound/dsound.h"

namespace {

struct Effects {
    Effects() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        dsound::SetDeviceChoice(dsound::DeviceChoice::Loopback);
        InitSoundEffects(nullptr);
    }
    ~Effects() { ShutdownSoundEffects(); }
};

void BM_PlaySoundEffect(benchmark::State& state) {
    static Effects effects;
    auto ds = DirectSoundObject();
    std::vector<float> mix(64);
    for (auto _ : state) {
        PlaySoundEffect(SoundId::PickupPiece, 1);
        PlaySoundEffect(SoundId::DropPiece, 1);
    }
    ds->RenderSamples(mix.data(), uint32_t(mix.size()));
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PlaySoundEffect);

// The same with the switches refusing: the cost of asking.
void BM_PlaySoundEffectSwitchedOff(benchmark::State& state) {
    static Effects effects;
    EffectSwitchValues off;
    off.soundEnableMode = kSoundDisableAll;
    SetEffectSwitches(&off);
    for (auto _ : state)
        PlaySoundEffect(SoundId::PickupPiece, 1);
    SetEffectSwitches(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaySoundEffectSwitchedOff);

} // namespace
