#pragma once

#include <string>
#include <vector>

namespace quorvel::cli {

enum class CancelledJob { splitACopy, splitInPlace, joinACopy, joinInPlace };

// How the cancelled job was asked for, so that the advice repeats it.
struct AskedFor {
    // The options after the program's name that run the job again on its file or folder,
    // each name in them quoted: "--copy --to '/media/card' --verify", "--in-place".
    std::string options;
    // The files given after the cancelled one, which were never started: the same command
    // splits them too.
    std::vector<std::string> notStarted;
};

// What a cancelled job leaves, read from the disk as it is now: where the file is, and
// the commands that finish the work or undo it.
std::vector<std::string> adviceAfterCancel(CancelledJob job, const std::string& filePath,
                                           const std::string& folderPath, const AskedFor& asked);

// The command that splits `files` with `options`, every name quoted for a shell.
std::string splitCommand(const std::string& options, const std::vector<std::string>& files);

}  // namespace quorvel::cli
