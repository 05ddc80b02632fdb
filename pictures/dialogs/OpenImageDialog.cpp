/*
 * Runs a file dialog with a preview pane and supplies the picture shown there. DoModal hands the
 * toolkit a set of hooks that lead back into this object. A change of file name only records the
 * path and drops the old preview; the next draw request finds the slot empty, has MakePreview load
 * and scale the file, and paints the result. When no picture can be made, a bitmap generated in
 * memory and registered as a resource takes its place.
 */
#include "pictures/dialogs/OpenImageDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "pictures/StandardPalette.h"
#include "platform/win/byte_order.h"
#include "platform/win/resources.h"

using win::ControlKind;

namespace {

// Index of the standard palette's entry nearest to a colour (the colour distance of the palette code).
uint8_t StandardIndex(uint8_t r, uint8_t g, uint8_t b) {
    win::PALETTEENTRY entries[256];
    GetStandardPaletteEntries(entries);
    int best = 0;
    long bestDistance = 100000000;
    for (int i = 0; i < 256; ++i) {
        // The weights add up to 100, so the distance is at most 25500, far below the starting
        // value. An entry 2 off in red and 1 off in blue scores 70 + 20 = 90. On a tie the lower
        // index wins.
        const long d = 35L * std::abs(int(entries[i].peRed) - r) +
                       45L * std::abs(int(entries[i].peGreen) - g) +
                       20L * std::abs(int(entries[i].peBlue) - b);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return uint8_t(best);
}

// The "no preview" bitmap: a small landscape picture, greyed, in a frame on the dialog's grey, as an
// 8-bit bitmap resource in the standard palette.
std::vector<uint8_t> MakeFallbackBitmap() {
    constexpr int kSize = 96;
    // Header, 256 four-byte colours and pixels: 40 + 1024 + 9216 = 10280 bytes. The vector starts
    // zeroed, which covers the header fields not set below, among them compression (0,
    // uncompressed). Rows of 96 bytes are already a multiple of 4 and need no padding.
    std::vector<uint8_t> out(40 + 1024 + kSize * kSize);
    uint8_t* p = out.data();
    le::Put32(p, 40);
    le::Put32(p + 4, kSize);
    le::Put32(p + 8, kSize);
    le::Put16(p + 12, 1);
    le::Put16(p + 14, 8);
    le::Put32(p + 32, 256);
    win::PALETTEENTRY entries[256];
    GetStandardPaletteEntries(entries);
    for (int i = 0; i < 256; ++i) {
        p[40 + 4 * i + 0] = entries[i].peBlue;
        p[40 + 4 * i + 1] = entries[i].peGreen;
        p[40 + 4 * i + 2] = entries[i].peRed;
    }
    const uint8_t back = StandardIndex(192, 192, 192), frame = StandardIndex(128, 128, 128);
    const uint8_t shadow = StandardIndex(92, 92, 92), paper = StandardIndex(252, 252, 252);
    const uint8_t sky = StandardIndex(168, 200, 236), sun = StandardIndex(252, 220, 84);
    const uint8_t hill = StandardIndex(124, 188, 84), farHill = StandardIndex(84, 156, 84);
    uint8_t* rows = p + 40 + 1024;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Later tests paint over earlier ones, so their order is the stacking order. The
            // shadow is the frame's 62 x 54 rectangle moved 3 pixels right and down, and only its
            // right and bottom edges stay visible.
            uint8_t c = back;
            if (x >= 19 && x < 81 && y >= 23 && y < 77) c = shadow; // drop shadow
            if (x >= 16 && x < 78 && y >= 20 && y < 74) c = frame;
            if (x >= 18 && x < 76 && y >= 22 && y < 72) c = paper;
            if (x >= 21 && x < 73 && y >= 25 && y < 69) {
                c = sky;
                const double dx = x - 61.5, dy = y - 35.5;
                if (dx * dx + dy * dy < 30.0) c = sun;
                // y grows downwards, so a smaller bound means higher ground. The far hill's edge
                // swings between about 44 and 60; the near one is lowest at x = 38 (58) and rises
                // to about 44 at x = 72.
                if (y > 52 + 8 * std::sin((x - 21) / 9.0)) c = farHill;
                if (y > 58 - 0.012 * (x - 38) * (x - 38)) c = hill;
            }
            rows[size_t(kSize - 1 - y) * kSize + size_t(x)] = c; // rows bottom-up
        }
    }
    return out;
}

// Extension of the file name (after its last '.'), in small letters.
std::string LowerExtension(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "pics.v2/photo" has no extension, while
    // "photo.JPG" gives "jpg".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

uint32_t PixelRgb(const DDSurface& surface, const uint8_t* row, int x, const win::PALETTEENTRY* palette) {
    switch (surface.Depth()) {
    case 8: {
        const win::PALETTEENTRY& e = palette[row[x]];
        return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
    case 16:
        return surface.PixelToRGB(le::Get16(row + 2 * x));
    default: {
        // Deeper pixels are stored blue, green, red; the result is 0x00RRGGBB, as in the other
        // cases.
        const uint8_t* q = row + size_t(x) * size_t(surface.BytesPerPixel());
        return (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    }
}

} // namespace

void RegisterOpenImageDialogResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        win::DialogTemplate t;
        t.id = kOpenImageTemplateId;
        t.cx = 242;
        t.cy = 72;
        t.centred = false;
        t.hasCaption = false;
        t.controls = {
            {kStandardControlsPlaceholderId, ControlKind::Static, "", 0, 0, 242, 32},
            {kPreviewControlId, ControlKind::OwnerDraw, "", 97, 31, 48, 41},
        };
        win::RegisterDialogTemplate(std::move(t));
        // Static, so the bytes outlive this lambda. A bitmap already present under the id is kept.
        static const std::vector<uint8_t> fallback = MakeFallbackBitmap();
        if (!win::FindResource("BITMAP", kPreviewFallbackBitmapId))
            win::RegisterResource("BITMAP", kPreviewFallbackBitmapId, fallback);
    });
}

OpenImageDialog::OpenImageDialog(win::BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                                 win::DWORD flags, const char* filter, win::Window* parent)
    : previewSlot(&ownPreview_), parent_(parent) {
    RegisterOpenImageDialogResources();
    request_.open = openFileDialog != 0;
    // Null arguments become empty text, because a std::string must not be built from a null
    // pointer.
    request_.defaultExt = defaultExtension ? defaultExtension : "";
    request_.fileName = fileName ? fileName : "";
    request_.flags = flags;
    request_.filter = filter ? filter : "";
}

OpenImageDialog::~OpenImageDialog() = default;

int OpenImageDialog::DoModal() {
    // The hooks capture this, so the dialog object has to outlive the Run call. selected_ is set
    // before each handler is called.
    win::PreviewFileDialogHooks hooks;
    hooks.initDialog = [this] { OnInitDialog(); };
    hooks.fileNameChange = [this](const std::string& path) {
        selected_ = path;
        OnFileNameChange();
    };
    hooks.folderChange = [this](const std::string&) { OnFolderChange(); };
    hooks.fileNameOK = [this](const std::string& path) {
        selected_ = path;
        // The sense is turned round here: FALSE from OnFileNameOK reaches the toolkit as true.
        return OnFileNameOK() == FALSE;
    };
    hooks.drawPreview = [this](win::PixelBuffer& pane) { OnDrawItem(kPreviewControlId, pane); };
    const std::string initial = request_.fileName;
    const int result = win::GetPreviewFileDialogUi().Run(parent_, request_, hooks);
    // Anything but IDOK puts back the name the dialog was opened with and is reported as IDCANCEL.
    if (result != win::IDOK) request_.fileName = initial;
    return result == win::IDOK ? win::IDOK : win::IDCANCEL;
}

win::BOOL OpenImageDialog::OnInitDialog() {
    // The pane is kPreviewPaneSize square and the dialog ends just below it; the toolkit lays it out.
    previewSlot->reset();
    return TRUE;
}

void OpenImageDialog::OnFileNameChange() {
    // Nothing is loaded here; the empty slot makes the next OnDrawItem do it.
    previewSlot->reset();
}

void OpenImageDialog::MakePreview() {
    const std::string ext = LowerExtension(selected_);
    std::unique_ptr<DDSurface> picture;
    // Other extensions and names that do not exist go straight to the fallback without a message.
    if ((ext == "jpg" || ext == "jpeg" || ext == "bmp") && FileExists(selected_)) {
        auto loaded = std::make_unique<DDSurface>();
        const win::BOOL ok = ext == "bmp" ? loaded->LoadBitmapFile(selected_.c_str())
                                          : loaded->LoadJpegFile(selected_.c_str(), 24);
        if (ok) {
            picture = std::move(loaded);
        } else if (loaded->LastLoadError() == SurfaceLoadCannotOpen) {
            win::MessageBox(nullptr,
                            "The specified image could not be found.  If it is located on a CD or other type "
                            "of removable media, please insert the disk and try again.");
        } else if (loaded->LastLoadError() == SurfaceLoadCannotCreate) {
            win::MessageBox(nullptr,
                            "Unable to create a DirectDraw surface.  Please see the troubleshooting section "
                            "of your documentation.");
        }
    }
    auto preview = std::make_unique<DDSurface>();
    bool made = false;
    if (picture) {
        // The longer side is set to the pane size and the other is passed as -1; a square picture
        // takes the second branch.
        made = picture->Width() > picture->Height()
                   ? preview->MakeScaled8Bit(*picture, win::kPreviewPaneSize, -1)
                   : preview->MakeScaled8Bit(*picture, -1, win::kPreviewPaneSize);
    }
    if (!made) {
        // A fresh surface is used, so nothing of a failed scaling carries over. If the fallback
        // fails too, the slot stays empty and only the missing preview shows.
        preview = std::make_unique<DDSurface>();
        if (!preview->LoadBitmapResource(kPreviewFallbackBitmapId)) preview.reset();
    }
    *previewSlot = std::move(preview);
}

void OpenImageDialog::OnDrawItem(int controlId, win::PixelBuffer& pane) {
    if (controlId != kPreviewControlId || !pane.pixels) return;
    if (!*previewSlot) MakePreview();
    DDSurface* preview = previewSlot->get();
    if (!preview) return;
    for (int y = 0; y < pane.height; ++y)
        std::fill(pane.pixels + size_t(y) * size_t(pane.pitch),
                  pane.pixels + size_t(y) * size_t(pane.pitch) + pane.width, 0xC0C0C0u);
    const int w = preview->Width(), h = preview->Height();
    // Centres the picture. In a 96-pixel pane a 96 x 64 preview would start at top = 16. A larger
    // preview gives a negative start, which the bounds checks below cut off.
    const int left = (win::kPreviewPaneSize - w) / 2, top = (win::kPreviewPaneSize - h) / 2;
    win::PALETTEENTRY palette[256];
    // Only 8-bit previews use the palette; for other depths it stays unfilled and PixelRgb does
    // not read it. This return comes before Lock, so there is nothing to unlock.
    if (preview->Depth() == 8 && !preview->GetPaletteEntries(palette)) return;
    const uint8_t* pixels = preview->Lock();
    if (!pixels) return;
    for (int y = 0; y < h; ++y) {
        const int py = top + y;
        if (py < 0 || py >= pane.height) continue;
        // The preview's pitch counts bytes, whereas the pane's counts whole pixels.
        const uint8_t* row = pixels + size_t(y) * size_t(preview->Pitch());
        for (int x = 0; x < w; ++x) {
            const int px = left + x;
            if (px < 0 || px >= pane.width) continue;
            pane.pixels[size_t(py) * size_t(pane.pitch) + size_t(px)] = PixelRgb(*preview, row, x, palette);
        }
    }
    preview->Unlock();
}
