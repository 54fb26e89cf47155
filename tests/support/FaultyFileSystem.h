#pragma once

#include "platform/FileSystem.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// The real file system with faults on demand: the n-th call of an operation fails with
// a chosen errno, free space reads as a chosen figure, and every call that matters for
// durability is logged in order.
class FaultyFileSystem : public PosixFileSystem {
public:
    // The `nth` call (from 1) of `operation` fails with `code`; 0 fails every call.
    void failCall(const std::string& operation, int nth, int code);
    // The same, counting only the calls on the file at `path`: for calls that other threads
    // of the job make meanwhile on other files.
    void failCallOn(const std::string& operation, const std::string& path, int nth, int code);
    std::optional<uint64_t> freeBytesFigure;
    // Called before every file sync.
    std::function<void(const File& file)> beforeSync;
    // Called before every close.
    std::function<void(const File& file)> beforeClose;
    // Free space of particular folders, which comes before the figure for all.
    std::map<std::string, uint64_t> freeBytesOf;
    // Called before every copy of a range, either way, with the input file and offset.
    std::function<void(const File& in, uint64_t inOffset)> beforeCopy;
    // When set, copies take no digests of what they write, as the in-kernel copy takes none.
    bool copiesWithoutDigests = false;
    // When set, every removal of an entry (removeIn) reports success and removes nothing.
    bool removeDoesNothing = false;

    std::vector<std::string> log() const;
    int callCount(const std::string& operation) const;

    Result<uint64_t> freeBytes(const std::string& path) override;
    Result<std::string> resolvedPath(const std::string& path) override;
    Status removeIn(const File& folder, const std::string& name, ItemKind kind) override;
    // The steps of a move that never replaces: each fails on demand under its own name,
    // with the path of the new name. What they make is logged as "mkdir PATH" and
    // "move FROM TO".
    Status mkdirExclusiveAt(const File& folder, const std::string& name) override;
    Status renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    Status renameReplacingAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    // Called after a folder was made, with its path: a gate where it exists and no job
    // holds it yet.
    std::function<void(const std::string& path)> afterMakeDirectory;
    Status makeDirectory(const std::string& path) override;
    Result<File> open(const std::string& path, OpenMode mode) override;
    Result<File> createFileIn(const File& folder, const std::string& name) override;
    Result<File> openIn(const File& folder, const std::string& name, OpenMode mode) override;
    Status syncFolder(File& folder) override;
    // Called before a file is created in a folder, with the folder and name: a test may
    // plant something there.
    std::function<void(const File& folder, const std::string& name)> beforeCreate;
    Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                               uint64_t length, CopyPath path, TransferBuffer& buffer,
                               WrittenDigests* digests) override;
    Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                    uint64_t length) override;
    Status truncate(File& file, uint64_t length) override;
    Status sync(File& file) override;
    // Not logged: it runs with every part, however small, and makes nothing durable.
    Status finishWriteBack(File& file, uint64_t offset, uint64_t length) override;
    Status close(File& file) override;

    // --- Reading and joining split folders ---
    Result<std::vector<FolderEntry>> listFolder(const File& folder) override;
    Status removeEmptyFolder(const std::string& path) override;
    // When set, there are no unnamed files (EOPNOTSUPP), as on FUSE and FAT.
    bool withoutUnnamedFiles = false;
    Result<File> createUnnamedFileIn(const std::string& folder, const std::string& path) override;
    Status nameUnnamedFile(const File& file, const std::string& path) override;

    // --- Writing onto another volume and reading back what was written ---
    // When set, every folder reads as lying on a volume of this kind.
    std::optional<VolumeKind> volumeKindFigure;
    // Called after every read with what it read: a test may change the bytes, as a
    // medium that does not keep what was written would.
    std::function<void(const File& file, uint64_t offset, std::span<char> bytes)> afterRead;
    Result<VolumeKind> volumeKind(const std::string& path) override;
    // Logged and answered success where the kind injected can set it, as this kernel has
    // no FAT driver to try it on.
    Status setArchiveAttribute(const File& item) override;
    Result<uint64_t> readAt(File& file, uint64_t offset, std::span<char> bytes) override;
    Status dropCachedPages(File& file) override;

private:
    std::optional<Error> fault(const std::string& operation, const std::string& path);
    // A rename of the move: failed on demand, logged once made.
    template <class Rename>
    Status renamed(const std::string& operation, const File& fromFolder,
                   const std::string& fromName, const File& toFolder, const std::string& toName,
                   Rename rename);
    void record(const std::string& entry);

    mutable std::mutex mutex_;
    std::map<std::string, std::pair<int, int>> faults_;
    std::map<std::string, int> calls_;
    // By operation, then path.
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> faultsOn_;
    std::map<std::pair<std::string, std::string>, int> callsOn_;
    std::vector<std::string> log_;
};

}  // namespace quorvel::test
