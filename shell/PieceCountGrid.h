// The grid a picture is cut into: eight presets of about 12 to 4000 pieces, or a slider that
// counts the pieces along the picture's longer side. The other side follows the picture's
// proportions, at least 12 pixels of the longer side make one piece, and a puzzle never has
// more than 4000 pieces. The piece-count dialog is a thin window over this.
#pragma once
#include <cstdint>

namespace shell {

constexpr int kMaxPieces = 4000;
constexpr int kMinPixelsPerPiece = 12;

// Preset buttons: ids 1139-1146 keep -1..-8 in the preferences and ask for these counts.
constexpr int kPresetPieces[8] = {12, 50, 100, 250, 500, 1000, 2000, 4000};
constexpr int kFirstPresetButtonId = 1139;

class PieceCountGrid {
  public:
    // Picture size in pixels; both must be positive (a zero side has no grid: Valid() is false).
    PieceCountGrid(int32_t pictureWidth, int32_t pictureHeight);

    bool Valid() const { return valid_; }

    // The slider counts rows for a portrait picture, columns otherwise.
    bool SliderCountsRows() const { return width_ < height_; }
    int SliderMin() const { return sliderMin_; }
    int SliderMax() const { return sliderMax_; }
    static constexpr int kSliderPage = 3;

    // Starts from the preferences' pieceCount: -1..-8 a preset, 0 or more a number of pieces.
    void StartFrom(int32_t preferencePieceCount);
    // The grid closest to n pieces within the slider's range.
    void SetPieceCount(int n);
    // The slider moved to `position`: the slider's side takes it, the other follows.
    void SetSliderPosition(int position);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int Pieces() const { return columns_ * rows_; }
    int SliderPosition() const { return SliderCountsRows() ? rows_ : columns_; }

  private:
    int32_t width_;
    int32_t height_;
    double aspect_; // width / height
    bool valid_;
    int sliderMin_ = 0;
    int sliderMax_ = 0;
    int columns_ = 0;
    int rows_ = 0;
};

// The label under the slider: "%d Pieces".
void FormatPieceLabel(int pieces, char (&out)[32]);

} // namespace shell
