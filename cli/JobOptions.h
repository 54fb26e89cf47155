#pragma once

#include "engine/Job.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// A command-line mode of its own, for a job beyond the splits and joins that the programs'
// own options ask for: "PROGRAM --OPTION ARGUMENT FOLDER".
struct JobOption {
    JobKind kind;
    // "quorvel-join": the program that offers it.
    const char* program;
    const char* name;
    // What the option's argument names, in the help: "FILE.nsp", an .nsp file the job
    // takes beside its folder.
    const char* argument;
    // The help's lines under the option, each indented as the help indents them.
    const char* help;
    // Why the job takes no --verify, after "--OPTION ": "reads back already"; null when
    // it takes one.
    const char* withoutVerify;
};

// The option of a kind of job; null when the programs' own options ask for it.
const JobOption* optionOf(JobKind kind);

// The jobs with an option of `program`, in the order of the engine's catalogue.
std::vector<const JobOption*> jobsWithOption(const std::string& program);

// What the JSON events call a kind of job: "split-copy", "compare".
const char* eventName(JobKind kind);

}  // namespace quorvel::cli
