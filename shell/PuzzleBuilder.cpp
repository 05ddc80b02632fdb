/*
 * Reads a picture file into the shared PuzzlePicture surface and turns that surface into a
 * shuffled, scattered set of pieces. LoadPuzzlePicture must succeed before BuildPuzzle: it tears
 * down the old puzzle, seeds the random generator, hands the file to one loader by extension and
 * resets the per-puzzle state. BuildPuzzle then checks the grid, draws the piece order, cuts,
 * scatters, and starts the clock, windows, music and movie. Both steps use one random sequence, so
 * players with the same seed agree only while the number and order of draws stay the same. A
 * loader that fails leaves PuzzlePicture null, and BuildPuzzle then refuses to run.
 */
#include "shell/PuzzleBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "audio/MidiPlayer.h"
#include "audio/sound_effects.h"
#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/JoinPieces.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "model/SolveArrange.h"
#include "model/UndoHistory.h"
#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerSlots.h"
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/PixelFormat.h"
#include "pictures/TQXImage.h"
#include "platform/win/crt_rand.h"
#include "platform/win/native_ui.h"
#include "platform/win/tick.h"
#include "platform/win/window_system.h"
#include "shell/PieceCountGrid.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {

void ShowGameMessage(std::string_view text) {
    win::MessageBox(ViewWindow(), text);
}

void RepaintViewNow() {
    // Without a view window there is nothing to paint, but the display is still presented.
    if (win::Window* view = ViewWindow()) {
        view->Invalidate(FALSE);
        view->UpdateWindow();
    }
    PresentDisplay();
}

// Only the part after the last slash or backslash is searched, so a dot in a folder name does not
// count: "pics.old/cat" gives "", and "pics/cat.old.JPG" gives "jpg".
std::string PictureExtension(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Both movie types answer "avi" even for an MPEG file, which loses nothing because
// LoadPuzzlePicture sends avi, mpg and mpeg to the same loader. An unknown type is read as a
// bitmap.
const char* ExtensionForPictureType(uint32_t pictureType) {
    switch (pictureType) {
    case kPictureJpeg:
        return "jpg";
    case kPictureTqx:
        return "tqx";
    case kPictureMovie:
    case kPictureMovieCopy:
        return "avi";
    default:
        return "bmp";
    }
}

// Afterwards PuzzlePicture is null, so BuildPuzzle returns FALSE until another picture has loaded.
// gameState is not touched here.
void FreePuzzle() {
    CloseMovie();
    FreePieces();
    PuzzlePicture.reset();
    PictureAnimation.reset();
    MovieFrame.reset();
    ::PieceOrderTable.clear();
}

namespace {

// A file that exists but does not load is told, never passed over in silence.
constexpr const char* kMsgImageDamaged = "The specified image is damaged and could not be loaded.";
constexpr const char* kMsgImageUnreadable =
    "The specified image could not be opened.  Please check that the file can be read and try again.";
constexpr const char* kMsgBmpCompressed = "Varnacle only supports uncompressed .bmp files";

// The message for a picture load that failed with `error`.
const char* LoadErrorMessage(int error) {
    switch (error) {
    case SurfaceLoadBadDepth:
        return kMsgBmpDepth;
    case SurfaceLoadCannotOpen:
        return kMsgImageUnreadable;
    case SurfaceLoadCompressed:
        return kMsgBmpCompressed;
    case SurfaceLoadCannotCreate:
        return kMsgNoSurface;
    default:
        return kMsgImageDamaged;
    }
}

// A 16-bit surface must match the display's pixel layout, so on a display that is not 565 the
// depth 16 becomes Depth16As555. Other depths pass through unchanged.
int PictureDepthFor(int depth) {
    return depth == 16 && !Display565 ? Depth16As555 : depth;
}

bool FileExists(const char* path) {
    // The overload with an error code does not throw; a folder, a missing file or a failed query
    // gives false.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

win::BOOL LoadJpeg(const char* path) {
    // A best depth below 8, including zero, is raised to 8, so a JPEG is decoded at 8 bits or
    // more.
    const int depth = FindBestDepth(gPlayArea.width, gPlayArea.height, 24);
    if (!PuzzlePicture->LoadJpegFile(path, PictureDepthFor(depth < 8 ? 8 : depth))) {
        // The error is kept by the surface, so it must be read before the reset destroys it.
        const int error = PuzzlePicture->LastLoadError();
        PuzzlePicture.reset();
        ShowGameMessage(LoadErrorMessage(error));
        return FALSE;
    }
    gPuzzleState.pictureType = kPictureJpeg;
    return TRUE;
}

// Frame 0 becomes the 8-bit puzzle picture, and the image itself is kept in PictureAnimation for
// the later frames. Until that hand-over the local pointer owns it, so an early return frees it.
win::BOOL LoadTqx(const char* path) {
    auto image = std::make_unique<TQXImage>();
    if (image->LoadFile(path) != 1 || image->FrameCount() < 1) {
        PuzzlePicture.reset();
        ShowGameMessage(kMsgImageNotFound);
        return FALSE;
    }
    const win::SIZE size = image->FrameSize(0);
    if (size.cx <= 0 || size.cy <= 0 || !PuzzlePicture->Create(size.cx, size.cy, 8)) {
        PuzzlePicture.reset();
        ShowGameMessage(kMsgNoSurface);
        return FALSE;
    }
    // A full palette is 256 colours of 3 bytes, 768 in all. The fixed-size span needs at least
    // that many bytes, so a shorter palette is not applied.
    if (image->Palette().size() >= 768)
        PuzzlePicture->SetPaletteFromTQX(std::span<const uint8_t, 768>(image->Palette().data(), 768), TRUE);
    image->Draw(*PuzzlePicture, 0, 0, 0);
    PictureAnimation = std::move(image);
    AnimationFrame = 0;
    AnimationTick = win::GetTickCount();
    gPuzzleState.pictureType = kPictureTqx;
    return TRUE;
}

win::BOOL LoadMovie(const char* path) {
    MovieFrame.reset();
    if (!IsDirectShowInstalled()) {
        ShowGameMessage(kMsgNoDirectShow);
        PuzzlePicture.reset();
        return FALSE;
    }
    std::string copy;
    const int buffered = BufferMovie(path, &copy);
    // A result of -1 ends the load with no message from here; 1 means the copy is played, and
    // other results play the original path.
    if (buffered == -1) {
        PuzzlePicture.reset();
        return FALSE;
    }
    std::shared_ptr<dshow::MultiMediaStream> stream;
    // The order of the tests matters: frames are set up only on an opened stream, and framePicture
    // is looked at only after that. CloseMovie in the failure branch releases whatever part had
    // been opened.
    if (OpenMovie(buffered == 1 ? copy : std::string(path), SharedDirectDraw(), &stream) < 0 ||
        !SetUpMovieFrames() || !MoviePlayer.framePicture) {
        PuzzlePicture.reset();
        CloseMovie();
        ShowGameMessage(kMsgMovieNotFound);
        return FALSE;
    }
    const int frameDepth = MoviePlayer.framePicture->Depth();
    const int depth = FindBestDepth(gPlayArea.width, gPlayArea.height, frameDepth);
    // Frames deeper than 8 bits are not reduced to a palette: 24-bit frames with a best depth of 8
    // are refused, while 8-bit frames go on.
    if (frameDepth > 8 && depth <= 8) {
        PuzzlePicture.reset();
        ShowGameMessage(kMsgTrueColorMovie);
        CloseMovie();
        return FALSE;
    }
    if (!MakeMoviePicture(*PuzzlePicture, PictureDepthFor(depth))) {
        PuzzlePicture.reset();
        CloseMovie();
        ShowGameMessage(kMsgNoSurface);
        return FALSE;
    }
    AnimationTick = win::GetTickCount();
    if (buffered == 1) {
        // snprintf cuts a path that is too long to the array's size and keeps it terminated.
        std::snprintf(gPuzzleState.movieCopyPath, sizeof gPuzzleState.movieCopyPath, "%s", copy.c_str());
        gPuzzleState.pictureType = kPictureMovieCopy;
    } else {
        gPuzzleState.pictureType = kPictureMovie;
    }
    return TRUE;
}

win::BOOL LoadBmp(const char* path) {
    if (!PuzzlePicture->LoadBitmapFile(path)) {
        // Taken before the reset, as in LoadJpeg.
        const int error = PuzzlePicture->LastLoadError();
        PuzzlePicture.reset();
        ShowGameMessage(LoadErrorMessage(error));
        return FALSE;
    }
    if (PuzzlePicture->Depth() == 8) PuzzlePicture->FreeStaticColors();
    const int pictureDepth = PuzzlePicture->Depth();
    const int depth = FindBestDepth(gPlayArea.width, gPlayArea.height, pictureDepth);
    // This also catches a best depth of zero for a deep bitmap, so below only pictures of 8 bits
    // or less can still meet a depth that is not positive; those keep their own surface.
    if (pictureDepth > 8 && depth <= 8) {
        PuzzlePicture.reset();
        ShowGameMessage(kMsgTrueColorBmp);
        return FALSE;
    }
    // A 24-bit bitmap with a best depth of 16, for example, is copied into a new 16-bit surface.
    // The loaded one is the source of the blit and the palette, so it is replaced only after both.
    if (depth > 0 && depth != pictureDepth) {
        auto converted = std::make_unique<DDSurface>();
        if (!converted->Create(PuzzlePicture->Width(), PuzzlePicture->Height(), PictureDepthFor(depth))) {
            PuzzlePicture.reset();
            ShowGameMessage(kMsgNoSurface);
            return FALSE;
        }
        converted->Blit(*PuzzlePicture, 0, 0);
        converted->CopyPaletteFrom(*PuzzlePicture, FALSE);
        PuzzlePicture = std::move(converted);
    }
    gPuzzleState.pictureType = kPictureBmp;
    return TRUE;
}

// Empty until the setters are called, so each call site tests a hook before using it.
FloatingWindowHooks g_floatingWindows;
NetworkBuildHooks g_networkBuild;

} // namespace

void SetFloatingWindowHooks(FloatingWindowHooks hooks) {
    g_floatingWindows = std::move(hooks);
}

void SetNetworkBuildHooks(NetworkBuildHooks hooks) {
    g_networkBuild = std::move(hooks);
}

win::BOOL LoadPuzzlePicture() {
    // Returns before anything is torn down, so the puzzle on the table survives. Past this point
    // the old puzzle is gone even if the new picture fails to load.
    if (SilentNewFlag) return FALSE;
    PlaySoundEffect(SoundId::NewGame, 1);

    // The floating windows go first, so that none is still open while the pieces and pictures are
    // freed.
    if (g_floatingWindows.destroyAll) g_floatingWindows.destroyAll();
    FreePuzzle();
    gPuzzleState.backgroundColour = 0;
    ScreenMode = kScreenModeTiled;
    RedoDisplayMode = 1;
    RepaintViewNow();

    // Every player of a session draws the same cut and scatter from the session's seed.
    win::SeedRandom(net::SessionOpen.load() ? gPuzzleState.netOptions.seed : win::GetTickCount());

    // strnlen bounds the read to the array, even if the path fills it with no terminator.
    const std::string path(gPuzzleState.picturePath,
                           strnlen(gPuzzleState.picturePath, sizeof gPuzzleState.picturePath));
    const std::string ext =
        NetworkNewFlag ? ExtensionForPictureType(gPuzzleState.pictureType) : PictureExtension(path);

    // The loaders fill or replace this surface and use it without a null test, so it must exist
    // before they are called.
    PuzzlePicture = std::make_unique<DDSurface>();
    MoviePlayer.hasAudio = FALSE;
    CloseMovie();

    if (path.empty() || !FileExists(path.c_str())) {
        ShowGameMessage(kMsgImageNotFound);
        PuzzlePicture.reset();
        return FALSE;
    }
    win::BOOL loaded = FALSE;
    if (ext == "jpg" || ext == "jpeg")
        loaded = LoadJpeg(path.c_str());
    else if (ext == "tqx")
        loaded = LoadTqx(path.c_str());
    else if (ext == "avi" || ext == "mpg" || ext == "mpeg")
        loaded = LoadMovie(path.c_str());
    else if (ext == "bmp")
        loaded = LoadBmp(path.c_str());
    else {
        PuzzlePicture.reset();
        ShowGameMessage(kMsgInvalidFormat);
        return FALSE;
    }
    // The loader has already told the user, so no second message is shown.
    if (!loaded || !PuzzlePicture) {
        PuzzlePicture.reset();
        return FALSE;
    }

    // BuildPuzzle compares this size with the surface again before it cuts.
    gPuzzleState.pictureWidth = PuzzlePicture->Width();
    gPuzzleState.pictureHeight = PuzzlePicture->Height();
    gPuzzleState.gameState = kGamePlaying;
    for (int i = 0; i < 4; ++i) {
        gPuzzleState.boxOpen[i] = 0;
        // Each box is 200 by 200 and sits 20 pixels further right and down than the one before:
        // box 0 starts at (60, 60), box 3 at (120, 120).
        gPuzzleState.boxRect[i] = win::RECT{60 + 20 * i, 60 + 20 * i, 260 + 20 * i, 260 + 20 * i};
    }
    gPuzzleState.previewShown = 1;
    gPuzzleState.overviewShown = 1;
    gPuzzleState.paletteShown = 1;
    gPuzzleState.playersWindowShown = 1;
    gPuzzleState.paletteX = 5;
    gPuzzleState.paletteY = 5;
    gPuzzleState.toolMode = kToolArrow;

    // The preview has the system's minimum window width and the picture's proportions, 5 pixels
    // from the top and right edges. With a minimum of 160 and a play area 1024 wide, an 800 x 400
    // picture gives a height of 80 and the rectangle (859, 5, 1019, 85).
    const int w = win::GetSystemMetrics(win::SM_CXMIN);
    const int h = int(w / (double(PuzzlePicture->Width()) / double(PuzzlePicture->Height())));
    gPuzzleState.previewRect = win::RECT{gPlayArea.width - 5 - w, 5, gPlayArea.width - 5, 5 + h};

    const PreferenceBlock& prefs = gPreferenceBlock;
    gPuzzleState.backgroundColour = prefs.backgroundColour;
    gPuzzleState.pieceOutlineColour = prefs.pieceOutlineColour;
    gPuzzleState.selectionColour = prefs.selectionColour;
    gPuzzleState.puzzleOutlineColour = prefs.puzzleOutlineColour;

    ComputePanLimits(win::SIZE{PuzzlePicture->Width(), PuzzlePicture->Height()}, std::nullopt);
    return TRUE;
}

namespace {
// The x (or y) values one scatter draw can give, as DrawScatterPosition draws them: the runtime's
// generator gives 0..32767, taken modulo the span.
struct ScatterRange {
    int64_t low, high;
};
// For a size of 800 and a cell of 80 the span is 2400 - 80 - 60 = 2260, so the draws run from -770
// to 1489. The sums are 64-bit so that a large size cannot overflow, and a span above 32768 is cut
// to what the generator can reach.
ScatterRange ScatterDrawRange(int32_t size, int32_t cell) {
    const int64_t span = std::max<int64_t>(1, 3 * int64_t(size) - cell - 60);
    const int64_t low = 30 - int64_t(size);
    return {low, low + std::min<int64_t>(span, 32768) - 1};
}
} // namespace

bool ScatterCanLeaveFrame(int32_t W, int32_t H, int32_t cellW, int32_t cellH) {
    // A draw ends the redraws once its box lies wholly left of, right of, above or below the
    // frame grown by 10 pixels; the lowest and highest value of each draw decide whether any can.
    const ScatterRange x = ScatterDrawRange(W, cellW), y = ScatterDrawRange(H, cellH);
    // These tests are the exact opposite of the redraw condition in DrawScatterPosition and must
    // change with it. A single 800 x 800 cell fails them: x runs from -770 to 769, so its right
    // edge never falls below 30 and its left edge never reaches 810.
    return x.low + cellW <= -10 || x.high >= int64_t(W) + 10 || y.low + cellH <= -10 ||
           y.high >= int64_t(H) + 10;
}

bool GridFitsPicture(int32_t width, int32_t height, int32_t columns, int32_t rows) {
    // Must come before the divisions below, which need at least one column and one row.
    if (width <= 0 || height <= 0 || columns < 1 || rows < 1) return false;
    if (int64_t(columns) * rows > kMaxPieces) return false;
    const int32_t cellW = width / columns, cellH = height / rows;
    // More columns than pixels across, or more rows than pixels down, gives a cell of 0.
    if (cellW < 1 || cellH < 1) return false;
    // Cells nearly as large as the picture leave no room around the frame to scatter them.
    if (!ScatterCanLeaveFrame(width, height, cellW, cellH)) return false;
    return CutLayoutFits(width, height, columns, rows, TemplateSizeForCell(std::min(cellW, cellH)));
}

// Coordinates are relative to the frame's top-left corner. With a width of 800 and cells of 80, a
// random 0 gives x = -770; the box ends at -690, left of -10, and is accepted whatever y is. A
// random 1000 gives x = 230, so y must clear the frame or both are drawn again. The counter stands
// last in the condition, so only overlapping pairs count.
ScatterDraw DrawScatterPosition(int32_t W, int32_t H, int32_t cellW, int32_t cellH, uint64_t maxDraws) {
    ScatterDraw d;
    // At least 1, because a small picture can make the expression zero or negative and the
    // remainder below needs a positive divisor.
    const int32_t spanX = std::max<int32_t>(1, 3 * W - cellW - 60);
    const int32_t spanY = std::max<int32_t>(1, 3 * H - cellH - 60);
    uint64_t draws = 0;
    do {
        d.x = win::Random() % spanX - W + 30;
        d.y = win::Random() % spanY - H + 30;
    } while (d.x + cellW > -10 && d.x < W + 10 && d.y + cellH > -10 && d.y < H + 10 && ++draws < maxDraws);
    d.rotation = win::Random() % 4;
    return d;
}

win::BOOL BuildPuzzle() {
    if (!PuzzlePicture) return FALSE;
    const int32_t W = gPuzzleState.pictureWidth, H = gPuzzleState.pictureHeight;
    const int32_t C = int32_t(gPuzzleState.columns), R = int32_t(gPuzzleState.rows);
    // The label map is built from the stored size while the edge pixels are read from the surface,
    // so the two sizes must agree.
    if (W != PuzzlePicture->Width() || H != PuzzlePicture->Height() || !GridFitsPicture(W, H, C, R)) {
        ShowGameMessage(kMsgGridTooFine);
        return FALSE;
    }
    const int32_t cellW = W / C, cellH = H / R;

    OpenCutProgress(ViewWindow(), "Creating Template");
    PlaySoundEffect(SoundId::PuzzleCut, 128);

    const int32_t count = C * R;
    std::vector<int32_t>& order = ::PieceOrderTable;
    order.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Swapping keeps the table a permutation of 0 to count - 1, even when both draws name the same
    // entry. The shuffle takes eight draws per piece whatever comes up, which keeps the later
    // scatter in step between players.
    for (int round = 0; round < 4; ++round)
        for (int32_t i = 0; i < count; ++i) {
            const int32_t a = win::Random() % count;
            const int32_t b = win::Random() % count;
            std::swap(order[size_t(a)], order[size_t(b)]);
        }

    FreePieces();
    std::unique_ptr<PixelImage> map = BuildPieceLabelMap(W, H, C, R);
    // Stays 0 when no label map could be built, so that case shares the failure path of a failed
    // cut.
    int32_t cut = 0;
    if (map) {
        SetCutProgressPos(50);
        SetCutProgressText("Cutting Puzzle");
        cut = CutPuzzle(map->View(), C, R);
        map.reset();
    }
    if (cut) {
        SetCutProgressPos(90);
        SetCutProgressText("Loading Image");
        uint8_t* bits = PuzzlePicture->Lock();
        if (bits) {
            const PixelView picture{bits, PuzzlePicture->Width(), PuzzlePicture->Height(),
                                    PuzzlePicture->Pitch(), PuzzlePicture->BytesPerPixel()};
            uint8_t dark[256];
            // Pixels of an 8-bit picture are palette indices and cannot be darkened by arithmetic,
            // so a table maps each one to a darker entry. It stays null for deeper pictures or
            // when the palette cannot be read.
            const uint8_t* darkTable = nullptr;
            if (PuzzlePicture->Depth() == 8) {
                win::PALETTEENTRY palette[256];
                if (PuzzlePicture->GetPaletteEntries(palette)) {
                    MakeDarkeningTable(palette, dark);
                    darkTable = dark;
                }
            }
            BuildEdgePixels(picture, darkTable, PuzzlePicture->Is555() != 0);
            PuzzlePicture->Unlock();
        }
        SetCutProgressPos(100);
    }
    // Runs for success and failure alike, so the progress window and the cutting sound are gone
    // before any message box opens.
    CloseCutProgress();
    StopSoundEffect(SoundId::PuzzleCut);
    if (!cut) {
        ShowGameMessage(kMsgGridTooFine);
        return FALSE;
    }

    for (int32_t i = 0; i < count; ++i) {
        const ScatterDraw d = DrawScatterPosition(W, H, cellW, cellH);
        // Moves the frame-relative draw to a frame centred in the play area and shifted by the
        // pan: with a play area 1024 wide and a picture of 800, x = -770 becomes -770 + 512 - 400
        // = -658, plus the pan offset.
        MovePieceTo(TableList, i, d.x + gPlayArea.width / 2 - W / 2 + gPuzzleState.panOffsetX,
                    d.y + gPlayArea.height / 2 - H / 2 + gPuzzleState.panOffsetY);
        // The rotation is drawn even when it is not used, so this setting does not change where
        // the following pieces land.
        if (gPuzzleState.rotatedPieces) SetPieceRotation(i, d.rotation);
    }

    // Every later operation on the table travels the loopback and is checked against this table.
    net::ClearQueue(net::kIncomingQueue);
    net::ClearQueue(net::kOutgoingQueue);
    // Built after the scatter, so that it records the final starting positions, and before the
    // barrier, so that it is ready while the players are awaited.
    net::BuildPieceStateTable(0);
    if (net::SessionOpen.load() && g_networkBuild.barrier && !g_networkBuild.barrier()) return FALSE;

    // Taken after the barrier, so waiting for other players does not count as playing time.
    GameStartTick = win::GetTickCount();
    if (g_networkBuild.gameStarted) g_networkBuild.gameStarted();
    // The mode must change before the repaint below, which would otherwise still paint the view in
    // tiled mode.
    ScreenMode = kScreenModePuzzle;
    BlankScreenFlag = 0;
    RedoDisplayMode = 1;
    RepaintViewNow();
    ClearUndo();
    if (g_floatingWindows.openShown) g_floatingWindows.openShown();
    if (net::SessionOpen.load() && gPuzzleState.playersWindowShown && g_networkBuild.openPlayersWindow)
        g_networkBuild.openPlayersWindow();

    // The song waits while a movie has its own sound; a running movie starts.
    if (MidiMusicOn && gMidiPlayerState.deviceId != kNoMidiDevice) {
        if (MoviePlayer.hasAudio)
            gMidiPlayer.Pause();
        else
            gMidiPlayer.Resume();
    }
    if ((gPuzzleState.pictureType == kPictureMovie || gPuzzleState.pictureType == kPictureMovieCopy) &&
        MoviePlayer.multimediaStream)
        RunMovie();

    ::SnapTolerance = ComputeSnapTolerance(W, H, C, R);
    gPuzzleState.snapTolerance = ::SnapTolerance;
    // Comes last, once the positions, the piece table and the snap tolerance are all in place.
    CheckSolved();
    return TRUE;
}

} // namespace shell
