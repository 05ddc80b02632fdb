/*
 * Builds a puzzle document by running picture choice, picture load, grid choice and cutting in
 * that fixed order, passing the results along in gPuzzleState. The picture must be loaded before
 * the grid is asked for, since chooseGrid needs its width and height. Backing out after the load
 * goes through EndGame; the serial number changes on every run, silent ones included.
 */
#include "shell/CQuilfenDoc.h"

#include <cstdio>

#include "net/DeliveryFunctions.h"
#include "platform/win/native_ui.h"
#include "shell/CQuilfenApp.h"
#include "shell/PuzzleBuilder.h"
#include "shell/SavedPuzzleFile.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

CQuilfenDoc::CQuilfenDoc() : serial_(shell::DocumentSerialCounter++) {
    shell::Document = this;
}

// Clears the global only while it still names this object, so a newer document that has registered
// itself is not lost.
CQuilfenDoc::~CQuilfenDoc() {
    if (shell::Document == this) shell::Document = nullptr;
}

win::BOOL CQuilfenDoc::OnNewDocument() {
    modified_ = false;
    serial_ = shell::DocumentSerialCounter++;
    if (shell::SilentNewFlag) return TRUE;

    if (chooser_ && chooser_->choosePicture && !shell::NetworkNewFlag) {
        std::string path;
        // Cancelling here needs no clean-up, as this call has loaded nothing yet.
        if (!chooser_->choosePicture(&path)) return TRUE;
        // A path that does not fit the record would name another file.
        if (path.size() >= sizeof shell::gPuzzleState.picturePath) {
            shell::ShowGameMessage(shell::kMsgImageNotFound);
            return TRUE;
        }
        // The path fits with its terminating null, since lengths from the buffer size upward were
        // turned away above.
        std::snprintf(shell::gPuzzleState.picturePath, sizeof shell::gPuzzleState.picturePath, "%s",
                      path.c_str());
    }
    const win::BOOL loaded = shell::LoadPuzzlePicture();
    title_.clear();
    if (!loaded) return TRUE;
    if (chooser_ && chooser_->chooseGrid &&
        !chooser_->chooseGrid(shell::gPuzzleState.pictureWidth, shell::gPuzzleState.pictureHeight)) {
        EndGame();
        return TRUE;
    }
    if (!shell::BuildPuzzle()) {
        EndGame();
        return TRUE;
    }
    // As every change of the table marks it: not in a network session, where nothing is saved.
    if (!net::TheNetDelivery().SessionOpen()) modified_ = true;
    return TRUE;
}

win::BOOL CQuilfenDoc::SaveModified() {
    return shell::SaveModifiedPuzzle();
}

NewPuzzleChooser InteractiveNewPuzzleChooser() {
    NewPuzzleChooser chooser;
    chooser.choosePicture = [](std::string* path) {
        win::FileDialogRequest request;
        request.open = true;
        request.title = "Open Picture";
        request.filter =
            "Pictures (*.bmp;*.jpg;*.jpeg;*.tqx;*.avi;*.mpg;*.mpeg)|*.bmp;*.jpg;*.jpeg;*.tqx;*.avi;*.mpg;"
            "*.mpeg|All Files (*.*)|*.*||";
        if (win::GetNativeUi().FileDialog(shell::ViewWindow(), request) != win::IDOK ||
            request.fileName.empty())
            return false;
        *path = request.fileName;
        return true;
    };
    chooser.chooseGrid = [](int32_t width, int32_t height) {
        CPieceCountDlg dialog(shell::ViewWindow());
        dialog.pictureWidth = width;
        dialog.pictureHeight = height;
        // An 800 x 600 picture gives about 1.33; a height of 0 falls back to 1.0 instead of
        // dividing by zero.
        dialog.aspect = height > 0 ? double(width) / double(height) : 1.0;
        // An accepted dialog with fewer than one column or row counts as a cancel, so nothing is
        // written to the puzzle state.
        if (dialog.DoModal() != win::IDOK || dialog.columns < 1 || dialog.rows < 1) return false;
        shell::gPuzzleState.columns = uint32_t(dialog.columns);
        shell::gPuzzleState.rows = uint32_t(dialog.rows);
        shell::gPuzzleState.rotatedPieces = dialog.rotatedPieces;
        shell::gPreferenceBlock.rotatedPieces = dialog.rotatedPieces;
        return true;
    };
    return chooser;
}
