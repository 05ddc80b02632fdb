// The saved puzzle file (".kpz"): a 50-byte header text, the version, the length of the puzzle
// record, the PuzzleState record and the saved piece section. Saving goes through a temporary
// file renamed over the old one; reading checks the whole file, and finds its picture, before
// anything of the game in play is replaced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "shell/state/PuzzleState.h"

namespace shell {

inline constexpr char kSavedPuzzleHeaderText[] = "Ostrel Kelvoria Saved Puzzle";
inline constexpr size_t kSavedPuzzleHeaderSize = 50;
inline constexpr uint32_t kSavedPuzzleVersion = 108;

inline constexpr size_t kSavedPuzzleVersionOffset = 50;
inline constexpr size_t kSavedPuzzleLengthOffset = 54;
inline constexpr size_t kSavedPuzzleStateOffset = 58;
inline constexpr size_t kSavedPuzzlePiecesOffset = 1322;
static_assert(sizeof kSavedPuzzleHeaderText <= kSavedPuzzleHeaderSize);
static_assert(kSavedPuzzleVersionOffset == kSavedPuzzleHeaderSize);
static_assert(kSavedPuzzleLengthOffset == kSavedPuzzleVersionOffset + 4);
static_assert(kSavedPuzzleStateOffset == kSavedPuzzleLengthOffset + 4);
static_assert(kSavedPuzzlePiecesOffset == kSavedPuzzleStateOffset + kPuzzleStateSize);

// A saved puzzle larger than this cannot come from a puzzle of the piece limit.
inline constexpr size_t kMaxSavedPuzzleBytes = size_t(256) << 20;

// Why a saved puzzle was not read.
enum class SavedPuzzleError {
    None,
    CannotOpen,     // missing, unreadable or too large
    NotAPuzzle,     // short, or the header text differs
    WrongVersion,   // version or record length differ
    BadState,       // the puzzle record is damaged
    BadPieces,      // the piece section is damaged or does not fit the record
    PictureMissing, // the picture is neither where it was nor beside the saved puzzle
    PictureFailed,  // the picture would not load, or has another size than when saved
};

// The message a player sees for the error (empty for None).
std::string_view SavedPuzzleMessage(SavedPuzzleError error);

// The bytes of a saved puzzle of `state` and the current pieces (SavePieces holds PIECEMutex).
std::vector<uint8_t> BuildSavedPuzzle(const PuzzleState& state);

// Writes `data` to a temporary file in the target's folder, flushes it to disk and renames it
// over `path`. On failure the temporary file is removed and the old file stays whole.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> data);

// The checked head of a saved puzzle: header, version, length, record and its value ranges (the
// window places too), and a piece section that LoadPieces will take for the record's picture size.
SavedPuzzleError CheckSavedPuzzle(std::span<const uint8_t> data, PuzzleState* state);

// Whether a record's snapTolerance can be used as it stands: at least 1 and no larger than the
// larger cell side (or 7, the least a built puzzle has). Reading recomputes any other from the grid.
bool SnapToleranceUsable(const PuzzleState& state);

// Checks the piece section as LoadPieces does, without replacing anything.
bool PieceSectionSound(std::span<const uint8_t> section, int32_t pictureWidth, int32_t pictureHeight);

// The picture of a saved record: its path with either separator, as it stands when that file
// exists, else a file of the same name beside the saved puzzle. Empty when neither exists.
std::string FindSavedPicture(std::string_view recordPath, std::string_view savedPuzzlePath);

// Saving: gPuzzleState and the pieces written to path. FALSE, with the message shown, when the
// file could not be written (the previous file is then unchanged).
win::BOOL SavePuzzleFile(const std::string& path);

// Reading: the whole file checked and its picture found before the game in play is touched; a
// refused file shows its message and leaves the game as it was. Then the picture is loaded, the
// record restored as saved (windows, zooms, pan, tool, colours), the pieces read, their edge
// pixels built, and the state left that a new puzzle leaves. A picture that fails to load at
// that point leaves no puzzle.
SavedPuzzleError LoadPuzzleFile(const std::string& path);

// What the document's save does around the file: the file itself, then lastPuzzlePath (only
// once the file is written) and the remembered folder. Returns the file's result.
win::BOOL SavePuzzleDocument(const std::string& path);

// The floating windows belong to libraries above this one; the program ties them in here.
struct SavedPuzzleWindowHooks {
    // After a saved puzzle is read (the old windows are gone with the old picture): the Preview
    // at previewRect when previewShown, the sorting boxes whose boxOpen is set while sorting boxes
    // are enabled, the Overview when overviewShown, the tool palette at (paletteX, paletteY) when
    // paletteShown.
    std::function<void()> reopenSaved;
};
void SetSavedPuzzleWindowHooks(SavedPuzzleWindowHooks hooks);

// What the document's open does: the file read (LoadPuzzleFile), then the remembered folder,
// lastPuzzlePath and the floating windows as saved. FALSE when nothing was loaded or no picture
// is present.
win::BOOL OpenPuzzleDocument(const std::string& path);

// The tool palette's file commands for the document: Open (57601) the dialog, then the open;
// Save (57603) to the file this document was last opened from or saved to, or as Save As while it
// has none (a new puzzle has none); Save As (57604) the dialog, then the save; the recent files
// (57616-57623) open that entry of the list. A written or opened file clears the document's
// modified flag and becomes the most recent file. False for other commands or without a document.
bool RunSavedPuzzleCommand(win::UINT id);

// Save (saveAs false: to the document's file, through the dialog while it has none) or Save As.
// TRUE once the file is written.
win::BOOL SaveDocument(bool saveAs);

// The save prompt before the document is replaced or the program ends: while a puzzle is in play
// and the document is modified, "Save changes to <name>?" with Yes, No and Cancel. TRUE to go on
// (nothing to save, No, or Yes and the save written); FALSE to keep the document (Cancel, or a
// save that failed or whose dialog was cancelled).
win::BOOL SaveModifiedPuzzle();

// The recent saved puzzles: at most eight full paths, most recent first, no two alike, kept in
// the profile file's section "Recent File List" as File1 to File8.
inline constexpr size_t kRecentFileCount = 8;
inline constexpr win::UINT kRecentFileCommandFirst = 57616; // ID_FILE_MRU_FILE1
// Reads the list from `profileFile` and writes it back there at every change; an empty name
// keeps the list in memory only.
void LoadRecentFileList(const std::string& profileFile);
std::vector<std::string> RecentFileList();
// `path` (made full) to the front of the list, once.
void AddToRecentFileList(const std::string& path);
// Every entry equal to `path` leaves the list.
void RemoveFromRecentFileList(const std::string& path);
// The start-up screen's "Load a saved Puzzle" (the open dialog) and "Continue the last Puzzle"
// (lastPuzzlePath): the document opens the file. TRUE when a puzzle is then in play.
win::BOOL OpenSavedPuzzleAtStartup(bool continueLast);
// The file of the current document ("" while it has none).
std::string DocumentPuzzlePath();

// The document's file dialogs: saved puzzles (".kpz"), starting in the remembered documentFolder.
// A name chosen for saving without an extension gets ".kpz". False when the player cancels.
bool ChooseSavedPuzzleToOpen(std::string* path);
bool ChooseSavedPuzzleToSave(std::string* path);

} // namespace shell
