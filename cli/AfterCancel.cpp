#include "AfterCancel.h"

#include "engine/JobDescription.h"
#include "platform/QuotedName.h"

namespace quorvel::cli {
namespace {

// Where a job that did not complete left the file: "The file is in PATH (3 parts, complete)."
std::string fileIsIn(const std::string& folderPath, const SplitFolder& folder)
{
    return "The file is in " + quotedName(folderPath) + " (" + folder.description() + ").";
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
    // Labels are padded to 21 characters so that the commands line up under each other.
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

// "00" with more names than the two of an unfinished move: the commands that finish or undo
// the work refuse to cut or rename it while it has others, so those go first. Removing a
// name takes no byte from "00".
std::string otherNamesFirst(const SplitFolder& folder)
{
    const uint64_t others = folder.namesOf00 - 1;
    std::string names;
    if (!folder.nameBeside.empty())
        names = quotedName(folder.nameBeside) +
                (others > 1 ? " and " + std::to_string(others - 1) + " more" : "");
    else
        names = std::to_string(others) + (others == 1 ? " other" : " others");
    return "'00' in it has " + std::to_string(folder.namesOf00) +
           " names (hard links), and neither command below cuts or renames it while it has "
           "others: first remove every name of it but '00' (" +
           names + "), which leaves its bytes in '00'.";
}

}  // namespace

// Names are quoted one by one, but the options go in as they are and must already be fit for a
// shell.
std::string splitCommand(const std::string& options, const std::vector<std::string>& files)
{
    std::string text = "quorvel-split " + options;
    for (const std::string& file : files)
        text += " " + quotedName(file);
    return text;
}

namespace {

// What the job left of the file and its folder, and the commands that go on from there.
std::vector<std::string> adviceOnWhatIsLeft(const JobOutcome& outcome, const AskedFor& asked)
{
    const std::string& filePath = outcome.filePath;
    const std::string& folderPath = outcome.folderPath;
    const std::string resume = command("quorvel-split", "--resume", folderPath);
    const std::string undoSplit = command("quorvel-join", "--in-place", folderPath);
    const std::string join = command("quorvel-join", asked.options, folderPath);
    const std::optional<SplitFolder>& folder = outcome.folderLeft;
    const std::string whereInFolder = folder ? fileIsIn(folderPath, *folder) : "";
    const bool interrupted = folder && folder->state == SplitFolderState::interrupted;
    const std::string whole = "The file is whole at " + quotedName(filePath) + ".";

    if (interrupted && folder->namesOf00 > 1 && !folder->moveUnfinished())
        return {whereInFolder, otherNamesFirst(*folder), "To finish the split: " + resume,
                "To undo it:          " + undoSplit};
    // A split refused because its folder holds one that stopped: that one comes first.
    if (outcome.end == JobEnd::stoppedJobInTheWay && interrupted)
        return {whereInFolder, "To finish the split: " + resume,
                "To undo it:          " + undoSplit};
    // A card pulled in the middle of a job in place or a join: what it holds is not known
    // until it is back, and then one of these commands goes on from where it stopped.
    if (outcome.volumeGone && outcome.request.kind != JobKind::splitACopy) {
        const std::string card = "The card that holds " + quotedName(folderPath) +
                                 " could not be reached when the job stopped (was it taken "
                                 "out?). Once it is back:";
        switch (outcome.request.kind) {
        case JobKind::splitInPlace:
        case JobKind::resumeSplit:
            return withTheRest({card, "To finish the split: " + resume,
                                "To undo it:          " + undoSplit},
                               asked);
        case JobKind::joinInPlace:
            return {card, "To finish the join:  " + join, "To undo it:          " + resume};
        case JobKind::joinACopy: return {card, "To join it:          " + join};
        default: break;
        }
    }
    // Other refusals and failures changed nothing that a command would finish.
    const bool midway = outcome.end == JobEnd::cancelled || interrupted;
    if (!midway)
        return {};

    switch (outcome.request.kind) {
    case JobKind::splitACopy:
        // A copy never touches the file it splits.
        return {whole, splitAgain(filePath, asked)};
    case JobKind::joinACopy:
        if (!folder)
            break;
        return {whereInFolder, "To join it:          " + join};
    case JobKind::splitInPlace:
    case JobKind::resumeSplit:
        if (interrupted)
            return withTheRest({whereInFolder, "To finish the split: " + resume,
                                "To undo it:          " + undoSplit},
                               asked);
        if (folder)
            return withTheRest({whereInFolder, "To join it back:     " + undoSplit}, asked);
        if (outcome.fileIsThere)
            return {whole, splitAgain(filePath, asked)};
        break;
    case JobKind::joinInPlace:
        if (interrupted)
            return {whereInFolder, "To finish the join:  " + join,
                    "To undo it:          " + resume};
        if (folder)
            return {whereInFolder, "To join it:          " + join};
        if (outcome.fileIsThere)
            return {whole};
        break;
    default: break;
    }
    return withTheRest({"Neither " + quotedName(filePath) + " nor " + quotedName(folderPath) +
                        " holds the file now."},
                       asked);
}

}  // namespace

std::vector<std::string> adviceAfter(const JobOutcome& outcome, const AskedFor& asked)
{
    if (outcome.end == JobEnd::completed || describe(outcome.request.kind).writesNothing)
        return {};
    std::vector<std::string> advice = adviceOnWhatIsLeft(outcome, asked);
    if (!outcome.leftBehind.empty())
        advice.push_back("Left behind:         " + quotedName(outcome.leftBehind) +
                         ", written by this job and not removed");
    return advice;
}

}  // namespace quorvel::cli
