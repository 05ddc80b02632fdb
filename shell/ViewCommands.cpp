#include "shell/ViewCommands.h"

#include <memory>

#include <algorithm>

#include "audio/CDOptionsDlg.h"
#include "audio/CMidiOptionsDlg.h"
#include "audio/CSoundsDlg.h"
#include "audio/CdPlayer.h"
#include "audio/MidiPlayer.h"
#include "model/PieceModel.h"
#include "model/PuzzleCompletion.h"
#include "net/DeliveryFunctions.h"
#include "net/PieceStateTable.h"
#include "net/players/PlayerSlots.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "platform/win/native_ui.h"
#include "shell/CAboutDlg.h"
#include "shell/COverviewWnd.h"
#include "shell/CPreviewWnd.h"
#include "shell/CQuilfenApp.h"
#include "shell/CQuilfenDoc.h"
#include "shell/CSortingBoxWnd.h"
#include "shell/CToolPalette.h"
#include "shell/PieceWindowInput.h"
#include "shell/PuzzleBuilder.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/ToolDialogCommands.h"
#include "shell/state/MusicSettings.h"
#include "shell/state/PlayArea.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {

constexpr win::UINT ID_RESTORE_COLOURS = 32834;
constexpr win::UINT ID_FIND_EDGES = 32794;
constexpr win::UINT ID_FIND_NEAR = 32802;
constexpr win::UINT ID_SOLVE_PIECE = 32804;
constexpr win::UINT ID_FIND_COLOR = 32810;

// Holds the movie still while a modal dialog runs; the palette is made again afterwards, as the
// dialog may have covered it.
struct MoviePause {
    MoviePause() { PauseMovie(TRUE); }
    ~MoviePause() { ResumeMovie(TRUE); }
};

} // namespace

void RunColourCommand(win::UINT id) {
    if (id == ID_RESTORE_COLOURS)
        RestoreDefaultColours();
    else
        ChooseColour(id);
}

void RunAboutCommand(win::Window* view) {
    CCDAudio cd;
    cd.RefreshStatus();
    const bool cdPaused = cd.IsReady() && gCDAudioState.playing;
    if (cdPaused) cd.Pause();
    // Music that a movie's own sound holds paused stays paused afterwards.
    const bool midi = MidiMusicOn != 0;
    if (midi) gMidiPlayer.Pause();
    {
        MoviePause pause;
        RunAboutDialog(view);
    }
    if (midi && !MoviePlayer.hasAudio) gMidiPlayer.Resume();
    if (cdPaused) cd.Resume();
}

void RunSoundOptionsCommand(win::Window* view) {
    MoviePause pause;
    RunSoundsDialog(view);
}

void RunMidiOptionsCommand(win::Window* view) {
    {
        CCDAudio cd;
        cd.RefreshStatus();
        if (cd.IsReady() && gCDAudioState.playing &&
            win::MessageBox(view, "Stop CD Music?", "CD is playing", win::MB_YESNO) == win::IDYES)
            cd.Stop();
    }
    MoviePause pause;
    CMidiOptionsDlg dialog(view);
    dialog.DoModal();
}

void RunToolDialogCommand(win::Window* view, win::UINT id) {
    switch (id) {
    case ID_SOLVE_PIECE:
        RunSolveAreaDialog(view, DragState.origin);
        break;
    case ID_FIND_EDGES:
        RunFindEdgesDialog(view);
        break;
    case ID_FIND_NEAR:
        if (HitHasPiece(gHitCode)) RunFindNearbyDialog(view, int32_t(HitPiece(gHitCode)));
        break;
    case ID_FIND_COLOR: {
        if (!PuzzlePicture) break;
        uint32_t samples[kColourSamples] = {};
        ColourSamplesAround(DragState.origin.x, DragState.origin.y, int32_t(HitPiece(gHitCode)),
                            *PuzzlePicture, samples);
        RunColorMatchDialog(view, samples);
        break;
    }
    default:
        break;
    }
}

void RunRecutCommand(win::Window*) {
    if (!PuzzlePicture) return;
    CPieceCountDlg dialog(nullptr);
    dialog.pictureWidth = PuzzlePicture->Width();
    dialog.pictureHeight = PuzzlePicture->Height();
    dialog.aspect = double(dialog.pictureWidth) / double(std::max(1, dialog.pictureHeight));
    dialog.rotatedPieces = gPreferenceBlock.rotatedPieces;
    win::INT_PTR result;
    {
        MoviePause pause;
        result = dialog.DoModal();
    }
    if (result != win::IDOK) return;
    // The pieces go only when the new grid can be cut: otherwise the puzzle stays as it is.
    if (dialog.columns <= 0 || dialog.rows <= 0 ||
        !GridFitsPicture(dialog.pictureWidth, dialog.pictureHeight, dialog.columns, dialog.rows))
        return;
    gPuzzleState.columns = uint32_t(dialog.columns);
    gPuzzleState.rows = uint32_t(dialog.rows);
    gPuzzleState.rotatedPieces = dialog.rotatedPieces;
    gPreferenceBlock.rotatedPieces = dialog.rotatedPieces;
    FreePieces();
    DestroyPreview();
    DestroyOverview();
    DestroyToolPalette();
    gPuzzleState.gameState = kGamePlaying;
    BuildPuzzle();
    net::BuildPieceStateTable(0);
    RepaintSortingBoxes();
    UpdateBoxCaptions();
    SetPuzzleModified(TRUE);
}

namespace {
std::unique_ptr<CCDAudio> g_pausedCd; // the CD player that Minimize paused
} // namespace

void RunMinimizeCommand() {
    PauseMovie(TRUE);
    if (!g_pausedCd) {
        auto cd = std::make_unique<CCDAudio>();
        cd->RefreshStatus();
        if (cd->IsReady() && gCDAudioState.playing) {
            cd->Pause();
            g_pausedCd = std::move(cd);
        }
    }
    gMidiPlayer.Pause();
}

void RunRestoreAfterMinimize() {
    if (g_pausedCd) {
        g_pausedCd->Resume();
        g_pausedCd.reset();
    }
    if (!MoviePlayer.hasAudio) gMidiPlayer.Resume();
    RunMovie();
}

bool HoldsPausedCdPlayer() {
    return g_pausedCd != nullptr;
}

void RunVideoOptionsCommand(win::Window* view) {
    CVideoOptionsDlg dialog(view);
    if (dialog.DoModal() == win::IDOK) gPreferenceBlock.hardwareStretching = dialog.hardwareStretching;
}

void RunCdOptionsCommand(win::Window* view) {
    if (MidiMusicOn &&
        win::MessageBox(view, "Stop Midi Music?", "Midi is playing", win::MB_YESNO) == win::IDYES) {
        gMidiPlayer.Stop(FALSE);
        MidiMusicOn = 0;
        gPreferenceBlock.midiMusicOn = 0;
    }
    MoviePause pause;
    CCDOptionsDlg dialog(view);
    dialog.DoModal();
}

std::pair<const void*, uint32_t> ExitPath::CurrentDocument() {
    CQuilfenApp* app = TheApp();
    CQuilfenDoc* doc = app ? app->Doc() : nullptr;
    return {doc, doc ? doc->SerialNumber() : 0};
}

void ExitPath::NewDocumentSilently() {
    ::NewDocumentSilently();
}

void ExitPath::StartGame(int32_t mode) {
    if (CQuilfenApp* app = TheApp()) app->StartGame(mode);
}

void RunExitCommand(ExitPath& path) {
    const auto before = path.CurrentDocument();
    path.NewDocumentSilently();
    // The same document with the same serial number: the save prompt was cancelled.
    if (before.first && path.CurrentDocument() == before) return;
    if (dplay::Session* dp = net::DirectPlayObject()) {
        if (net::SessionOpen.load()) {
            dp->DestroyPlayer(dplay::DPID_SERVERPLAYER);
            dp->DestroyPlayer(net::LocalPlayerId.load());
            dp->Close();
            net::SessionOpen = 0;
        }
        net::SetDirectPlayObject(nullptr);
    }
    LobbyLaunched = 0;
    path.StartGame(5); // the start-up choice "quit"
}

void FillViewCommandHooks(ViewHooks& hooks) {
    hooks.videoOptionsCommand = RunVideoOptionsCommand;
    hooks.cdOptionsCommand = RunCdOptionsCommand;
    hooks.exitCommand = [] {
        ExitPath path;
        RunExitCommand(path);
    };
    hooks.minimizeCommand = RunMinimizeCommand;
    hooks.restoreAfterMinimize = RunRestoreAfterMinimize;
    hooks.recutCommand = RunRecutCommand;
    hooks.colourCommand = RunColourCommand;
    hooks.aboutCommand = RunAboutCommand;
    hooks.soundOptionsCommand = RunSoundOptionsCommand;
    hooks.midiOptionsCommand = RunMidiOptionsCommand;
    hooks.toolDialogCommand = RunToolDialogCommand;
}

} // namespace shell
