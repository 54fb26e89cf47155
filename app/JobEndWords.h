#pragma once

#include "WindowSentences.h"
#include "engine/Job.h"

#include <QString>
#include <cstdint>

// What the window says of a job that has ended, beside the engine's own last sentence.
namespace quorvel::jobEndWords {

// What a job that wrote and completed made, for the detail line: the file back where it
// was (`restored`), the file joined at `joinedFile`, or else `parts` parts in `folder`.
PathSentence made(const QString& joinedFile, bool restored, int64_t parts, const QString& folder,
                  bool verified);
// The status line of a job that the user's cancel stopped, which left a folder.
QString cancelled(JobKind kind);
// The figures behind a refusal for want of free space beside the file, as the engine
// measured them, for the detail line: the refusal's own sentence stays on the status line.
QString lowSpace(const SpaceShortfall& space);

}  // namespace quorvel::jobEndWords
