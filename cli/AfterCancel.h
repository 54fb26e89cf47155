#pragma once

#include <string>
#include <vector>

namespace quorvel::cli {

enum class CancelledJob { splitACopy, splitInPlace, joinACopy, joinInPlace };

// What a cancelled job leaves, read from the disk as it is now: where the file is, and
// the commands that finish the work or undo it.
std::vector<std::string> adviceAfterCancel(CancelledJob job, const std::string& filePath,
                                           const std::string& folderPath);

// `text` as one word for a POSIX shell.
std::string shellQuoted(const std::string& text);

}  // namespace quorvel::cli
