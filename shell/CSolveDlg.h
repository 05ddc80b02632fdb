// "Solve an area": the radius, in grid cells, of the area around a point that is laid at home.
#pragma once
#include <cstdint>

#include "platform/win/dialog.h"

constexpr int kSolveAreaTemplateId = 172;
constexpr int kSolveAreaSliderId = 1015;
constexpr int kSolveAreaLabelId = 1016;

// Registers the template (once).
void RegisterSolveDialogTemplate();

class CSolveAreaDlg : public win::Dialog {
  public:
    explicit CSolveAreaDlg(win::Window* parent = nullptr);

    int32_t radius = 1;        // the result
    int32_t maximumRadius = 1; // set by the caller before DoModal

    win::BOOL OnInitDialog() override;

  protected:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
};

// The radius the dialog offers for a puzzle of this grid: half the longer side, at least 1.
int32_t SolveAreaMaximumRadius(int32_t columns, int32_t rows);
// The area laid at home for a radius around a point: the home rectangles of the cells within
// `radius` cells of the cell under the point (picture-frame coordinates, rows and columns cut
// to the grid); empty when the point lies outside the picture.
win::RECT SolveAreaRect(int32_t frameX, int32_t frameY, int32_t radius, int32_t columns, int32_t rows,
                        int32_t pictureWidth, int32_t pictureHeight);
