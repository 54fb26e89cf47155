#include "ReservedRename.h"

#include "Ignore.h"
#include "Syscall.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

struct Placeholder {
    dev_t device = 0;
    ino_t inode = 0;
    bool folder = false;
};

Result<Placeholder> reserve(const std::string& to, bool folder)
{
    if (folder) {
        if (::mkdir(to.c_str(), 0777) != 0)
            return Error::fromErrno("mkdir", to, errno);
    } else {
        const int fd = retryOnInterrupt([&] {
            return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (fd < 0)
            return Error::fromErrno("create", to, errno);
        // Closed before the rename: a FUSE daemon keeps a file replaced while open as a
        // hidden entry.
        if (::close(fd) != 0 && errno != EINTR)
            return Error::fromErrno("close", to, errno);
    }
    struct stat st {};
    if (::lstat(to.c_str(), &st) != 0)
        return Error::fromErrno("lstat", to, errno);
    return Placeholder{st.st_dev, st.st_ino, folder};
}

// The placeholder made, and empty: replacing it loses nothing. A folder's emptiness is
// left to the rename, which never replaces a folder that holds anything.
bool isStillThePlaceholder(const std::string& to, const Placeholder& placeholder)
{
    struct stat st {};
    if (::lstat(to.c_str(), &st) != 0 || st.st_dev != placeholder.device ||
        st.st_ino != placeholder.inode)
        return false;
    return placeholder.folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_size == 0;
}

// Gives the name back after a failed rename, unless something else stands there now.
void takeBack(const std::string& to, const Placeholder& placeholder)
{
    if (!isStillThePlaceholder(to, placeholder))
        return;
    ignoreBecause("what is left is an empty folder or file: nothing is lost",
                  placeholder.folder ? ::rmdir(to.c_str()) : ::unlink(to.c_str()));
}

// fusefat refuses to rename a folder over another one, even an empty one.
bool refusesFolderOverFolder(int code)
{
    return code == EPERM || code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP;
}

}  // namespace

Status renameOntoReservedName(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return Error::fromErrno("rename", from, errno);
    auto placeholder = reserve(to, S_ISDIR(st.st_mode));
    if (!placeholder)
        return placeholder.error();
    if (!isStillThePlaceholder(to, *placeholder))
        return Error::fromErrno("rename", to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    const int code = errno;
    if (placeholder->folder && refusesFolderOverFolder(code) && ::rmdir(to.c_str()) == 0) {
        // A folder renamed to a free name can replace nothing but an empty folder, and
        // such a daemon does not even do that.
        if (::rename(from.c_str(), to.c_str()) != 0)
            return Error::fromErrno("rename", to, errno);
        return {};
    }
    takeBack(to, *placeholder);
    return Error::fromErrno("rename", to, code);
}

Status moveFolderByItsFiles(const std::string& from, const std::string& to)
{
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(from.c_str()), ::closedir);
    if (!folder)
        return Error::fromErrno("opendir", from, errno);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0)
                return Error::fromErrno("readdir", from, errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Error::fromErrno("fstatat", from + "/" + name, errno);
        if (!S_ISREG(st.st_mode))
            return Error::fromErrno("rename", from + "/" + name, ENOTSUP);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    if (::mkdir(to.c_str(), 0777) != 0)
        return Error::fromErrno("mkdir", to, errno);
    for (const std::string& name : names)
        QUORVEL_TRY(renameOntoReservedName(from + "/" + name, to + "/" + name));
    if (::rmdir(from.c_str()) != 0)
        return Error::fromErrno("rmdir", from, errno);
    return {};
}

}  // namespace quorvel
