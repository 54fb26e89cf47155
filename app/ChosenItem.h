#pragma once

#include "CommandButtons.h"
#include "Control.h"
#include "DetailLine.h"
#include "DropTargetView.h"
#include "PathProbe.h"
#include "StatusLineView.h"
#include "engine/JobHost.h"
#include "engine/SplitFolder.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel {

// What the window has chosen: a file, with its size as measured when it was chosen, or a
// split folder as it was read then, with what stands in Restore File's way; or nothing.
// It takes what a drop, the file dialog or the command line names, or at start the folder
// a stopped job left, and shows it: on the status line, on the detail line, in the
// commands offered and in the whole-file total. The title and the focus are the window's.
class ChosenItem {
public:
    ChosenItem(JobHost& host, FileSystem& fileSystem, uint64_t splitSize, CommandButtons& buttons,
               const DetailLine& detail);

    Control<StatusLineView> status;

    // Once the controls are given: what the status line says while the window waits.
    void load();
    // The chosen file; empty while a folder or nothing is chosen.
    std::string filePath() const;
    // The chosen split folder, as it was read when it was chosen.
    const std::optional<SplitFolder>& folder() const { return folder_; }
    // The chosen folder's path, else the chosen file's; empty while nothing is chosen.
    std::string path() const;
    const PathProbe& probe() const { return probe_; }

    // A file or a split folder that the drop target admitted.
    void take(const std::string& path);
    // Nothing is chosen any more, and the commands go back to those of a file.
    void forget();
    // Chooses the folder that a stopped job left: the status line keeps what it says of
    // the job, and the detail line says what was left.
    void chooseLeftFolder(SplitFolder folder);
    // At start, with nothing named: the folder that a job in place left midway when the
    // window last ran, if it still holds that, is chosen again and said so. True when it is.
    bool offerStoppedFolder();
    // Said on the detail line, under what is chosen, or under the waiting line.
    void sayRefused(DropRefusal refusal, const QString& path) const;
    // Restore File is offered again, or no longer, as the name it needs is free or taken.
    void recheckRestore();
    // The two commands and Split a Copy To… offered, or not; Restore File not while a
    // name stands in its way.
    void setCommandsEnabled(bool enabled) const;
    // Where the file dialog opens: the folder of the last item chosen, while it exists.
    QString lastFolder() const;

private:
    void setFilePath(std::string path);
    // One that a stopped job left keeps the job's status; the window says the rest on the
    // detail line.
    void chooseFolder(SplitFolder folder, bool leftByJob);
    void forgetFolder();
    // What the detail line says of the chosen folder: what the job left, or what stands
    // in Restore File's way.
    PathSentence folderDetail() const;

    JobHost& host_;
    const PathProbe probe_;
    CommandButtons& buttons_;
    const DetailLine& detail_;
    mutable std::mutex filePathMutex_;
    std::string filePath_;
    std::optional<SplitFolder> folder_;
    // The file that stands where Restore File would put the chosen folder's file back.
    QString restoreBlockedBy_;
    // The chosen folder is the one the last job left, and the detail line says so.
    bool folderLeftByJob_ = false;
    // What the status line says while the window waits, as the window has it.
    QString waitingText_;
};

}  // namespace quorvel
