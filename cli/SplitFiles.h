#pragma once

#include "ConsoleHost.h"
#include "platform/RunLoopQueue.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// What quorvel-split was asked to do with its files.
struct SplitRequest {
    bool inPlace = false;
    // For a copy: --to's folder, resolved (empty for beside each file), and --verify.
    std::string destination;
    bool verify = false;
    OutputMode output = OutputMode::account;
    // The files as given, in order.
    std::vector<std::string> files;
};

// Splits the files one after the other, each as its own job under its own locks, and
// answers the exit status. Wrong usage in any operand ends it before anything is done
// (2). For a copy of several files, the room for all of them is checked before the first
// byte. A file that is refused or fails does not stop the others; a cancel signal stops
// the job it finds running (which cleans up after itself) and starts no other. With
// several files, every line on standard error names its file, and the account ends with
// one line that counts what became of them ("3 split, 1 refused: 'D.nsp'"). Answers 0
// when every file was split, 128 plus the signal's number after a cancel, 1 otherwise.
int splitFiles(RunLoopQueue& queue, const SplitRequest& request);

}  // namespace quorvel::cli
