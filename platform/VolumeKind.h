#pragma once

#include "Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvel {

// What a volume's names and attributes follow: a POSIX file system, FAT (FAT12/16/32),
// exFAT, or a kind the system does not tell, which is handled as FAT is: a refused name
// costs the user a rename, a half-written card costs more.
enum class VolumeFormat { posix, fat, exfat, unknown };

// How the system mounts the volume that holds a path, read from the mount table.
struct VolumeKind {
    VolumeFormat format = VolumeFormat::posix;
    // The type as the mount table gives it: "ext4", "vfat", "fuse.fusefat", "fuseblk".
    std::string type;
    // Mounted through a FUSE daemon rather than by a kernel driver.
    bool throughFuse = false;
    // The longest file the driver can hold, where it is shorter than a part may be.
    std::optional<uint64_t> largestFile;
    // Whether largestFile is known: not for a FUSE layer over another volume (bindfs) or a
    // FUSE mount that names no driver, which hold what the volume beneath them holds.
    bool tellsLargestFile = true;
    // fusefat empties a folder it renames: its files are lost, on the card too.
    bool keepsFolderContentsOnRename = true;
    // fusefat writes to the wrong place in a file it has shortened, so a file is never cut
    // there and then written to again.
    bool cutsFilesSafely = true;
    // What the volume allocates in (a FAT or exFAT cluster): every file and folder takes
    // whole units. 0 where the volume does not tell.
    uint64_t allocationUnit = 0;

    bool hasFatNames() const { return format != VolumeFormat::posix; }
    // Only the kernel's FAT driver lets a program set a folder's archive attribute.
    bool canSetArchiveAttribute() const { return format == VolumeFormat::fat && !throughFuse; }
};

// The kind of a mount of `type` ("fuse.X" and "fuseblk.X" carry the FUSE subtype X).
// `deviceFormat` is what the first sector of the mount's device says, for a FUSE block
// mount, whose type alone does not tell which driver serves it.
VolumeKind classifyMount(const std::string& type, std::optional<VolumeFormat> deviceFormat = {});

// FAT or exFAT by a volume's boot sector (its first 512 bytes); nothing for another one.
std::optional<VolumeFormat> formatFromBootSector(std::span<const unsigned char> sector);

// One line of /proc/self/mountinfo, as far as the kind of the volume and the folder it
// shows go.
struct MountEntry {
    uint64_t mountId = 0;
    // The folder of its volume the mount shows: "/", but for a bind mount the path of the
    // folder that was bound.
    std::string root;
    std::string mountPoint;
    std::string type;
    std::string source;
};
// Nothing for a line that does not have the table's fields.
std::optional<MountEntry> parseMountInfoLine(const std::string& line);

// The line of mount `mountId` (statx's STATX_MNT_ID) in this process's mount table;
// `path`, on that mount, names it in the error.
Result<MountEntry> mountEntryOf(uint64_t mountId, const std::string& path);

// The kind of the volume that holds `path`, from this process's mount table and, for a
// FUSE block mount, its device's boot sector where it can be read.
Result<VolumeKind> volumeKindAt(const std::string& path);

}  // namespace quorvel
