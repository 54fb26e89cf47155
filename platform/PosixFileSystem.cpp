/*
 * Carries out single file-system steps as Linux system calls and answers with a value or an Error
 * naming the operation, the path and the errno. The object keeps no state between calls: what
 * carries over is the descriptor and path in a File, which one method opens and later ones work
 * on. A file being copied is opened or created, filled by cloneRange or copyRange, pushed out with
 * startWriteBack and finishWriteBack, synced and then closed. Codes that mean "not possible here"
 * are sorted from real failures, so that callers can choose another way.
 */
#include "FileSystem.h"

#include "CopyThroughBuffer.h"
#include "DirectMode.h"
#include "Ignore.h"
#include "Syscall.h"
#include "VolumeKind.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

// The code is passed in rather than read here, because some calls hand back their error instead of
// setting errno, and others need errno saved before a cleanup call can overwrite it.
Error systemError(const char* operation, const std::string& path, int code)
{
    return Error::fromErrno(operation, path, code);
}

// File systems whose in-kernel copy does better than read and write: they share extents
// or copy on the server. Elsewhere (ext4, tmpfs, …) the kernel only splices through a
// pipe, which at one 32 KiB chunk a call measured 1.3 to 4 times slower here than pread
// and pwrite (ext4, 5 GB random file and 4 GB sparse file).
bool offloadsCopiesAt(int fd)
{
    // A volume that cannot be asked counts as one without offload. That answer costs at most
    // speed, as the choice between the two ways of copying does not change the bytes written.
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    // The cast makes the comparison unsigned: where f_type is a signed 32-bit number, a value such
    // as 0xFF534D42 would otherwise be negative and match no case.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x58465342:  // XFS
    case 0x9123683E:  // btrfs
    case 0xCA451A4E:  // bcachefs
    case 0x7461636F:  // OCFS2
    case 0x2FC12FC1:  // ZFS
    case 0x6969:      // NFS
    case 0xFE534D42:  // SMB2
    case 0xFF534D42:  // CIFS
    case 0x00C36400:  // Ceph
        return true;
    default: return false;
    }
}

// Modes other than read and folderOrLinkToOne carry O_NOFOLLOW, so a link standing at the final
// name makes the open fail instead of leading the work to another file. O_CLOEXEC is in all of
// them and keeps the descriptors out of programs started by exec.
int openFlags(OpenMode mode)
{
    switch (mode) {
    // A FIFO put where a file was must not block the job for ever in open(); on a
    // regular file the flag changes nothing.
    case OpenMode::read: return O_CLOEXEC | O_RDONLY | O_NONBLOCK;
    case OpenMode::readWrite: return O_CLOEXEC | O_RDWR | O_NOFOLLOW;
    case OpenMode::writeExisting: return O_CLOEXEC | O_WRONLY | O_NOFOLLOW;
    // An existing file loses its contents in the open itself, before the caller can look at it.
    // Where an existing entry must survive, createFileIn is the call to use.
    case OpenMode::createTruncate: return O_CLOEXEC | O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case OpenMode::folder: return O_CLOEXEC | O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    case OpenMode::folderOrLinkToOne: return O_CLOEXEC | O_RDONLY | O_DIRECTORY;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new mode is left out.
    return O_CLOEXEC | O_RDONLY;
}

// Pipes, sockets and devices all come out as other. A symbolic link shows up as such only if the
// mode was read without following it, which the callers by name ensure with AT_SYMLINK_NOFOLLOW.
ItemKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return ItemKind::regularFile;
    if (S_ISDIR(mode))
        return ItemKind::directory;
    if (S_ISLNK(mode))
        return ItemKind::symbolicLink;
    return ItemKind::other;
}

// The mount id is not among the basic fields and has to be asked for; pathOnVolumeOf depends on
// it.
constexpr unsigned kInfoMask = STATX_BASIC_STATS | STATX_MNT_ID;

// statx answers what fstat and lstat do and the mount as well. `operation` names the
// call an error is reported as.
Result<FileInfo> infoFromStatx(int dirFd, const char* name, int flags, const char* operation,
                               const std::string& path)
{
    // Zeroed first, so a field the kernel does not fill reads as 0 and not as leftover memory.
    struct statx stx {};
    // AT_NO_AUTOMOUNT keeps a mere look at an entry from mounting what an automounter would put
    // there.
    if (::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, kInfoMask, &stx) != 0)
        return systemError(operation, path, errno);
    FileInfo info;
    info.size = stx.stx_size;
    // statx counts in units of 512 bytes whatever the block size of the volume: 8 units are 4096
    // bytes. A sparse file can therefore have far less allocated than its size.
    info.allocated = stx.stx_blocks * 512;
    info.links = stx.stx_nlink;
    info.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
    info.mount = stx.stx_mnt_id;
    info.inode = static_cast<ino_t>(stx.stx_ino);
    info.kind = kindOf(static_cast<mode_t>(stx.stx_mode));
    info.changed = {static_cast<int64_t>(stx.stx_ctime.tv_sec),
                    static_cast<int64_t>(stx.stx_ctime.tv_nsec)};
    return info;
}

// These codes mean that this pair of files or this range cannot share extents: another file system
// (EXDEV), a range that does not fit its blocks (EINVAL), or no such ioctl (ENOTTY). cloneRange
// turns them into an outcome, while others, such as ENOSPC or EIO, remain errors.
bool fileSystemCannotClone(int code)
{
    return code == EOPNOTSUPP || code == ENOTSUP || code == EXDEV || code == EINVAL ||
           code == ENOTTY || code == ENOSYS;
}

// No O_TMPFILE here: an old kernel takes the flag for O_DIRECTORY (EISDIR), a file system
// without such files says so.
bool hasNoUnnamedFiles(int code)
{
    return code == EOPNOTSUPP || code == ENOTSUP || code == EISDIR || code == EINVAL ||
           code == ENOSYS;
}

// Opening or linking this path reaches the open file itself, also when it has no name or was
// renamed since. It needs /proc to be mounted.
std::string descriptorPath(const File& file)
{
    return "/proc/self/fd/" + std::to_string(file.fd());
}

// What errors name an entry of a held folder by: the root's entries have one slash.
std::string entryPath(const File& folder, const std::string& name)
{
    return folder.path() == "/" ? "/" + name : folder.path() + "/" + name;
}

}  // namespace

PosixFileSystem& posixFileSystem()
{
    // Built on the first call, which the language makes safe when several threads arrive together.
    // Sharing the one object is fine because it has no members.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

Result<uint64_t> PosixFileSystem::freeBytes(const std::string& path)
{
    struct statvfs vfs {};
    if (retryOnInterrupt([&] { return ::statvfs(path.c_str(), &vfs); }) != 0)
        return systemError("statvfs", path, errno);
    // fusefat answers zeros for every figure: a size unknown, not a full volume.
    if (vfs.f_blocks == 0 && vfs.f_bavail == 0)
        return systemError("statvfs", path, ENODATA);
    // f_bavail leaves out the blocks reserved for root, and it counts in units of f_frsize, not
    // f_bsize: 1000 blocks of 4096 bytes give 4096000. A volume that is really full still reports
    // its f_blocks, so it passes the check above and answers 0.
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

Status PosixFileSystem::makeDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        return systemError("mkdir", path, errno);
    return {};
}

Result<File> PosixFileSystem::createFileIn(const File& folder, const std::string& name)
{
    const std::string path = entryPath(folder, name);
    // O_EXCL makes the check for an existing entry and the creation one step, so two jobs choosing
    // the same name cannot both succeed: the later one gets EEXIST. A link of that name counts as
    // an entry even if it leads nowhere.
    int fd = retryOnInterrupt([&] {
        return ::openat(folder.fd(), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd < 0)
        return systemError("create", path, errno);
    return File(fd, path);
}

Status PosixFileSystem::mkdirExclusiveAt(const File& folder, const std::string& name)
{
    if (::mkdirat(folder.fd(), name.c_str(), 0777) != 0)
        return systemError("mkdir", entryPath(folder, name), errno);
    return {};
}

Status PosixFileSystem::renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                                          const File& toFolder, const std::string& toName)
{
    // The kernel checks the new name and renames in one step, which a separate look beforehand
    // could not do without a gap. The errno is passed on unchanged, so that the caller can tell a
    // taken name (EEXIST) from a file system without this rename. The error names the new path,
    // even when it is the old entry that is missing.
    if (::renameat2(fromFolder.fd(), fromName.c_str(), toFolder.fd(), toName.c_str(),
                    RENAME_NOREPLACE) != 0)
        return systemError("rename", entryPath(toFolder, toName), errno);
    return {};
}

Status PosixFileSystem::renameReplacingAt(const File& fromFolder, const std::string& fromName,
                                          const File& toFolder, const std::string& toName)
{
    if (::renameat(fromFolder.fd(), fromName.c_str(), toFolder.fd(), toName.c_str()) != 0)
        return systemError("rename", entryPath(toFolder, toName), errno);
    return {};
}

Result<File> PosixFileSystem::openIn(const File& folder, const std::string& name, OpenMode mode)
{
    const std::string path = entryPath(folder, name);
    // O_NOFOLLOW is added for each mode, so read and folderOrLinkToOne, which follow a link in
    // open, refuse one here. Since the lookup starts at the held descriptor, renaming the folder
    // meanwhile does not change where it leads.
    int fd = retryOnInterrupt(
        [&] { return ::openat(folder.fd(), name.c_str(), openFlags(mode) | O_NOFOLLOW, 0666); });
    if (fd < 0)
        return systemError("open", path, errno);
    return File(fd, path);
}

Status PosixFileSystem::removeIn(const File& folder, const std::string& name, ItemKind kind)
{
    // The kind is what the caller last saw. If the entry has been replaced since by one of the
    // other sort, the kernel refuses (ENOTDIR for rmdir on a file, an error for unlink on a
    // folder) and nothing is removed.
    const bool isFolder = kind == ItemKind::directory;
    if (::unlinkat(folder.fd(), name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0)
        return systemError(isFolder ? "rmdir" : "unlink", entryPath(folder, name), errno);
    return {};
}

Result<std::vector<FolderEntry>> PosixFileSystem::listFolder(const File& folder)
{
    // A descriptor of its own: the listing moves its position, and closes it at the end.
    const int listFd = ::dup(folder.fd());
    if (listFd < 0)
        return systemError("dup", folder.path(), errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        // Saved first, because close may change errno. The duplicate is closed by hand here, as a
        // failed fdopendir does not take it over.
        const int code = errno;
        ::close(listFd);
        return systemError("opendir", folder.path(), code);
    }
    // From here on the stream owns the duplicate, and every return below closes it through
    // closedir; the caller's own descriptor stays open.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    // A duplicate shares the position of the descriptor, which an earlier pass left at the end.
    ::rewinddir(dir);
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Without this reset, an old errno, perhaps from the statx of the entry before, would make
        // a complete listing look failed.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                return systemError("readdir", folder.path(), errno);
            return entries;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Asked by name within the held folder, so the entry is found even if the folder has been
        // moved. An entry that cannot be examined ends the listing with its error; a partial list
        // is not returned.
        auto info = infoFromStatx(folder.fd(), name.c_str(), AT_SYMLINK_NOFOLLOW, "fstatat",
                                  entryPath(folder, name));
        if (!info)
            return info.error();
        entries.push_back({name, *info});
    }
}

Status PosixFileSystem::syncFolder(File& folder)
{
    // Some file systems cannot sync a folder at all (EINVAL); their entries are as durable
    // as they get.
    if (retryOnInterrupt([&] { return ::fsync(folder.fd()); }) != 0 && errno != EINVAL)
        return systemError("fsync", folder.path(), errno);
    return {};
}

Status PosixFileSystem::lockExclusive(const File& file)
{
    // The lock belongs to the open file, not to the process or the descriptor number. A duplicate
    // made by dup shares it, so listFolder closing its own does not release it, while a second
    // open of the same file, even in this process, is another holder and gets EWOULDBLOCK.
    if (retryOnInterrupt([&] { return ::flock(file.fd(), LOCK_EX | LOCK_NB); }) != 0)
        return systemError("flock", file.path(), errno);
    return {};
}

Result<FileInfo> PosixFileSystem::infoOf(const File& file)
{
    // With AT_EMPTY_PATH and an empty name, statx describes the descriptor itself, so the answer
    // holds also for a file renamed or without a name.
    return infoFromStatx(file.fd(), "", AT_EMPTY_PATH, "fstat", file.path());
}

Result<FileInfo> PosixFileSystem::infoAt(const std::string& path)
{
    return infoFromStatx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, "lstat", path);
}

Result<std::string> PosixFileSystem::resolvedPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to go back through
    // free and not delete. Each component must exist, otherwise the call fails.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return systemError("realpath", path, errno);
    return std::string(resolved.get());
}

Result<FileInfo> PosixFileSystem::infoIn(const File& folder, const std::string& name)
{
    return infoFromStatx(folder.fd(), name.c_str(), AT_SYMLINK_NOFOLLOW, "fstatat",
                         entryPath(folder, name));
}

Result<std::string> PosixFileSystem::currentPathOf(const File& file)
{
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    std::vector<char> target(PATH_MAX + 1);
    // readlink writes no terminating zero, so the string is built from the returned length. For a
    // file whose name was removed, Linux adds " (deleted)" to the text.
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (length < 0)
        return systemError("readlink", file.path(), errno);
    return std::string(target.data(), static_cast<size_t>(length));
}

// Takes the current path, cuts off the mount point and puts the mount's root in front. With the
// volume's folder /data bound at /mnt/b, /mnt/b/x leaves /x and becomes /data/x; /mnt/b itself
// leaves nothing and becomes /data.
Result<std::string> PosixFileSystem::pathOnVolumeOf(const File& file)
{
    auto info = infoOf(file);
    if (!info)
        return info.error();
    auto shown = mountEntryOf(info->mount, file.path());
    if (!shown)
        return shown.error();
    auto path = currentPathOf(file);
    if (!path)
        return path.error();
    const std::string& point = shown->mountPoint;
    // The character after the mount point must be a slash or the end: a bare prefix test would
    // take /mnt/bc/x to lie under /mnt/b. The path and the mount are read by separate calls, so a
    // move or a new mount in between can also end in this error.
    const bool under = point == "/" || (path->starts_with(point) && (path->size() == point.size() ||
                                                                     (*path)[point.size()] == '/'));
    if (!under)
        return Error::fromCheck("check", *path, "it does not lie under its mount at " + point);
    const std::string below = point == "/" ? *path : path->substr(point.size());
    // A whole volume needs no prefix, and its top folder, for which nothing is left after the cut,
    // is "/".
    if (shown->root == "/")
        return below.empty() ? std::string("/") : below;
    return shown->root + below;
}

Result<File> PosixFileSystem::open(const std::string& path, OpenMode mode)
{
    const int flags = openFlags(mode);
    int fd = retryOnInterrupt([&] { return ::open(path.c_str(), flags, 0666); });
    if (fd < 0)
        return systemError("open", path, errno);
    return File(fd, path);
}

bool PosixFileSystem::offloadsCopies(const File& out)
{
    return offloadsCopiesAt(out.fd());
}

bool PosixFileSystem::writesThroughADaemon(const File& out)
{
    struct statfs volume {};
    return ::fstatfs(out.fd(), &volume) == 0 && volume.f_type == FUSE_SUPER_MAGIC;
}

Result<uint64_t> PosixFileSystem::copyRange(File& in, uint64_t inOffset, File& out,
                                            uint64_t outOffset, uint64_t length, CopyPath path,
                                            TransferBuffer& buffer, WrittenDigests* digests)
{
    if (path == CopyPath::throughBuffer)
        return buffer.copy(in, inOffset, out, outOffset, length, digests);
    // The kernel moves these two copies forward and leaves the positions of both descriptors
    // alone. The caller therefore has to add the returned count to its own offsets before the next
    // call. The digests get nothing on this path, as the bytes do not pass through this process.
    auto from = static_cast<loff_t>(inOffset);
    auto to = static_cast<loff_t>(outOffset);
    const ssize_t moved = retryOnInterrupt(
        [&] { return ::copy_file_range(in.fd(), &from, out.fd(), &to, length, 0); });
    if (moved < 0)
        // The kernel does not say which file failed; the written one is what runs out.
        return systemError("copy_file_range", out.path(), errno).on(CopySide::target);
    return static_cast<uint64_t>(moved);
}

Result<CloneOutcome> PosixFileSystem::cloneRange(File& in, uint64_t inOffset, File& out,
                                                 uint64_t outOffset, uint64_t length)
{
    file_clone_range range{};
    range.src_fd = in.fd();
    range.src_offset = inOffset;
    // To the kernel, a length of 0 means up to the end of the source, not an empty range.
    range.src_length = length;
    range.dest_offset = outOffset;
    if (retryOnInterrupt([&] { return ::ioctl(out.fd(), FICLONERANGE, &range); }) == 0)
        return CloneOutcome::cloned;
    if (fileSystemCannotClone(errno))
        return CloneOutcome::unsupported;
    return systemError("clone", out.path(), errno).on(CopySide::target);
}

Status PosixFileSystem::truncate(File& file, uint64_t length)
{
    if (retryOnInterrupt([&] { return ::ftruncate(file.fd(), static_cast<off_t>(length)); }) != 0)
        return systemError("ftruncate", file.path(), errno);
    return {};
}

namespace {

// Success here does not make data durable: sync_file_range writes neither the file's metadata nor
// the drive's own cache, so the sync call is still needed. A write error such as EIO is passed on,
// as the copy is then already lost.
Status syncFileRange(File& file, uint64_t offset, uint64_t length, unsigned int flags)
{
    if (retryOnInterrupt([&] {
            return ::sync_file_range(file.fd(), static_cast<off64_t>(offset),
                                     static_cast<off64_t>(length), flags);
        }) == 0)
        return {};
    // Only a hint: a file system that cannot take it is flushed by the final sync instead.
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP)
        return {};
    return systemError("sync_file_range", file.path(), errno);
}

}  // namespace

Status PosixFileSystem::startWriteBack(File& file, uint64_t offset, uint64_t length)
{
    // Sets dirty pages of the range going and waits for none to finish; finishWriteBack does the
    // waiting later.
    return syncFileRange(file, offset, length, SYNC_FILE_RANGE_WRITE);
}

Status PosixFileSystem::finishWriteBack(File& file, uint64_t offset, uint64_t length)
{
    // The three flags together wait for writes already under way, start those for pages dirtied
    // since, and wait for these too. It has to come before the advice below, which leaves dirty
    // pages in the cache. Both calls read a length of 0 as up to the end of the file.
    QUORVEL_TRY(syncFileRange(file, offset, length,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER));
    // Only clean pages go, so nothing that is not yet on the disk is lost; a file system
    // that keeps them anyway only keeps more in the cache.
    ignoreBecause("a hint to the page cache: the copy is correct without it",
                  ::posix_fadvise(file.fd(), static_cast<off_t>(offset), static_cast<off_t>(length),
                                  POSIX_FADV_DONTNEED));
    return {};
}

Status PosixFileSystem::sync(File& file)
{
    if (retryOnInterrupt([&] { return ::fsync(file.fd()); }) != 0)
        return systemError("fsync", file.path(), errno);
    return {};
}

void PosixFileSystem::adviseSequential(File& file)
{
    ignoreBecause("a read-ahead hint: the copy is correct without it",
                  ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL));
}

Status PosixFileSystem::close(File& file)
{
    const std::string path = file.path();
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(file.release()) != 0 && errno != EINTR)
        return systemError("close", path, errno);
    return {};
}

Status PosixFileSystem::removeEmptyFolder(const std::string& path)
{
    if (::rmdir(path.c_str()) != 0)
        return systemError("rmdir", path, errno);
    return {};
}

Result<File> PosixFileSystem::createUnnamedFileIn(const std::string& folder,
                                                  const std::string& path)
{
    // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid giving the file a name
    // later, and nameUnnamedFile would fail. A file that is not named disappears with its last
    // descriptor.
    const int fd = retryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666); });
    if (fd < 0) {
        const int code = errno;
        // The different refusals become the single EOPNOTSUPP, so callers have one code to test
        // before they fall back to a named file. Others, such as ENOSPC, go through unchanged.
        return systemError("open", folder, hasNoUnnamedFiles(code) ? EOPNOTSUPP : code);
    }
    return File(fd, path);
}

Status PosixFileSystem::nameUnnamedFile(const File& file, const std::string& path)
{
    // Through /proc, as AT_EMPTY_PATH would need a privilege; a link never replaces.
    if (::linkat(AT_FDCWD, descriptorPath(file).c_str(), AT_FDCWD, path.c_str(),
                 AT_SYMLINK_FOLLOW) != 0)
        return systemError("link", path, errno);
    return {};
}

Result<File> PosixFileSystem::reopenToRead(const File& file)
{
    // Unlike dup, this makes a new open file with its own position and flags, so reading through
    // it does not disturb the writer. It works also while the file has no name.
    const int fd = retryOnInterrupt(
        [&] { return ::open(descriptorPath(file).c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return systemError("open", file.path(), errno);
    return File(fd, file.path());
}

Result<VolumeKind> PosixFileSystem::volumeKind(const std::string& path)
{
    return volumeKindAt(path);
}

Status PosixFileSystem::setArchiveAttribute(const File& item)
{
    uint32_t attributes = 0;
    // The attributes are read first because the second call replaces the whole set: 0x01 has to
    // become 0x21, not 0x20. Off FAT, this first call already fails and nothing is changed.
    if (::ioctl(item.fd(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        return systemError("get attributes", item.path(), errno);
    attributes |= ATTR_ARCH;
    if (retryOnInterrupt(
            [&] { return ::ioctl(item.fd(), FAT_IOCTL_SET_ATTRIBUTES, &attributes); }) != 0)
        return systemError("set attributes", item.path(), errno);
    return {};
}

Result<uint64_t> PosixFileSystem::readAt(File& file, uint64_t offset, std::span<char> bytes)
{
    // Whole blocks into a buffer that suits it are read from the medium itself, around
    // whatever the page cache holds.
    DirectMode direct(file.fd());
    // Offset, length and buffer address must all be aligned, as direct reading can refuse when any
    // one of them is not.
    direct.set(isDirectAligned(offset) && isDirectAligned(bytes.size()) &&
               isDirectAligned(reinterpret_cast<uintptr_t>(bytes.data())));
    uint64_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = retryOnInterrupt([&] {
            return ::pread(file.fd(), bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
        });
        // Direct reading can be refused at the first read or after a short one. With a file of
        // 10000 bytes and a buffer of 16384, the first read gives 10000 and the next starts at
        // 10000, which is not aligned. The same read is then repeated without direct mode, and as
        // done has not moved, no byte is skipped or read twice.
        if (got < 0 && errno == EINVAL && direct.on()) {
            direct.refuse();
            continue;
        }
        if (got < 0)
            return systemError("read", file.path(), errno);
        if (got == 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

Status PosixFileSystem::dropCachedPages(File& file)
{
    // posix_fadvise answers the error instead of setting errno.
    if (int code = ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_DONTNEED); code != 0)
        return systemError("posix_fadvise", file.path(), code);
    return {};
}

}  // namespace quorvel
