#pragma once

#include "engine/SplitFolder.h"

#include <QString>

// What the window says in its own voice, beside the engine's sentences (which the command
// line shares): it names the window's buttons, never a command of the command line.
namespace quorvel::sentences {

// Said on the status line when the user's cancel stopped a job that left a folder.
QString splitCancelled();
// Where the file is, what the folder a stopped job left holds and which buttons go on
// from there.
QString whatWasLeft(const SplitFolder& folder);
// Why a split did not replace the folder of parts at `folderPath`: it holds a split or a
// join in place that stopped.
QString folderNotReplaced(const QString& folderPath);
// The end of Restore File.
QString fileIsBack(const QString& filePath);
// After "Quit When Done", until the job ends; `job` is what the job is called: "split".
QString quitWhenDone(const char* job);
// The notification of a job that failed while the window was in the background.
QString didNotComplete(const char* job);
// Why a drag is refused.
QString onlyNspFilesAndSplitFolders();
QString oneAtATime();
QString notASplitFolder(const QString& name, const QString& why);
// Show in Folder, on a folder that is gone.
QString folderIsGone(const QString& folderPath);

}  // namespace quorvel::sentences
