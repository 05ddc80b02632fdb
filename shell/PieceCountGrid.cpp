/*
 * Works out how many columns and rows a picture is cut into. The constructor finds the largest
 * grid allowed and from it the slider's range, and leaves that grid set. The other methods then
 * choose a length for the longer side within this range and derive the shorter side from the
 * aspect ratio. A picture without a grid stays invalid, and the setters then do nothing.
 */
#include "shell/PieceCountGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace shell {
namespace {

// Rounds halves up, which is right only for values that are not negative: 44.5 gives 45.
int Rounded(double x) {
    return int(x + 0.5);
}

} // namespace

PieceCountGrid::PieceCountGrid(int32_t pictureWidth, int32_t pictureHeight)
    : width_(pictureWidth), height_(pictureHeight), aspect_(0),
      valid_(pictureWidth > 0 && pictureHeight > 0) {
    if (!valid_) return;
    aspect_ = double(width_) / double(height_);
    if (SliderCountsRows()) {
        rows_ = height_ / kMinPixelsPerPiece;
        columns_ = Rounded(rows_ * aspect_);
        // Shrinks the longer side until the product fits. In the landscape branch, 1200 x 600
        // starts at 100 x 50 = 5000; 89 x 45 = 4005 is still too many, so it ends at 88 x 44 =
        // 3872.
        while (columns_ * rows_ > kMaxPieces && rows_ > 0) {
            --rows_;
            columns_ = Rounded(rows_ * aspect_);
        }
        sliderMin_ = std::max(Rounded(1.0 / aspect_), 2);
        sliderMax_ = rows_;
    } else {
        columns_ = width_ / kMinPixelsPerPiece;
        rows_ = Rounded(columns_ / aspect_);
        while (columns_ * rows_ > kMaxPieces && columns_ > 0) {
            --columns_;
            rows_ = Rounded(columns_ / aspect_);
        }
        sliderMin_ = std::max(Rounded(aspect_), 2);
        sliderMax_ = columns_;
    }
    // A picture too small for two pieces along its longer side, or so thin that the shorter side
    // gets no piece at all, has no grid: building refuses it with a message.
    if (sliderMax_ < sliderMin_ || columns_ < 1 || rows_ < 1) valid_ = false;
}

// A preset -3 takes index 2, which is 100 pieces. Values below -8 leave the grid as it was.
void PieceCountGrid::StartFrom(int32_t preferencePieceCount) {
    if (preferencePieceCount >= -8 && preferencePieceCount <= -1)
        SetPieceCount(kPresetPieces[-preferencePieceCount - 1]);
    else if (preferencePieceCount >= 0)
        SetPieceCount(preferencePieceCount);
}

// With n = 1000 and aspect 2, k is the root of 2000, about 44.7: 44 columns and 22 rows, 968
// pieces. The shorter side comes from k before its fraction is cut off.
void PieceCountGrid::SetPieceCount(int n) {
    if (!valid_) return;
    if (SliderCountsRows()) {
        double k = std::clamp(std::sqrt(double(n) / aspect_), double(sliderMin_), double(sliderMax_));
        columns_ = Rounded(k * aspect_);
        rows_ = int(k);
    } else {
        double k = std::clamp(std::sqrt(double(n) * aspect_), double(sliderMin_), double(sliderMax_));
        columns_ = int(k);
        rows_ = Rounded(k / aspect_);
    }
}

void PieceCountGrid::SetSliderPosition(int position) {
    if (!valid_) return;
    position = std::clamp(position, sliderMin_, sliderMax_);
    if (SliderCountsRows()) {
        rows_ = position;
        columns_ = Rounded(rows_ * aspect_);
    } else {
        columns_ = position;
        rows_ = Rounded(columns_ / aspect_);
    }
}

void FormatPieceLabel(int pieces, char (&out)[32]) {
    std::snprintf(out, sizeof out, "%d Pieces", pieces);
}

} // namespace shell
