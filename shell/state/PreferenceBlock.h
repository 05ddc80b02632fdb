// The fixed 1512-byte record of the user's settings, stored raw in the preference file. The
// option dialogs and commands read and write the one global block directly; the effect switches
// (soundEffectsOn, soundEnableMode, soundEnable) are read at every play of a sound.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/state/RecordLayout.h"

namespace shell {

constexpr size_t kPreferenceBlockSize = 1512;
constexpr size_t kSoundSwitchCount = 26; // indexed by SoundId
constexpr size_t kPlayerNameChars = 64;
constexpr size_t kCustomColourCount = 16;
constexpr size_t kPreferencePermissionCount = 6;

// SoundEnableMode values.
enum SoundEnableMode : uint32_t { kSoundsAllOn = 0, kSoundsAllOff = 1, kSoundsBySwitch = 2 };

// The piece-count choice: above 0 a count from the slider, -1 to -8 the presets in order.
constexpr int32_t kDefaultPieceCount = -3;

// Fields marked "live copy" mirror a music setting that lives in its own global during the run
// (MusicSettings.h): copied from the global before every write and back after a good read.
struct PreferenceBlock {
    uint32_t reservedA = 0;
    uint32_t reservedB = 0;
    uint32_t sortingBoxesEnabled = 1;
    char lastPuzzlePath[260] = {};
    uint32_t rotatedPieces = 1;
    char documentFolder[260] = {}; // with its trailing separator
    char libraryFolder[260] = {};
    uint32_t pieceOutlines = 1;
    uint32_t soundEffectsOn = 1;   // SoundEffectsOn: 0 silences every effect
    uint32_t midiMusicOn = 1;      // live copy
    uint32_t autoNextSong = 1;     // live copy
    uint32_t userPlaylistMode = 0; // live copy
    uint32_t soundEnable[kSoundSwitchCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t currentSong = 1;      // live copy
    int32_t userSongCount = 0;    // live copy: the playlist entries behind the block in the file
    uint32_t soundEnableMode = 0; // SoundEnableMode
    char playerName[kPlayerNameChars] = {'P', 'l', 'a', 'y', 'e', 'r'};
    int32_t pieceCount = kDefaultPieceCount;
    char reservedText[256] = {};
    uint32_t reservedFlag = 0;
    uint32_t backgroundColour = 0;
    uint32_t pieceOutlineColour = 0xFFFFFFFF;
    uint32_t selectionColour = 0xFFFFFFFF;
    uint32_t puzzleOutlineColour = 0xFFFFFFFF;
    uint32_t customColours[kCustomColourCount] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    uint32_t hardwareStretching = 1;
    char reservedC[128] = {};
    uint32_t netMaxPlayers = 16;
    uint32_t netGameType = 0;
    uint32_t netSortingBoxes = 0;
    uint32_t netPermissions[kPreferencePermissionCount] = {1, 0, 0, 0, 0, 0};
    uint32_t reservedD = 0;

    friend bool operator==(const PreferenceBlock&, const PreferenceBlock&) = default;
};

enum class PreferenceField : size_t {
    reservedA,
    reservedB,
    sortingBoxesEnabled,
    lastPuzzlePath,
    rotatedPieces,
    documentFolder,
    libraryFolder,
    pieceOutlines,
    soundEffectsOn,
    midiMusicOn,
    autoNextSong,
    userPlaylistMode,
    soundEnable,
    currentSong,
    userSongCount,
    soundEnableMode,
    playerName,
    pieceCount,
    reservedText,
    reservedFlag,
    backgroundColour,
    pieceOutlineColour,
    selectionColour,
    puzzleOutlineColour,
    customColours,
    hardwareStretching,
    reservedC,
    netMaxPlayers,
    netGameType,
    netSortingBoxes,
    netPermissions,
    reservedD,
    count_
};

inline constexpr layout::Field kPreferenceBlockLayout[] = {
#define PF(name, offset, size)                                                                               \
    { size_t(PreferenceField::name), #name, offset, size }
    PF(reservedA, 0, 4),           PF(reservedB, 4, 4),
    PF(sortingBoxesEnabled, 8, 4), PF(lastPuzzlePath, 12, 260),
    PF(rotatedPieces, 272, 4),     PF(documentFolder, 276, 260),
    PF(libraryFolder, 536, 260),   PF(pieceOutlines, 796, 4),
    PF(soundEffectsOn, 800, 4),    PF(midiMusicOn, 804, 4),
    PF(autoNextSong, 808, 4),      PF(userPlaylistMode, 812, 4),
    PF(soundEnable, 816, 104),     PF(currentSong, 920, 4),
    PF(userSongCount, 924, 4),     PF(soundEnableMode, 928, 4),
    PF(playerName, 932, 64),       PF(pieceCount, 996, 4),
    PF(reservedText, 1000, 256),   PF(reservedFlag, 1256, 4),
    PF(backgroundColour, 1260, 4), PF(pieceOutlineColour, 1264, 4),
    PF(selectionColour, 1268, 4),  PF(puzzleOutlineColour, 1272, 4),
    PF(customColours, 1276, 64),   PF(hardwareStretching, 1340, 4),
    PF(reservedC, 1344, 128),      PF(netMaxPlayers, 1472, 4),
    PF(netGameType, 1476, 4),      PF(netSortingBoxes, 1480, 4),
    PF(netPermissions, 1484, 24),  PF(reservedD, 1508, 4),
#undef PF
};
static_assert(std::size(kPreferenceBlockLayout) == size_t(PreferenceField::count_));
static_assert(layout::Contiguous(kPreferenceBlockLayout, kPreferenceBlockSize));

constexpr layout::Field FieldFor(PreferenceField id) {
    return kPreferenceBlockLayout[size_t(id)];
}

using PreferenceImage = std::array<uint8_t, kPreferenceBlockSize>;

void SerializePreferenceBlock(const PreferenceBlock& block, std::span<uint8_t, kPreferenceBlockSize> out);
PreferenceImage SerializePreferenceBlock(const PreferenceBlock& block);

// Reads a stored image. Refuses (false, out unchanged) an image whose lastPuzzlePath,
// documentFolder, libraryFolder or playerName has no terminator.
bool DeserializePreferenceBlock(std::span<const uint8_t, kPreferenceBlockSize> in, PreferenceBlock& out);

// Every field at its default; the two folders become the install folder (InstallFolder.h).
void SetPreferenceDefaults(PreferenceBlock& block);

// The user's settings for the run.
extern PreferenceBlock gPreferenceBlock;

} // namespace shell
