#pragma once

#include "JobContext.h"

#include <optional>
#include <string>

namespace quorvel {

// Readers that take a folder of parts on a FAT volume as one file commonly want the
// folder's archive attribute. On the kernel's FAT driver it is set on the finished folder;
// where it cannot be (FUSE drivers, exFAT), the account says so and how to set it. Never
// a reason to fail the job: the parts are whole either way. `folderPath` is the name the
// folder will have; `kind` is its volume's, asked of the file system when not known.
void markForCardReaders(JobContext& host, const File& folder, const std::string& folderPath,
                        std::optional<VolumeKind> kind = std::nullopt);

}  // namespace quorvel
