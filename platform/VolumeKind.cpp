#include "VolumeKind.h"

#include "Ignore.h"
#include "Syscall.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

// Kernel file systems whose names follow POSIX: any byte but '/' and NUL.
constexpr std::array kPosixTypes = {
    "ext2",  "ext3", "ext4",   "xfs",   "btrfs", "bcachefs", "f2fs", "zfs",  "tmpfs",
    "ramfs", "jfs",  "nilfs2", "ocfs2", "gfs2",  "overlay",  "nfs",  "nfs4", "ceph",
};
// FUSE daemons that keep POSIX names: fuse2fs names its mounts after the ext type.
constexpr std::array kPosixFuseSubtypes = {"ext2", "ext3", "ext4", "bindfs", "sshfs"};

// FUSE daemons that show another volume, whose limits are those of what lies beneath.
constexpr std::array kFuseLayers = {"bindfs", "sshfs"};

// fusefat (FAT32 through FUSE) refuses any byte at or past 2 GiB.
constexpr uint64_t kFusefatLargestFile = (1ull << 31) - 1;
// A FAT directory entry holds a 32-bit size.
constexpr uint64_t kFatLargestFile = (1ull << 32) - 1;

template <size_t N>
bool isOneOf(std::string_view name, const std::array<const char*, N>& names)
{
    for (const char* known : names) {
        if (name == known)
            return true;
    }
    return false;
}

VolumeKind fuseKind(std::string type, std::string_view subtype,
                    std::optional<VolumeFormat> deviceFormat)
{
    VolumeKind kind;
    kind.throughFuse = true;
    kind.format = VolumeFormat::unknown;
    if (isOneOf(subtype, kPosixFuseSubtypes))
        kind.format = VolumeFormat::posix;
    else if (subtype == "fusefat" || subtype == "vfat" || subtype == "msdos")
        kind.format = VolumeFormat::fat;
    else if (subtype == "exfat")
        kind.format = VolumeFormat::exfat;
    else if (subtype.empty() && type == "fuseblk" && deviceFormat)
        kind.format = *deviceFormat;
    if (subtype == "fusefat") {
        kind.largestFile = kFusefatLargestFile;
        kind.keepsFolderContentsOnRename = false;
        kind.cutsFilesSafely = false;
    } else if (kind.format == VolumeFormat::fat)
        kind.largestFile = kFatLargestFile;
    kind.tellsLargestFile = kind.largestFile || (kind.format != VolumeFormat::unknown &&
                                                 !isOneOf(subtype, kFuseLayers));
    kind.type = std::move(type);
    return kind;
}

// The mount table writes a space, tab, newline and backslash of a name as \ooo.
std::string unescaped(std::string_view field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash. In My\040Disk the digits 040 are octal for
        // 32, a space, and i skips past them.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int code = 0;
            const auto [end, failed] = std::from_chars(field.data() + i + 1, field.data() + i + 4,
                                                       code, 8);
            // All three characters must have been taken as one number; otherwise the backslash is
            // kept as it stands and the rest is read as ordinary text.
            if (failed == std::errc() && end == field.data() + i + 4) {
                text += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// What the first sector of a device says; nothing where it cannot be read (a user without
// access to the disk).
std::optional<VolumeFormat> formatOfDevice(const std::string& device)
{
    const int fd = retryOnInterrupt([&] { return ::open(device.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    std::array<unsigned char, 512> sector{};
    const ssize_t got = retryOnInterrupt(
        [&] { return ::pread(fd, sector.data(), sector.size(), 0); });
    ignoreBecause("only read from: a failed close loses nothing", ::close(fd));
    // A short read counts as no answer: the signature that is checked sits in the last two bytes
    // of the sector.
    if (got != static_cast<ssize_t>(sector.size()))
        return std::nullopt;
    return formatFromBootSector(sector);
}

}  // namespace

VolumeKind classifyMount(const std::string& type, std::optional<VolumeFormat> deviceFormat)
{
    for (const std::string_view fuse : {"fuse", "fuseblk"}) {
        if (type == fuse)
            return fuseKind(type, {}, deviceFormat);
        // fuse.sshfs gives the subtype sshfs. fuseblk also begins with fuse, but has a b where the
        // dot must be, so it is left for the second round.
        if (type.size() > fuse.size() + 1 && type.compare(0, fuse.size(), fuse) == 0 &&
            type[fuse.size()] == '.')
            return fuseKind(type, std::string_view(type).substr(fuse.size() + 1), deviceFormat);
    }
    // A type listed in kPosixTypes passes through the branches below untouched and keeps the
    // default format and limit of VolumeKind.
    VolumeKind kind;
    kind.type = type;
    if (type == "vfat" || type == "msdos") {
        kind.format = VolumeFormat::fat;
        kind.largestFile = kFatLargestFile;
    } else if (type == "exfat") {
        kind.format = VolumeFormat::exfat;
    } else if (!isOneOf(type, kPosixTypes)) {
        kind.format = VolumeFormat::unknown;
    }
    return kind;
}

std::optional<VolumeFormat> formatFromBootSector(std::span<const unsigned char> sector)
{
    // The size is checked first, which also keeps the comparisons below in bounds: the furthest
    // ends at byte 90.
    if (sector.size() < 512 || sector[510] != 0x55 || sector[511] != 0xAA)
        return std::nullopt;
    const auto says = [&](size_t offset, std::string_view text) {
        return std::memcmp(sector.data() + offset, text.data(), text.size()) == 0;
    };
    if (says(3, "EXFAT   "))
        return VolumeFormat::exfat;
    // The file-system type of FAT32's extended boot record, then that of FAT12 and FAT16.
    if (says(82, "FAT32   ") || says(54, "FAT12   ") || says(54, "FAT16   ") ||
        says(54, "FAT     "))
        return VolumeFormat::fat;
    return std::nullopt;
}

// Splits at whitespace first and decodes the escapes afterwards; the other way round, a mount
// point with a space in its name would fall into two fields.
std::optional<MountEntry> parseMountInfoLine(const std::string& line)
{
    std::istringstream fields(line);
    std::vector<std::string> before;
    // The number of optional fields ahead of the lone dash varies, so everything up to it is
    // collected. In 41 28 8:1 / /media/x rw shared:5 - vfat /dev/sdb1 rw, that is seven fields,
    // and the type and source follow the dash.
    for (std::string field; fields >> field && field != "-";)
        before.push_back(field);
    std::string type;
    std::string source;
    // Six fields are the least a line has before the dash, which makes the indexes 3 and 4 below
    // valid. A line without a dash fails here too, with nothing left to read as the type.
    if (before.size() < 6 || !(fields >> type >> source))
        return std::nullopt;
    MountEntry entry;
    const std::string& id = before.front();
    // The whole field must be a number: 41x stops before its end and is turned down.
    const auto [end, failed] = std::from_chars(id.data(), id.data() + id.size(), entry.mountId);
    if (failed != std::errc() || end != id.data() + id.size())
        return std::nullopt;
    entry.root = unescaped(before[3]);
    entry.mountPoint = unescaped(before[4]);
    entry.type = unescaped(type);
    entry.source = unescaped(source);
    return entry;
}

Result<MountEntry> mountEntryOf(uint64_t mountId, const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    // A stream need not set errno when it fails to open, so ENOENT stands in for a zero.
    if (!table)
        return Error::fromErrno("open", "/proc/self/mountinfo", errno ? errno : ENOENT);
    for (std::string line; std::getline(table, line);) {
        // A line that does not parse is passed over, so one odd entry does not hide the mount
        // looked for.
        if (auto entry = parseMountInfoLine(line); entry && entry->mountId == mountId)
            return std::move(*entry);
    }
    return Error::fromCheck("find", path, "its mount is not in /proc/self/mountinfo");
}

namespace {

// Layers over layers are followed this far.
constexpr int kDeepestLayer = 4;

Result<VolumeKind> volumeKindAt(const std::string& path, int depth)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &stx) != 0)
        return Error::fromErrno("statx", path, errno);
    auto entry = mountEntryOf(stx.stx_mnt_id, path);
    if (!entry)
        return entry.error();
    std::optional<VolumeFormat> deviceFormat;
    if (entry->type == "fuseblk")
        deviceFormat = formatOfDevice(entry->source);
    VolumeKind kind = classifyMount(entry->type, deviceFormat);
    // A FUSE layer that shows a folder of another volume (bindfs names that folder as its
    // source) holds what that volume holds, under its rules: those are the kind's.
    struct stat source {};
    if (!kind.tellsLargestFile && depth < kDeepestLayer && entry->source.starts_with('/') &&
        ::stat(entry->source.c_str(), &source) == 0 && S_ISDIR(source.st_mode)) {
        if (auto beneath = volumeKindAt(entry->source, depth + 1)) {
            beneath->type = kind.type + " over " + beneath->type;
            beneath->throughFuse = true;
            kind = std::move(*beneath);
        }
    }
    // A volume that tells no unit (fusefat answers zeros) is counted in bytes.
    if (struct statvfs vfs{}; ::statvfs(path.c_str(), &vfs) == 0)
        kind.allocationUnit = vfs.f_frsize;
    return kind;
}

}  // namespace

Result<VolumeKind> volumeKindAt(const std::string& path)
{
    return volumeKindAt(path, 0);
}

}  // namespace quorvel
