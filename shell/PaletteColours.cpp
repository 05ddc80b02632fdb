// The colour commands that the palette's colour menu sends to the view.
#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "platform/win/native_ui.h"
#include "platform/win/screen.h"
#include "shell/CToolPalette.h"
#include "shell/InputEnvironment.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {

using namespace palette;

namespace {

// The two places that hold one colour, the current puzzle's and the preferences', so that one
// choice can be written to both.
struct ColourFields {
    uint32_t* state;
    uint32_t* prefs;
};

// Leaves out untouched and returns false when the id is not one of the four colour commands.
bool FieldsOf(win::UINT id, ColourFields* out) {
    switch (id) {
    case ID_COLOR_BACKGROUND:
        *out = {&gPuzzleState.backgroundColour, &gPreferenceBlock.backgroundColour};
        return true;
    case ID_COLOR_PIECE_OUTLINE:
        *out = {&gPuzzleState.pieceOutlineColour, &gPreferenceBlock.pieceOutlineColour};
        return true;
    case ID_COLOR_PUZZLE_OUTLINE:
        *out = {&gPuzzleState.puzzleOutlineColour, &gPreferenceBlock.puzzleOutlineColour};
        return true;
    case ID_COLOR_SELECTION:
        *out = {&gPuzzleState.selectionColour, &gPreferenceBlock.selectionColour};
        return true;
    default:
        return false;
    }
}

// A sorting box without a window is skipped; the view, the other boxes and the Overview are still
// repainted.
void ColoursChanged() {
    InputEnvironment& env = GetInputEnvironment();
    env.SetPuzzleModified();
    if (win::Window* view = ViewWindow()) view->Invalidate(TRUE);
    for (uint32_t box = 0; box < kSortingBoxes; ++box)
        if (win::Window* w = env.LocationToWindow(kLocationBox1 + box)) w->Invalidate(TRUE);
    env.InvalidateOverview();
}

} // namespace

// Gives the value to store for drawing at the back buffer's depth: a pixel at 16 bits, the
// display's nearest colour at 8, otherwise the 32-bit RGB value. Without a back buffer the depth
// counts as 24, so the 16-bit branch can use BackBuffer untested.
uint32_t ColourForBackBuffer(win::COLORREF chosen) {
    const uint32_t rgb = win::ToRgb32(chosen);
    const int depth = BackBuffer ? BackBuffer->Depth() : 24;
    if (depth == 16) return BackBuffer->RGBToPixel(rgb);
    if (depth == 8) return GameDisplay ? uint32_t(GameDisplay->NearestColor(chosen)) : 0u;
    return rgb;
}

// Returns true only when a colour was chosen and stored; an unknown id or a cancelled dialog
// changes no colour field.
bool ChooseColour(win::UINT id) {
    ColourFields fields{};
    if (!FieldsOf(id, &fields)) return false;
    win::ColorDialogRequest request;
    // Zero is black. The stored colours are in the back buffer's format, so they could not be
    // passed here as a COLORREF.
    request.color = 0;
    for (size_t i = 0; i < kCustomColourCount; ++i)
        request.custom[i] = gPreferenceBlock.customColours[i];
    // The movie pauses while the dialog is open and resumes before the result is tested, so
    // cancelling resumes it too.
    PauseMovie(TRUE);
    const int result = win::GetNativeUi().ColorDialog(nullptr, request);
    ResumeMovie(TRUE);
    // The custom colours are the player's, chosen or not.
    for (size_t i = 0; i < kCustomColourCount; ++i)
        gPreferenceBlock.customColours[i] = request.custom[i];
    if (result != win::IDOK) return false;
    const uint32_t value = ColourForBackBuffer(request.color);
    *fields.state = value;
    *fields.prefs = value;
    ColoursChanged();
    return true;
}

// Writes the values without ColourForBackBuffer: all bits clear or all bits set needs no
// conversion to a pixel format.
void RestoreDefaultColours() {
    gPuzzleState.backgroundColour = gPreferenceBlock.backgroundColour = 0;
    gPuzzleState.pieceOutlineColour = gPreferenceBlock.pieceOutlineColour = 0xFFFFFFFF;
    gPuzzleState.puzzleOutlineColour = gPreferenceBlock.puzzleOutlineColour = 0xFFFFFFFF;
    gPuzzleState.selectionColour = gPreferenceBlock.selectionColour = 0xFFFFFFFF;
    ColoursChanged();
}

} // namespace shell
