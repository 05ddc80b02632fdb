// A small Media Control Interface: the "sequencer" device plays MIDI files through FluidSynth with
// a General MIDI SoundFont, the "cdaudio" device plays the audio tracks of a disc (or of a BIN/CUE
// image) read through libcdio. Commands go through mciSendCommand with the parameter blocks below;
// the results are the MCI error numbers (0 for success). Notifications are posted as MM_MCINOTIFY
// (wParam the notification code, lParam the device id) to the window given as callback.
//
// Commands come from the GUI thread. The sound is made on threads of the layer; tests choose the
// manual outputs, which advance only when RenderSequencer / AdvanceCdAudio are called, so they need
// neither a sound card nor a drive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace mci {

using MCIERROR = uint32_t;
using MCIDEVICEID = uint32_t;
using DWORD = uint32_t;
using UINT = uint32_t;

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

// Flags of every command.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;

constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;

constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;

constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_START = 0x00000200;

constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 5;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 6;
constexpr DWORD MCI_STATUS_READY = 7;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 8;

constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

constexpr DWORD MCI_SET_DOOR_OPEN = 0x00000100;
constexpr DWORD MCI_SET_DOOR_CLOSED = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_SET_AUDIO = 0x00000800;
constexpr DWORD MCI_SET_ON = 0x00002000;
constexpr DWORD MCI_SET_OFF = 0x00004000;
constexpr DWORD MCI_SET_AUDIO_ALL = 0;

constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;

// Notifications.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr DWORD MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr DWORD MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr DWORD MCI_NOTIFY_ABORTED = 0x0004;
constexpr DWORD MCI_NOTIFY_FAILURE = 0x0008;

// Errors.
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = 281;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;
constexpr MCIERROR MCIERR_SEQ_PORT_INUSE = 337;
constexpr MCIERROR MCIERR_SEQ_NOMIDIPRESENT = 343;

// Time values packed a byte each from the low byte up.
constexpr DWORD MCI_MAKE_TMSF(DWORD t, DWORD m, DWORD s, DWORD f) {
    return (t & 0xFF) | (m & 0xFF) << 8 | (s & 0xFF) << 16 | (f & 0xFF) << 24;
}
constexpr DWORD MCI_MAKE_MSF(DWORD m, DWORD s, DWORD f) {
    return (m & 0xFF) | (s & 0xFF) << 8 | (f & 0xFF) << 16;
}
constexpr DWORD MCI_TMSF_TRACK(DWORD v) {
    return v & 0xFF;
}
constexpr DWORD MCI_TMSF_MINUTE(DWORD v) {
    return v >> 8 & 0xFF;
}
constexpr DWORD MCI_TMSF_SECOND(DWORD v) {
    return v >> 16 & 0xFF;
}
constexpr DWORD MCI_TMSF_FRAME(DWORD v) {
    return v >> 24 & 0xFF;
}
constexpr DWORD MCI_MSF_MINUTE(DWORD v) {
    return v & 0xFF;
}
constexpr DWORD MCI_MSF_SECOND(DWORD v) {
    return v >> 8 & 0xFF;
}
constexpr DWORD MCI_MSF_FRAME(DWORD v) {
    return v >> 16 & 0xFF;
}

// Parameter blocks. dwCallback is the window that receives MM_MCINOTIFY (with MCI_NOTIFY).
struct MCI_GENERIC_PARMS {
    win::HWND dwCallback = nullptr;
};
struct MCI_OPEN_PARMS {
    win::HWND dwCallback = nullptr;
    MCIDEVICEID wDeviceID = 0; // out
    std::string lpstrDeviceType;
    std::string lpstrElementName;
    std::string lpstrAlias;
};
struct MCI_PLAY_PARMS {
    win::HWND dwCallback = nullptr;
    DWORD dwFrom = 0;
    DWORD dwTo = 0;
};
struct MCI_SEEK_PARMS {
    win::HWND dwCallback = nullptr;
    DWORD dwTo = 0;
};
struct MCI_STATUS_PARMS {
    win::HWND dwCallback = nullptr;
    DWORD dwReturn = 0; // out
    DWORD dwItem = 0;
    DWORD dwTrack = 0;
};
struct MCI_SET_PARMS {
    win::HWND dwCallback = nullptr;
    DWORD dwTimeFormat = 0;
    DWORD dwAudio = 0;
};

// `params` points at the block of the command (MCI_OPEN_PARMS for MCI_OPEN, ...).
MCIERROR mciSendCommand(MCIDEVICEID device, UINT command, DWORD flags, void* params);
// The text of an error; FALSE (and an empty text) for a number that is no MCI error.
win::BOOL mciGetErrorString(MCIERROR error, char* buffer, UINT length);

// ---- settings ----------------------------------------------------------------------------------

enum class Output {
    System, // the system's sound output (FluidSynth's audio driver; OpenAL for the CD)
    Manual, // advanced only by RenderSequencer / AdvanceCdAudio (tests)
    None,   // no device: opening the sequencer fails with MCIERR_SEQ_NOMIDIPRESENT
};

// The General MIDI SoundFont of the sequencer; default /usr/share/sounds/sf2/TimGM6mb.sf2, or
// QUILFEN_SOUNDFONT when set. An empty path plays without a SoundFont (silently; tests of
// sequencing). Takes effect at the next open.
void SetSoundFontPath(std::string_view path);
std::string SoundFontPath();
void SetSequencerOutput(Output output);

// Where the cdaudio device finds its disc: empty for the system's default drive (QUILFEN_CDROM
// when set), else a drive's device path or a .cue / .toc / .nrg image. Read at every open.
void SetCdSource(std::string_view source);
void SetCdOutput(Output output);

// Manual outputs. Renders `frames` stereo frames at kSequencerRate of the open sequencer (posting
// the end notification when the song ends meanwhile); the samples are appended to `out` (L, R
// interleaved) when it is given. Returns the frames rendered by a playing song.
constexpr uint32_t kSequencerRate = 44100;
uint32_t RenderSequencer(uint32_t frames, std::vector<float>* out = nullptr);
// Plays `sectors` CD frames (1/75 s each) of a playing disc; the 16-bit stereo samples read are
// appended to `out` when given. Returns the sectors played.
uint32_t AdvanceCdAudio(uint32_t sectors, std::vector<int16_t>* out = nullptr);

// Closes every device and stops the CD (tests; process end).
void CloseAllDevices();

} // namespace mci
