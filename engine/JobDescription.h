#pragma once

#include "Job.h"
#include "JobFailure.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// How a completed job tells it on the status operations: as a split, as a join (naming the
// joined file), or with its own completed message.
enum class CompletedAs { split, join, message };

// A command-line mode of its own, for a job beyond the splits and joins that the programs'
// own options ask for: "PROGRAM --OPTION ARGUMENT FOLDER".
struct JobOption {
    // "quorvel-join"; null when the job has no option of its own.
    const char* program = nullptr;
    const char* name = nullptr;
    // What the option's argument names, in the help: "FILE.nsp", an .nsp file the job
    // takes beside its folder.
    const char* argument = nullptr;
    // The help's lines under the option, each indented as the help indents them.
    const char* help = nullptr;
    // Why the job takes no --verify, after "--OPTION ": "reads back already".
    const char* withoutVerify = nullptr;
};

// An entry of the window's File menu, offered while a complete folder is chosen: the job
// runs on it and on a file the user chooses.
struct JobMenuEntry {
    // Null when the window offers the job through its own commands.
    const char* title = nullptr;
    const char* toolTip = nullptr;
};

// A job as the front ends offer it and tell of it, described once beside its body: the
// command line, the window and the outcome read this, never the job's kind. What a
// description leaves out is false or none.
struct JobDescription {
    JobKind kind = JobKind::splitACopy;
    // What the command line's JSON events call it: "split-copy", "compare".
    const char* eventName = nullptr;
    // What the window says it is, in "The NOUN did not complete": "split", "join".
    const char* noun = nullptr;
    // It takes a folder of parts, and its file is the one a join puts beside it; else it
    // takes the file to split.
    bool takesFolder = false;
    // It changes nothing: nothing is left to finish or undo, and the window keeps what was
    // chosen whatever it found.
    bool writesNothing = false;
    CompletedAs completedAs = CompletedAs::split;
    // The status line's last word when it completed.
    const char* completedMessage = nullptr;
    // The job's body: runs on the calling thread, reports to the host, answers how it ended.
    JobStatus (*run)(const JobRequest& request, const std::shared_ptr<JobHost>& host) = nullptr;
    // What the window's status line says while the job runs, of the folder and the
    // request's given file; null for a job that tells it itself.
    std::string (*running)(const std::string& folderPath, const std::string& givenFile) = nullptr;
    JobOption option = {};
    JobMenuEntry menu = {};
};

// The description of a kind of job.
const JobDescription& describe(JobKind kind);

// The jobs a front end offers beyond its own commands: those with an option of `program`,
// and those with an entry in the window's menu, in the order of the catalogue.
std::vector<const JobDescription*> jobsWithOption(const std::string& program);
std::vector<const JobDescription*> jobsInMenu();

}  // namespace quorvel
