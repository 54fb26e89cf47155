#pragma once

#include <string>
#include <vector>

namespace quorvel::cli {

enum class SplitMode { copy, inPlace };
enum class Request { split, help, version, usageError };

struct Arguments {
    Request request = Request::usageError;
    SplitMode mode = SplitMode::copy;
    std::string path;
    // For --copy: the folder given with --to (empty for beside the file), and --verify.
    std::string destination;
    bool verify = false;
    std::string problem;  // for a usage error
};

Arguments parseArguments(const std::vector<std::string>& words);

// The absolute path of the file to split, links resolved, or why it cannot be split:
// it must be a regular file whose name ends in ".nsp" (any case).
struct CheckedPath {
    std::string path;
    std::string problem;
};
CheckedPath checkInputPath(const std::string& given);

// The folder given with --to, absolute and with its links resolved; as given when it
// cannot be resolved, so that the job says why it cannot write there.
std::string resolvedDestination(const std::string& given);

std::string usageText();

}  // namespace quorvel::cli
