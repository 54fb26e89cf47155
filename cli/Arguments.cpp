#include "Arguments.h"

#include "engine/InputName.h"
#include "platform/Error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace quorvel::cli {

Arguments parseArguments(const std::vector<std::string>& words, const std::string& operand,
                         bool resumable)
{
    Arguments arguments;
    bool copy = false;
    bool inPlace = false;
    bool resume = false;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    bool destinationNext = false;
    bool destinationGiven = false;
    for (const std::string& word : words) {
        if (destinationNext) {
            arguments.destination = word;
            destinationNext = false;
        } else if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word == "--help" || word == "-h")) {
            arguments.request = Request::help;
            return arguments;
        } else if (!optionsEnded && word == "--version") {
            arguments.request = Request::version;
            return arguments;
        } else if (!optionsEnded && word == "--copy") {
            copy = true;
        } else if (!optionsEnded && word == "--in-place") {
            inPlace = true;
        } else if (!optionsEnded && resumable && word == "--resume") {
            resume = true;
        } else if (!optionsEnded && resumable && word == "--to") {
            if (destinationGiven) {
                arguments.problem = "give --to once";
                return arguments;
            }
            destinationGiven = true;
            destinationNext = true;
        } else if (!optionsEnded && resumable && word == "--verify") {
            arguments.verify = true;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            arguments.problem = "unknown option '" + word + "'";
            return arguments;
        } else {
            paths.push_back(word);
        }
    }
    if (int(copy) + int(inPlace) + int(resume) > 1) {
        arguments.problem = resume ? "--resume takes no other mode"
                                   : "--copy and --in-place cannot be given together";
        return arguments;
    }
    if (destinationGiven && arguments.destination.empty()) {
        arguments.problem = "--to needs a folder";
        return arguments;
    }
    if ((inPlace || resume) && (destinationGiven || arguments.verify)) {
        arguments.problem = std::string(destinationGiven ? "--to" : "--verify") +
                            " is for --copy, not " + (inPlace ? "--in-place" : "--resume");
        return arguments;
    }
    if (paths.size() != 1) {
        arguments.problem = paths.empty() ? "no " + operand + " given"
                                          : "give exactly one " + operand;
        return arguments;
    }
    arguments.request = Request::run;
    arguments.mode = resume ? JobMode::resume : inPlace ? JobMode::inPlace : JobMode::copy;
    arguments.path = paths.front();
    return arguments;
}

CheckedPath checkInputPath(const std::string& given)
{
    if (!hasExtension(given))
        return {{}, "'" + given + "' is not an .nsp file"};
    char resolved[PATH_MAX];
    if (!::realpath(given.c_str(), resolved))
        return {{}, "cannot open '" + given + "': " + systemReason(errno)};
    struct stat st {};
    if (::stat(resolved, &st) != 0)
        return {{}, "cannot open '" + given + "': " + systemReason(errno)};
    if (!S_ISREG(st.st_mode))
        return {{}, "'" + given + "' is not a regular file"};
    if (!hasExtension(resolved))
        return {{}, "'" + given + "' leads to '" + resolved + "', which is not an .nsp file"};
    return {resolved, {}};
}

CheckedPath checkFolderPath(const std::string& given)
{
    char resolved[PATH_MAX];
    if (!::realpath(given.c_str(), resolved))
        return {{}, "cannot open '" + given + "': " + systemReason(errno)};
    struct stat st {};
    if (::stat(resolved, &st) != 0)
        return {{}, "cannot open '" + given + "': " + systemReason(errno)};
    if (!S_ISDIR(st.st_mode))
        return {{}, "'" + given + "' is not a folder"};
    return {resolved, {}};
}

std::string resolvedDestination(const std::string& given)
{
    char resolved[PATH_MAX];
    return ::realpath(given.c_str(), resolved) ? std::string(resolved) : given;
}

std::string usageText()
{
    return "Usage: quorvel-split [--copy [--to DIR] [--verify] | --in-place] FILE.nsp\n"
           "       quorvel-split --resume FILE_split.nsp\n"
           "\n"
           "Cuts FILE.nsp into parts \"00\", \"01\", ... of at most 4,294,901,760 bytes, each of\n"
           "which fits on a FAT32 volume, in a folder FILE_split.nsp beside it.\n"
           "\n"
           "  --copy       write every part as a new file; FILE.nsp stays as it was (default).\n"
           "               Needs free space of twice the file's size.\n"
           "  --to DIR     with --copy: make the folder in DIR instead, e.g. a card's root.\n"
           "               Needs free space there of the file's size, or twice that when DIR\n"
           "               lies on the file's own volume.\n"
           "  --verify     with --copy: read each part back from the medium once it is saved\n"
           "               and compare it with the file.\n"
           "  --in-place   move FILE.nsp into the folder as part \"00\" and cut the other parts\n"
           "               off its end. Needs free space of one part only.\n"
           "  --resume     finish a split in place that was cut short, from the folder it left\n"
           "  --help       show this text\n"
           "  --version    show the version\n"
           "\n"
           "Ctrl-C (SIGINT), SIGTERM and SIGHUP cancel the split at its next safe point; it\n"
           "then tells where the file is and the command that finishes or undoes the work.\n"
           "\n"
           "Exit status: 0 when the split completed, 1 when it was refused or failed,\n"
           "2 for wrong usage, 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP cancelled it.\n";
}

std::string joinUsageText()
{
    return "Usage: quorvel-join [--copy | --in-place] FOLDER\n"
           "\n"
           "Puts the file that a split folder FILE_split.nsp holds back together as FILE.nsp\n"
           "beside the folder. The folder may be complete, or left by a split in place or a\n"
           "join in place that was stopped; an existing FILE.nsp is never replaced.\n"
           "\n"
           "  --copy       write FILE.nsp as a new file; the folder stays as it was (default).\n"
           "               Needs free space of the file's size.\n"
           "  --in-place   append the parts onto \"00\", removing each once it is saved, then\n"
           "               rename \"00\" to FILE.nsp. Needs free space of one part only; when\n"
           "               stopped at any moment, the same command finishes it.\n"
           "  --help       show this text\n"
           "  --version    show the version\n"
           "\n"
           "Ctrl-C (SIGINT), SIGTERM and SIGHUP cancel the join at its next safe point; it\n"
           "then tells where the file is and the command that finishes or undoes the work.\n"
           "\n"
           "Exit status: 0 when the join completed, 1 when it was refused or failed,\n"
           "2 for wrong usage, 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP cancelled it.\n";
}

}  // namespace quorvel::cli
