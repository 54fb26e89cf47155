/*
 * Builds the test's patterned input file and sets the free space its file system reports, and
 * lowers this process's file-size limit for a scope, putting it back on destruction.
 */
#include "JobFixture.h"

#include <stdexcept>
#include <sys/resource.h>

namespace quorvel::test {

JobFixture::JobFixture(uint64_t splitSize, int64_t chunkSize, uint64_t fileSize)
    : host(std::make_shared<RecordingHost>(queue, splitSize, chunkSize, &fileSystem)),
      original(patternBytes(fileSize))
{
    fileSystem.freeBytesFigure = uint64_t(1) << 40;
    writeFile(path, original);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("getrlimit failed");
    // Only the soft limit is changed. The hard limit stays as it was, so the destructor can raise
    // the soft one back without privileges.
    saved_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace quorvel::test
