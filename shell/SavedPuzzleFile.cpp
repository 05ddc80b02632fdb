/*
 * Turns the puzzle in play into one block of bytes and back, and ties that file to the current
 * document. A load reads the file into memory, checks the bytes against fixed offsets, finds the
 * picture, and then replaces gPuzzleState, the picture and the pieces in that order. The document
 * layer above it runs the save prompt, the dialogs and the palette commands, and calls
 * SetDocumentPath once a load or save has succeeded. Shared state is the global puzzle and
 * preference records, plus a path with its document serial and the recent list kept here.
 */
#include "shell/SavedPuzzleFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/MidiPlayer.h"
#include "model/JoinPieces.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "model/SavedPieces.h"
#include "model/SurfaceDraw.h"
#include "model/UndoHistory.h"
#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/PictureLookup.h"
#include "platform/win/atomic_file.h"
#include "platform/win/byte_order.h"
#include "platform/win/ini_file.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "shell/CQuilfenDoc.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellGlobals.h"
#include "shell/state/FixedText.h"
#include "shell/state/InstallFolder.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PreferenceFile.h"

namespace shell {

namespace {

constexpr const char* kMsgNotASavedPuzzle = "The file is not a saved puzzle, or it is damaged.";
constexpr const char* kMsgSavedPuzzleVersion = "The saved puzzle was written by another version of the game.";
constexpr const char* kMsgCannotOpen = "The saved puzzle could not be opened.";
constexpr const char* kMsgPictureChanged = "The picture of the saved puzzle has changed since it was saved.";
constexpr const char* kMsgWriteFailed = "The puzzle could not be saved.  The previous file is unchanged.";

// Limits of the piece section (as LoadPieces enforces them).
constexpr int32_t kMaxCoordinate = 1 << 24;
// The piece records are followed by exactly this many lists of groups; an empty list still takes
// its zero count.
constexpr int kSavedLists = 6;

// The size is tested before the buffer is made, so the limit also bounds the allocation. A file
// that yields fewer bytes than its size gives false. An empty file reads successfully here and is
// refused later as NotAPuzzle.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSavedPuzzleBytes) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.resize(size_t(size));
    f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return size_t(f.gcount()) == out.size();
}

// Fills a fixed-size text field whole or leaves it untouched. The >= keeps one byte for the
// closing zero, so a field of 260 bytes takes at most 259 characters, and the memset clears what a
// longer old text would leave behind the new one.
bool CopyField(char* field, size_t fieldSize, std::string_view text) {
    if (text.size() >= fieldSize) return false;
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), text.size());
    return true;
}

// Window places of a saved record: screen and view coordinates of this size hold every place the
// game itself saves, and keep widths and heights far from overflowing.
constexpr int32_t kMaxWindowCoordinate = 1 << 15;

bool CoordinateSane(int32_t v) {
    return v >= -kMaxWindowCoordinate && v <= kMaxWindowCoordinate;
}

// With each side within 32768 of zero, the widest rectangle is 32768 - (-32768) = 65536. An empty
// rectangle (left equal to right) passes; an inverted one does not.
bool WindowRectSane(const win::RECT& r) {
    return CoordinateSane(r.left) && CoordinateSane(r.top) && CoordinateSane(r.right) &&
           CoordinateSane(r.bottom) && r.left <= r.right && r.top <= r.bottom;
}

// Every stored window place is tested, including those of windows that are marked closed.
bool WindowPlacesSane(const PuzzleState& s) {
    if (!WindowRectSane(s.previewRect) || !WindowRectSane(s.overviewRect)) return false;
    for (const win::RECT& r : s.boxRect)
        if (!WindowRectSane(r)) return false;
    return CoordinateSane(s.paletteX) && CoordinateSane(s.paletteY);
}

// Folders and empty names count as no file. The error code overload turns a failing lookup into
// false instead of an exception.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

// The three kinds of damage share one message: their cases break to the final return, which also
// answers a value outside the enum.
std::string_view SavedPuzzleMessage(SavedPuzzleError error) {
    switch (error) {
    case SavedPuzzleError::None:
        return {};
    case SavedPuzzleError::CannotOpen:
        return kMsgCannotOpen;
    case SavedPuzzleError::WrongVersion:
        return kMsgSavedPuzzleVersion;
    case SavedPuzzleError::PictureMissing:
        return kMsgImageNotFound;
    case SavedPuzzleError::PictureFailed:
        return kMsgPictureChanged;
    case SavedPuzzleError::NotAPuzzle:
    case SavedPuzzleError::BadState:
    case SavedPuzzleError::BadPieces:
        break;
    }
    return kMsgNotASavedPuzzle;
}

// The order of the writes must follow the offsets in the header: 50 bytes of text, 4 of version, 4
// of length, then a record of 1264 bytes, which puts the pieces at 1322. The reserve covers only
// this head; SavePieces appends behind it and the vector grows as needed.
std::vector<uint8_t> BuildSavedPuzzle(const PuzzleState& state) {
    std::vector<uint8_t> out;
    out.reserve(kSavedPuzzlePiecesOffset);
    le::Writer w(out);
    w.fixedString(kSavedPuzzleHeaderText, kSavedPuzzleHeaderSize);
    w.u32(kSavedPuzzleVersion);
    w.u32(uint32_t(kPuzzleStateSize));
    const PuzzleStateImage image = SerializePuzzleState(state);
    w.bytes(image.data(), image.size());
    SavePieces(out);
    return out;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> data) {
    return win::ReplaceFileAtomically(path, data);
}

// Walks the section once from front to back: count, rows and columns, then for each piece twelve
// 32-bit words followed by its mask and edge bytes, then the six lists of groups. Values are used
// only after in.ok() has confirmed the reads that gave them. A change to the layout that
// SavePieces writes must be matched here.
bool PieceSectionSound(std::span<const uint8_t> section, int32_t pictureWidth, int32_t pictureHeight) {
    le::Reader in(section);
    const uint32_t count = in.u32(), rows = in.u32(), columns = in.u32();
    // The product is taken in 64 bits because a damaged grid could wrap: 65537 by 65537 would come
    // out as 131073 in 32 bits and might match a count.
    if (!in.ok() || count == 0 || count > uint32_t(kMaxSavedPieces) || rows == 0 || columns == 0 ||
        uint64_t(rows) * columns != count || pictureWidth <= 0 || pictureHeight <= 0)
        return false;
    std::vector<uint8_t> mask, edge;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = in.i32(), y = in.i32(), rotation = in.i32();
        const int32_t srcX = in.i32(), srcY = in.i32(), width = in.i32(), height = in.i32();
        const uint32_t maskLen = in.u32();
        // This word and the two after edgeLen are read only to keep the position right; their
        // values are not judged.
        in.u32();
        const uint32_t edgeLen = in.u32();
        in.u32();
        in.u32();
        // The source rectangle is tested by subtraction, since srcX + width could overflow. With a
        // picture 800 wide and srcX 780, 20 columns are left and a width of 21 is refused. srcX is
        // known to be non-negative before it is subtracted. A piece must have a mask, while its
        // edge may be empty.
        if (!in.ok() || rotation < 0 || rotation > 3 || width <= 0 || height <= 0 || srcX < 0 || srcY < 0 ||
            width > pictureWidth - srcX || height > pictureHeight - srcY || x < -kMaxCoordinate ||
            x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate || maskLen == 0 ||
            maskLen > in.remaining())
            return false;
        const auto m = in.span(maskLen);
        mask.assign(m.begin(), m.end());
        // Tested after the mask has been taken, so that remaining() counts only the bytes behind
        // it.
        if (edgeLen > in.remaining()) return false;
        const auto e = in.span(edgeLen);
        edge.assign(e.begin(), e.end());
        if (!in.ok() || !PieceMaskFits(mask, width, height) ||
            (edgeLen != 0 && !PieceMaskFits(edge, width, height)))
            return false;
    }
    // Piece indexes and group ids are each marked on first use, across all six lists together, so
    // a repeat in another list is caught too. With no piece repeated, the final pieces == count
    // means that each piece belongs to exactly one group.
    std::vector<uint8_t> seenPiece(count, 0), seenId(count, 0);
    uint32_t groups = 0, pieces = 0;
    for (int list = 0; list < kSavedLists; ++list) {
        const uint32_t G = in.u32();
        // groups never exceeds count, so the unsigned subtraction cannot wrap. With 12 pieces and
        // 9 groups read so far, the next list may hold at most 3. The test on M below works in the
        // same way.
        if (!in.ok() || G > count - groups) return false;
        groups += G;
        for (uint32_t g = 0; g < G; ++g) {
            const uint32_t id = in.u32(), M = in.u32();
            if (!in.ok() || id >= count || seenId[id] || M > count - pieces) return false;
            seenId[id] = 1;
            pieces += M;
            for (uint32_t k = 0; k < M; ++k) {
                const uint32_t piece = in.u32(), selected = in.u32();
                if (!in.ok() || piece >= count || seenPiece[piece] || selected > 1) return false;
                seenPiece[piece] = 1;
            }
        }
    }
    // Nothing follows the sixth list.
    return pieces == count && in.remaining() == 0;
}

// An empty grid gives false before the divisions below.
bool SnapToleranceUsable(const PuzzleState& state) {
    if (state.columns == 0 || state.rows == 0) return false;
    // A built puzzle's tolerance is a fifth of the smaller cell side, at least 7.
    const int64_t cellW = int64_t(state.pictureWidth) / state.columns,
                  cellH = int64_t(state.pictureHeight) / state.rows;
    // For an 800 by 600 picture in 10 columns and 6 rows the cells are 80 by 100, so the limit is
    // 100: a tolerance of 16 is kept and 101 is not. With cells of 5 by 5 the limit is 7.
    const int64_t most = std::max<int64_t>({7, cellW, cellH});
    return state.snapTolerance >= 1 && state.snapTolerance <= most;
}

// The order of the tests decides which error is reported, and each size test comes before the
// reads that depend on it. stateOut may be null and is written only when the whole file has
// passed.
SavedPuzzleError CheckSavedPuzzle(std::span<const uint8_t> data, PuzzleState* stateOut) {
    if (data.size() < kSavedPuzzleStateOffset) return SavedPuzzleError::NotAPuzzle;
    // The expected header is the 28 characters of text padded with zeros to 50 bytes, so the 22
    // bytes behind the text must be zero as well.
    uint8_t header[kSavedPuzzleHeaderSize] = {};
    std::memcpy(header, kSavedPuzzleHeaderText, sizeof kSavedPuzzleHeaderText - 1);
    if (std::memcmp(data.data(), header, kSavedPuzzleHeaderSize) != 0) return SavedPuzzleError::NotAPuzzle;
    // Judged before the full length of the record, so a file of another version with a shorter
    // record is reported as WrongVersion and not as damaged.
    if (le::Get32(data.data() + kSavedPuzzleVersionOffset) != kSavedPuzzleVersion ||
        le::Get32(data.data() + kSavedPuzzleLengthOffset) != kPuzzleStateSize)
        return SavedPuzzleError::WrongVersion;
    // A file cut off inside the record, from 58 to 1321 bytes long, ends here.
    if (data.size() < kSavedPuzzlePiecesOffset) return SavedPuzzleError::BadState;
    PuzzleState state;
    if (!DeserializePuzzleState(data.subspan(kSavedPuzzleStateOffset).first<kPuzzleStateSize>(), state) ||
        !PuzzleStateValuesInRange(state) || state.picturePath[0] == 0 || state.pictureWidth <= 0 ||
        state.pictureHeight <= 0 || state.columns == 0 || state.rows == 0 ||
        uint64_t(state.columns) * state.rows > uint64_t(kMaxSavedPieces))
        return SavedPuzzleError::BadState;
    for (uint32_t open : state.boxOpen)
        if (open > 1) return SavedPuzzleError::BadState;
    if (!WindowPlacesSane(state)) return SavedPuzzleError::BadState;
    const auto section = data.subspan(kSavedPuzzlePiecesOffset);
    // The two reads at offsets 4 and 8 rely on PieceSectionSound having run first, since it proves
    // that the section holds its three leading words. The grid is stored twice, in the record and
    // in the section, and both must agree.
    if (!PieceSectionSound(section, state.pictureWidth, state.pictureHeight) ||
        le::Get32(section.data() + 4) != state.rows || le::Get32(section.data() + 8) != state.columns)
        return SavedPuzzleError::BadPieces;
    if (stateOut) *stateOut = state;
    return SavedPuzzleError::None;
}

std::string FindSavedPicture(std::string_view recordPath, std::string_view savedPuzzlePath) {
    std::string path(recordPath);
    if (IsFile(path)) return path;
    // A record written on the other system names its folders with the other separator.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (IsFile(path)) return path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a separator leaves no name to look for, and the two dot names are
    // folders.
    if (name.empty() || name == "." || name == "..") return {};
    const std::string saved(savedPuzzlePath);
    const size_t savedSlash = saved.find_last_of('/');
    const std::string beside =
        (savedSlash == std::string::npos ? std::string() : saved.substr(0, savedSlash + 1)) + name;
    return IsFile(beside) ? beside : std::string();
}

namespace {

// A picture that has moved since the save: the same name and size in the library folder, the
// downloads folder or a registered picture library. The size is the saved one, so the state in
// play is not touched before the file is accepted.
std::string FindMovedPicture(const PuzzleState& saved) {
    std::string recorded(FixedText(saved.picturePath));
    std::replace(recorded.begin(), recorded.end(), '\\', '/');
    const PictureSearchPlaces places{std::string(FixedText(gPreferenceBlock.libraryFolder)), InstallFolder()};
    std::string found;
    if (!FindPictureFileIn(places, recorded, saved.pictureWidth, saved.pictureHeight, found)) return {};
    return found;
}

} // namespace

// The conditions run from left to right, so the bytes are built only when there is a path and a
// puzzle with pieces. A missing path or puzzle gives the same message as a failed write.
win::BOOL SavePuzzleFile(const std::string& path) {
    // Without pieces the file could never be read back.
    const bool puzzle = PuzzlePicture && PieceArray && PieceArray->count > 0;
    if (path.empty() || !puzzle || !WriteFileAtomically(path, BuildSavedPuzzle(gPuzzleState))) {
        ShowGameMessage(kMsgWriteFailed);
        return FALSE;
    }
    return TRUE;
}

SavedPuzzleError LoadPuzzleFile(const std::string& path) {
    // Shows the message and hands the error back, so a failing step ends in one statement. The
    // exit after a failed LoadPuzzlePicture does not use it, as a second message would follow the
    // first.
    auto refuse = [](SavedPuzzleError error) {
        ShowGameMessage(SavedPuzzleMessage(error));
        return error;
    };
    std::vector<uint8_t> data;
    if (path.empty() || !ReadWholeFile(path, data)) return refuse(SavedPuzzleError::CannotOpen);
    PuzzleState saved;
    if (const SavedPuzzleError error = CheckSavedPuzzle(data, &saved); error != SavedPuzzleError::None)
        return refuse(error);
    // The wider search runs only when the picture is neither at its recorded place nor beside the
    // puzzle file.
    std::string picture = FindSavedPicture(saved.picturePath, path);
    if (picture.empty()) picture = FindMovedPicture(saved);
    // The place where the picture was found replaces the recorded one, because the load below
    // works from gPuzzleState. A path too long for the field counts as a missing picture, and the
    // game in play is still whole at this point.
    if (picture.empty() || !CopyField(saved.picturePath, sizeof saved.picturePath, picture))
        return refuse(SavedPuzzleError::PictureMissing);

    // The file is sound: from here the game in play is replaced.
    gPuzzleState = saved;
    // Both flags are 0 while the picture loads and get their values back before the result is
    // looked at, so a failed load restores them too.
    const uint32_t network = NetworkNewFlag, silent = SilentNewFlag;
    NetworkNewFlag = 0;
    SilentNewFlag = 0;
    const win::BOOL loaded = LoadPuzzlePicture();
    NetworkNewFlag = network;
    SilentNewFlag = silent;
    if (!loaded || !PuzzlePicture) {
        // LoadPuzzlePicture has shown its message.
        return SavedPuzzleError::PictureFailed;
    }
    // The source rectangles of the pieces were checked against the saved size, so a picture of
    // another size would void that check. The former game is already gone here, hence the puzzle
    // is freed and the screen goes back to tiled mode.
    if (PuzzlePicture->Width() != saved.pictureWidth || PuzzlePicture->Height() != saved.pictureHeight) {
        FreePuzzle();
        ScreenMode = kScreenModeTiled;
        return refuse(SavedPuzzleError::PictureFailed);
    }

    // The record as saved, except what the load of the picture found and this screen's limits.
    PuzzleState restored = saved;
    // The load may have changed the picture type and the movie copy's path in gPuzzleState. These
    // two are carried over and every other field returns to its saved value.
    restored.pictureType = gPuzzleState.pictureType;
    std::memcpy(restored.movieCopyPath, gPuzzleState.movieCopyPath, sizeof restored.movieCopyPath);
    gPuzzleState = restored;
    ComputePanLimits(win::SIZE{saved.pictureWidth, saved.pictureHeight}, std::nullopt);
    // The limits must be computed before the clamps, as those in the record belong to the screen
    // it was saved on. A saved offset of 500 with limits of -200 to 200 becomes 200.
    const win::RECT& limits = gPuzzleState.panLimits;
    gPuzzleState.panOffsetX =
        std::clamp(gPuzzleState.panOffsetX, int32_t(limits.left), int32_t(limits.right));
    gPuzzleState.panOffsetY =
        std::clamp(gPuzzleState.panOffsetY, int32_t(limits.top), int32_t(limits.bottom));

    // The same bytes that PieceSectionSound went through are read again, this time to create the
    // pieces. A failure here comes after the old game was replaced, so no puzzle is left in play.
    le::Reader in(std::span<const uint8_t>(data).subspan(kSavedPuzzlePiecesOffset));
    if (!LoadPieces(in)) {
        FreePuzzle();
        ScreenMode = kScreenModeTiled;
        return refuse(SavedPuzzleError::BadPieces);
    }
    BuildEdgePixels(*PuzzlePicture);

    // The state a newly built puzzle leaves.
    net::ClearQueue(net::kIncomingQueue);
    // Both queues are emptied before the piece table is built anew, so entries queued during the
    // former game do not meet the new pieces.
    net::ClearQueue(net::kOutgoingQueue);
    net::BuildPieceStateTable(0);
    GameStartTick = win::GetTickCount();
    ScreenMode = kScreenModePuzzle;
    BlankScreenFlag = 0;
    RedoDisplayMode = 1;
    ClearUndo();
    // The tolerance in the record is settled before it is copied to the global ::SnapTolerance, so
    // that both hold the same value.
    if (!SnapToleranceUsable(gPuzzleState))
        gPuzzleState.snapTolerance =
            ComputeSnapTolerance(gPuzzleState.pictureWidth, gPuzzleState.pictureHeight,
                                 int32_t(gPuzzleState.columns), int32_t(gPuzzleState.rows));
    ::SnapTolerance = gPuzzleState.snapTolerance;
    RepaintViewNow();
    // The song waits while a movie has its own sound; a movie picture runs again.
    if (MidiMusicOn && gMidiPlayerState.deviceId != kNoMidiDevice) {
        if (MoviePlayer.hasAudio)
            gMidiPlayer.Pause();
        else
            gMidiPlayer.Resume();
    }
    if ((gPuzzleState.pictureType == kPictureMovie || gPuzzleState.pictureType == kPictureMovieCopy) &&
        MoviePlayer.multimediaStream)
        RunMovie();
    // A puzzle saved solved stays solved without a second fanfare; the boxes' captions refresh.
    CheckSolved();
    return SavedPuzzleError::None;
}

// A failed save leaves lastPuzzlePath at the earlier file, which still holds its puzzle. The
// folder is remembered in either case.
win::BOOL SavePuzzleDocument(const std::string& path) {
    const win::BOOL saved = SavePuzzleFile(path);
    // Continue must name a file that holds the puzzle; a path that does not fit would name
    // another file.
    if (saved && !CopyField(gPreferenceBlock.lastPuzzlePath, sizeof gPreferenceBlock.lastPuzzlePath, path))
        std::memset(gPreferenceBlock.lastPuzzlePath, 0, sizeof gPreferenceBlock.lastPuzzlePath);
    RememberFileDirectory(path);
    return saved;
}

namespace {
// Empty until the program sets it, so reopenSaved is tested before it is called.
SavedPuzzleWindowHooks g_windowHooks;

// The file of a document, known by its serial number: a new document (a new puzzle) has none.
std::string g_documentPath;
// Nothing clears g_documentPath when a new puzzle starts: the serial number no longer matches and
// the path is then ignored. A document numbered 0 before the first open or save would match, but
// the path is still empty then.
uint32_t g_documentSerial = 0;

// A file opened or saved: the document's own from now on, and the most recent of the list.
void SetDocumentPath(const std::string& path) {
    // Without a document nothing is recorded, and the recent list stays as it is.
    if (!Document) return;
    g_documentPath = path;
    g_documentSerial = Document->SerialNumber();
    Document->SetModifiedFlag(false);
    AddToRecentFileList(path);
}
} // namespace

std::string DocumentPuzzlePath() {
    return Document && Document->SerialNumber() == g_documentSerial ? g_documentPath : std::string();
}

void SetSavedPuzzleWindowHooks(SavedPuzzleWindowHooks hooks) {
    g_windowHooks = std::move(hooks);
}

namespace {
// Opens the document at `path` after the save prompt; `error` tells why nothing was opened
// (None with FALSE: the prompt was cancelled, or no picture came of it).
win::BOOL OpenDocumentFile(const std::string& path, SavedPuzzleError* error) {
    *error = SavedPuzzleError::None;
    // The prompt must come before the load, which replaces the puzzle in play. When the player
    // answers Yes and reopens the same file, the load reads what was just written.
    if (!SaveModifiedPuzzle()) return FALSE;
    *error = LoadPuzzleFile(path);
    // The folder and lastPuzzlePath change only after a load that left a picture, so a refused
    // file does not become the one that Continue opens.
    if (*error != SavedPuzzleError::None || !PuzzlePicture) return FALSE;
    RememberFileDirectory(path);
    if (!CopyField(gPreferenceBlock.lastPuzzlePath, sizeof gPreferenceBlock.lastPuzzlePath, path))
        std::memset(gPreferenceBlock.lastPuzzlePath, 0, sizeof gPreferenceBlock.lastPuzzlePath);
    // Runs last, because the hook places the windows from the record that LoadPuzzleFile has
    // restored.
    if (g_windowHooks.reopenSaved) g_windowHooks.reopenSaved();
    return TRUE;
}
} // namespace

// Drops the reason for a failure; OpenRecentFile needs it and calls OpenDocumentFile directly.
win::BOOL OpenPuzzleDocument(const std::string& path) {
    SavedPuzzleError error;
    return OpenDocumentFile(path, &error);
}

namespace {
// Pairs of a label and a pattern, separated by bars and closed by two.
constexpr const char* kSavedPuzzleFilter = "Kelvoria Puzzles (.kpz)|*.kpz||";

// *path is written only when a name was chosen, so a cancelled dialog leaves the caller's string
// unchanged.
bool ChooseSavedPuzzle(bool open, std::string* path) {
    win::FileDialogRequest request;
    request.open = open;
    request.defaultExt = "kpz";
    request.filter = kSavedPuzzleFilter;
    // The length is bounded by the field, which may be full to its last byte without a closing
    // zero.
    request.initialDir.assign(
        gPreferenceBlock.documentFolder,
        strnlen(gPreferenceBlock.documentFolder, sizeof gPreferenceBlock.documentFolder));
    request.flags = win::OFN_HIDEREADONLY | (open ? win::OFN_FILEMUSTEXIST : 0);
    if (win::GetNativeUi().FileDialog(ViewWindow(), request) != win::IDOK || request.fileName.empty())
        return false;
    std::string chosen = request.fileName;
    // The name "first" becomes "first.kpz" when saving. A name chosen for opening is used as it
    // is, since it must match an existing file.
    if (!open && PictureExtension(chosen).empty()) chosen += ".kpz";
    *path = chosen;
    return true;
}
} // namespace

bool ChooseSavedPuzzleToOpen(std::string* path) {
    return ChooseSavedPuzzle(true, path);
}

bool ChooseSavedPuzzleToSave(std::string* path) {
    return ChooseSavedPuzzle(false, path);
}

win::BOOL OpenSavedPuzzleAtStartup(bool continueLast) {
    std::string path;
    if (continueLast)
        path.assign(gPreferenceBlock.lastPuzzlePath,
                    strnlen(gPreferenceBlock.lastPuzzlePath, sizeof gPreferenceBlock.lastPuzzlePath));
    else if (!ChooseSavedPuzzleToOpen(&path))
        return FALSE;
    // With no last puzzle recorded this returns FALSE without a message, as LoadPuzzleFile is not
    // reached.
    if (path.empty() || !OpenPuzzleDocument(path)) return FALSE;
    SetDocumentPath(path);
    return PuzzlePicture ? TRUE : FALSE;
}

namespace {
constexpr win::UINT kOpen = 57601, kSave = 57603, kSaveAs = 57604;

// One recent file chosen: opened as Open opens; a file that is gone, or is no saved puzzle of
// this game, leaves the list (a missing picture does not: the disk may come back).
void OpenRecentFile(size_t index) {
    // The list and the chosen entry are both copied, because opening or removing the file changes
    // g_recentFiles while the path is still in use.
    const std::vector<std::string> recent = RecentFileList();
    // There are eight commands but perhaps fewer entries; a command past the end does nothing.
    if (index >= recent.size() || recent[index].empty()) return;
    const std::string path = recent[index];
    if (!IsFile(path)) {
        ShowGameMessage("The saved puzzle " + path +
                        " no longer exists.  It has been removed from the recent files.");
        RemoveFromRecentFileList(path);
        return;
    }
    SavedPuzzleError error;
    if (OpenDocumentFile(path, &error)) {
        SetDocumentPath(path);
        return;
    }
    // None means that the prompt was cancelled or no picture came of it, so the entry stays.
    // LoadPuzzleFile has already told the player about the other errors.
    if (error != SavedPuzzleError::None && error != SavedPuzzleError::PictureMissing &&
        error != SavedPuzzleError::PictureFailed)
        RemoveFromRecentFileList(path);
}
} // namespace

// Save As starts from an empty path, which leads to the dialog just as a document without a file
// does. The new path becomes the document's only once it is written, so a failed Save As leaves
// the former file in place.
win::BOOL SaveDocument(bool saveAs) {
    if (!Document) return FALSE;
    std::string path = saveAs ? std::string() : DocumentPuzzlePath();
    if (path.empty() && !ChooseSavedPuzzleToSave(&path)) return FALSE;
    if (!SavePuzzleDocument(path)) return FALSE;
    SetDocumentPath(path);
    return TRUE;
}

win::BOOL SaveModifiedPuzzle() {
    // Without a document, a change or a picture there is nothing to lose, and the caller goes on
    // without a prompt.
    if (!Document || !Document->IsModified() || !PuzzlePicture) return TRUE;
    const std::string path = DocumentPuzzlePath();
    const std::string name =
        path.empty() ? std::string("Untitled") : std::filesystem::path(path).filename().string();
    switch (win::MessageBox(ViewWindow(), "Save changes to " + name + "?", nullptr,
                            win::MB_YESNOCANCEL | win::MB_ICONEXCLAMATION)) {
    case win::IDYES:
        // A save that fails or whose dialog is cancelled keeps the puzzle, as Cancel does.
        return SaveDocument(false);
    case win::IDNO:
        return TRUE;
    // Any answer other than Yes or No counts as Cancel and keeps the puzzle.
    default:
        return FALSE;
    }
}

// True means that the command belongs here, not that it succeeded: a cancelled dialog or a failed
// save also returns true.
bool RunSavedPuzzleCommand(win::UINT id) {
    if (!Document) return false;
    // The commands map to list positions from 0, so 57618 opens the entry at index 2, the third.
    if (id >= kRecentFileCommandFirst && id < kRecentFileCommandFirst + kRecentFileCount) {
        OpenRecentFile(size_t(id - kRecentFileCommandFirst));
        return true;
    }
    if (id != kOpen && id != kSave && id != kSaveAs) return false;
    if (id == kOpen) {
        std::string path;
        if (ChooseSavedPuzzleToOpen(&path) && OpenPuzzleDocument(path)) SetDocumentPath(path);
        return true;
    }
    SaveDocument(id == kSaveAs);
    return true;
}

// ---- The recent saved puzzles.

namespace {
constexpr const char* kRecentFileSection = "Recent File List";
std::vector<std::string> g_recentFiles;
std::string g_recentProfile;

// All eight keys are written each time, and slots past the end get an empty text. With three
// entries File4 to File8 are blanked, so a removed path does not come back at the next start.
void WriteRecentFileList() {
    if (g_recentProfile.empty()) return;
    char key[16];
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        std::snprintf(key, sizeof key, "File%zu", i + 1);
        win::WritePrivateProfileString(kRecentFileSection, key,
                                       i < g_recentFiles.size() ? g_recentFiles[i] : "", g_recentProfile);
    }
}

// Full paths, so that an entry names the same file whatever the current folder.
std::string FullPath(const std::string& path) {
    // When the path cannot be made absolute it is returned as given. The normal form is worked out
    // on the text alone, so "a/../b.kpz" ends in "b.kpz" and the file need not exist.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}
} // namespace

// Empty keys are skipped and a repeat is dropped in favour of its earlier, more recent place: the
// values a, empty, a, b give the list a, b. The profile itself is not rewritten until the next
// change.
void LoadRecentFileList(const std::string& profileFile) {
    g_recentProfile = profileFile;
    g_recentFiles.clear();
    if (profileFile.empty()) return;
    char key[16];
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        std::snprintf(key, sizeof key, "File%zu", i + 1);
        const auto value = win::GetPrivateProfileString(kRecentFileSection, key, win::kMaxPath, profileFile);
        if (!value || value->empty()) continue;
        if (std::find(g_recentFiles.begin(), g_recentFiles.end(), *value) == g_recentFiles.end())
            g_recentFiles.push_back(*value);
    }
}

std::vector<std::string> RecentFileList() {
    return g_recentFiles;
}

void AddToRecentFileList(const std::string& path) {
    if (path.empty()) return;
    const std::string full = FullPath(path);
    // A path the profile cannot hold whole would come back as another file.
    if (full.size() >= win::kMaxPath || full.find_first_of("\r\n") != std::string::npos) return;
    // Erasing before inserting moves a known path instead of doubling it: a, b, c with c added
    // becomes c, a, b. The list can reach nine entries for a moment, and the resize drops the
    // oldest.
    std::erase(g_recentFiles, full);
    g_recentFiles.insert(g_recentFiles.begin(), full);
    if (g_recentFiles.size() > kRecentFileCount) g_recentFiles.resize(kRecentFileCount);
    WriteRecentFileList();
}

void RemoveFromRecentFileList(const std::string& path) {
    const size_t before = g_recentFiles.size();
    // Entries from the profile are kept exactly as read and may not be in full form, so both the
    // given text and its full path are removed. The profile is written only when an entry has
    // gone.
    std::erase(g_recentFiles, path);
    std::erase(g_recentFiles, FullPath(path));
    if (g_recentFiles.size() != before) WriteRecentFileList();
}

} // namespace shell
