#include "shell/GameBindings.h"

#include "audio/sound_effects.h"
#include "model/ModelBinding.h"
#include "model/OperationsBinding.h"
#include "model/PieceModel.h"
#include "net/DeliveryFunctions.h"
#include "net/DispatchEnvironment.h"
#include "pictures/DDSurface.h"
#include "pictures/MoviePicture.h"
#include "pictures/PixelFormat.h"
#include "platform/win/window.h"
#include "shell/CQuilfenDoc.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellGlobals.h"
#include "shell/state/PreferenceBlock.h"
#include "shell/state/PuzzleState.h"

namespace shell {
namespace {

// Commands posted to the view.
constexpr win::UINT kIdIncomingMessages = 32844;
constexpr win::UINT kIdCheckCompletion = 1126;

uint32_t ViewZoom() {
    return gPuzzleState.viewZoom > 3 ? 3 : gPuzzleState.viewZoom;
}

win::RECT PlayAreaToViewClient(const win::RECT& r) {
    const uint32_t z = ViewZoom();
    const int32_t w = r.Width(), h = r.Height();
    win::RECT c;
    c.left = r.left << z;
    c.top = r.top << z;
    c.right = c.left + (w << z);
    c.bottom = c.top + (h << z);
    return c;
}

class ShellOperationsEnvironment : public GameOperationsEnvironment {
  public:
    void InvalidateView() override {
        if (win::Window* view = ViewWindow()) view->Invalidate(FALSE);
    }
    void SendViewCommand(uint32_t command) override {
        if (win::Window* view = ViewWindow()) view->SendMessage(win::WM_COMMAND, command);
    }
    bool ProgressDialogOpen() const override { return CutProgressDialog != nullptr; }
    void StepProgress() override {
        if (CutProgressDialog) CutProgressDialog->StepIt();
    }
    bool BeginPictureAccess(PictureAccess& out) override {
        if (!PuzzlePicture) return false;
        uint8_t* bits = PuzzlePicture->Lock();
        if (!bits) return false;
        out.view = PixelView{bits, PuzzlePicture->Width(), PuzzlePicture->Height(), PuzzlePicture->Pitch(),
                             PuzzlePicture->BytesPerPixel()};
        out.is555 = PuzzlePicture->Is555() != 0;
        out.palette = nullptr;
        if (PuzzlePicture->Depth() == 8 && PuzzlePicture->GetPaletteEntries(palette_)) out.palette = palette_;
        return true;
    }
    void EndPictureAccess() override {
        if (PuzzlePicture) PuzzlePicture->Unlock();
    }
    uint32_t GameStartTick() const override { return shell::GameStartTick; }
    void RewindMovie() override { ::RewindMovie(); }
    bool ViewHasDocument() const override { return Document != nullptr; }
    void SetDocumentModified(bool modified) override {
        if (Document) Document->SetModifiedFlag(modified);
    }

  private:
    win::PALETTEENTRY palette_[256] = {};
};

class ShellDispatchEnvironment : public DispatchEnvironment {
  public:
    void InvalidateView(const win::RECT& clientRect, bool erase) override {
        if (win::Window* view = ViewWindow()) view->InvalidateRect(&clientRect, erase);
    }
    void InvalidateWholeView(bool erase) override {
        if (win::Window* view = ViewWindow()) view->Invalidate(erase);
    }
    void InvalidateListWindow(PieceList* list, bool erase) override {
        if (list == TableList || list == SolvedList) InvalidateWholeView(erase);
    }
    win::RECT PlayAreaRectToClient(const win::RECT& r) const override { return PlayAreaToViewClient(r); }
    uint32_t ViewZoomShift() const override { return ViewZoom(); }
    void PostCheckCompletion() override {
        if (win::Window* view = ViewWindow()) view->PostMessage(win::WM_COMMAND, kIdCheckCompletion);
    }
    void PlaySound(SoundId id) override { PlaySoundEffect(id, 1); }
    bool OtherPlayersSoundsOn() const override { return true; }
    void SetPuzzleModified() override {
        if (Document && !net::TheNetDelivery().SessionOpen()) Document->SetModifiedFlag(true);
    }
    uint32_t GameStartTick() const override { return shell::GameStartTick; }
    bool PicturePresent() const override { return PuzzlePicture != nullptr; }
};

ShellOperationsEnvironment g_operations;
ShellDispatchEnvironment g_dispatch;
bool g_installed = false;
DispatchBinding g_previousBinding;
OperationsEnvironment* g_previousOperations = nullptr;

} // namespace

void InstallGameBindings(PieceOperations* ops) {
    if (g_installed) RemoveGameBindings();
    InstallGameModelEnvironment();
    g_previousOperations = SetOperationsEnvironment(&g_operations);
    g_previousBinding =
        SetDispatchBinding(DispatchBinding{&net::TheNetDelivery(), nullptr, &g_dispatch, ops});
    net::SetDeliveryHooks(
        [] {
            if (win::Window* view = ViewWindow()) view->PostMessage(win::WM_COMMAND, kIdIncomingMessages);
        },
        [] {
            if (win::Window* view = ViewWindow()) view->SendMessage(win::WM_COMMAND, kIdIncomingMessages);
        },
        [] { return PieceArray ? uint32_t(PieceArray->count) : 0u; });
    g_installed = true;
}

void RemoveGameBindings() {
    if (!g_installed) return;
    SetDispatchBinding(g_previousBinding);
    SetOperationsEnvironment(g_previousOperations);
    SetModelEnvironment(nullptr);
    g_installed = false;
}

} // namespace shell
