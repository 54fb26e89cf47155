#pragma once

#include "JobHost.h"

#include <cstdint>
#include <string>

namespace quorvel {

// A part file being written.
struct PartFile {
    File file;
    std::string name;
    // Write-back has been started for the bytes before this offset.
    uint64_t writeBackStart = 0;
};

// Moves exactly `length` bytes of `input`, from `inputOffset`, to the end of `part`
// (`partCounter` bytes in), then adds them to both counters and sets both progress
// objects. An input that ends early, a failed read and a failed write are errors.
Status copyChunkIntoPart(JobHost& host, File& input, uint64_t inputOffset, PartFile& part,
                         uint64_t length, int64_t& partCounter, int64_t& jobCounter);

// Where the file system shares extents, makes the whole part share them with the input
// in one call and moves the counters and progress objects to the part's end, as the
// chunk loop would. Answers false, having changed nothing, when it cannot; once it could
// not, `cloneRefused` keeps later parts from asking again.
Result<bool> clonePart(JobHost& host, File& input, uint64_t inputOffset, PartFile& part,
                       uint64_t length, int64_t& partCounter, int64_t& jobCounter,
                       bool& cloneRefused);

// Puts the part's data on stable storage and closes it.
Status finishPart(FileSystem& fileSystem, PartFile& part);
// Closes the part with write-back of all of it started, for a sync later on.
Status closePart(FileSystem& fileSystem, PartFile& part);
// Puts the data of a part that was closed earlier on stable storage.
Status syncClosedPart(FileSystem& fileSystem, const std::string& path, const std::string& name);

}  // namespace quorvel
