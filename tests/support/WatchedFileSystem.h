#pragma once

#include "FaultyFileSystem.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::test {

// The fault-injecting file system that also tells after every call that changed what is
// on disk: each such moment is one where a kill could stop a job. It keeps its own
// ordered log of those calls and of the syncs between them.
class WatchedFileSystem : public FaultyFileSystem {
public:
    // Called after every change, with the log entry that describes it.
    std::function<void(const std::string& change)> changed;

    std::vector<std::string> history() const
    {
        std::lock_guard lock(historyMutex_);
        return history_;
    }

    Status removeIn(const File& folder, const std::string& name, ItemKind kind) override;
    Status mkdirExclusiveAt(const File& folder, const std::string& name) override;
    Status renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    Status renameReplacingAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    Result<File> createFileIn(const File& folder, const std::string& name) override;
    Status syncFolder(File& folder) override;
    Result<File> open(const std::string& path, OpenMode mode) override;
    Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                               uint64_t length, CopyPath path, TransferBuffer& buffer,
                               WrittenDigests* digests) override;
    Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                    uint64_t length) override;
    Status truncate(File& file, uint64_t length) override;
    Status sync(File& file) override;
    Status removeEmptyFolder(const std::string& path) override;
    Status nameUnnamedFile(const File& file, const std::string& path) override;

private:
    template <class Call>
    auto noted(Call call, const std::string& entry, bool isChange = true);

    // A split in place makes its cuts on a thread of their own.
    mutable std::mutex historyMutex_;
    std::mutex changeMutex_;
    std::vector<std::string> history_;
};

}  // namespace quorvel::test
