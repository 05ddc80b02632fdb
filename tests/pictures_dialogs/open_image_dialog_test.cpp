// The open-picture dialog driven through the headless preview dialog: previews of BMP and JPEG
// pictures scaled into the 96-pixel pane and centred, the fallback bitmap for anything else, the
// preview dropped on every new selection, and the chosen path.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "../pictures_formats/jpeg_encode.h"
#include "../pictures_lookup/lookup_fixtures.h"
#include "pictures/DDSurface.h"
#include "pictures/dialogs/OpenImageDialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/preview_file_dialog.h"
#include "platform/win/resources.h"

namespace {

// A 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bytes = lookuptest::BmpBytes(width, height);
    // BMP rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and takes 32.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes
            // in all.
            uint8_t* p = bytes.data() + 54 + size_t(y) * stride + size_t(x) * 3;
            // BMP stores each pixel as blue, green, red.
            p[0] = b, p[1] = g, p[2] = r;
        }
    return bytes;
}

constexpr uint32_t kGrey = 0xC0C0C0;

// The headless UI and the headless file dialog are shared by the whole process, so both are reset
// before and after each test to keep scripts and message boxes from leaking into the next.
class OpenImage : public ::testing::Test {
  protected:
    void SetUp() override {
        win::GetHeadlessUi() = win::HeadlessUi{};
        win::GetHeadlessPreviewFileDialog().script = nullptr;
    }
    void TearDown() override {
        // Scripts capture a test's locals by reference, so none may stay installed once the test
        // is over.
        win::GetHeadlessPreviewFileDialog().script = nullptr;
        win::GetHeadlessUi() = win::HeadlessUi{};
    }
    // Returns the full path so that files can be created right inside the case tables.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = scratch_.Path(name);
        lookuptest::WriteFile(path, bytes);
        return path;
    }
    // Selects the file, paints the pane, and reports the pane and the preview's size; the user then cancels.
    std::vector<uint32_t> Preview(OpenImageDialog& dialog, const std::string& path, int* w, int* h) {
        std::vector<uint32_t> pane;
        win::GetHeadlessPreviewFileDialog().script = [&](win::HeadlessPreviewFileDialog::Session& s) {
            s.Select(path);
            pane = s.Paint();
            // Read while the dialog is still open. The slot keeps ownership, and an empty slot is
            // reported as 0 by 0.
            const DDSurface* preview = dialog.previewSlot->get();
            *w = preview ? preview->Width() : 0;
            *h = preview ? preview->Height() : 0;
            return win::IDCANCEL;
        };
        dialog.DoModal();
        return pane;
    }
    lookuptest::ScratchFolder scratch_;
};

// The bounding box of the pane's pixels that are not the grey background.
win::RECT Painted(const std::vector<uint32_t>& pane) {
    // The box starts inside out so that the first painted pixel sets all four sides. A wholly grey
    // pane returns it unchanged, which the fallback test uses to recognise a bare background.
    win::RECT r{96, 96, 0, 0};
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            if (pane[size_t(y * 96 + x)] != kGrey) {
                // Right and bottom are exclusive: a painted pixel in column 95 gives a right side
                // of 96.
                r.left = std::min(r.left, x), r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST_F(OpenImage, PicturesAreScaledToTheLongerSideAndCentred) {
    // JPEG is lossy, so the tests look only at sizes and painted area; the red just has to stay
    // clear of the background grey.
    std::vector<uint8_t> rgb(size_t(120 * 120 * 3));
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 250, rgb[i + 1] = 10, rgb[i + 2] = 10;
    // For 400 x 300 the longer side becomes 96 and the other 300 * 96 / 400 = 72. The 24 pixels
    // left over are split evenly, so the picture covers rows 12 to 84. The mixed-case extensions
    // check that case does not matter.
    struct Case {
        std::string path;
        int w, h;
        win::RECT painted;
    } cases[] = {
        {Write("wide.bmp", SolidBmp(400, 300, 0, 0, 250)), 96, 72, {0, 12, 96, 84}},
        {Write("tall.BMP", SolidBmp(300, 400, 0, 0, 250)), 72, 96, {12, 0, 84, 96}},
        {Write("square.JPG", jpegtest::Encode(120, 120, 3, rgb)), 96, 96, {0, 0, 96, 96}},
        {Write("SQUARE2.jpeg", jpegtest::Encode(120, 120, 3, rgb)), 96, 96, {0, 0, 96, 96}},
    };
    for (const Case& c : cases) {
        OpenImageDialog dialog(TRUE);
        int w = 0, h = 0;
        const auto pane = Preview(dialog, c.path, &w, &h);
        EXPECT_EQ(w, c.w) << c.path;
        EXPECT_EQ(h, c.h) << c.path;
        EXPECT_EQ(Painted(pane), c.painted) << c.path;
        EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty()) << c.path;
    }
}

TEST_F(OpenImage, AnythingElseShowsTheFallbackBitmap) {
    DDSurface fallback;
    RegisterOpenImageDialogResources();
    // Loading the bitmap directly confirms its size, which the cases below rely on when they
    // expect 96 by 96.
    ASSERT_TRUE(fallback.LoadBitmapResource(kPreviewFallbackBitmapId));
    ASSERT_EQ(fallback.Width(), 96);
    ASSERT_EQ(fallback.Height(), 96);
    std::vector<uint8_t> fourBit = lookuptest::BmpBytes(8, 8);
    // Offset 28 is the low byte of the bits-per-pixel field, 14 bytes into the info header that
    // follows the 14-byte file header.
    fourBit[28] = 4; // 4 bits per pixel: not a picture the game loads
    // The last case is a valid BMP without an extension, so the name and not the content decides
    // whether a preview is tried.
    const std::string cases[] = {
        Write("notes.txt", {'h', 'e', 'l', 'l', 'o'}),
        scratch_.Path("missing.bmp"),
        Write("fourbit.bmp", fourBit),
        Write("broken.jpg", {0xFF, 0xD8, 0x00, 0x01}),
        Write("noextension", SolidBmp(10, 10, 1, 2, 3)),
    };
    std::vector<uint32_t> reference;
    for (const std::string& path : cases) {
        OpenImageDialog dialog(TRUE);
        int w = 0, h = 0;
        const auto pane = Preview(dialog, path, &w, &h);
        EXPECT_EQ(w, 96) << path;
        EXPECT_EQ(h, 96) << path;
        // The first case supplies the pane that the others must equal. It is compared only with
        // itself, hence the separate check after the loop that something was painted.
        if (reference.empty()) reference = pane;
        EXPECT_EQ(pane, reference) << path;
    }
    // The fallback is a picture, not the bare background.
    EXPECT_NE(Painted(reference), (win::RECT{96, 96, 0, 0}));
    // Even the missing file gets the fallback without a message, unlike the file in the next test
    // that exists but cannot be opened.
    EXPECT_TRUE(win::GetHeadlessUi().messageBoxes.empty());
}

TEST_F(OpenImage, APictureThatExistsButCannotBeOpenedIsReportedAndTheFallbackShown) {
    // A socket exists in the folder but cannot be opened as a file.
    const std::string path = scratch_.Path("socket.bmp");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The socket address holds the path in a fixed array, and the strict comparison leaves room
    // for the terminating zero.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // Binding is what creates the entry in the folder; the socket need not listen.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    OpenImageDialog dialog(TRUE);
    int w = 0, h = 0;
    Preview(dialog, path, &w, &h);
    ::close(fd);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 96);
    // The helper selects the file and then paints again, yet the failure may be reported only
    // once.
    ASSERT_EQ(win::GetHeadlessUi().messageBoxes.size(), 1u);
    EXPECT_EQ(
        win::GetHeadlessUi().messageBoxes[0].text,
        "The specified image could not be found.  If it is located on a CD or other type of removable media, "
        "please insert the disk and try again.");
    EXPECT_EQ(win::GetHeadlessUi().messageBoxes[0].caption, "Varnacle Vesk");
}

TEST_F(OpenImage, ANewSelectionDropsThePreviewAndOpeningDropsTheSharedOne) {
    const std::string wide = Write("wide.bmp", SolidBmp(400, 300, 200, 0, 0));
    const std::string tall = Write("tall.bmp", SolidBmp(300, 400, 200, 0, 0));
    std::unique_ptr<DDSurface> shared = std::make_unique<DDSurface>();
    ASSERT_TRUE(shared->Create(10, 10, 8));
    OpenImageDialog dialog(TRUE, "bmp", "start.bmp", win::OFN_FILEMUSTEXIST, "Pictures|*.bmp;*.jpg||");
    // Pointing the slot at a local pointer lets the test watch the preview come and go. The
    // pointer is declared before the dialog and so outlives it.
    dialog.previewSlot = &shared;
    win::GetHeadlessPreviewFileDialog().script = [&](win::HeadlessPreviewFileDialog::Session& s) {
        EXPECT_EQ(shared, nullptr); // deleted when the dialog opens
        EXPECT_TRUE(s.Request().open);
        EXPECT_EQ(s.Request().defaultExt, "bmp");
        EXPECT_EQ(s.Request().fileName, "start.bmp");
        EXPECT_EQ(s.Request().flags, win::OFN_FILEMUSTEXIST);
        EXPECT_EQ(s.Request().filter, "Pictures|*.bmp;*.jpg||");
        s.Select(wide); // selecting paints: the preview is made
        EXPECT_EQ(shared->Height(), 72);
        s.EnterFolder(scratch_.Root());
        EXPECT_NE(shared, nullptr); // a new folder keeps it
        s.Select(tall);
        // The wide picture's preview would be 96 across, so 72 proves that the tall one has
        // replaced it.
        EXPECT_EQ(shared->Width(), 72);
        return s.Choose();
    };
    EXPECT_EQ(dialog.DoModal(), win::IDOK);
    EXPECT_EQ(dialog.GetPathName(), tall);

    // A picture is selected and previewed before cancelling, yet the path must stay the name given
    // at construction.
    OpenImageDialog cancelled(TRUE, nullptr, "keep.bmp");
    win::GetHeadlessPreviewFileDialog().script = [&](win::HeadlessPreviewFileDialog::Session& s) {
        s.Select(wide);
        return win::IDCANCEL;
    };
    EXPECT_EQ(cancelled.DoModal(), win::IDCANCEL);
    EXPECT_EQ(cancelled.GetPathName(), "keep.bmp");
}

TEST_F(OpenImage, TheChildTemplateHoldsThePlaceholderAndThePreviewControl) {
    RegisterOpenImageDialogResources();
    const win::DialogTemplate* t = win::FindDialogTemplate(kOpenImageTemplateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 242);
    EXPECT_EQ(t->cy, 72);
    EXPECT_FALSE(t->hasCaption);
    const win::DialogControl* placeholder = t->Find(1119);
    const win::DialogControl* preview = t->Find(1133);
    // Both controls are checked before their fields are read.
    ASSERT_TRUE(placeholder && preview);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ((std::array{placeholder->x, placeholder->y, placeholder->cx, placeholder->cy}),
              (std::array{0, 0, 242, 32}));
    EXPECT_EQ((std::array{preview->x, preview->y, preview->cx, preview->cy}), (std::array{97, 31, 48, 41}));
    EXPECT_EQ(preview->kind, win::ControlKind::OwnerDraw);
    EXPECT_EQ(kOpenImageTemplateStyle, 0x54000444u);
}

} // namespace
