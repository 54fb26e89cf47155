#pragma once

#include "JobContext.h"

#include <string>

namespace quorvel {

// Where the file system has no unnamed files, a join a copy writes its file under a temporary
// name beside the target, "Title.nsp.joining-PID": the final rename never crosses a volume,
// and the process id keeps two joins of the same name apart. A long target name is cut, at
// a character's start, so that the whole fits a name's limit on the target's volume (`kind`).
std::string temporaryJoinPathFor(const std::string& target, const VolumeKind& kind);

// A join a copy killed before it renamed its file leaves it under its temporary name. The
// join holds the file's lock while it writes it, so such a file in `targetFolder` whose lock
// can be taken is a dead join's, and either join removes it, saying so; one another join
// still writes (a join of another folder of the same name into the same folder) is left.
void removeDeadJoins(JobContext& host, const File& targetFolder, const std::string& target);

}  // namespace quorvel
