// The view commands that lead to the tool dialogs: each shows its dialog and, after OK, finds,
// selects or lays at home through the requests to the host, and puts what was found into the
// chosen sorting box. The piece windows' environment (InputEnvironment) carries the selection and
// solve requests; the finders are replaceable for tests.
#pragma once
#include <cstdint>
#include <functional>

#include "model/FindPieces.h"
#include "model/PieceModel.h"
#include "platform/win/window.h"

class DDSurface;

namespace shell {

struct ToolFinders {
    std::function<int(PieceList*, uint32_t edges)> findEdges;
    std::function<int(PieceList*, int32_t piece, int32_t radius)> findNearby;
    std::function<int(PieceList*, const uint32_t* samples, int32_t tolerance, int32_t minimum)> findByColour;
};
// The finders in use: the host requests unless a test set its own.
ToolFinders& GetToolFinders();
void ResetToolFinders();

// The list of the window under the current HitCode: its sorting box's, else TableList.
PieceList* ToolTargetList();

// "Solve This Space": the "Solve an area" dialog for a PlayArea point inside the picture frame;
// with OK, the groups with a piece whose home lies within the radius are laid at home, on the
// table and in the sorting boxes. The number of pieces asked to be solved.
int RunSolveAreaDialog(win::Window* parent, win::POINT playAreaPoint);
// "Edges": the Find Edges dialog for the list of the window under the cursor. The number found.
int RunFindEdgesDialog(win::Window* parent);
// "Near this one": the Find Nearby Pieces dialog around the piece.
int RunFindNearbyDialog(win::Window* parent, int32_t piece);
// "With This Color": the Color Match dialog for the nine colour samples.
int RunColorMatchDialog(win::Window* parent, const uint32_t samples[kColourSamples]);

// The nine samples of "With This Color": the picture pixels that the piece shows at the point and
// at the eight points two pixels around it (0 where the piece shows nothing).
void ColourSamplesAround(int32_t x, int32_t y, int32_t piece, DDSurface& picture,
                         uint32_t out[kColourSamples]);

} // namespace shell
