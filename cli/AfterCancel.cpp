#include "AfterCancel.h"

#include "engine/SplitConstants.h"
#include "engine/SplitFolder.h"
#include "engine/UserMessages.h"

namespace quorvel::cli {
namespace {

bool isRegularFile(const std::string& path)
{
    auto attributes = posixFileSystem().attributesOfItem(path);
    return attributes && attributes->kind == ItemKind::regularFile;
}

std::string command(const std::string& program, const std::string& option, const std::string& path)
{
    return program + " " + option + " " + shellQuoted(path);
}

}  // namespace

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> adviceAfterCancel(CancelledJob job, const std::string& filePath,
                                           const std::string& folderPath)
{
    const std::string resume = command("quorvel-split", "--resume", folderPath);
    const std::string joinInPlace = command("quorvel-join", "--in-place", folderPath);
    auto folder = readSplitFolder(posixFileSystem(), folderPath, kSplitSize);
    const bool inFolder = folder && folder->isSplitFolder();
    const std::string whereInFolder = inFolder ? messages::fileIsInFolder(folderPath,
                                                                          folder->description())
                                               : "";
    const bool interrupted = inFolder && folder->state == SplitFolderState::interrupted;
    const std::string whole = "The file is whole at " + filePath + ".";

    switch (job) {
    case CancelledJob::splitACopy:
        // A copy never touches the file it splits.
        return {whole, "To split it:         " + command("quorvel-split", "--copy", filePath)};
    case CancelledJob::joinACopy:
        if (!inFolder)
            break;
        return {whereInFolder,
                "To join it:          " + command("quorvel-join", "--copy", folderPath)};
    case CancelledJob::splitInPlace:
        if (interrupted)
            return {whereInFolder, "To finish the split: " + resume,
                    "To undo it:          " + joinInPlace};
        if (inFolder)
            return {whereInFolder, "To join it back:     " + joinInPlace};
        if (isRegularFile(filePath))
            return {whole,
                    "To split it:         " + command("quorvel-split", "--in-place", filePath)};
        break;
    case CancelledJob::joinInPlace:
        if (interrupted)
            return {whereInFolder, "To finish the join:  " + joinInPlace,
                    "To undo it:          " + resume};
        if (inFolder)
            return {whereInFolder, "To join it:          " + joinInPlace};
        if (isRegularFile(filePath))
            return {whole};
        break;
    }
    return {"Neither " + filePath + " nor " + folderPath + " holds the file now."};
}

}  // namespace quorvel::cli
