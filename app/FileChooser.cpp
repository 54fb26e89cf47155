#include "FileChooser.h"

#include "engine/InputName.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace quorvel {

bool NspFileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files)
        return false;
    const QModelIndex index = files->index(sourceRow, 0, sourceParent);
    return files->isDir(index) || hasExtension(files->fileName(index).toStdString());
}

std::optional<QString> chooseNspFile(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent, QFileDialog::tr("Open an NSP File"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QFileDialog::tr("NSP files (*.nsp)"));
    dialog.setProxyModel(new NspFileFilter(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace quorvel
