// Fixtures of the music tests: MIDI files and BIN/CUE images made on the spot, a window that
// records the MCI notifications, and a private scratch folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/MidiPlayer.h"
#include "platform/mci/mci.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace music_test {

// A format-0 SMF at 120 beats a minute (500 ms a quarter note, 480 ticks): one note `ms` long.
inline std::vector<uint8_t> TinyMidi(uint32_t ms, uint8_t pitch = 60) {
    uint32_t ticks = ms * 480 / 500;
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,  0x20,
                                  0x00, 0xC0, 0x00, 0x00, 0x90, pitch, 90};
    // delta of the note-off as a variable-length number
    uint8_t v[4];
    int n = 0;
    v[n++] = ticks & 0x7F;
    while (ticks >>= 7)
        v[n++] = uint8_t(0x80 | (ticks & 0x7F));
    while (n)
        track.push_back(v[--n]);
    track.insert(track.end(), {0x80, pitch, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    uint32_t len = uint32_t(track.size());
    f.insert(f.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "music-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Records every MM_MCINOTIFY; with `endOfSong` it also runs the view's end-of-song step.
class NotifyWindow : public win::Window {
  public:
    bool endOfSong = false;
    std::vector<std::pair<win::WPARAM, win::LPARAM>> notes;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM w, win::LPARAM l) override {
        if (message == mci::MM_MCINOTIFY) {
            notes.push_back({w, l});
            if (endOfSong) EndOfSong(uint32_t(w));
            return 0;
        }
        return Window::WindowProc(message, w, l);
    }
    int Count(uint32_t code) const {
        int n = 0;
        for (auto& [w, l] : notes)
            n += w == code;
        return n;
    }
};

// The window layer (for posted notifications) and the sequencer on its manual output without a
// SoundFont: songs advance only when rendered, silently and fast.
class MciFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        screen = std::make_unique<win::MemoryScreen>(64, 64);
        win::InitWindowSystem(screen.get());
        window = new NotifyWindow;
        ASSERT_TRUE(window->Create("notify", win::WS_POPUP, win::RECT{0, 0, 8, 8}, nullptr));
        mci::SetSequencerOutput(mci::Output::Manual);
        mci::SetSoundFontPath("");
        mci::SetCdOutput(mci::Output::Manual);
    }
    void TearDown() override {
        ResetMidiPlayer();
        mci::CloseAllDevices();
        if (window->IsWindow()) window->DestroyWindow();
        delete window;
        win::ShutdownWindowSystem();
    }
    // Renders `ms` of music in 10 ms steps, delivering the notifications as they come.
    void Play(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            mci::RenderSequencer(mci::kSequencerRate / 100);
            win::PumpMessages();
        }
    }

    std::unique_ptr<win::MemoryScreen> screen;
    NotifyWindow* window = nullptr;
    ScratchDir dir;
};

} // namespace music_test
