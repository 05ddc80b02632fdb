// Helpers shared by the files of the piece-window input handlers.
#pragma once
#include <cstdint>
#include <memory>

#include "model/PieceModel.h"
#include "platform/win/menu.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
#include "shell/state/PlayArea.h"

namespace shell {

// Menu tables and the command ids the handlers use.
constexpr int kContextMenuId = 132;
constexpr int kFindMenuId = 133;
constexpr uint32_t kIdMinimize = 32847;
constexpr uint32_t kIdToolBar = 59392;
constexpr uint32_t kIdZoomX1 = 32787;
constexpr uint32_t kIdZoomX2 = 32788;
constexpr uint32_t kIdZoomX4 = 32790;
constexpr uint32_t kIdZoomX8 = 32791;
constexpr uint32_t kIdSelectAll = 32803;
constexpr uint32_t kIdArrange = 32799;
constexpr uint32_t kIdPieceInfo = 32841;
constexpr uint32_t kIdFindEdges = 32794;
constexpr uint32_t kIdFindNearby = 32802;
constexpr uint32_t kIdFindByColor = 32810;
constexpr uint32_t kIdSolveThisPiece = 32804;
constexpr uint32_t kIdSolveSelected = 32805;
constexpr uint32_t kIdHelpTopics = 57670;
constexpr uint32_t kIdExit = 32845;
constexpr uint32_t kIdSortingBox1 = 32781;
constexpr uint32_t kIdPreview = 32779;
constexpr uint32_t kIdOverview = 32819;
constexpr uint32_t kIdCenterView = 32818;
constexpr const char* kFindPiecesPopup = "Find Pieces";

// Registers the context menu (132) and the find menu (133) when missing and loads a fresh copy.
std::shared_ptr<win::Menu> LoadInputMenu(int id);

namespace input {
bool NoPuzzle();
// A competitive network session (everything local).
bool Competitive();
// Outside a session every permission holds.
bool SessionPermits(uint32_t permission);
// Invalidates a PlayArea rectangle of the window, grown by 2 << its zoom when asked.
void Invalidate(win::Window* window, const win::RECT& playAreaRect, bool erase, bool grow);
win::RECT GroupRectOf(PieceList* list, int32_t piece);
win::RECT Normalised(const win::RECT& r);
// ToolMode with its cursor; the palette repaints.
void SetTool(uint32_t tool);
// The cursor's point in the view's PlayArea and its hit test, then HandleMouseMove there, so a
// drag stays under the cursor after the view moved.
void FollowCursorInView();
} // namespace input

win::HCURSOR ZoomInCursorHandle();
win::HCURSOR ZoomOutCursorHandle();
win::HCURSOR ArrangeCursorHandle();
win::HCURSOR SolveCursorHandle();
win::HCURSOR FindCursorHandle();

} // namespace shell
