#pragma once

#include "platform/FileSystem.h"

#include <string>

namespace quorvel {

// Whether a file a job reads is still the one it began to read, as it was then: the same
// file, the same length and the same change time. The lock a job takes keeps only other
// jobs out; another program may still write, and a write that keeps the length shows only
// in the change time. `now` is the file's information as it is now, or why it could not be
// had; a change fails with a check error (errno 0) that says what changed.
Status checkUnchanged(const std::string& path, const FileInfo& asRead, const Result<FileInfo>& now);

}  // namespace quorvel
