// The devices behind mciSendCommand: one object per open device id.
#pragma once
#include <memory>
#include <string>

#include "platform/mci/mci.h"

namespace mci::detail {

class Device {
  public:
    virtual ~Device() = default;
    // Every command but MCI_OPEN; MCI_CLOSE runs before the object is destroyed.
    virtual MCIERROR Command(UINT command, DWORD flags, void* params) = 0;
};

// Opens a MIDI file; `error` is set when null is returned.
std::unique_ptr<Device> OpenSequencer(MCIDEVICEID id, const std::string& path, MCIERROR& error);
std::unique_ptr<Device> OpenCdAudio(MCIDEVICEID id, MCIERROR& error);

void StopCdDrive();

// Posts MM_MCINOTIFY when a window is given.
void Notify(win::HWND window, DWORD code, MCIDEVICEID id);

struct Settings {
    std::string soundFont;
    Output sequencerOutput = Output::System;
    std::string cdSource;
    Output cdOutput = Output::System;
};
Settings CurrentSettings();

} // namespace mci::detail
