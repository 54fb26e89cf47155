#include "SplitFiles.h"

#include "AfterCancel.h"
#include "Arguments.h"
#include "CancelSignals.h"
#include "ConsoleJob.h"
#include "RoomForAll.h"
#include "engine/FatNames.h"
#include "engine/OutputLayout.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace quorvel::cli {
namespace {

enum class Outcome { split, refused, failed, cancelled, notStarted };
constexpr std::array kOutcomes = {Outcome::split, Outcome::refused, Outcome::failed,
                                  Outcome::cancelled, Outcome::notStarted};

const char* outcomeWord(Outcome outcome)
{
    switch (outcome) {
    case Outcome::split: return "split";
    case Outcome::refused: return "refused";
    case Outcome::failed: return "failed";
    case Outcome::cancelled: return "cancelled";
    case Outcome::notStarted: return "not started";
    }
    return "";
}

// One operand and what became of it.
struct Entry {
    std::string given;
    // Resolved; empty for a file that cannot be found or read.
    std::string path;
    // The operand, where it is a link: the folder of parts in a chosen folder is named
    // after it, as the user named the file.
    std::string nameGiven;
    // Why the file is refused before its job would start, or empty.
    std::string refusal;
    Outcome outcome = Outcome::notStarted;
};

// The options that split a file again as this run does, for the advice after a cancel.
std::string repeatedOptions(const SplitRequest& request)
{
    if (request.inPlace)
        return "--in-place";
    std::string options = "--copy";
    if (!request.destination.empty())
        options += " --to " + quotedName(request.destination);
    if (request.verify)
        options += " --verify";
    return options;
}

JobRequest requestFor(const SplitRequest& request, const Entry& entry)
{
    const JobKind kind = request.inPlace ? JobKind::splitInPlace : JobKind::splitACopy;
    return {kind, entry.path, request.destination, request.verify, {}, entry.nameGiven};
}

std::string folderOf(const SplitRequest& request, const Entry& entry)
{
    return splitFolderOf(requestFor(request, entry));
}

// Whether two paths name one item, also where a bind mount or a hard link gives it another.
bool sameItem(const std::string& a, const std::string& b)
{
    auto first = posixFileSystem().infoAt(a);
    auto second = posixFileSystem().infoAt(b);
    return first && second && first->isSameFileAs(*second);
}

// Whether two paths name one file split into one folder of parts, by whatever path (a bind
// mount of its folder). A hard link under another name, or in another folder, has a folder
// of parts of its own, which the user asked for too.
bool sameSplit(const SplitRequest& request, const std::string& a, const std::string& b)
{
    return outputFolderName(a) == outputFolderName(b) && sameItem(a, b) &&
           (!request.destination.empty() || sameItem(parentFolder(a), parentFolder(b)));
}

// Whether two folders of parts are one on their volume: the same path, or on FAT and exFAT,
// whose names ignore case, the same but for the case of the last name's letters.
bool sameFolder(FileSystem& fileSystem, const std::string& one, const std::string& other)
{
    if (one == other)
        return true;
    if (parentFolder(one) != parentFolder(other))
        return false;
    auto kind = fileSystem.volumeKind(parentFolder(one));
    const auto name = [](const std::string& path) {
        return path.substr(path.find_last_of('/') + 1);
    };
    return kind && kind->hasFatNames() && sameFatName(name(one), name(other));
}

std::string sharedFolderRefusal(const Entry& entry, const std::string& folder, const Entry& earlier)
{
    return quotedName(entry.given) + " would be split into " + quotedName(folder) +
           ", where the parts of " + quotedName(earlier.given) +
           " go. Rename one of them or split it on its own. Nothing was written.";
}

// Refuses a file whose folder of parts an earlier file of the run makes too: the second
// split would replace the first one's parts (cp likewise will not overwrite what it has
// just made). The same file given again, by whatever path, into the same folder, is split
// once.
void refuseSharedFolders(std::vector<Entry>& entries, const SplitRequest& request,
                         ConsoleHost& host)
{
    FileSystem& fileSystem = host.fileSystem();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->path.empty())
            continue;
        const auto same = std::find_if(entries.begin(), entry, [&](const Entry& e) {
            return !e.path.empty() && e.path != entry->path &&
                   sameSplit(request, e.path, entry->path);
        });
        if (same != entry) {
            host.printProblem(quotedName(entry->given) + " is the same file as " +
                              quotedName(same->given) + "; it is split once");
            entry = std::prev(entries.erase(entry));
            continue;
        }
        const std::string folder = folderOf(request, *entry);
        const auto earlier = std::find_if(entries.begin(), entry, [&](const Entry& e) {
            return !e.path.empty() && e.refusal.empty() &&
                   sameFolder(fileSystem, folderOf(request, e), folder);
        });
        if (earlier == entry)
            continue;
        if (earlier->path == entry->path) {
            host.printProblem(quotedName(entry->given) +
                              " is given more than once; it is split once");
            entry = std::prev(entries.erase(entry));
            continue;
        }
        entry->refusal = sharedFolderRefusal(*entry, folder, *earlier);
    }
}

// The job of one file, as a lone file's would be; `notStarted` are the files after it.
int splitOne(const std::shared_ptr<ConsoleHost>& host, const SplitRequest& request,
             const Entry& entry, std::vector<std::string> notStarted)
{
    const JobKind kind = request.inPlace ? JobKind::splitInPlace : JobKind::splitACopy;
    ConsoleJob job;
    job.name = eventName(kind);
    job.file = entry.path.empty() ? entry.given : entry.path;
    if (!entry.refusal.empty())
        return refuseConsoleJob(*host, job, entry.refusal);
    job.folder = folderOf(request, entry);

    host->printLine(shownName(entry.path));

    job.request = requestFor(request, entry);
    job.showPartProgress = !request.inPlace;
    job.asked = {repeatedOptions(request), std::move(notStarted)};
    return runConsoleJob(host, job);
}

// What the job's end says of the file: refused when it ended having changed nothing,
// failed otherwise. A file refused before its job has no outcome, nor one whose job
// could not start.
Outcome outcomeOf(const Entry& entry, const std::optional<JobOutcome>& ended)
{
    if (!entry.refusal.empty() || entry.path.empty())
        return Outcome::refused;
    if (!ended)
        return Outcome::failed;
    if (ended->end == JobEnd::completed)
        return Outcome::split;
    if (ended->end == JobEnd::cancelled)
        return Outcome::cancelled;
    return ended->changedNothing ? Outcome::refused : Outcome::failed;
}

// "3 split, 1 refused: 'D.nsp'", each count that is not 0 with the files it counts.
std::string summary(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Outcome outcome : kOutcomes) {
        std::string names;
        size_t count = 0;
        for (const Entry& entry : entries) {
            if (entry.outcome != outcome)
                continue;
            ++count;
            names += (names.empty() ? ": " : ", ") + quotedName(entry.given);
        }
        if (count == 0 && outcome != Outcome::split)
            continue;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + outcomeWord(outcome);
        if (outcome != Outcome::split)
            text += names;
    }
    return text;
}

// The files from entry `first` on that the run would split.
std::vector<std::string> filesFrom(const std::vector<Entry>& entries, size_t first)
{
    std::vector<std::string> files;
    for (size_t i = first; i < entries.size(); ++i) {
        if (!entries[i].path.empty() && entries[i].refusal.empty())
            files.push_back(entries[i].path);
    }
    return files;
}

}  // namespace

int splitFiles(RunLoopQueue& queue, const SplitRequest& request)
{
    const char* program = kSplitProgram.name;
    const bool several = request.files.size() > 1;
    const auto hostFor = [&](const std::string& given) {
        auto host = std::make_shared<ConsoleHost>(queue, program, request.output);
        if (several)
            host->setSubject(given);
        return host;
    };

    // Lines about the run as a whole, and those that name their file already.
    const auto plainHost = hostFor({});
    std::vector<Entry> entries;
    bool wrongUsage = false;
    for (const std::string& given : request.files) {
        const CheckedPath checked = checkInputPath(given);
        if (checked.exitStatus == 2) {
            plainHost->printProblem(checked.problem);
            wrongUsage = true;
        }
        Entry entry;
        entry.given = given;
        entry.path = checked.path;
        entry.refusal = checked.path.empty() ? checked.problem : "";
        if (struct stat link{}; ::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            entry.nameGiven = given;
        entries.push_back(std::move(entry));
    }
    if (wrongUsage)
        return 2;
    refuseSharedFolders(entries, request, *plainHost);

    if (!request.inPlace) {
        std::vector<JobRequest> requests;
        for (const Entry& entry : entries) {
            if (!entry.path.empty() && entry.refusal.empty())
                requests.push_back(requestFor(request, entry));
        }
        if (const std::string problem = roomProblemForAll(*plainHost, requests); !problem.empty()) {
            plainHost->printLine(problem);
            ConsoleJob job;
            job.name = eventName(JobKind::splitACopy);
            const int refused = refuseConsoleJob(*plainHost, job, problem);
            if (several && request.output == OutputMode::account) {
                for (Entry& entry : entries)
                    entry.outcome = Outcome::refused;
                console::printLine(summary(entries));
            }
            return refused;
        }
    }

    int status = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        // A cancel stops the run between two files too.
        if (const int signal = receivedCancelSignal(); signal != 0) {
            status = 128 + signal;
            // A job that a cancel found running told what is left; one that it came too
            // late for did not.
            const std::vector<std::string> rest = filesFrom(entries, i);
            if (i > 0 && entries[i - 1].outcome != Outcome::cancelled &&
                request.output == OutputMode::account && !rest.empty())
                console::printLine("To split the rest:   " +
                                   splitCommand(repeatedOptions(request), rest));
            break;
        }
        auto host = hostFor(entry.refusal.empty() ? entry.given : std::string());
        const int ended = splitOne(host, request, entry, filesFrom(entries, i + 1));
        entry.outcome = outcomeOf(entry, host->outcome());
        if (ended > 128)
            status = ended;
        else if (ended != 0 && status == 0)
            status = 1;
    }
    if (several && request.output == OutputMode::account)
        console::printLine(summary(entries));
    return status;
}

}  // namespace quorvel::cli
