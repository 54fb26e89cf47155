#pragma once

#include "Arguments.h"
#include "ConsoleHost.h"

#include <memory>

namespace quorvel::cli {

// Runs a job with an option of its own, as its option asks: "--OPTION FILE.nsp
// FOLDER", the file checked as a split's file is, the folder as a join's. Answers the exit
// status, as runConsoleJob does.
int runAddedJob(const std::shared_ptr<ConsoleHost>& host, const Arguments& arguments);

}  // namespace quorvel::cli
