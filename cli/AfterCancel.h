#pragma once

#include "engine/Job.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// How the job was asked for, so that the advice repeats it.
struct AskedFor {
    // The options after the program's name that run the job again on its file or folder,
    // each name in them quoted: "--copy --to '/media/card' --verify", "--in-place".
    std::string options;
    // The files given after this one, which were never started: the same command splits
    // them too.
    std::vector<std::string> notStarted;
};

// What a job that did not complete left, from its outcome: where the file is, and the
// commands that finish the work or undo it, each once, and what the job wrote and could
// not remove. Empty where there is nothing to finish and nothing was left: a refusal, a
// failure that left no folder midway, a comparison.
std::vector<std::string> adviceAfter(const JobOutcome& outcome, const AskedFor& asked);

// The command that splits `files` with `options`, every name quoted for a shell.
std::string splitCommand(const std::string& options, const std::vector<std::string>& files);

}  // namespace quorvel::cli
