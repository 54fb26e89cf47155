#pragma once

#include "AfterCancel.h"
#include "ConsoleHost.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::cli {

struct ConsoleJob {
    // What the JSON events call the job: its description's event name.
    std::string name;
    // The file and the folder of parts the job works between, for the events.
    std::string file;
    std::string folder;
    // What runs on a worker thread; the job reports only to the host.
    JobRequest request;
    // Whether the progress line shows the part's percent beside the whole job's.
    bool showPartProgress = true;
    // How the job was asked for, for what to run next when it stops midway.
    AskedFor asked;
};

// Runs the job while this thread runs the host's main queue, redraws the progress line
// on a terminal, and hands a cancel signal to the job's token. Tells how it ended: the
// reason of a job that did not complete on standard error, and in the JSON mode the
// event. Answers the exit status: 0 when the job completed (also when a signal came too
// late to stop it), 128 plus the signal's number when one cancelled it, 1 when it was
// refused or failed.
int runConsoleJob(const std::shared_ptr<ConsoleHost>& host, const ConsoleJob& job);

// Tells a job that was refused before it could start, as runConsoleJob tells a failure,
// and answers its exit status, 1.
int refuseConsoleJob(const ConsoleHost& host, const ConsoleJob& job, const std::string& problem);

// Takes the folder a join or a resume works on: the job learns its paths and the account
// starts with the folder. When it cannot be taken, answers the exit status: 2 for wrong
// usage, 1 for a folder that cannot be found or read, each told.
std::optional<int> takeFolderOperand(ConsoleHost& host, ConsoleJob& job, const std::string& given);

}  // namespace quorvel::cli
