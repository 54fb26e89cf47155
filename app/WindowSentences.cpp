/*
 * Builds the window's translated sentences from the arguments alone, with no state kept between
 * calls. The one sentence that needs working out is the account of a stopped job: it branches on
 * the folder's state and, unless the parts are complete, takes its progress from a count of the
 * parts already cut.
 */
#include "WindowSentences.h"

#include <QObject>

namespace quorvel::sentences {
namespace {

struct PartsCut {
    int64_t done = 0;
    int64_t total = 0;
};

// Counted as the folder's own description counts them: parts 00 to length / S, done
// being those present from the one that continues "00" on, less one being written.
PartsCut partsCut(const SplitFolder& folder)
{
    PartsCut cut{0, static_cast<int64_t>(folder.fileLength / folder.splitSize) + 1};
    // Part 00 never counts as cut. With a length of 3.5 S, parts 00, 02 and 03 present and 02
    // continuing "00", total is 4 and the loop counts 2; if 02 is the unfinished part, done drops
    // to 1.
    for (const SplitPart& part : folder.parts)
        cut.done += part.index >= folder.continuingPart && part.index > 0 ? 1 : 0;
    if (folder.unfinishedPart && folder.lengthOfPart(*folder.unfinishedPart))
        --cut.done;
    return cut;
}

}  // namespace

QString splitCancelled()
{
    return QObject::tr("Split cancelled.");
}

QString whatWasLeft(const SplitFolder& folder)
{
    // The path goes in before the later sentences are appended, and those fill their own
    // placeholders first, so a "%1" inside a path is never replaced.
    QString text = QObject::tr("The file is in %1. ").arg(QString::fromStdString(folder.path));
    if (folder.state == SplitFolderState::complete) {
        return text + QObject::tr("Its parts are complete: Join a Copy writes the file beside "
                                  "them; Join in Place turns them back into it.");
    }
    const PartsCut cut = partsCut(folder);
    text += cut.done == 0
                ? QObject::tr("Stopped before the first of %1 parts.").arg(cut.total)
                : QObject::tr("Stopped after %1 of %2 parts.").arg(cut.done).arg(cut.total);
    return text + QObject::tr(" Resume Split finishes it; Restore File puts the file back.");
}

QString folderNotReplaced(const QString& folderPath)
{
    return QObject::tr("%1 holds a split that stopped midway, which may be the only copy of its "
                       "file: a new split does not replace it.")
        .arg(folderPath);
}

QString fileIsBack(const QString& filePath)
{
    return QObject::tr("The file is back: %1").arg(filePath);
}

QString quitWhenDone(const char* job)
{
    // The job's name is looked up at run time, so its literal must be marked for translation where
    // it is written.
    return QObject::tr("Quorvel will quit when the %1 is done").arg(QObject::tr(job));
}

QString didNotComplete(const char* job)
{
    return QObject::tr("The %1 did not complete").arg(QObject::tr(job));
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
    // Both values go in with one call: chained calls would put the reason into a name that
    // contains "%2".
    return QObject::tr("%1 is %2").arg(name, why);
}

QString folderIsGone(const QString& folderPath)
{
    return QObject::tr("%1 is no longer there: it was moved or removed.").arg(folderPath);
}

}  // namespace quorvel::sentences
