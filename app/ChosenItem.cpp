/*
 * Holds one choice at a time, a file path or a split folder, and brings the status line, the
 * detail line, the command buttons and the progress total into step with it. A path enters through
 * take(), which asks the probe what it is; folders from there, from a stopped job or from the last
 * run all end in chooseFolder(). Choosing one kind empties the other, and the calls that enable
 * commands come after the buttons have been switched to the new kind. Only the file path is
 * guarded by the mutex; the folder and the name blocking a restore are read and written without
 * it.
 */
#include "ChosenItem.h"

#include "WindowSettings.h"
#include "engine/FileServices.h"
#include "engine/UserMessages.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {
namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

ChosenItem::ChosenItem(JobHost& host, FileSystem& fileSystem, uint64_t splitSize,
                       CommandButtons& buttons, const DetailLine& detail)
    : host_(host), probe_(fileSystem, splitSize), buttons_(buttons), detail_(detail)
{
}

// Has to run before anything else writes to the status line, since the text found there now is
// what sayRefused() puts back later.
void ChosenItem::load()
{
    if (status)
        waitingText_ = status.get()->text();
}

std::string ChosenItem::filePath() const
{
    // The path is copied out under the lock, so the caller's string stays whole when setFilePath()
    // replaces the member from another thread.
    std::lock_guard lock(filePathMutex_);
    return filePath_;
}

void ChosenItem::setFilePath(std::string path)
{
    std::lock_guard lock(filePathMutex_);
    filePath_ = std::move(path);
}

std::string ChosenItem::path() const
{
    return folder_ ? folder_->path : filePath();
}

void ChosenItem::take(const std::string& chosen)
{
    // Whatever the probe doesn't recognise as a split folder is taken as a file, with no further
    // check here.
    if (std::optional<SplitFolder> folder = probe_.splitFolderAt(chosen)) {
        chooseFolder(std::move(*folder), false);
        return;
    }
    // Drops the old folder first: path() prefers a folder, and the buttons must be back on the
    // split commands before they are enabled below.
    forgetFolder();
    setFilePath(chosen);
    const std::string path = filePath();
    detail_.show(QString(), false);
    setCommandsEnabled(true);
    const uint64_t size = sizeOfFile(host_, path);
    // The status line holds the path; it is laid out as the file, its size beside it.
    status.ifThere([&](StatusLineView& line) {
        line.setItemText(text(path), text(path), sentences::sizeText(size));
    });
    // Until a job measures the file again and sets its own total.
    host_.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(size));
    windowSettings::rememberFolderOf(path);
    host_.printLine(path);
}

void ChosenItem::forget()
{
    setFilePath({});
    forgetFolder();
}

void ChosenItem::chooseLeftFolder(SplitFolder folder)
{
    chooseFolder(std::move(folder), true);
}

void ChosenItem::sayRefused(DropRefusal refusal, const QString& path) const
{
    QString reason = refusal == DropRefusal::severalItems
                         ? sentences::oneAtATime()
                         : sentences::onlyNspFilesAndSplitFolders();
    if (refusal == DropRefusal::folderNotTaken) {
        // The general sentence stands unless the probe can give a reason; an empty answer leaves
        // it as it is.
        if (const std::string why = probe_.folderRefusal(path.toStdString()); !why.empty())
            reason = sentences::notASplitFolder(QFileInfo(path).fileName(), text(why));
    }
    // With nothing chosen, under the window's waiting line rather than under the last
    // job's end, whose Show in Folder goes.
    if (filePath().empty() && !folder_)
        status.setText(waitingText_);
    detail_.show(reason, false);
}

bool ChosenItem::offerStoppedFolder()
{
    const QString stopped = windowSettings::stoppedFolder();
    if (stopped.isEmpty())
        return false;
    Result<SplitFolder> folder = probe_.folderAt(stopped.toStdString());
    // The failed result is tested first, because the state can be read only from a folder that was
    // found.
    if (!folder || folder->state != SplitFolderState::interrupted) {
        // Finished or undone elsewhere, or gone: nothing is left to offer.
        windowSettings::forgetStoppedFolder();
        return false;
    }
    // Written before the folder is moved away on the next line; passing true there keeps
    // chooseFolder() from replacing this sentence.
    status.setText(sentences::wasStopped(*folder));
    chooseFolder(std::move(*folder), true);
    return true;
}

void ChosenItem::recheckRestore()
{
    // A complete folder is left alone, as its second button joins and has no restore to block.
    if (!folder_ || buttons_.commands() != Commands::resumeOrRestore)
        return;
    const QString inTheWay = text(probe_.nameInTheWayOfRestore(*folder_));
    // With the same name still in the way, or still none, the detail line and the buttons are not
    // touched.
    if (inTheWay == restoreBlockedBy_)
        return;
    restoreBlockedBy_ = inTheWay;
    // This enables the other commands as well, so the recheck belongs to a time when they may be
    // offered.
    setCommandsEnabled(true);
    detail_.show(folderDetail(), false);
}

void ChosenItem::setCommandsEnabled(bool enabled) const
{
    buttons_.setEnabled(enabled, !restoreBlockedBy_.isEmpty());
}

QString ChosenItem::lastFolder() const
{
    const QString folder = windowSettings::lastFolder();
    return !folder.isEmpty() && probe_.isFolder(folder.toStdString()) ? folder : QDir::homePath();
}

void ChosenItem::chooseFolder(SplitFolder folder, bool leftByJob)
{
    setFilePath({});
    const std::string description = folder.description();
    if (!leftByJob) {
        const std::string holds = messages::folderHolds(folder.path, description);
        host_.printLine(holds);
        status.ifThere([&](StatusLineView& line) {
            line.setItemText(text(holds), text(folder.path), text(description));
        });
    }
    windowSettings::rememberFolderOf(folder.path);
    host_.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(folder.fileLength));
    // Comes before setCommandsEnabled(), which decides about the second button from the commands
    // shown last.
    buttons_.show(folder.state == SplitFolderState::complete ? Commands::joins
                                                             : Commands::resumeOrRestore);
    // The parameter is empty after this move, so its path, length and state are read above and
    // only the member is used below.
    folder_ = std::move(folder);
    folderLeftByJob_ = leftByJob;
    restoreBlockedBy_ = text(probe_.nameInTheWayOfRestore(*folder_));
    // What stands in the way of Restore File is said at once, not when it is pressed.
    detail_.show(folderDetail(), false);
    setCommandsEnabled(true);
}

// Needs a chosen folder, since it dereferences the member without a test; both callers make sure
// of one.
PathSentence ChosenItem::folderDetail() const
{
    if (folderLeftByJob_)
        return sentences::whatWasLeft(*folder_, restoreBlockedBy_);
    return restoreBlockedBy_.isEmpty() ? PathSentence{}
                                       : sentences::restoreBlocked(restoreBlockedBy_);
}

// The flag for a folder left by a job keeps its old value, which does no harm: it is read only
// with a folder chosen, and chooseFolder() sets it anew.
void ChosenItem::forgetFolder()
{
    folder_.reset();
    restoreBlockedBy_.clear();
    buttons_.show(Commands::splits);
}

}  // namespace quorvel
