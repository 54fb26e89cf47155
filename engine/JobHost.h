#pragma once

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <cstdint>
#include <string>

namespace quorvel {

// What a split job needs of the controller it reports to: the two sizes, the two
// progress objects, the queue of the thread that shows status, and the five status
// operations. The window, the command line and the tests each provide one.
class JobHost {
public:
    virtual ~JobHost() = default;

    virtual uint64_t splitSize() const = 0;
    virtual int64_t chunkSize() const = 0;
    virtual Progress& partProgressValue() = 0;
    virtual Progress& nspProgressValue() = 0;
    virtual MainQueue& mainQueue() = 0;
    // The seam through which every file-system call of a job passes.
    virtual FileSystem& fileSystem() { return posixFileSystem(); }

    // Status operations: called on the main queue's thread only.
    virtual void showStatus(const std::string& message) = 0;
    virtual void showError(const Error& error) = 0;
    virtual void showOutputFileFailure(const std::string& folderPath, const std::string& fileName) = 0;
    virtual void showWritingPart(int64_t partNumber, int64_t numberOfParts) = 0;
    virtual void showSplitCompleted() = 0;
};

}  // namespace quorvel
