#pragma once

#include "FaultyFileSystem.h"
#include "Files.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace quorvel::test {

// One job's world: a folder with a file of patterned bytes, a fault-injecting file
// system with plenty of free space, and a recording host with small sizes.
struct JobFixture {
    JobFixture(uint64_t splitSize, int64_t chunkSize, uint64_t fileSize);

    TempDir dir;
    FaultyFileSystem fileSystem;
    RunLoopQueue queue;
    std::shared_ptr<RecordingHost> host;
    std::string path = dir / "Title.nsp";
    std::string folder = dir / "Title_split.nsp";
    // Where a split a copy writes until every part is durable.
    std::string unfinished = dir / "Title_split.nsp.partial";
    std::string original;
};

// Limits the size of every file this process writes while it lives (RLIMIT_FSIZE), so a
// write past the limit fails for real with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t saved_ = 0;
};

}  // namespace quorvel::test
