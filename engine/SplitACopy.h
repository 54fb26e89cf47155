#pragma once

#include "JobHost.h"
#include "PartTransfer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

// The dropped file, read once from its first byte to its last across all parts.
struct InputStream {
    File file;
    uint64_t position = 0;
};

// Writes every part of the file at `path` as a new file in the output folder and leaves
// the file as it was. Runs on a background thread; reports only by posting to `host`.
void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host);

// Writes part `partNumber` (counting from 1) of `partCount`, taking its bytes from the
// input stream. `remainingCount` and `jobCounter` carry over from part to part.
Status writeCopyPart(int64_t partNumber, int64_t partCount, const std::shared_ptr<JobHost>& host,
                     const std::string& outputFolder, uint64_t& remainingCount, InputStream& input,
                     int64_t& jobCounter, bool& cloneRefused);

// One chunk of a full part: exactly chunkSize bytes.
Status copyFullStreamChunk(InputStream& input, JobHost& host, PartFile& part, int64_t& partCounter,
                           int64_t& jobCounter);
// One chunk of the last part: chunkSize bytes, or what is left of the part.
Status copyStreamChunk(InputStream& input, JobHost& host, PartFile& part, uint64_t partLength,
                       int64_t& partCounter, int64_t& jobCounter);

}  // namespace quorvel
