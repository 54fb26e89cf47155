#pragma once

#include "File.h"
#include "Result.h"
#include "VolumeKind.h"
#include "WrittenDigests.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel {

enum class ItemKind { regularFile, directory, symbolicLink, other };

// When a file's bytes or attributes last changed (its ctime). Every write moves it, also one
// that leaves the length as it was, and no program can set it back.
struct ChangeTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const ChangeTime&) const = default;
};

// What identifies a file, how many names it has, where it lies and when it last changed.
struct FileInfo {
    uint64_t size = 0;
    // The bytes of the blocks it takes on its volume.
    uint64_t allocated = 0;
    uint64_t links = 0;
    dev_t device = 0;
    // The mount it is reached through: a bind mount of the same device has its own.
    uint64_t mount = 0;
    ino_t inode = 0;
    ItemKind kind = ItemKind::other;
    ChangeTime changed;

    bool isSameFileAs(const FileInfo& other) const
    {
        return device == other.device && inode == other.inode;
    }
    // The same file as it stood: of the same length, and not written, cut or renamed
    // since, each of which moves the change time.
    bool standsAs(const FileInfo& other) const
    {
        return isSameFileAs(other) && size == other.size && changed == other.changed;
    }
};

// One entry of a folder, as it stands: a link is reported as a link.
struct FolderEntry {
    std::string name;
    FileInfo info;
};

enum class OpenMode {
    read,              // an existing file, read only
    readWrite,         // an existing file, read and write, position 0
    writeExisting,     // an existing file, write only, contents kept
    createTruncate,    // created or emptied, write only
    folder,            // a folder, never a link to one
    folderOrLinkToOne  // a folder, also through a link, as a user may name one
};

enum class CloneOutcome { cloned, unsupported };

// How a range is moved: in the kernel, or through the copier's buffer (TransferBuffer).
enum class CopyPath { inKernel, throughBuffer };

class TransferBuffer;

// Every file-system call the engine and the window make goes through this interface, so
// that a test can wrap the real one and make a chosen call fail. Each is one call of the system, or
// the few that make one step of it; what to do with them (walks, fallbacks) lies above.
// Where a folder is held open, the calls name their item within it. Apart from opening
// a file to read it and resolving a path, none of them follows a symbolic link standing
// at the final component of a path.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // --- By path, where no folder is held ---
    // Of the item at the path itself, never of what a link leads to.
    virtual Result<FileInfo> infoAt(const std::string& path) = 0;
    // The absolute path of what `path` names, every link on the way and at its end
    // followed and every "." and ".." gone, as a path a user names is taken.
    virtual Result<std::string> resolvedPath(const std::string& path) = 0;
    // Bytes an ordinary user may still write on the file system that holds `path`. A
    // volume that tells no size at all (some FUSE drivers) answers ENODATA.
    virtual Result<uint64_t> freeBytes(const std::string& path) = 0;
    // A job holds the folder it writes into open (OpenMode::folder) and works through that
    // descriptor, so a folder renamed or replaced meanwhile cannot redirect it.
    virtual Result<File> open(const std::string& path, OpenMode mode) = 0;
    // Makes exactly this one folder; one that is already there is an error (EEXIST).
    virtual Status makeDirectory(const std::string& path) = 0;
    // Removes a folder only when it is empty, so that nothing a user put there is lost.
    virtual Status removeEmptyFolder(const std::string& path) = 0;
    // A new file in the folder with no name yet, read and write, where the file system has
    // such files (EOPNOTSUPP where it has not); `path` is what errors name it by.
    virtual Result<File> createUnnamedFileIn(const std::string& folder,
                                             const std::string& path) = 0;
    // Gives a file made by createUnnamedFileIn its name; fails rather than replace anything.
    virtual Status nameUnnamedFile(const File& file, const std::string& path) = 0;
    // What the mount table says of the volume that holds `path`.
    virtual Result<VolumeKind> volumeKind(const std::string& path) = 0;

    // --- Within a folder held open ---
    // Of the entry itself, never of what a link leads to.
    virtual Result<FileInfo> infoIn(const File& folder, const std::string& name) = 0;
    virtual Result<File> openIn(const File& folder, const std::string& name, OpenMode mode) = 0;
    // Creates a new file in the folder, write only; an entry of that name is an error.
    virtual Result<File> createFileIn(const File& folder, const std::string& name) = 0;
    // Makes exactly this one folder in the folder; an entry of that name is an error (EEXIST).
    virtual Status mkdirExclusiveAt(const File& folder, const std::string& name) = 0;
    // Renames within one volume and fails rather than replace anything at the new name
    // (EEXIST). A file system without such a rename answers as it does: EINVAL from a FUSE
    // daemon without the flag, ENOSYS from an old kernel.
    virtual Status renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                                     const File& toFolder, const std::string& toName) = 0;
    // The plain rename, which replaces a file or an empty folder at the new name: only for
    // a placeholder the caller made and checked just before.
    virtual Status renameReplacingAt(const File& fromFolder, const std::string& fromName,
                                     const File& toFolder, const std::string& toName) = 0;
    // Removes one entry, never what a link leads to; a folder only when it is empty.
    virtual Status removeIn(const File& folder, const std::string& name, ItemKind kind) = 0;
    // The entries of the folder ("." and ".." left out), none of them followed.
    virtual Result<std::vector<FolderEntry>> listFolder(const File& folder) = 0;
    virtual Status syncFolder(File& folder) = 0;

    // --- Of an open file or folder ---
    // Takes the exclusive lock of the open file without waiting: EWOULDBLOCK when another
    // holder has it. It lasts until the descriptor is closed, and leaves nothing behind.
    virtual Status lockExclusive(const File& file) = 0;
    virtual Result<FileInfo> infoOf(const File& file) = 0;
    // Where the open file or folder is named now, wherever it was moved to.
    virtual Result<std::string> currentPathOf(const File& file) = 0;
    // The open folder's path from the root of its volume: under a bind mount, the path of
    // the folder that was bound, which the path it is reached by need not tell.
    virtual Result<std::string> pathOnVolumeOf(const File& file) = 0;
    // Moves up to `length` bytes from `in` to `out` at the given offsets, one way: in the
    // kernel, in one call that may move fewer bytes and answers 0 only where the input
    // ended; or through `buffer`, the copier's own, read around the page cache where it may,
    // fewer than `length` only when the input ended. What goes through the buffer is added to
    // `digests`, when given.
    virtual Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                       uint64_t length, CopyPath path, TransferBuffer& buffer,
                                       WrittenDigests* digests) = 0;
    // Whether the file system of `out` does an in-kernel copy better than a read and a
    // write: it shares extents or copies on the server.
    virtual bool offloadsCopies(const File& out) = 0;
    // Whether the file system of `out` hands what is written to a daemon (FUSE), which
    // keeps it from the medium until the file is synced: no wait for write-back reaches it.
    virtual bool writesThroughADaemon(const File& out) = 0;
    // Makes `out` share the extents of a range of `in`, where the file system can.
    virtual Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out,
                                            uint64_t outOffset, uint64_t length) = 0;
    virtual Status truncate(File& file, uint64_t length) = 0;
    // Starts write-back of a range without waiting for it, so a later sync finds little left.
    virtual Status startWriteBack(File& file, uint64_t offset, uint64_t length) = 0;
    // Waits for the write-back of a range, then lets the page cache forget its pages, so a
    // long copy through the cache keeps only its last few transfers there. Length 0 reaches
    // to the end of the file. A write-back that failed is an error here already.
    virtual Status finishWriteBack(File& file, uint64_t offset, uint64_t length) = 0;
    virtual Status sync(File& file) = 0;
    virtual void adviseSequential(File& file) = 0;
    virtual Status close(File& file) = 0;
    // The same open file once more, to read it through a descriptor of its own.
    virtual Result<File> reopenToRead(const File& file) = 0;
    // Sets the archive attribute of a file or folder on a FAT volume (ENOTTY elsewhere).
    virtual Status setArchiveAttribute(const File& item) = 0;
    // Reads up to `bytes.size()` bytes at `offset`; fewer only where the file ends. Whole
    // blocks into an aligned buffer are read around the page cache where it may.
    virtual Result<uint64_t> readAt(File& file, uint64_t offset, std::span<char> bytes) = 0;
    // Drops the file's clean pages from the page cache, so that the next read of them
    // comes from the medium. The file must have been synced: dirty pages would stay.
    virtual Status dropCachedPages(File& file) = 0;
};

// The real file system of this machine.
class PosixFileSystem : public FileSystem {
public:
    Result<FileInfo> infoAt(const std::string& path) override;
    Result<std::string> resolvedPath(const std::string& path) override;
    Result<uint64_t> freeBytes(const std::string& path) override;
    Result<File> open(const std::string& path, OpenMode mode) override;
    Status makeDirectory(const std::string& path) override;
    Status removeEmptyFolder(const std::string& path) override;
    Result<File> createUnnamedFileIn(const std::string& folder, const std::string& path) override;
    Status nameUnnamedFile(const File& file, const std::string& path) override;
    Result<VolumeKind> volumeKind(const std::string& path) override;

    Result<FileInfo> infoIn(const File& folder, const std::string& name) override;
    Result<File> openIn(const File& folder, const std::string& name, OpenMode mode) override;
    Result<File> createFileIn(const File& folder, const std::string& name) override;
    Status mkdirExclusiveAt(const File& folder, const std::string& name) override;
    Status renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    Status renameReplacingAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override;
    Status removeIn(const File& folder, const std::string& name, ItemKind kind) override;
    Result<std::vector<FolderEntry>> listFolder(const File& folder) override;
    Status syncFolder(File& folder) override;

    Status lockExclusive(const File& file) override;
    Result<FileInfo> infoOf(const File& file) override;
    Result<std::string> currentPathOf(const File& file) override;
    Result<std::string> pathOnVolumeOf(const File& file) override;
    Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                               uint64_t length, CopyPath path, TransferBuffer& buffer,
                               WrittenDigests* digests) override;
    bool offloadsCopies(const File& out) override;
    bool writesThroughADaemon(const File& out) override;
    Result<CloneOutcome> cloneRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                    uint64_t length) override;
    Status truncate(File& file, uint64_t length) override;
    Status startWriteBack(File& file, uint64_t offset, uint64_t length) override;
    Status finishWriteBack(File& file, uint64_t offset, uint64_t length) override;
    Status sync(File& file) override;
    void adviseSequential(File& file) override;
    Status close(File& file) override;
    Result<File> reopenToRead(const File& file) override;
    Status setArchiveAttribute(const File& item) override;
    Result<uint64_t> readAt(File& file, uint64_t offset, std::span<char> bytes) override;
    Status dropCachedPages(File& file) override;
};

PosixFileSystem& posixFileSystem();

}  // namespace quorvel
