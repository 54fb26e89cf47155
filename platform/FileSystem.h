#pragma once

#include "File.h"
#include "Result.h"
#include "VolumeKind.h"
#include "WrittenDigests.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel {

enum class ItemKind { regularFile, directory, symbolicLink, other };

struct ItemAttributes {
    uint64_t size = 0;
    ItemKind kind = ItemKind::other;
};

// When a file's bytes or attributes last changed (its ctime). Every write moves it, also one
// that leaves the length as it was, and no program can set it back.
struct ChangeTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const ChangeTime&) const = default;
};

// What identifies a file, how many names it has and when it last changed.
struct FileInfo {
    uint64_t size = 0;
    uint64_t links = 0;
    dev_t device = 0;
    ino_t inode = 0;
    ItemKind kind = ItemKind::other;
    ChangeTime changed;

    bool isSameFileAs(const FileInfo& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// One entry of a folder, as it stands: a link is reported as a link.
struct FolderEntry {
    std::string name;
    ItemAttributes attributes;
};

enum class OpenMode {
    read,            // an existing file, read only
    readWrite,       // an existing file, read and write, position 0
    writeExisting,   // an existing file, write only, contents kept
    createTruncate,  // created or emptied, write only
};

enum class CloneOutcome { cloned, unsupported };

// Every file-system call the engine makes goes through this interface, so that a test
// can wrap the real one and make a chosen call fail. Apart from opening a file to read
// it, none of them follows a symbolic link standing at the final component of a path.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual Result<ItemAttributes> attributesOfItem(const std::string& path) = 0;
    // Bytes an ordinary user may still write on the file system that holds `path`. A
    // volume that tells no size at all (some FUSE drivers) answers ENODATA.
    virtual Result<uint64_t> freeBytes(const std::string& path) = 0;
    // The bytes that removing the item would give back: the blocks of the files below it
    // that have no other name, on its own mount.
    virtual Result<uint64_t> bytesFreedByRemoving(const std::string& path) = 0;
    // Removes the item and, for a folder, all below it; a link is removed, never followed.
    // Nothing is removed when anything below lies on another mount (EXDEV).
    virtual Status removeItem(const std::string& path) = 0;
    // Creates the folder and any missing parents; an existing folder is success.
    virtual Status createDirectories(const std::string& path) = 0;
    // Renames within one volume; fails rather than replace anything at `to` (EEXIST when
    // something is there). Where the file system has no no-replace rename, the name is
    // first reserved with an exclusive create, and the rename replaces only that empty
    // placeholder, once it is checked to be still the one made.
    virtual Status moveItemNoReplace(const std::string& from, const std::string& to) = 0;

    virtual Result<File> open(const std::string& path, OpenMode mode) = 0;

    // A job holds the folder it writes into open and works through that descriptor, so
    // a folder renamed or replaced meanwhile cannot redirect it.
    virtual Result<File> openDirectory(const std::string& path) = 0;
    // Makes exactly this one folder; one that is already there is an error (EEXIST).
    virtual Status makeDirectory(const std::string& path) = 0;
    // Creates a new file in the folder, write only; an entry of that name is an error.
    virtual Result<File> createFileIn(const File& folder, const std::string& name) = 0;
    virtual Result<File> openIn(const File& folder, const std::string& name, OpenMode mode) = 0;
    virtual Status removeFileIn(const File& folder, const std::string& name) = 0;
    virtual Status syncFolder(File& folder) = 0;
    // Takes the exclusive lock of the open file without waiting: EWOULDBLOCK when another
    // holder has it. It lasts until the descriptor is closed, and leaves nothing behind.
    virtual Status lockExclusive(const File& file) = 0;
    virtual Result<FileInfo> infoOf(const File& file) = 0;
    // Of the item at the path itself, never of what a link leads to.
    virtual Result<FileInfo> infoAt(const std::string& path) = 0;
    // Where the open file or folder is named now, wherever it was moved to.
    virtual Result<std::string> currentPathOf(const File& file) = 0;
    // The open folder's path from the root of its volume: under a bind mount, the path of
    // the folder that was bound, which the path it is reached by need not tell.
    virtual Result<std::string> pathOnVolumeOf(const File& file) = 0;
    virtual Result<uint64_t> lengthOf(const File& file) = 0;
    // Moves up to `length` bytes from `in` to `out` at the given offsets, in the kernel
    // where it can and through a buffer, around the page cache where it may, where it
    // cannot. What goes through the buffer is added to `digests`, when given. Answers the
    // bytes moved: fewer than `length` only when the input ended.
    virtual Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                       uint64_t length, WrittenDigests* digests) = 0;
    // Makes `out` share the extents of a range of `in`, where the file system can.
    virtual Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out,
                                            uint64_t outOffset, uint64_t length) = 0;
    virtual Status truncate(File& file, uint64_t length) = 0;
    // Starts write-back of a range without waiting for it, so a later sync finds little left.
    virtual Status startWriteBack(File& file, uint64_t offset, uint64_t length) = 0;
    virtual Status sync(File& file) = 0;
    virtual Status syncDirectory(const std::string& path) = 0;
    virtual void adviseSequential(File& file) = 0;
    virtual Status close(File& file) = 0;

    // --- Reading and joining split folders ---
    // The entries of a folder ("." and ".." left out), none of them followed. A folder
    // that is itself a link is refused.
    virtual Result<std::vector<FolderEntry>> listFolder(const std::string& path) = 0;
    // Creates a file that must not exist yet and opens it for writing: it never replaces
    // anything, also not a link.
    virtual Result<File> createNewFile(const std::string& path) = 0;
    // Removes a folder only when it is empty, so that nothing a user put there is lost.
    virtual Status removeEmptyFolder(const std::string& path) = 0;
    // A new file in the folder with no name yet, read and write, where the file system has
    // such files (EOPNOTSUPP where it has not); `path` is what errors name it by.
    virtual Result<File> createUnnamedFileIn(const std::string& folder,
                                             const std::string& path) = 0;
    // Gives a file made by createUnnamedFileIn its name; fails rather than replace anything.
    virtual Status nameUnnamedFile(const File& file, const std::string& path) = 0;
    // The same open file once more, to read it through a descriptor of its own.
    virtual Result<File> reopenToRead(const File& file) = 0;

    // --- Writing onto another volume and reading back what was written ---
    // What the mount table says of the volume that holds `path`.
    virtual Result<VolumeKind> volumeKind(const std::string& path) = 0;
    // Sets the archive attribute of a file or folder on a FAT volume (ENOTTY elsewhere).
    virtual Status setArchiveAttribute(const File& item) = 0;
    // Reads up to `bytes.size()` bytes at `offset`; fewer only where the file ends. Whole
    // blocks into an aligned buffer are read around the page cache where it may.
    virtual Result<uint64_t> readAt(File& file, uint64_t offset, std::span<char> bytes) = 0;
    // Drops the file's clean pages from the page cache, so that the next read of them
    // comes from the medium. The file must have been synced: dirty pages would stay.
    virtual Status dropCachedPages(File& file) = 0;
};

// How chunks are moved between files: through the kernel's in-kernel copy where the
// file system offloads it, or always one way (for tests of each path).
enum class CopyStrategy { whereItHelps, inKernel, readWrite };

// The real file system of this machine.
class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(CopyStrategy strategy = CopyStrategy::whereItHelps)
        : strategy_(strategy)
    {
    }

    Result<ItemAttributes> attributesOfItem(const std::string& path) override;
    Result<uint64_t> freeBytes(const std::string& path) override;
    Result<uint64_t> bytesFreedByRemoving(const std::string& path) override;
    Status removeItem(const std::string& path) override;
    Status createDirectories(const std::string& path) override;
    Status moveItemNoReplace(const std::string& from, const std::string& to) override;
    Result<File> open(const std::string& path, OpenMode mode) override;
    Result<File> openDirectory(const std::string& path) override;
    Status makeDirectory(const std::string& path) override;
    Result<File> createFileIn(const File& folder, const std::string& name) override;
    Result<File> openIn(const File& folder, const std::string& name, OpenMode mode) override;
    Status removeFileIn(const File& folder, const std::string& name) override;
    Status syncFolder(File& folder) override;
    Status lockExclusive(const File& file) override;
    Result<FileInfo> infoOf(const File& file) override;
    Result<FileInfo> infoAt(const std::string& path) override;
    Result<std::string> currentPathOf(const File& file) override;
    Result<std::string> pathOnVolumeOf(const File& file) override;
    Result<uint64_t> lengthOf(const File& file) override;
    Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                               uint64_t length, WrittenDigests* digests) override;
    Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                    uint64_t length) override;
    Status truncate(File& file, uint64_t length) override;
    Status startWriteBack(File& file, uint64_t offset, uint64_t length) override;
    Status sync(File& file) override;
    Status syncDirectory(const std::string& path) override;
    void adviseSequential(File& file) override;
    Status close(File& file) override;

    // --- Reading and joining split folders ---
    Result<std::vector<FolderEntry>> listFolder(const std::string& path) override;
    Result<File> createNewFile(const std::string& path) override;
    Status removeEmptyFolder(const std::string& path) override;
    Result<File> createUnnamedFileIn(const std::string& folder, const std::string& path) override;
    Status nameUnnamedFile(const File& file, const std::string& path) override;
    Result<File> reopenToRead(const File& file) override;

    // --- Writing onto another volume and reading back what was written ---
    Result<VolumeKind> volumeKind(const std::string& path) override;
    Status setArchiveAttribute(const File& item) override;
    Result<uint64_t> readAt(File& file, uint64_t offset, std::span<char> bytes) override;
    Status dropCachedPages(File& file) override;

private:
    bool usesKernelCopy(const File& out);
    void avoidKernelCopy(const File& out);

    CopyStrategy strategy_;
    // Per output device: whether the in-kernel copy is worth it there, decided at the
    // first copy and turned off for good when the kernel refuses it.
    std::mutex kernelCopyMutex_;
    std::map<dev_t, bool> kernelCopyByDevice_;
};

PosixFileSystem& posixFileSystem();

}  // namespace quorvel
