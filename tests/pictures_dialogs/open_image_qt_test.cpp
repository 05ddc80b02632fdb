// The open-picture dialog as the toolkit's file dialog under Qt's offscreen platform: the front end
// installs it, making a picture current paints its preview into the pane, and OK hands back the path.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>

#include <functional>
#include <memory>

#include "../pictures_lookup/lookup_fixtures.h"
#include "pictures/dialogs/OpenImageDialog.h"
#include "platform/qt/qt_preview_file_dialog.h"
#include "tests/support/qt_test_support.h"

extern "C" const char* __lsan_default_suppressions() {
    return QT_TEST_LEAK_SUPPRESSIONS "leak:libQt6Widgets.so\n";
}

namespace {

using qttest::OpenTopLevel;
using qttest::RepeatUntil;

const auto* g_env = qttest::AddQtEnvironment("test_pictures_dialogs_qt");

TEST(OpenImageQt, MakingAPictureCurrentPaintsItsPreviewAndOkHandsBackThePath) {
    auto frontend = qttest::StartFrontend(800, 600);
    lookuptest::ScratchFolder scratch;
    // A 400 x 300 picture of pure blue: a 96 x 72 preview 12 pixels below the pane's top.
    std::vector<uint8_t> bmp = lookuptest::BmpBytes(400, 300);
    for (size_t i = 54; i + 2 < bmp.size(); i += 3)
        bmp[i] = 252;
    const std::string path = scratch.Path("blue.bmp");
    lookuptest::WriteFile(path, bmp);

    OpenImageDialog dialog(TRUE, "bmp", nullptr, win::OFN_FILEMUSTEXIST, "Pictures (*.bmp)|*.bmp||");
    dialog.Request().initialDir = scratch.Root();
    bool previewSeen = false;
    RepeatUntil(
        [&] {
            QFileDialog* d = OpenTopLevel<QFileDialog>();
            if (!d) return false;
            auto* view = d->findChild<QListView*>("listView");
            auto* model = d->findChild<QFileSystemModel*>();
            if (!view || !model) return false;
            const QModelIndex index = model->index(QString::fromStdString(path));
            if (!index.isValid()) return false;
            if (view->currentIndex() != index) view->setCurrentIndex(index);
            auto* pane = d->findChild<QWidget*>(qtui::kPreviewPaneObjectName);
            if (!pane) return false;
            const QImage image = pane->grab().toImage();
            const QRect inside = static_cast<QFrame*>(pane)->contentsRect();
            const QColor grey = image.pixelColor(inside.left() + 48, inside.top() + 5);
            const QColor blue = image.pixelColor(inside.left() + 48, inside.top() + 48);
            if (blue.blue() < 200 || blue.red() > 40) return false;
            EXPECT_EQ(grey.rgb() & 0xFFFFFFu, 0xC0C0C0u);
            EXPECT_EQ(image.pixelColor(inside.left() + 48, inside.top() + 12).rgb(), blue.rgb());
            EXPECT_EQ(image.pixelColor(inside.left() + 48, inside.top() + 11).rgb(), grey.rgb());
            EXPECT_EQ(image.pixelColor(inside.left() + 48, inside.top() + 83).rgb(), blue.rgb());
            EXPECT_EQ(image.pixelColor(inside.left() + 48, inside.top() + 84).rgb(), grey.rgb());
            previewSeen = true;
            static_cast<QDialog*>(d)->accept(); // through the dialog's own check of the name
            return true;
        },
        400);
    // Whatever happens, the dialog does not stay open.
    win::PostTask([] {
        if (QFileDialog* d = OpenTopLevel<QFileDialog>()) d->reject();
    });
    const int result = dialog.DoModal();
    EXPECT_TRUE(previewSeen);
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(dialog.GetPathName(), path);
    ASSERT_NE(dialog.previewSlot->get(), nullptr);
    EXPECT_EQ((*dialog.previewSlot)->Height(), 72);
}

} // namespace
