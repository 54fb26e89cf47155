#include "JobEndView.h"

#include "JobEndWords.h"
#include "WindowSettings.h"
#include "engine/JobDescription.h"
#include "engine/OutputLayout.h"

#include <optional>
#include <string>
#include <utility>

namespace quorvel {
namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// The window already waits, as the engine's word of the completion left it; what the job
// made is said under it, where Show in Folder goes.
JobEndView::Made JobEndView::showCompleted(const EndedJob& job, const JobOutcome& outcome) const
{
    std::string joinedFile;
    QString outputFolder = job.outputFolder;
    if (describe(job.kind).completedAs == CompletedAs::join) {
        joinedFile = outcome.filePath;
        outputFolder = text(parentFolder(outcome.filePath));
    }
    // What was left midway is finished or undone.
    if (const QString stopped = windowSettings::stoppedFolder();
        stopped == job.path || stopped == outputFolder)
        windowSettings::forgetStoppedFolder();
    const int64_t parts = joinedFile.empty() && outcome.folderLeft ? outcome.folderLeft->partCount()
                                                                   : 0;
    const PathSentence detail = jobEndWords::made(text(joinedFile), job.restores, parts,
                                                  outputFolder, outcome.request.verify);
    detail_.show(detail, true);
    return {detail, outputFolder};
}

// The window takes a new file at once; the chosen file stays chosen wherever it still is,
// and a folder that holds it now, left by a job in place or a folder's own job, is shown
// as if it had been dropped. So is the folder a split refused to replace because it holds
// an interrupted split: finishing or undoing that is what comes next.
void JobEndView::returnToWaitingAfterFailure(const EndedJob& job, const JobOutcome& outcome) const
{
    const bool fileStayed = !describe(job.kind).takesFolder && outcome.fileIsThere;
    const bool notReplaced = outcome.end == JobEnd::stoppedJobInTheWay;
    if (fileStayed && !notReplaced) {
        chosen_.setCommandsEnabled(true);
    } else {
        // A copy leaves no folder that holds the file: its parts go once it stops.
        std::optional<SplitFolder> left;
        if (job.kind != JobKind::splitACopy || notReplaced)
            left = outcome.folderLeft;
        if (left) {
            // The job's own sentence stays on the status line, unless it was the user's
            // cancel, or a refusal that names commands of the command line: the window
            // says that in its own words, and then below where the file is and which
            // buttons go on from there.
            if (outcome.end == JobEnd::cancelled)
                status_.setText(jobEndWords::cancelled(job.kind));
            if (notReplaced) {
                const PathSentence said = sentences::folderNotReplaced(text(left->path));
                status_.setText(said.sentence, said.path);
            }
            // Offered again at the next start, should the window be closed now.
            if (left->state == SplitFolderState::interrupted)
                windowSettings::rememberStoppedFolder(text(left->path));
            chosen_.chooseLeftFolder(std::move(*left));
            return;
        }
        chosen_.forget();
        chosen_.setCommandsEnabled(false);
    }
    // What a failed split wrote and could not remove is the user's to remove.
    if (!outcome.leftBehind.empty()) {
        detail_.show(sentences::partsLeftBehind(text(outcome.leftBehind)), false);
        return;
    }
    // The room a chosen folder lacks is said in the window's words, with what to do; the
    // room beside the file under the refusal's own sentence, which stays.
    if (outcome.space && outcome.space->where == SpaceAt::chosenFolder) {
        if (status_) {
            const PathSentence said = sentences::notEnoughRoomIn(*outcome.space);
            status_.setText(said.sentence, said.path);
        }
        detail_.show(QString(), false);
        return;
    }
    detail_.show(outcome.space ? jobEndWords::lowSpace(*outcome.space) : QString(), false);
}

}  // namespace quorvel
