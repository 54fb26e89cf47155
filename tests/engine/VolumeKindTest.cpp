// What the mount table says of a volume, read the way a card's name rules and archive
// attribute depend on it.
#include "platform/VolumeKind.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Three groups of literal examples pin down how a volume's rules are found, with no real mount or
// device needed. parseMountInfoLine cuts a mount-table line into fields, of which the type is what
// classifyMount starts from. formatFromBootSector returns an optional format, the same shape as
// classifyMount's second argument, so a nullopt there leaves the type alone to decide.
TEST(VolumeKind, TheMountTypeAndFuseSubtypeDecideTheRules)
{
    struct Case {
        const char* type;
        std::optional<VolumeFormat> deviceSays;
        VolumeFormat format;
        bool throughFuse;
        // True for vfat alone: the rows that reach FAT through FUSE expect false.
        bool canSetArchive;
        std::optional<uint64_t> largestFile;
    };
    // 4,294,967,295 bytes: FAT keeps a file's size in 32 bits.
    constexpr uint64_t fat = (1ull << 32) - 1;
    // 2,147,483,647 bytes, the signed 32-bit maximum, expected for fuse.fusefat only; FAT behind
    // plain fuseblk keeps the larger limit.
    constexpr uint64_t fusefat = (1ull << 31) - 1;
    const Case cases[] = {
        {"ext4", {}, VolumeFormat::posix, false, false, {}},
        {"xfs", {}, VolumeFormat::posix, false, false, {}},
        {"btrfs", {}, VolumeFormat::posix, false, false, {}},
        {"vfat", {}, VolumeFormat::fat, false, true, fat},
        {"exfat", {}, VolumeFormat::exfat, false, false, {}},
        {"ntfs3", {}, VolumeFormat::unknown, false, false, {}},
        {"fuse.fusefat", {}, VolumeFormat::fat, true, false, fusefat},
        {"fuse.ext4", {}, VolumeFormat::posix, true, false, {}},
        {"fuse.sshfs", {}, VolumeFormat::posix, true, false, {}},
        {"fuse.gvfsd-fuse", {}, VolumeFormat::unknown, true, false, {}},
        {"fuseblk.exfat", {}, VolumeFormat::exfat, true, false, {}},
        // exfat-fuse and ntfs-3g both mount as plain fuseblk: the device tells which.
        {"fuseblk", VolumeFormat::exfat, VolumeFormat::exfat, true, false, {}},
        {"fuseblk", VolumeFormat::fat, VolumeFormat::fat, true, false, fat},
        {"fuseblk", {}, VolumeFormat::unknown, true, false, {}},
        // bindfs names no subtype.
        {"fuse", {}, VolumeFormat::unknown, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const VolumeKind kind = classifyMount(c.type, c.deviceSays);
        EXPECT_EQ(kind.type, c.type);
        EXPECT_EQ(kind.format, c.format);
        // An unknown format counts as having FAT names too: ntfs3 is unknown, so the stricter
        // naming applies to it.
        EXPECT_EQ(kind.hasFatNames(), c.format != VolumeFormat::posix);
        EXPECT_EQ(kind.throughFuse, c.throughFuse);
        EXPECT_EQ(kind.canSetArchiveAttribute(), c.canSetArchive);
        EXPECT_EQ(kind.largestFile, c.largestFile);
    }
}

TEST(VolumeKind, TheBootSectorTellsFatFromExfat)
{
    // strlen leaves out the terminator, so exactly the eight padded characters land at the offset
    // and the other bytes stay zero.
    const auto sector = [](size_t offset, const char* text, bool signed55AA = true) {
        std::array<unsigned char, 512> bytes{};
        std::memcpy(bytes.data() + offset, text, std::strlen(text));
        if (signed55AA) {
            bytes[510] = 0x55;
            bytes[511] = 0xAA;
        }
        return bytes;
    };
    EXPECT_EQ(formatFromBootSector(sector(3, "EXFAT   ")), VolumeFormat::exfat);
    EXPECT_EQ(formatFromBootSector(sector(82, "FAT32   ")), VolumeFormat::fat);
    // FAT16 has a shorter header than FAT32, so its type text sits at 54 instead of 82.
    EXPECT_EQ(formatFromBootSector(sector(54, "FAT16   ")), VolumeFormat::fat);
    EXPECT_EQ(formatFromBootSector(sector(3, "NTFS    ")), std::nullopt);
    EXPECT_EQ(formatFromBootSector(sector(3, "EXFAT   ", false)), std::nullopt);
    // Shorter than a sector: bytes 510 and 511 do not exist and must not be read.
    EXPECT_EQ(formatFromBootSector(std::array<unsigned char, 100>{}), std::nullopt);
}

TEST(VolumeKind, MountInfoLinesGiveTheIdRootMountPointTypeAndSourceUnescaped)
{
    // The tags before the lone "-" vary in number, here two, so type and source are counted from
    // the dash. \040 is octal for 32, a space.
    const auto entry = parseMountInfoLine(
        "53 32 7:0 / /media/my\\040card rw,nosuid shared:7 master:1 - fuseblk /dev/loop0 "
        "rw,user_id=0");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mountId, 53u);
    EXPECT_EQ(entry->type, "fuseblk");
    EXPECT_EQ(entry->source, "/dev/loop0");
    EXPECT_EQ(entry->root, "/");
    EXPECT_EQ(entry->mountPoint, "/media/my card");
    // No tags at all, and a root other than "/", as a bind mount of a single file gives.
    const auto bound = parseMountInfoLine(
        "61 32 254:0 /card/Game_split.nsp /mnt/b rw - ext4 /dev/vda rw");
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->root, "/card/Game_split.nsp");
    EXPECT_EQ(bound->mountPoint, "/mnt/b");
    const auto spaced = parseMountInfoLine("50 32 0:44 / /m rw - fuse.fusefat /var/a\\040b.img rw");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->type, "fuse.fusefat");
    EXPECT_EQ(spaced->source, "/var/a b.img");
    // In turn: empty, no dash, a mount id that is no number, and nothing after the dash.
    for (const char* broken :
         {"", "53 32 7:0 / /m rw", "x 32 7:0 / /m rw - ext4 /dev/sda1 rw", "53 32 7:0 / /m rw -"})
        EXPECT_FALSE(parseMountInfoLine(broken)) << broken;
}

}  // namespace
}  // namespace quorvel
