#pragma once

#include "engine/Job.h"
#include "engine/SplitFolder.h"

#include <QString>

namespace quorvel {

// A sentence of the window that names a path: the path follows it, on a line of its own,
// so that what the sentence says is read first and the path can be elided.
struct PathSentence {
    QString sentence;
    QString path;
    // The two as one text, a space between, as a notification or a test reads them.
    QString whole() const { return path.isEmpty() ? sentence : sentence + ' ' + path; }
};

}  // namespace quorvel

// What the window says in its own voice, beside the engine's sentences (which the command
// line shares): it names the window's buttons, never a command of the command line.
namespace quorvel::sentences {

// A size as the window writes every size, in decimal units as the speed beside it is:
// "4.29 GB".
QString sizeText(uint64_t bytes);
// Why a split into a folder the user chose was refused for want of room there, and what
// to do about it.
PathSentence notEnoughRoomIn(const SpaceShortfall& space);
// Said on the status line when the user's cancel stopped a job that left a folder.
QString splitCancelled();
// Said on the status line once every byte is written and the job reads the parts back.
QString verifying();
// What a stopped job left, and which buttons go on from there, before where the file is.
// `nameTaken` is what stands where Restore File would put the file back, or empty: the
// button is then not offered, and the sentence says what to move.
PathSentence whatWasLeft(const SplitFolder& folder, const QString& nameTaken);
// Why a split did not replace the folder of parts at `folderPath`: it holds a split or a
// join in place that stopped.
PathSentence folderNotReplaced(const QString& folderPath);
// What a folder that a job left says while it is chosen again, and Restore File cannot
// work because a file stands at `nameTaken`.
PathSentence restoreBlocked(const QString& nameTaken);
// The end of a job that wrote: the file back, the file joined, or the parts made.
PathSentence fileIsBack(const QString& filePath);
PathSentence joinedInto(const QString& filePath, bool verified);
PathSentence partsIn(int64_t parts, const QString& folderPath, bool verified);
// What the window says at start of the folder that a job in place left midway, the last
// time the window ran.
QString wasStopped(const SplitFolder& folder);
// After "Quit When Done", until the job ends; `job` is what the job is called: "split".
QString quitWhenDone(const QString& job);
// The notification of a job that failed while the window was in the background.
QString didNotComplete(const QString& job);
// Why a drag is refused.
QString onlyNspFilesAndSplitFolders();
QString oneAtATime();
QString notASplitFolder(const QString& name, const QString& why);
// Show in Folder, on a folder that is gone.
PathSentence folderIsGone(const QString& folderPath);
// A split that failed and could not remove the unfinished parts it wrote at `path`.
PathSentence partsLeftBehind(const QString& path);

}  // namespace quorvel::sentences
