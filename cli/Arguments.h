#pragma once

#include <string>
#include <vector>

namespace quorvel::cli {

enum class JobMode { copy, inPlace, resume };
enum class Request { run, help, version, usageError };

struct Arguments {
    Request request = Request::usageError;
    JobMode mode = JobMode::copy;
    std::string path;
    // For --copy: the folder given with --to (empty for beside the file), and --verify.
    std::string destination;
    bool verify = false;
    std::string problem;  // for a usage error
};

// The words after the program's name: --copy, --in-place or (where `resumable`) --resume,
// and one path. `operand` names
// what that path stands for in a usage error: "file", "folder".
Arguments parseArguments(const std::vector<std::string>& words, const std::string& operand = "file",
                         bool resumable = false);

// The absolute path of the file to split, links resolved, or why it cannot be split:
// it must be a regular file whose name ends in ".nsp" (any case).
struct CheckedPath {
    std::string path;
    std::string problem;
};
CheckedPath checkInputPath(const std::string& given);
// The absolute path of the folder to join, links resolved, or why it is not a folder.
// Whether it is a split folder is the join's own first check.
CheckedPath checkFolderPath(const std::string& given);

// The folder given with --to, absolute and with its links resolved; as given when it
// cannot be resolved, so that the job says why it cannot write there.
std::string resolvedDestination(const std::string& given);

std::string usageText();
std::string joinUsageText();

}  // namespace quorvel::cli
