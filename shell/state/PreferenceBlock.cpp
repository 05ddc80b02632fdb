/*
 * Moves the settings record between its struct form and its 1512-byte image, and fills in the
 * defaults. The writer and the reader go through the same field table, member by member, and the
 * compile-time checks tie that table to the struct itself. Reading builds a complete local block
 * first and hands it over only when its texts are terminated. A new field therefore needs an entry
 * in the struct, the enum, the table, the checks, the writer and the reader.
 */
#include "shell/state/PreferenceBlock.h"

#include <cstddef>
#include <type_traits>

#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"

namespace shell {

// Starts with the member initialisers, so both folders are empty until SetPreferenceDefaults or a
// successful read fills them.
PreferenceBlock gPreferenceBlock;

namespace {

using F = PreferenceField;
using namespace layout;

static_assert(sizeof(PreferenceBlock) == kPreferenceBlockSize);
// offsetof is only guaranteed for standard-layout types, and the checks below depend on it.
static_assert(std::is_trivially_copyable_v<PreferenceBlock> && std::is_standard_layout_v<PreferenceBlock>);
// Stops the build when a member and its table entry drift apart. For example, lastPuzzlePath
// starts at 12 and takes 260 bytes, so rotatedPieces must lie at 272.
#define AT(member) static_assert(offsetof(PreferenceBlock, member) == FieldFor(F::member).offset)
AT(reservedA);
AT(reservedB);
AT(sortingBoxesEnabled);
AT(lastPuzzlePath);
AT(rotatedPieces);
AT(documentFolder);
AT(libraryFolder);
AT(pieceOutlines);
AT(soundEffectsOn);
AT(midiMusicOn);
AT(autoNextSong);
AT(userPlaylistMode);
AT(soundEnable);
AT(currentSong);
AT(userSongCount);
AT(soundEnableMode);
AT(playerName);
AT(pieceCount);
AT(reservedText);
AT(reservedFlag);
AT(backgroundColour);
AT(pieceOutlineColour);
AT(selectionColour);
AT(puzzleOutlineColour);
AT(customColours);
AT(hardwareStretching);
AT(reservedC);
AT(netMaxPlayers);
AT(netGameType);
AT(netSortingBoxes);
AT(netPermissions);
AT(reservedD);
#undef AT

} // namespace

// Every field of the table is written here and the table has no gaps, so no byte of out keeps an
// earlier value.
void SerializePreferenceBlock(const PreferenceBlock& b, std::span<uint8_t, kPreferenceBlockSize> out) {
    uint8_t* p = out.data();
    PutU32<F::reservedA>(p, b.reservedA);
    PutU32<F::reservedB>(p, b.reservedB);
    PutU32<F::sortingBoxesEnabled>(p, b.sortingBoxesEnabled);
    PutBytes<F::lastPuzzlePath>(p, b.lastPuzzlePath);
    PutU32<F::rotatedPieces>(p, b.rotatedPieces);
    PutBytes<F::documentFolder>(p, b.documentFolder);
    PutBytes<F::libraryFolder>(p, b.libraryFolder);
    PutU32<F::pieceOutlines>(p, b.pieceOutlines);
    PutU32<F::soundEffectsOn>(p, b.soundEffectsOn);
    PutU32<F::midiMusicOn>(p, b.midiMusicOn);
    PutU32<F::autoNextSong>(p, b.autoNextSong);
    PutU32<F::userPlaylistMode>(p, b.userPlaylistMode);
    PutWords<F::soundEnable>(p, b.soundEnable);
    PutI32<F::currentSong>(p, b.currentSong);
    PutI32<F::userSongCount>(p, b.userSongCount);
    PutU32<F::soundEnableMode>(p, b.soundEnableMode);
    PutBytes<F::playerName>(p, b.playerName);
    // Signed, since the presets are negative: the default is -3.
    PutI32<F::pieceCount>(p, b.pieceCount);
    PutBytes<F::reservedText>(p, b.reservedText);
    PutU32<F::reservedFlag>(p, b.reservedFlag);
    PutU32<F::backgroundColour>(p, b.backgroundColour);
    PutU32<F::pieceOutlineColour>(p, b.pieceOutlineColour);
    PutU32<F::selectionColour>(p, b.selectionColour);
    PutU32<F::puzzleOutlineColour>(p, b.puzzleOutlineColour);
    PutWords<F::customColours>(p, b.customColours);
    PutU32<F::hardwareStretching>(p, b.hardwareStretching);
    PutBytes<F::reservedC>(p, b.reservedC);
    PutU32<F::netMaxPlayers>(p, b.netMaxPlayers);
    PutU32<F::netGameType>(p, b.netGameType);
    PutU32<F::netSortingBoxes>(p, b.netSortingBoxes);
    PutWords<F::netPermissions>(p, b.netPermissions);
    PutU32<F::reservedD>(p, b.reservedD);
}

PreferenceImage SerializePreferenceBlock(const PreferenceBlock& block) {
    PreferenceImage image{};
    SerializePreferenceBlock(block, image);
    return image;
}

bool DeserializePreferenceBlock(std::span<const uint8_t, kPreferenceBlockSize> in, PreferenceBlock& out) {
    const uint8_t* p = in.data();
    // Filled in place of out, so that a refused image leaves the caller's settings whole.
    PreferenceBlock b;
    b.reservedA = GetU32<F::reservedA>(p);
    b.reservedB = GetU32<F::reservedB>(p);
    b.sortingBoxesEnabled = GetU32<F::sortingBoxesEnabled>(p);
    GetBytes<F::lastPuzzlePath>(p, b.lastPuzzlePath);
    b.rotatedPieces = GetU32<F::rotatedPieces>(p);
    GetBytes<F::documentFolder>(p, b.documentFolder);
    GetBytes<F::libraryFolder>(p, b.libraryFolder);
    b.pieceOutlines = GetU32<F::pieceOutlines>(p);
    b.soundEffectsOn = GetU32<F::soundEffectsOn>(p);
    b.midiMusicOn = GetU32<F::midiMusicOn>(p);
    b.autoNextSong = GetU32<F::autoNextSong>(p);
    b.userPlaylistMode = GetU32<F::userPlaylistMode>(p);
    GetWords<F::soundEnable>(p, b.soundEnable);
    b.currentSong = GetI32<F::currentSong>(p);
    b.userSongCount = GetI32<F::userSongCount>(p);
    b.soundEnableMode = GetU32<F::soundEnableMode>(p);
    GetBytes<F::playerName>(p, b.playerName);
    b.pieceCount = GetI32<F::pieceCount>(p);
    GetBytes<F::reservedText>(p, b.reservedText);
    b.reservedFlag = GetU32<F::reservedFlag>(p);
    b.backgroundColour = GetU32<F::backgroundColour>(p);
    b.pieceOutlineColour = GetU32<F::pieceOutlineColour>(p);
    b.selectionColour = GetU32<F::selectionColour>(p);
    b.puzzleOutlineColour = GetU32<F::puzzleOutlineColour>(p);
    GetWords<F::customColours>(p, b.customColours);
    b.hardwareStretching = GetU32<F::hardwareStretching>(p);
    GetBytes<F::reservedC>(p, b.reservedC);
    b.netMaxPlayers = GetU32<F::netMaxPlayers>(p);
    b.netGameType = GetU32<F::netGameType>(p);
    b.netSortingBoxes = GetU32<F::netSortingBoxes>(p);
    GetWords<F::netPermissions>(p, b.netPermissions);
    b.reservedD = GetU32<F::reservedD>(p);

    // Each text needs a zero somewhere within its own field, or code treating it as a C string
    // would run on into the next member; playerName thus holds at most 63 characters. Numbers are
    // taken as stored, so a true result says nothing about their ranges.
    if (!IsTerminated(b.lastPuzzlePath) || !IsTerminated(b.documentFolder) ||
        !IsTerminated(b.libraryFolder) || !IsTerminated(b.playerName))
        return false;
    out = b;
    return true;
}

void SetPreferenceDefaults(PreferenceBlock& block) {
    // Must come before the folders are stored, as it clears them too. When there is no install
    // folder, InstallFolder() is empty and both fields simply stay empty.
    block = PreferenceBlock{};
    // The install folder always fits: SetInstallFolder and DefaultInstallFolder refuse longer ones.
    StoreFixedText(block.documentFolder, InstallFolder());
    StoreFixedText(block.libraryFolder, InstallFolder());
}

} // namespace shell
