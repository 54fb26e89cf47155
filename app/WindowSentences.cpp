/*
 * Composes the window's messages from job results, folder states and sizes. A message about a path
 * comes back as a PathSentence, its path passed on unaltered and apart from the words, which often
 * end so as to lead into it. File names that wasStopped and restoreBlocked put inside a sentence
 * go through visibleText and then isolated. The functions keep no state, and whatWasLeft builds on
 * restoreBlocked when a name is taken.
 */
#include "WindowSentences.h"

#include "VisibleText.h"

#include <QFileInfo>
#include <QLocale>
#include <QObject>

namespace quorvel::sentences {

QString sizeText(uint64_t bytes)
{
    // Two decimals and powers of 1000: 1,500,000 bytes read "1.50 MB" in an English locale.
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeSIFormat);
}

PathSentence notEnoughRoomIn(const SpaceShortfall& space)
{
    // Each optional clause brings its own leading space or comma, so it can drop out cleanly. With
    // 8 GB needed, 3 GB available and 2 GB in `freedFirst`, the text reads "The parts need 8.00 GB
    // in the chosen folder, and 3.00 GB are free there, 2.00 GB more once the old parts there are
    // removed".
    QString text =
        QObject::tr("The parts need %1 in the chosen folder").arg(sizeText(space.needed));
    if (space.twiceTheFile)
        text += QObject::tr(" (twice the file's size, as the file lies on the same volume)");
    text += QObject::tr(", and %1 are free there").arg(sizeText(space.available));
    if (space.freedFirst > 0)
        text += QObject::tr(", %1 more once the old parts there are removed")
                    .arg(sizeText(space.freedFirst));
    return {text + QObject::tr(". Make room there, or choose another folder with Split a Copy "
                               "To…. The chosen folder:"),
            QString::fromStdString(space.folder)};
}

QString splitCancelled()
{
    return QObject::tr("Split cancelled.");
}

QString verifying()
{
    return QObject::tr("Verifying: what was written is read back from the disk or card and "
                       "compared, byte for byte.");
}

PathSentence whatWasLeft(const SplitFolder& folder, const QString& nameTaken)
{
    const QString path = QString::fromStdString(folder.path);
    // Closes either form of the message and leads into the path; the leading space parts it from
    // the sentence before.
    const QString where = QObject::tr(" The file is in");
    // A complete folder returns here, so `nameTaken` and the count of parts play no role for it.
    if (folder.state == SplitFolderState::complete) {
        return {QObject::tr("Its parts are complete: Join a Copy writes the file beside them; "
                            "Join in Place turns them back into it.") +
                    where,
                path};
    }
    const PartsCut cut = folder.partsCut();
    // Zero has its own wording, to avoid "after 0 of 5 parts"; with 3 done of 5 it reads "Stopped
    // after 3 of 5 parts."
    QString text = cut.done == 0
                       ? QObject::tr("Stopped before the first of %1 parts.").arg(cut.total)
                       : QObject::tr("Stopped after %1 of %2 parts.").arg(cut.done).arg(cut.total);
    // When the name is taken, restoreBlocked's advice replaces the offer of Restore File. Its
    // sentence alone is used, since the path returned here is the folder's.
    if (nameTaken.isEmpty())
        text += QObject::tr(" Resume Split finishes it; Restore File puts the file back.");
    else
        text += QObject::tr(" Resume Split finishes it.") + ' ' +
                restoreBlocked(nameTaken).sentence;
    return {text + where, path};
}

QString wasStopped(const SplitFolder& folder)
{
    // Only the last component of the path is named, made visible before it is isolated so that the
    // isolate marks are not spelled out.
    const QString name = isolated(
        visibleText(QFileInfo(QString::fromStdString(folder.path)).fileName()));
    const PartsCut cut = folder.partsCut();
    return cut.done == 0
               ? QObject::tr("%1 was stopped before the first of %2 parts").arg(name).arg(cut.total)
               : QObject::tr("%1 was stopped after %2 of %3 parts")
                     .arg(name)
                     .arg(cut.done)
                     .arg(cut.total);
}

PathSentence folderNotReplaced(const QString& folderPath)
{
    return {QObject::tr("A new split does not replace this folder of parts: it holds a split "
                        "that stopped midway, which may be the only copy of its file."),
            folderPath};
}

PathSentence restoreBlocked(const QString& nameTaken)
{
    // The path stays empty because the name is already in the sentence; whole() then gives the
    // sentence without a trailing space.
    return {QObject::tr("Restore File can put the file back once %1, beside the folder, is "
                        "moved away or renamed.")
                .arg(isolated(visibleText(QFileInfo(nameTaken).fileName()))),
            {}};
}

PathSentence fileIsBack(const QString& filePath)
{
    return {QObject::tr("The file is back:"), filePath};
}

PathSentence joinedInto(const QString& filePath, bool verified)
{
    // No full stop or colon at the end: the path completes the sentence.
    return {verified ? QObject::tr("Joined, read back and verified, into")
                     : QObject::tr("Joined into"),
            filePath};
}

PathSentence partsIn(int64_t parts, const QString& folderPath, bool verified)
{
    return {verified ? QObject::tr("%1 parts, each read back and verified, in").arg(parts)
                     : QObject::tr("%1 parts in").arg(parts),
            folderPath};
}

QString quitWhenDone(const QString& job)
{
    // `job` goes in as given, so the caller passes the word in the form the sentence needs.
    return QObject::tr("Quorvel will quit when the %1 is done").arg(job);
}

QString didNotComplete(const QString& job)
{
    return QObject::tr("The %1 did not complete").arg(job);
}

QString onlyNspFilesAndSplitFolders()
{
    return QObject::tr("Only .nsp files and split folders can be dropped");
}

QString oneAtATime()
{
    return QObject::tr("One file at a time");
}

QString notASplitFolder(const QString& name, const QString& why)
{
    // Both values go in through one arg call, so a "%2" within the name stays plain text. Neither
    // is altered here, so a name must already be fit to show.
    return QObject::tr("%1 is %2").arg(name, why);
}

PathSentence folderIsGone(const QString& folderPath)
{
    return {QObject::tr("This folder is no longer there: it was moved or removed."), folderPath};
}

PathSentence partsLeftBehind(const QString& path)
{
    return {QObject::tr("The unfinished parts this split wrote could not be removed. Remove "
                        "them to free the space they take:"),
            path};
}

}  // namespace quorvel::sentences
