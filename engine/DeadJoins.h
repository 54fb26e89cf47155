#pragma once

#include "JobContext.h"

#include <string>

namespace quorvel {

// Where the file system has no unnamed files, a join a copy writes its file under a temporary
// name beside the target, "Title.nsp.joining-PID": the final rename never crosses a volume,
// and the process id keeps two joins of the same folder apart. A long target name is cut, at
// a character's start, so that the whole fits a name's limit.
std::string temporaryJoinPathFor(const std::string& target);

// A join a copy killed before it renamed its file leaves it under its temporary name. The
// folder of parts' lock, held by the caller, says that no other join of it runs, so such a
// file in `targetFolder` is a dead join's, and either join removes it, saying so.
void removeDeadJoins(JobContext& host, const File& targetFolder, const std::string& target);

}  // namespace quorvel
