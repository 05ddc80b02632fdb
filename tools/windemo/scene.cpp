/*
 * Builds a small window scene and checks a rendered frame of it against the layout. BuildScene
 * creates a full-screen view first, then two boxes as its children and a palette with a menu that
 * the view owns, and hands them back in one Scene. From then on messages drive the windows: each
 * class paints itself from its paint handler, and Esc in the view or the palette's exit command
 * posts the quit message. CheckFrame reads the live windows' rectangles, so the Scene must still
 * exist when the frame is checked, and the painted colours and sizes must stay in step with its
 * sample points.
 */
#include "tools/windemo/scene.h"

#include <cstdio>

#include "platform/win/menu.h"
#include "platform/win/window_system.h"

namespace windemo {

using namespace win;

namespace {

class DemoView : public Window {
    WIN_DECLARE_MESSAGE_MAP()
  public:
    void OnPaint() {
        PaintDC dc(this);
        const RECT clip = dc.GetClipBox();
        // Rounds the clip edge down to a tile boundary so the pattern stays anchored at the client
        // origin whatever part is repainted: a clip top of 70 starts at row 64.
        for (int y = clip.top / 32 * 32; y < clip.bottom; y += 32)
            for (int x = clip.left / 32 * 32; x < clip.right; x += 32) {
                RECT tile{x, y, x + 32, y + 32};
                RECT part;
                // Tile (0, 0) gives 0, even, so kTileB; tile (1, 0) gives 32 / 32 = 1, odd, so
                // kTileA. CheckFrame relies on this parity.
                if (IntersectRect(part, tile, clip))
                    FillClientRect(this, part, ((x + y) / 32) % 2 ? kTileA : kTileB);
            }
    }
    void OnKeyDown(UINT vk, UINT, UINT) {
        if (vk == VK_ESCAPE) PostQuitMessage(0);
    }
};

WIN_BEGIN_MESSAGE_MAP(DemoView, Window)
    .OnPaint(&DemoView::OnPaint)
    .OnKey(WM_KEYDOWN, &DemoView::OnKeyDown) WIN_END_MESSAGE_MAP()

        class DemoBox : public Window {
    WIN_DECLARE_MESSAGE_MAP()
  public:
    explicit DemoBox(COLORREF c) : colour_(c) {}
    void OnPaint() {
        PaintDC dc(this);
        // Filling just the clip box is enough because the whole client has one colour; the band is
        // then painted over it, so this order matters.
        FillClientRect(this, dc.GetClipBox(), colour_);
        // A darker band so a wrong offset of the client area shows.
        RECT band{0, 0, ClientRect().right, 8};
        RECT part;
        if (IntersectRect(part, band, dc.GetClipBox()))
            FillClientRect(this, part,
                           RGB(GetRValue(colour_) / 2, GetGValue(colour_) / 2, GetBValue(colour_) / 2));
    }
    // Clicking raises the box above its overlapping siblings and moves the focus to it.
    void OnLButtonDown(UINT, POINT) {
        BringWindowToTop();
        SetFocus();
    }
    // The scroll bar itself holds the position, which is read, adjusted and written back. Only the
    // two thumb codes use pos; a code not listed here writes the old position again.
    void OnScroll(UINT code, int pos) {
        int p = GetScrollPos(SB_VERT);
        if (code == SB_LINEDOWN) p += 5;
        if (code == SB_LINEUP) p -= 5;
        if (code == SB_PAGEDOWN) p += 20;
        if (code == SB_PAGEUP) p -= 20;
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) p = pos;
        SetScrollPos(SB_VERT, p);
    }

  private:
    COLORREF colour_;
};

WIN_BEGIN_MESSAGE_MAP(DemoBox, Window)
    .OnPaint(&DemoBox::OnPaint)
    .OnMouse(WM_LBUTTONDOWN, &DemoBox::OnLButtonDown)
    .OnScroll(WM_VSCROLL, &DemoBox::OnScroll) WIN_END_MESSAGE_MAP()

        class DemoPalette : public Window {
    WIN_DECLARE_MESSAGE_MAP()
  public:
    void OnPaint() {
        PaintDC dc(this);
        FillClientRect(this, dc.GetClipBox(), RGB(200, 200, 200));
        // Two columns by nine rows of 32-pixel steps fill the 64 x 288 client area that BuildScene
        // asks for. Each cell is 28 pixels square with a 2-pixel margin: i = 5 is column 1, row 2,
        // so it spans 34..62 by 66..94. At i = 17 the colour parts are 210 and 64, still within a
        // byte.
        for (int i = 0; i < 18; ++i) {
            RECT cell{(i % 2) * 32 + 2, (i / 2) * 32 + 2, (i % 2) * 32 + 30, (i / 2) * 32 + 30};
            FillClientRect(this, cell, RGB(uint8_t(40 + i * 10), 90, uint8_t(200 - i * 8)));
        }
    }
    // Reached through command 1062, the id that BuildScene gives the exit item; the two must
    // match.
    void OnExit() { PostQuitMessage(0); }
};

WIN_BEGIN_MESSAGE_MAP(DemoPalette, Window)
    .OnPaint(&DemoPalette::OnPaint)
    .OnCommand(1062, &DemoPalette::OnExit) WIN_END_MESSAGE_MAP()

} // namespace

std::unique_ptr<Scene> BuildScene(int width, int height) {
    // Scene declares the view first, so its members' reverse destruction order removes the other
    // windows before the view they were created under.
    auto s = std::make_unique<Scene>();
    // 240 x 190 pixels, 5 from the top and right edges: a width of 1024 gives 779..1019 by 5..195.
    s->previewRect = RECT{width - 5 - 240, 5, width - 5, 5 + 190};
    s->view = std::make_unique<DemoView>();
    s->view->Create("Varnacle Vesk", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, width, height},
                    nullptr);
    s->box = std::make_unique<DemoBox>(kBoxColour);
    s->box->Create("Box 1  (12 pieces)",
                   WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS |
                       WS_VSCROLL | WS_HSCROLL,
                   s->boxRect, s->view.get());
    s->box->SetScrollRange(SB_VERT, 0, 200);
    s->box->SetScrollRange(SB_HORZ, 0, 0); // nothing to scroll across: the bar goes away
    s->preview = std::make_unique<DemoBox>(kPreviewColour);
    s->preview->Create("Preview",
                       WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS,
                       s->previewRect, s->view.get());
    // Registered before LoadMenu below asks for the same id.
    RegisterMenuTemplate(60128,
                         {{"&Menu", 0, MF_POPUP, {{"&New", 1167}, {"", 0, MF_SEPARATOR}, {"E&xit", 1062}}},
                          {"&Help", 0, MF_POPUP, {{"&About Quilfen...", 57664}}}});
    s->palette = std::make_unique<DemoPalette>();
    s->palette->SetMenu(LoadMenu(60128));
    RECT pr{0, 0, 64, 288};
    // Grows the wanted client size to a window size. TRUE reserves the menu row, and the frame
    // styles match those passed to Create, so the client stays 64 x 288.
    AdjustWindowRectEx(&pr, WS_POPUP | WS_CAPTION | WS_SYSMENU, TRUE, WS_EX_DLGMODALFRAME);
    OffsetRect(pr, 20 - pr.left, height - 20 - pr.bottom); // bottom-left, wholly on the screen
    s->palette->Create("", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS, pr,
                       s->view.get(), 0, WS_EX_DLGMODALFRAME);
    // Done after the last Create so that no later window creation can take the focus; CheckFrame
    // needs the two captions to differ.
    s->box->SetFocus(); // the box's caption shows active
    return s;
}

std::vector<std::string> CheckFrame(const Scene& scene, const uint32_t* px, int pitch, int width,
                                    int height) {
    std::vector<std::string> problems;
    // Masks off the unused top byte. A point outside the frame yields 0xFFFFFFFF, which no masked
    // pixel can equal, so expect reports it. The pitch counts pixels, not bytes.
    auto at = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
        return px[size_t(y) * pitch + x] & 0xFFFFFFu;
    };
    auto expect = [&](int x, int y, COLORREF c, const char* what) {
        const uint32_t want = ToRgb32(c), got = at(x, y);
        if (got != want) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s at (%d, %d): 0x%06X, expected 0x%06X", what, x, y,
                          unsigned(got), unsigned(want));
            problems.emplace_back(buf);
        }
    };
    auto differs = [&](int x, int y, std::initializer_list<COLORREF> not_, const char* what) {
        const uint32_t got = at(x, y);
        for (COLORREF c : not_)
            if (got == ToRgb32(c)) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d) shows 0x%06X, which belongs to something else",
                              what, x, y, unsigned(got));
                problems.emplace_back(buf);
            }
    };
    const RECT b = scene.box->WindowRect();
    // Client rectangles start at their own origin, so they are mapped to screen coordinates, the
    // ones used to index the frame.
    const RECT bc = [&] {
        RECT r = scene.box->ClientRect();
        scene.box->ClientToScreen(&r);
        return r;
    }();
    const RECT p = scene.preview->WindowRect();
    const RECT pc = [&] {
        RECT r = scene.preview->ClientRect();
        scene.preview->ClientToScreen(&r);
        return r;
    }();
    // Background tiles outside every window.
    expect(2, 2, kTileB, "background tile (0, 0)");
    expect(40, 2, kTileA, "background tile (1, 0)");
    // Client areas, below their darker top band.
    expect(bc.left + 20, bc.top + 30, kBoxColour, "box client");
    // Right and bottom are exclusive, so this is one pixel in from the last one; it shows whether
    // the client reaches its full size.
    expect(bc.right - 2, bc.bottom - 2, kBoxColour, "box client corner");
    expect(pc.left + 20, pc.top + 30, kPreviewColour, "preview client");
    // The caption bars: neither background nor client, and the focused box's differs from the other's.
    const int capY = b.top + 4 + 9;
    differs(b.left + 40, capY, {kTileA, kTileB, kBoxColour}, "box caption");
    differs(p.left + 40, p.top + 4 + 9, {kTileA, kTileB, kPreviewColour}, "preview caption");
    if (at(b.left + 40, capY) == at(p.left + 40, p.top + 4 + 9))
        problems.emplace_back("the active and the inactive caption look the same");
    // Caption text: some pixels of the box's caption differ from its bar colour.
    int textPixels = 0;
    // Counts pixels that differ from a reference at b.left + 200, well right of the scanned strip.
    // The strip is 114 x 14 pixels, and 20 differing ones are enough to count as text.
    for (int x = b.left + 6; x < b.left + 120; ++x)
        for (int y = b.top + 6; y < b.top + 20; ++y)
            if (at(x, y) != at(b.left + 200, capY)) ++textPixels;
    if (textPixels < 20) problems.emplace_back("no caption text in the box's caption");
    // The vertical scroll bar sits right of the client area; no horizontal bar.
    differs(bc.right + 8, bc.top + 40, {kBoxColour, kTileA, kTileB}, "vertical scroll bar");
    // Without a horizontal bar only the 4-pixel frame lies below the client: a box bottom of 300
    // means a client bottom of 296.
    if (bc.bottom != b.bottom - 4) problems.emplace_back("the hidden horizontal bar still takes room");
    return problems;
}

} // namespace windemo
