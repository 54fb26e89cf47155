#pragma once

#include "ConsoleHost.h"
#include "JobOptions.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// `added`: a job with an option of its own (JobOptions.h).
enum class JobMode { copy, inPlace, resume, added };
enum class Request { run, help, version, usageError };

struct Arguments {
    Request request = Request::usageError;
    JobMode mode = JobMode::copy;
    OutputMode output = OutputMode::account;
    // The operands as given: the files a split takes in turn, or the one folder of a
    // resume or a join.
    std::vector<std::string> paths;
    // For --copy: the folder given with --to (empty for beside the file), and --verify.
    std::string destination;
    bool verify = false;
    // For a job with an option of its own: which, and the option's argument as given.
    const JobOption* addedJob = nullptr;
    std::string jobArgument;
    // For a usage error: why, unless getopt has said so already.
    std::string problem;
};

// Which program's options are parsed: quorvel-split's, or quorvel-join's (no --resume;
// --to with --copy only, --verify with either mode). `operand` names what its path stands for in a
// usage error.
struct Program {
    const char* name;
    const char* operand;
    bool splits;
};
inline constexpr Program kSplitProgram = {"quorvel-split", "file", true};
inline constexpr Program kJoinProgram = {"quorvel-join", "folder", false};

// The words after the program's name, by getopt_long's rules: options and operands in any
// order, "--" ending the options, a long option abbreviated to any unique prefix, "--to DIR"
// or "--to=DIR". A split takes one file or more; a resume and a join exactly one folder.
Arguments parseArguments(const std::vector<std::string>& words, const Program& program);

// The absolute path of the file to split, links resolved, or why it cannot be split and
// the exit status that tells it: 2 for a name or a type that is wrong, 1 for a file that
// cannot be found or read. It must be a regular file whose name ends in ".nsp" (any case).
struct CheckedPath {
    std::string path;
    std::string problem;
    int exitStatus = 0;
};
CheckedPath checkInputPath(const std::string& given);
// The absolute path of the folder to join, links resolved, or why it is not a folder.
// Whether it is a split folder is the join's own first check.
CheckedPath checkFolderPath(const std::string& given);

// The folder given with --to, absolute and with its links resolved; as given when it
// cannot be resolved, so that the job says why it cannot write there.
std::string resolvedDestination(const std::string& given);

}  // namespace quorvel::cli
