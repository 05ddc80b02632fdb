// A fake environment for the piece operations (recording every call that leaves the model) and
// puzzles made in memory: real cuts from the edge templates, or plain square pieces.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/CutPuzzle.h"
#include "model/CutTemplate.h"
#include "model/JoinPieces.h"
#include "model/ModelEnvironment.h"
#include "model/OperationsEnvironment.h"
#include "model/PieceMask.h"
#include "model/PieceModel.h"
#include "model/PixelView.h"
#include "platform/win/crt_rand.h"

// Create one before calling into the model, since both global environments point at it for as long
// as it lives. The public fields work both ways: a test sets area, pan, holders or open before a
// call and reads the counters and vectors after it.
class FakeOps : public ModelEnvironment, public OperationsEnvironment {
  public:
    // Each setter returns the environment that was installed before, which is kept so the
    // destructor can put it back. Nested instances must therefore end in the reverse order of
    // their creation.
    FakeOps() {
        previousModel_ = SetModelEnvironment(this);
        previousOps_ = SetOperationsEnvironment(this);
    }
    ~FakeOps() override {
        SetModelEnvironment(previousModel_);
        SetOperationsEnvironment(previousOps_);
    }
    // ModelEnvironment
    win::SIZE PlayAreaSize() const override { return area; }
    win::SIZE PictureSize() const override { return picture; }
    win::POINT PanOffset() const override { return pan; }
    uint32_t GameState() const override { return state.gameState; }
    bool PieceOutlinesOn() const override { return outlines; }
    bool SessionOpen() const override { return session; }
    // Uses find, so asking about a piece adds no entry to holders; a piece without an entry
    // belongs to nobody.
    int HolderSlotOfPiece(int32_t piece) const override {
        auto it = holders.find(piece);
        return it == holders.end() ? kNobodySlot : it->second;
    }
    int LocalPlayerSlot() const override { return 0; }
    // OperationsEnvironment
    void SetPieceOwner(int32_t piece, int slot) override {
        // Logged before the map changes and even if the slot stays the same, so ownerCalls keeps
        // order and repeats while holders shows just the outcome.
        ownerCalls.push_back({piece, slot});
        // A freed piece loses its entry instead of storing kNobodySlot, so an empty map means that
        // no piece is held.
        if (slot == kNobodySlot)
            holders.erase(piece);
        else
            holders[piece] = slot;
    }
    // Goes through SetPieceOwner, so a release appears in ownerCalls as {piece, kNobodySlot}.
    void ReleasePiece(int32_t piece) override { SetPieceOwner(piece, kNobodySlot); }
    void PlaySound(SoundId id) override { sounds.push_back(id); }
    // Hands out the live record: what the caller writes here is what GameState() reports next and
    // what the test finds in state.
    shell::PuzzleState& PuzzleStateRecord() override { return state; }
    bool WindowOpen(FloatingWindow w) const override { return open.count(w) != 0; }
    win::RECT WindowRect(FloatingWindow w) const override {
        auto it = open.find(w);
        return it == open.end() ? win::RECT{} : it->second;
    }
    void InvalidateWindow(FloatingWindow w) override { invalidated.push_back(w); }
    // The request is logged even for a window that is not open; erasing the entry makes WindowOpen
    // answer false from then on.
    void CloseWindow(FloatingWindow w) override {
        closed.push_back(w);
        open.erase(w);
    }
    void InvalidateView() override { ++viewInvalidations; }
    void SendViewCommand(uint32_t command) override { viewCommands.push_back(command); }
    void EnableTools() override { ++enableTools; }
    void RepaintToolPalette() override { ++paletteRepaints; }
    void UpdateBoxCaptions() override { ++boxCaptionUpdates; }
    void UpdateBoxScrollBars(int box) override { scrollBarUpdates.push_back(box); }
    bool ProgressDialogOpen() const override { return progressOpen; }
    void StepProgress() override { ++progressSteps; }
    // Fails until the test gives pictureAccess a valid view; on failure out stays untouched and no
    // lock is counted.
    bool BeginPictureAccess(PictureAccess& out) override {
        if (!pictureAccess.view.Valid()) return false;
        out = pictureAccess;
        ++pictureLocks;
        return true;
    }
    // pictureLocks is a balance, not a total: 0 after a call means that every successful begin had
    // its end.
    void EndPictureAccess() override { --pictureLocks; }
    uint32_t GameStartTick() const override { return startTick; }
    void PublishSolveTime(uint32_t ms) override { publishedTimes.push_back(ms); }
    void RewindMovie() override { ++movieRewinds; }
    bool ViewHasDocument() const override { return hasDocument; }
    void SetDocumentModified(bool m) override {
        modified = m;
        ++modifiedCalls;
    }

    win::SIZE area{1600, 1200};
    win::SIZE picture{400, 300};
    win::POINT pan{};
    shell::PuzzleState state;
    bool outlines = false;
    bool session = false;
    std::map<int32_t, int> holders;
    std::vector<std::pair<int32_t, int>> ownerCalls;
    std::vector<SoundId> sounds;
    // Presence in the map is the open state, and the value is the rectangle that WindowRect
    // returns.
    std::map<FloatingWindow, win::RECT> open;
    std::vector<FloatingWindow> invalidated, closed;
    int viewInvalidations = 0, enableTools = 0, paletteRepaints = 0, boxCaptionUpdates = 0;
    std::vector<int> scrollBarUpdates;
    std::vector<uint32_t> viewCommands;
    bool progressOpen = false;
    int progressSteps = 0;
    PictureAccess pictureAccess;
    int pictureLocks = 0;
    uint32_t startTick = 0;
    std::vector<uint32_t> publishedTimes;
    int movieRewinds = 0;
    bool hasDocument = true;
    bool modified = false;
    int modifiedCalls = 0;

  private:
    ModelEnvironment* previousModel_ = nullptr;
    OperationsEnvironment* previousOps_ = nullptr;
};

// Cuts a picture of the environment's size into columns x rows with the edge templates.
inline bool CutInMemory(FakeOps& env, int32_t columns, int32_t rows, uint32_t seed = 7) {
    FreePieces();
    win::SeedRandom(seed);
    std::unique_ptr<PixelImage> map = BuildPieceLabelMap(env.picture.cx, env.picture.cy, columns, rows);
    if (!map) return false;
    if (CutPuzzle(map->View(), columns, rows) != 1) return false;
    // This global has to follow the picture size and grid of the new cut, or joins would be judged
    // by the tolerance of an earlier puzzle.
    SnapTolerance = ComputeSnapTolerance(env.picture.cx, env.picture.cy, columns, rows);
    return true;
}

// columns x rows fully opaque w x h pieces tiling the picture, piece k in group k.
inline void MakeSquareGrid(int32_t columns, int32_t rows, int32_t w, int32_t h) {
    // Needs no label map or random numbers. It leaves x, y and SnapTolerance alone, so a test that
    // depends on them sets them itself.
    FreePieces();
    PieceArray = std::make_unique<PieceArrayData>();
    PieceArray->count = columns * rows;
    PieceArray->rows = rows;
    PieceArray->columns = columns;
    PieceArray->records.resize(size_t(columns * rows));
    PixelImage full(w, h, 1, 1);
    for (int32_t k = 0; k < columns * rows; ++k) {
        PieceRecord& r = PieceArray->records[size_t(k)];
        // Pieces are numbered row by row: with 10 columns of 40 x 40, piece 13 gets srcX 3 * 40 =
        // 120 and srcY 1 * 40 = 40.
        r.srcX = (k % columns) * w;
        r.srcY = (k / columns) * h;
        r.width = w;
        r.height = h;
        // The corners of the CutBox are inclusive, hence w - 1 and h - 1.
        r.maskLen = EncodePieceMask(full.View(), CutBox{0, 0, w - 1, h - 1}, 1, r.mask);
    }
    CreatePieceLists(columns * rows);
}

// A missing piece gives (0, 0), which looks the same as a piece lying there.
inline win::POINT Pos(int32_t piece) {
    const PieceRecord* r = GetPieceRecord(piece);
    return r ? win::POINT{r->x, r->y} : win::POINT{};
}
// Writes just this one record, so the members of a joined group must be placed one by one. The
// piece must exist, as the pointer is not checked.
inline void Place(int32_t piece, int32_t x, int32_t y, int32_t rotation = 0) {
    PieceRecord* r = GetPieceRecord(piece);
    r->x = x;
    r->y = y;
    r->rotation = rotation;
}
inline win::POINT Home(int32_t piece, win::POINT pan = {}) {
    win::POINT p{};
    GetHomePosition(piece, &p, pan.x, pan.y);
    return p;
}
// Group ids from head to tail with their member counts.
inline std::vector<std::pair<uint32_t, uint32_t>> GroupsOf(PieceList* list) {
    // Groups that a merge has emptied stay in the result with count 0; a null list gives an empty
    // vector.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (PieceGroup* g = list ? list->head : nullptr; g; g = g->next)
        out.push_back({g->id, g->count});
    return out;
}
inline std::vector<int32_t> MembersOf(PieceGroup* g) {
    std::vector<int32_t> out;
    for (GroupMember* m = g ? g->first : nullptr; m; m = m->next)
        out.push_back(int32_t(m->piece));
    return out;
}
// Copies n values, so the array must hold at least that many.
inline std::vector<int32_t> ToVector(const std::unique_ptr<int32_t[]>& a, int32_t n) {
    return std::vector<int32_t>(a.get(), a.get() + n);
}
