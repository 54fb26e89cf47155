#include "FileChooser.h"

#include "VisibleText.h"

#include "engine/InputName.h"
#include "engine/OutputLayout.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

bool NspFileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Any other source model makes the cast null, and then no row is shown.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return false;
    const QModelIndex index = files->index(sourceRow, 0, sourceParent);
    // Directories pass whatever their name, so the user can still walk through them.
    return files->isDir(index) || hasExtension(files->fileName(index).toStdString());
}

namespace {

// At a large scale factor the dialog's own size is larger than the screen: it is made to
// fit, with room for its frame, so that its buttons stay in sight.
void fitToScreen(QDialog& dialog)
{
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    dialog.setMinimumSize(dialog.minimumSizeHint().boundedTo(room));
    dialog.resize(dialog.sizeHint().boundedTo(room));
}

bool isSplitFolderName(const QString& path)
{
    return !joinedFilePath(path.toStdString()).empty() && QFileInfo(path).isDir();
}

}  // namespace

NspFileDialog::NspFileDialog(QWidget* parent, const QString& folder)
    : QFileDialog(parent, tr("Open an NSP File or Split Folder"), folder)
{
    // Comes first, since Qt wants this option set before the dialog's other properties.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(tr("NSP files and split folders (*.nsp)"));
    setProxyModel(new NspFileFilter(this));
}

void NspFileDialog::accept()
{
    // Named or selected, a split folder is the answer; with nothing named, so is the split
    // folder the dialog is in.
    QStringList files = selectedFiles();
    if (files.isEmpty())
        files.push_back(directory().absolutePath());
    for (const QString& file : files) {
        if (isSplitFolderName(file)) {
            chosen_ = QFileInfo(file).absoluteFilePath();
            // QFileDialog's own accept would open the folder instead of answering with it.
            // NOLINTNEXTLINE(bugprone-parent-virtual-call)
            QDialog::accept();
            return;
        }
    }
    // Qt may enter a plain folder or reject the name and stay open, so result() is checked before
    // the answer is taken.
    QFileDialog::accept();
    if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
        chosen_ = selectedFiles().front();
}

std::optional<QString> chooseFileFor(QWidget* parent, const QString& folder,
                                     const QString& splitFolder)
{
    QFileDialog dialog(parent,
                       QFileDialog::tr("Compare %1 with a File")
                           .arg(isolated(visibleText(QFileInfo(splitFolder).fileName()))),
                       folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(
        {QFileDialog::tr("NSP files (*.nsp *.NSP)"), QFileDialog::tr("All files (*)")});
    fitToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    if (QFileInfo(chosen).isDir())
        return std::nullopt;
    return chosen;
}

std::optional<QString> chooseNspFile(QWidget* parent, const QString& folder)
{
    NspFileDialog dialog(parent, folder);
    fitToScreen(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return std::nullopt;
    return dialog.chosen();
}

}  // namespace quorvel
