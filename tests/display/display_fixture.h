// A fresh screen for every test: the default modes at 1024 x 768 unless the test configures others,
// padded pitches, no queued results, and the display's answers forgotten.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "pictures/DDDisplay.h"
#include "platform/ddraw/display_modes.h"
#include "platform/ddraw/primary.h"
#include "platform/ddraw/settings.h"
#include "platform/ddraw/window_clipper.h"

// SetUp sets up every piece of global state again, so a test need not undo what it queued or
// configured.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ddraw::ConfigureScreen(1024, 768);
        ddraw::QueueCooperativeLevelResults({});
        ddraw::SetDirectDrawCreateResult(ddraw::DD_OK);
        ddraw::SetVisibleRegionQuery(nullptr);
        SetDisplayWindowHooks({});
        ForgetHas565Mode();
        ddraw::SetSystemPalette(InitialSystemPalette().data());
    }
    // The display goes before the shared DirectDraw object it was created on, and both go before
    // the modes are reset.
    void TearDown() override {
        display.reset();
        ReleaseSharedDirectDraw();
        ddraw::ConfigureScreen(1024, 768);
        ForgetHas565Mode();
    }

    // Red is the index, so no two entries are equal. Blue wraps at 256: entry 40 is {40, 215, 24},
    // since 40 * 7 = 280.
    static std::array<win::PALETTEENTRY, 256> InitialSystemPalette() {
        std::array<win::PALETTEENTRY, 256> e{};
        for (int i = 0; i < 256; ++i)
            e[size_t(i)] = win::PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        return e;
    }

    static ddraw::DisplayMode Mode(ddraw::DWORD w, ddraw::DWORD h, ddraw::DDPIXELFORMAT f) {
        return {w, h, f};
    }

    // The fixture owns the display. The reference dies with the next call or with display.reset().
    DDDisplay& MakeDisplay() {
        display = std::make_unique<DDDisplay>();
        return *display;
    }

    // A made-up handle value with no real window behind it.
    win::HWND window = reinterpret_cast<win::HWND>(uintptr_t(0x1000));
    ddraw::ScopedPitchPolicy pitch{ddraw::PitchPolicy{8, 12}};
    std::unique_ptr<DDDisplay> display;
};
