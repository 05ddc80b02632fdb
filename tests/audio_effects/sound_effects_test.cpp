#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "audio/CSoundQueue.h"
#include "audio/sound_effects.h"
#include "platform/win/tick.h"
#include "shell/state/PreferenceBlock.h"
#include "test_support.h"

using namespace soundtest;

namespace {

class SoundEffectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win::SetTickSource(clock.Source());
        dsound::SetDeviceChoice(dsound::DeviceChoice::Loopback);
        SetEffectSwitches(&switches);
        InitSoundEffects(nullptr);
        ASSERT_TRUE(DirectSoundObject());
    }
    void TearDown() override {
        ShutdownSoundEffects();
        SetEffectSwitches(nullptr);
        dsound::SetDeviceChoice(dsound::DeviceChoice::System);
        win::SetTickSource({});
    }
    static uint32_t Starts(SoundId id) {
        CWaveSound* s = SoundEffect(id);
        return s && s->buffer() ? s->buffer()->StartCount() : 0;
    }
    // Plays `id` once and reports whether it sounded.
    static bool Sounds(SoundId id) {
        // From a stop, so that a play that sounds always starts the buffer anew.
        if (CWaveSound* s = SoundEffect(id)) s->Stop();
        uint32_t before = Starts(id);
        PlaySoundEffect(id, 1);
        return Starts(id) != before;
    }

    win::ManualTickClock clock{100000};
    EffectSwitchValues switches;
};

TEST_F(SoundEffectsTest, TableHoldsTheTwentyFiveEffects) {
    for (uint32_t i = 0; i < kSoundEffectCount; ++i) {
        CWaveSound* s = SoundEffect(SoundId(i));
        ASSERT_NE(s, nullptr) << i;
        EXPECT_TRUE(s->buffer()) << i;
        EXPECT_GT(s->bufferSize(), 1000u) << i;
    }
    EXPECT_EQ(SoundEffect(SoundId::OtherPlayersSounds), nullptr);
    EXPECT_TRUE(TheSoundQueue().ThreadRunning());
    // Playing the switch-only id or an id past the table is harmless.
    PlaySoundEffect(SoundId::OtherPlayersSounds, 1);
    PlaySoundEffect(SoundId(400), 1);
    StopSoundEffect(SoundId(400));
}

TEST_F(SoundEffectsTest, Switches) {
    struct Case {
        uint32_t on, mode, entry;
        SoundId id;
        bool sounds;
    };
    const Case cases[] = {
        {1, 0, 1, SoundId::LockPiece, true},
        {0, 0, 1, SoundId::LockPiece, false}, // master switch off silences all
        {0, 2, 1, SoundId::DropPiece, false},
        {1, 0, 0, SoundId::LockPiece, true},  // "Enable All" ignores the table
        {1, 1, 1, SoundId::LockPiece, false}, // "Disable All"
        {1, 1, 1, SoundId::Undo, false},
        {1, 2, 1, SoundId::JoinPieces, true}, // "Use Selections"
        {1, 2, 0, SoundId::JoinPieces, false},
        {1, 7, 0, SoundId::JoinPieces, false}, // any other mode reads the table too
        {1, 7, 1, SoundId::JoinPieces, true},
    };
    for (const Case& c : cases) {
        switches.soundEffectsOn = c.on;
        switches.soundEnableMode = c.mode;
        switches.soundEnable.fill(1);
        switches.soundEnable[Index(c.id)] = c.entry;
        EXPECT_EQ(Sounds(c.id), c.sounds)
            << "on " << c.on << " mode " << c.mode << " entry " << c.entry << " id " << Index(c.id);
    }
}

// Without switches of its own the program reads the preference block at every play.
TEST_F(SoundEffectsTest, ReadsThePreferenceBlock) {
    SetEffectSwitches(nullptr);
    shell::PreferenceBlock saved = shell::gPreferenceBlock;
    shell::gPreferenceBlock = shell::PreferenceBlock{};
    EXPECT_TRUE(Sounds(SoundId::ZoomIn));
    shell::gPreferenceBlock.soundEffectsOn = 0;
    EXPECT_FALSE(Sounds(SoundId::ZoomIn));
    shell::gPreferenceBlock.soundEffectsOn = 1;
    shell::gPreferenceBlock.soundEnableMode = shell::kSoundsBySwitch;
    shell::gPreferenceBlock.soundEnable[Index(SoundId::ZoomIn)] = 0;
    EXPECT_FALSE(Sounds(SoundId::ZoomIn));
    EXPECT_TRUE(Sounds(SoundId::ZoomOut));
    shell::gPreferenceBlock.soundEnableMode = shell::kSoundsAllOff;
    EXPECT_FALSE(Sounds(SoundId::ZoomOut));
    shell::gPreferenceBlock = saved;
}

// With selections in use and "Puzzle Finished" off, the two other fanfares still play: their
// entries have no box and stay 1.
TEST_F(SoundEffectsTest, AlternativeFanfaresKeepPlaying) {
    switches.soundEnableMode = kSoundUseSelections;
    switches.soundEnable[Index(SoundId::PuzzleFinished)] = 0;
    EXPECT_FALSE(Sounds(SoundId::PuzzleFinished));
    EXPECT_TRUE(Sounds(SoundId::PuzzleFinishedAlt1));
    EXPECT_TRUE(Sounds(SoundId::PuzzleFinishedAlt2));
}

TEST_F(SoundEffectsTest, WindowSoundsAtMostEvery200ms) {
    EXPECT_TRUE(Sounds(SoundId::OpenWindow));
    clock.Advance(150);
    EXPECT_FALSE(Sounds(SoundId::OpenWindow)); // a second window opening at once
    EXPECT_TRUE(Sounds(SoundId::CloseWindow)); // each window sound has its own tick
    clock.Advance(49);
    EXPECT_FALSE(Sounds(SoundId::OpenWindow)); // 199 ms
    clock.Advance(1);
    EXPECT_TRUE(Sounds(SoundId::OpenWindow)); // 200 ms
    clock.Advance(100);
    EXPECT_FALSE(Sounds(SoundId::CloseWindow)); // 150 ms after the close
    clock.Advance(100);
    EXPECT_TRUE(Sounds(SoundId::CloseWindow));
    // A clock that went back counts by its distance too.
    clock.Set(clock.Now() - 150);
    EXPECT_FALSE(Sounds(SoundId::CloseWindow));
    // Other effects have no such limit.
    EXPECT_TRUE(Sounds(SoundId::PickupPiece));
    EXPECT_TRUE(Sounds(SoundId::PickupPiece));
}

// The time rule compares with the last play that passed the switches; a refused play does not
// count, and a play across the tick's wrap is measured right.
TEST_F(SoundEffectsTest, WindowSoundTickAcrossWrapAndSwitches) {
    clock.Set(0xFFFFFF00u);
    EXPECT_TRUE(Sounds(SoundId::OpenWindow));
    clock.Advance(0x100 + 50); // wrapped; 306 ms later
    EXPECT_TRUE(Sounds(SoundId::OpenWindow));
    switches.soundEnableMode = kSoundDisableAll;
    clock.Advance(300);
    EXPECT_FALSE(Sounds(SoundId::OpenWindow));
    switches.soundEnableMode = kSoundEnableAll;
    clock.Advance(10);
    EXPECT_TRUE(Sounds(SoundId::OpenWindow)); // 310 ms after the last real play
}

TEST_F(SoundEffectsTest, PuzzleCutRepeatsUntilStopped) {
    CWaveSound* cut = SoundEffect(SoundId::PuzzleCut);
    ASSERT_NE(cut, nullptr);
    PlaySoundEffect(SoundId::PuzzleCut, 128);
    EXPECT_TRUE(cut->RepeatThreadRunning());
    uint32_t samples = cut->bufferSize(); // 8-bit mono: one byte a frame
    while (cut->buffer()->StartCount() < 2)
        RenderRepeats(*cut, 1024, 1024);
    EXPECT_TRUE(IsPlaying(cut->buffer()));
    EXPECT_EQ(cut->repeatsLeft(), 126);
    StopSoundEffect(SoundId::PuzzleCut);
    EXPECT_FALSE(cut->RepeatThreadRunning());
    EXPECT_EQ(RenderFrames(2 * samples).audible, 0u);
}

TEST_F(SoundEffectsTest, ShutdownEndsThreadsWhileSoundsRepeat) {
    PlaySoundEffect(SoundId::PuzzleCut, 128);
    PlaySoundEffect(SoundId::LockPiece, 5);
    ASSERT_TRUE(SoundEffect(SoundId::PuzzleCut)->RepeatThreadRunning());
    RenderFrames(4096);
    ShutdownSoundEffects();
    EXPECT_EQ(SoundEffect(SoundId::PuzzleCut), nullptr);
    EXPECT_FALSE(TheSoundQueue().ThreadRunning());
    EXPECT_FALSE(DirectSoundObject());
    PlaySoundEffect(SoundId::PuzzleCut, 1); // after shut-down: nothing, no crash
    StopSoundEffect(SoundId::PuzzleCut);
}

// The GUI thread and the network threads play and stop effects at once, while the mixer runs;
// nothing deadlocks, and when they are done no repeat thread is left behind a stop.
TEST_F(SoundEffectsTest, PlaysAndStopsFromSeveralThreads) {
    const SoundId ids[] = {SoundId::PuzzleCut, SoundId::LockPiece, SoundId::JoinPieces, SoundId::OpenWindow,
                           SoundId::DropPiece};
    std::atomic<bool> mixing{true};
    std::thread mixer([&] {
        while (mixing)
            RenderFrames(256, 256);
    });
    std::vector<std::thread> players;
    for (int t = 0; t < 4; ++t)
        players.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                SoundId id = ids[(i + t) % 5];
                if ((i + t) % 3 == 0)
                    StopSoundEffect(id);
                else
                    PlaySoundEffect(id, (i % 4) == 0 ? 128 : (i % 4));
            }
        });
    for (auto& p : players)
        p.join();
    for (SoundId id : ids)
        StopSoundEffect(id);
    mixing = false;
    mixer.join();
    for (SoundId id : ids) {
        EXPECT_FALSE(SoundEffect(id)->RepeatThreadRunning()) << Index(id);
        EXPECT_FALSE(IsPlaying(SoundEffect(id)->buffer())) << Index(id);
    }
}

TEST(SoundEffectsNoDevice, RunsSilentlyAndSaysSo) {
    std::vector<std::string> messages;
    SetSoundMessageHandler([&](std::string_view text) { messages.emplace_back(text); });
    dsound::SetDeviceChoice(dsound::DeviceChoice::None);
    PlaySoundEffect(SoundId::CloseWindow, 1); // before the effects exist: nothing
    InitSoundEffects(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to Initialize Directsound");
    for (uint32_t i = 0; i < kSoundIdCount; ++i)
        EXPECT_EQ(SoundEffect(SoundId(i)), nullptr);
    PlaySoundEffect(SoundId::Startup, 1);
    PlaySoundEffect(SoundId::PuzzleCut, 128);
    StopSoundEffect(SoundId::PuzzleCut);
    // Once only: a later call neither retries nor shows the message again.
    dsound::SetDeviceChoice(dsound::DeviceChoice::Loopback);
    InitSoundEffects(nullptr);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(DirectSoundObject());
    ShutdownSoundEffects();
    SetSoundMessageHandler({});
    dsound::SetDeviceChoice(dsound::DeviceChoice::System);
}

} // namespace
