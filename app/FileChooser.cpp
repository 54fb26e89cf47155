/*
 * Runs a modal file dialog whose answer may be a file or a split folder. chooseNspFile builds the
 * dialog and waits for it; the list passes through a proxy filter, and confirming lands in accept,
 * which looks for a split folder among the candidates before leaving the rest to Qt. The answer
 * travels back in chosen_, which stays empty until an accept succeeds.
 */
#include "FileChooser.h"

#include "engine/InputName.h"
#include "engine/OutputLayout.h"

#include <QFileInfo>
#include <QFileSystemModel>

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

std::optional<QString> chooseNspFile(QWidget* parent, const QString& folder)
{
    NspFileDialog dialog(parent, folder);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return std::nullopt;
    return dialog.chosen();
}

}  // namespace quorvel
