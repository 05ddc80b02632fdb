/*
 * Runs the toolkit's file dialog with one more pane beside its widgets, which the program paints
 * through a hook. Run copies the request into the dialog, forwards selection and folder changes to
 * the hooks, then waits in a modal loop until the dialog reports its result. Dialog and pane keep
 * only references to the hooks, so these must outlive the call. The request gets a file name back
 * only when the result is IDOK.
 */
#include "platform/qt/qt_preview_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QPainter>

#include "platform/qt/qt_native_ui.h"

namespace qtui {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// "Description|*.a;*.b|Other|*.c||" as the toolkit's name filters.
QStringList Filters(const std::string& filter) {
    // "Text|*.txt;*.log||" splits into "Text", "*.txt;*.log" and two empty parts: the first pair
    // gives "Text (*.txt *.log)", the empty pair ends the loop.
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty()) break;
        patterns.replace(';', ' ');
        out << (description.contains("(" + patterns + ")") ? description
                                                           : description + " (" + patterns + ")");
    }
    return out;
}

// The pane the program paints through its hook.
class PreviewPane : public QFrame {
  public:
    PreviewPane(win::PreviewFileDialogHooks& hooks, QWidget* parent) : QFrame(parent), hooks_(hooks) {
        setObjectName(kPreviewPaneObjectName);
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // The frame takes its width on both sides, which leaves the contents exactly as large as
        // the image painted there.
        const int side = win::kPreviewPaneSize + 2 * frameWidth();
        setFixedSize(side, side);
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QImage image(win::kPreviewPaneSize, win::kPreviewPaneSize, QImage::Format_RGB32);
        image.fill(QColor(0xC0, 0xC0, 0xC0));
        // The hook draws straight into the image's memory, valid only during this paint. The last
        // field is the row stride in pixels, hence bytes divided by 4. Grey stays wherever the
        // hook draws nothing.
        win::PixelBuffer pane{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                              int(image.bytesPerLine() / 4)};
        if (hooks_.drawPreview) hooks_.drawPreview(pane);
        QPainter painter(this);
        painter.drawImage(contentsRect().topLeft(), image);
    }

  private:
    win::PreviewFileDialogHooks& hooks_;
};

// Asks the program before it takes a chosen name.
class PreviewDialog : public QFileDialog {
  public:
    PreviewDialog(win::PreviewFileDialogHooks& hooks, QWidget* parent, const QString& caption,
                  const QString& folder)
        : QFileDialog(parent, caption, folder), hooks_(hooks) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) return;
        // Returning without the base call keeps the dialog open, so a refused name lets the user
        // choose again and the modal loop goes on.
        if (hooks_.fileNameOK && !hooks_.fileNameOK(S(chosen.front()))) return;
        QFileDialog::accept();
    }

  private:
    win::PreviewFileDialogHooks& hooks_;
};

} // namespace

int QtPreviewFileDialog::Run(win::Window* owner, win::FileDialogRequest& request,
                             win::PreviewFileDialogHooks& hooks) {
    if (!QCoreApplication::instance()) return win::GetHeadlessPreviewFileDialog().Run(owner, request, hooks);
    PreviewDialog dlg(hooks, QApplication::activeWindow(), Q(request.title), Q(request.initialDir));
    // The pane needs the widget dialog's own layout, which a native dialog does not offer.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = Filters(request.filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!request.defaultExt.empty()) dlg.setDefaultSuffix(Q(request.defaultExt));

    auto* pane = new PreviewPane(hooks, &dlg);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    // The hook runs before the repaint is requested, so the pane is drawn from the newly selected
    // file.
    QObject::connect(&dlg, &QFileDialog::currentChanged, pane, [&hooks, pane](const QString& path) {
        if (hooks.fileNameChange) hooks.fileNameChange(S(path));
        pane->update();
    });
    QObject::connect(&dlg, &QFileDialog::directoryEntered, pane, [&hooks](const QString& folder) {
        if (hooks.folderChange) hooks.folderChange(S(folder));
    });
    // Called before the initial name is selected, so the program is set up when that selection
    // raises signals.
    if (hooks.initDialog) hooks.initDialog();
    if (!request.fileName.empty()) dlg.selectFile(Q(request.fileName));
    dlg.setWindowModality(Qt::ApplicationModal);
    ModalWait wait;
    // Connected before the dialog shows; this is what ends wait.Run().
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&](int r) { wait.Finish(r); });
    dlg.show();
    const int r = wait.Run();
    dlg.hide();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return win::IDCANCEL;
    request.fileName = S(dlg.selectedFiles().front());
    return win::IDOK;
}

void InstallPreviewFileDialog() {
    // Static because the layer keeps the pointer after this function returns.
    static QtPreviewFileDialog dialog;
    win::SetPreviewFileDialogUi(&dialog);
}

} // namespace qtui
