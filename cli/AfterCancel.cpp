#include "AfterCancel.h"

#include "engine/SplitConstants.h"
#include "engine/SplitFolder.h"
#include "engine/UserMessages.h"
#include "platform/QuotedName.h"

namespace quorvel::cli {
namespace {

bool isRegularFile(const std::string& path)
{
    auto attributes = posixFileSystem().infoAt(path);
    return attributes && attributes->kind == ItemKind::regularFile;
}

std::string command(const std::string& program, const std::string& options, const std::string& path)
{
    return program + " " + options + " " + quotedName(path);
}

// The command that splits the whole file again, with those never started after it.
std::string splitAgain(const std::string& filePath, const AskedFor& asked)
{
    std::vector<std::string> files = {filePath};
    files.insert(files.end(), asked.notStarted.begin(), asked.notStarted.end());
    return (files.size() == 1 ? "To split it:         " : "To split them:       ") +
           splitCommand(asked.options, files);
}

// The advice of a split in place, and the files after it that were never started.
std::vector<std::string> withTheRest(std::vector<std::string> advice, const AskedFor& asked)
{
    if (!asked.notStarted.empty())
        advice.push_back("To split the rest:   " + splitCommand(asked.options, asked.notStarted));
    return advice;
}

}  // namespace

std::string splitCommand(const std::string& options, const std::vector<std::string>& files)
{
    std::string text = "quorvel-split " + options;
    for (const std::string& file : files)
        text += " " + quotedName(file);
    return text;
}

std::vector<std::string> adviceAfterCancel(CancelledJob job, const std::string& filePath,
                                           const std::string& folderPath, const AskedFor& asked)
{
    const std::string resume = command("quorvel-split", "--resume", folderPath);
    const std::string undoSplit = command("quorvel-join", "--in-place", folderPath);
    const std::string join = command("quorvel-join", asked.options, folderPath);
    auto folder = readSplitFolder(posixFileSystem(), folderPath, kSplitSize);
    const bool inFolder = folder && folder->isSplitFolder();
    const std::string whereInFolder = inFolder ? messages::fileIsInFolder(folderPath,
                                                                          folder->description())
                                               : "";
    const bool interrupted = inFolder && folder->state == SplitFolderState::interrupted;
    const std::string whole = "The file is whole at " + quotedName(filePath) + ".";

    switch (job) {
    case CancelledJob::splitACopy:
        // A copy never touches the file it splits.
        return {whole, splitAgain(filePath, asked)};
    case CancelledJob::joinACopy:
        if (!inFolder)
            break;
        return {whereInFolder, "To join it:          " + join};
    case CancelledJob::splitInPlace:
        if (interrupted)
            return withTheRest({whereInFolder, "To finish the split: " + resume,
                                "To undo it:          " + undoSplit},
                               asked);
        if (inFolder)
            return withTheRest({whereInFolder, "To join it back:     " + undoSplit}, asked);
        if (isRegularFile(filePath))
            return {whole, splitAgain(filePath, asked)};
        break;
    case CancelledJob::joinInPlace:
        if (interrupted)
            return {whereInFolder, "To finish the join:  " + join,
                    "To undo it:          " + resume};
        if (inFolder)
            return {whereInFolder, "To join it:          " + join};
        if (isRegularFile(filePath))
            return {whole};
        break;
    }
    return withTheRest({"Neither " + quotedName(filePath) + " nor " + quotedName(folderPath) +
                        " holds the file now."},
                       asked);
}

}  // namespace quorvel::cli
