// Command ids that the application, the main frame and the start-up screen send or handle.
#pragma once
#include "platform/win/types.h"

namespace shell::cmd {

constexpr win::UINT ID_FILE_NEW = 57600;
constexpr win::UINT ID_FILE_OPEN = 57601;
constexpr win::UINT ID_APP_ABOUT = 57664;
constexpr win::UINT ID_APP_EXIT = 57665;
constexpr win::UINT ID_HELP = 57670;
constexpr win::UINT ID_MINIMIZE = 32847;
constexpr win::UINT ID_NEW_PUZZLE = 1167;

// Commands the main frame passes on to the view unchanged.
constexpr win::UINT kFrameForwardedCommands[] = {
    32838, // ID_MIDI_OPTIONS
    32837, // ID_CD_OPTIONS
    32839, // ID_SOUND_OPTIONS
    32778, // ID_SAVE_WALLPAPER
    32792, // ID_ROTATED_PIECES
    32807, // ID_RECUT_PUZZLE
    32818, // ID_CENTER
    ID_HELP,
    32851, // ID_VIDEO_OPTIONS
};

} // namespace shell::cmd
