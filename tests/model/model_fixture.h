// Small helpers shared by the model tests: a fake environment and hand-made pieces.
#pragma once
#include <cstdint>
#include <vector>

#include "model/ModelEnvironment.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "model/PixelView.h"

// Constructing one makes it the current model environment, and destroying it puts back the one it
// replaced, so nested instances must end in reverse order. The public fields below are what the
// overrides return; a test changes them directly and the next call sees the new value.
class FakeEnvironment : public ModelEnvironment {
  public:
    FakeEnvironment() { previous_ = SetModelEnvironment(this); }
    ~FakeEnvironment() override { SetModelEnvironment(previous_); }
    win::SIZE PlayAreaSize() const override { return area; }
    win::SIZE PictureSize() const override { return picture; }
    win::POINT PanOffset() const override { return pan; }
    uint32_t GameState() const override { return gameState; }
    bool PieceOutlinesOn() const override { return outlines; }
    bool SessionOpen() const override { return session; }
    // A negative piece, or one past the end of `holders`, counts as held by nobody, so with the
    // default empty vector no piece has a holder.
    int HolderSlotOfPiece(int32_t piece) const override {
        return piece >= 0 && size_t(piece) < holders.size() ? holders[size_t(piece)] : kNobodySlot;
    }
    int LocalPlayerSlot() const override { return localSlot; }
    void SetCutProgress(int position) override { progress.push_back(position); }

    win::SIZE area{800, 600};
    win::SIZE picture{400, 300};
    win::POINT pan{};
    uint32_t gameState = 0;
    bool outlines = false;
    bool session = false;
    std::vector<int> holders;
    int localSlot = 0;
    std::vector<int> progress;

  private:
    ModelEnvironment* previous_ = nullptr;
};

// `count` pieces with a fully opaque w x h box each, in TableList (piece k in group k).
inline void MakeSquarePieces(int32_t count, int32_t w = 10, int32_t h = 10) {
    FreePieces();
    PieceArray = std::make_unique<PieceArrayData>();
    PieceArray->count = count;
    PieceArray->rows = 1;
    PieceArray->columns = count;
    PieceArray->records.resize(size_t(count));
    // The image is filled with 1 and the encoder below gets 1 as its label, so the whole box comes
    // out opaque. The box's right and bottom edges are inclusive, hence w - 1 and h - 1.
    PixelImage full(w, h, 1, 1);
    for (int32_t k = 0; k < count; ++k) {
        PieceRecord& r = PieceArray->records[size_t(k)];
        r.width = w;
        r.height = h;
        r.maskLen = EncodePieceMask(full.View(), CutBox{0, 0, w - 1, h - 1}, 1, r.mask);
    }
    CreatePieceLists(count);
}

// Decodes a mask into a 0/1 image of width x height (for reference checks).
inline std::vector<uint8_t> DecodeMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
    std::vector<uint8_t> out(size_t(width) * height, 0);
    MaskReader reader(mask.data(), mask.data() + mask.size());
    int32_t row = 0, col = 0;
    while (!reader.AtEnd() && row < height) {
        MaskRun run = reader.Next();
        if (run.endOfRow) {
            ++row;
            col = 0;
            continue;
        }
        // Pixels past `width` are dropped, and a row that ends early keeps zeros in the rest.
        for (uint32_t k = 0; k < run.length && col < width; ++k, ++col)
            if (run.opaque) out[size_t(row) * width + col] = 1;
    }
    return out;
}
