// SPDX-License-Identifier: MIT
#include "LaunchWindow.h"

#include "ApplicationIcon.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quorvel {
namespace {

// Why the drop target refused this path, in the words of the status line. What it admits
// is one regular file with an accepted extension or one split folder, so a regular file it
// refused has the wrong extension, and a folder is no split folder.
QString refusalReason(ViewController& controller, const QString& given)
{
    struct stat st {};
    if (::stat(QFile::encodeName(given).constData(), &st) != 0)
        return QStringLiteral("'%1' could not be opened: %2.")
            .arg(given, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(st.st_mode)) {
        const std::string notSplit = controller.folderRefusal(given.toStdString());
        if (!notSplit.empty())
            return QStringLiteral("'%1' is %2.").arg(given, QString::fromStdString(notSplit));
        return QStringLiteral("'%1' is a folder, not an .nsp file or a split folder.").arg(given);
    }
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("'%1' is not a regular file.").arg(given);
    return QStringLiteral("'%1' is not an .nsp file.").arg(given);
}

void chooseFile(ViewController& controller, const QString& given)
{
    DropTargetView* view = controller.dragDropView();
    if (!view)
        return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(given).absoluteFilePath());
    if (const auto item = view->admissibleItem({url}))
        controller.fileDropped(view, *item);
    else
        controller.showStatus(refusalReason(controller, given).toStdString());
}

}  // namespace

LoadedWindow launchMainWindow(const std::optional<QString>& file, ControllerSetup setup)
{
    LoadedWindow loaded = loadMainWindow(std::move(setup));
    loaded.window->setWindowIcon(applicationIcon());
    if (file)
        chooseFile(*loaded.controller, *file);
    return loaded;
}

}  // namespace quorvel
