/*
 * Formats and mounts a small FUSE volume with command-line tools, and takes it down again in the
 * reverse order. The constructor checks what the mount needs, makes the image, mounts it and finds
 * the daemon's process; a step that fails leaves its reason in problem_ and ends the construction
 * early. What has been set up so far is kept in mounted_, beneath_ and loopDevice_, which
 * unmount() reads and clears, so it can run after a partial setup and more than once. The signals
 * to the daemon and the waits for its end rest on the process found at mount time.
 */
#include "FuseVolume.h"

#include "Files.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::test {
namespace {

struct Tool {
    const char* command;
    const char* package;
};

// The constructor looks for these in order and reports the first one missing, so the list must
// name each command the mount of that kind runs.
std::vector<Tool> toolsFor(FuseKind kind)
{
    switch (kind) {
    case FuseKind::fat32: return {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}};
    case FuseKind::exfat:
        return {
            {"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}};
    case FuseKind::ext4: return {{"mkfs.ext4", "e2fsprogs"}, {"fuse2fs", "fuse2fs"}};
    case FuseKind::bindfs: return {{"bindfs", "bindfs"}};
    case FuseKind::bindfsOverFat32:
        return {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}, {"bindfs", "bindfs"}};
    }
    return {};
}

bool run(const std::string& command)
{
    // std::system returns a wait status, so a command that is killed or not found counts as
    // failed, like one that exits non-zero.
    return std::system(command.c_str()) == 0;
}

std::string shellQuoted(const std::string& path)
{
    // Spaces and other special characters pass through unchanged, but the path must hold no single
    // quote, which would end the quoting.
    return "'" + path + "'";
}

// What a command printed on both outputs, and whether it exited 0.
std::pair<bool, std::string> runCapturing(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {false, "popen failed"};
    std::array<char, 4096> buffer{};
    // Reads to the end of the output before pclose, so the command is never cut off while it still
    // prints.
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        text.append(buffer.data(), got);
    return {::pclose(pipe) == 0, text};
}

bool isMountPoint(const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The fifth field is the mount point, compared as text: `path` must be spelled as the
        // kernel lists it. Reading the table does not touch the volume itself, so a daemon that
        // does not answer cannot block this.
        if (fields >> id >> parent >> device >> root >> mountPoint && mountPoint == path)
            return true;
    }
    return false;
}

// The process whose arguments name the mount point: the daemon that serves it.
pid_t daemonServing(const std::string& mountPoint)
{
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        // Arguments are separated by NUL bytes and must match whole, so a longer path that merely
        // begins with the mount point is no match. A process that ended meanwhile gives no
        // arguments and is passed over.
        for (std::string argument; std::getline(cmdline, argument, '\0');) {
            if (argument == mountPoint)
                return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

// Gone, or a zombie that nothing reaps yet: either way it wrote all it will.
bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The state is the third field, after the number and the command name; this reading needs a
    // command name without spaces.
    std::string id, command, state;
    if (!(stat >> id >> command >> state))
        return true;
    return state == "Z" || state == "X";
}

}  // namespace

void FuseVolume::killDaemon()
{
    // The test for 0 matters: kill() with process 0 would signal the test's own process group.
    // mounted_ stays set, as the dead mount still has to be removed.
    if (daemon_ == 0 || ::kill(daemon_, SIGKILL) != 0)
        return;
    for (int i = 0; i < 2000 && !hasEnded(daemon_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Resume before unmount(): a stopped daemon does not end, and unmount() would wait for it for some
// twenty seconds.
void FuseVolume::pauseDaemon()
{
    if (daemon_ != 0)
        ::kill(daemon_, SIGSTOP);
}

void FuseVolume::resumeDaemon()
{
    if (daemon_ != 0)
        ::kill(daemon_, SIGCONT);
}

FuseVolume::FuseVolume(FuseKind kind, uint64_t size, const std::string& under)
    : kind_(kind), work_(under)
{
    if (::geteuid() != 0) {
        problem_ = "not running as root";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        problem_ = "/dev/fuse is missing";
        return;
    }
    // Checked before anything is formatted or mounted, so a missing tool leaves nothing to undo
    // but the work folder.
    for (const Tool& tool : toolsFor(kind)) {
        if (!run(std::string("command -v ") + tool.command + " >/dev/null 2>&1")) {
            problem_ = std::string(tool.command) + " is missing (Debian package " + tool.package +
                       ")";
            return;
        }
    }
    mountPoint_ = work_ / "card";
    ::mkdir(mountPoint_.c_str(), 0755);
    image_ = work_ / "card.img";
    // The mkfs of each kind of image; a folder has none.
    const char* mkfs = kind == FuseKind::fat32 || kind == FuseKind::bindfsOverFat32
                           ? "mkfs.vfat -F 32"
                       : kind == FuseKind::exfat ? "mkfs.exfat"
                       : kind == FuseKind::ext4  ? "mkfs.ext4 -q -F"
                                                 : nullptr;
    if (mkfs) {
        // Sparse, so the volume takes up only the space that mkfs and the test really write.
        makeSparseFile(image_, size, {});
        if (!run(std::string(mkfs) + " " + shellQuoted(image_) + " >/dev/null 2>&1")) {
            problem_ = std::string(mkfs) + " failed";
            return;
        }
    }
    std::string mount;
    switch (kind) {
    case FuseKind::fat32:
        mount = "fusefat -o rw+ " + shellQuoted(image_) + " " + shellQuoted(mountPoint_);
        break;
    case FuseKind::exfat: {
        // exfat-fuse mounts block devices only.
        auto [attached, device] = runCapturing("losetup -f --show " + shellQuoted(image_));
        // losetup ends the device name with a newline, which would otherwise end up inside the
        // quoted mount command.
        while (!device.empty() && device.back() == '\n')
            device.pop_back();
        // The captured text also holds the error output, so the prefix is checked too: a message
        // ahead of the name is not taken for a device.
        if (!attached || device.rfind("/dev/", 0) != 0) {
            problem_ = "no loop device for the image: " + device;
            return;
        }
        // Kept before the mount is tried, so that unmount() detaches the device if the mount
        // fails.
        loopDevice_ = device;
        mount = "mount.exfat-fuse " + shellQuoted(loopDevice_) + " " + shellQuoted(mountPoint_);
        break;
    }
    case FuseKind::ext4:
        mount = "fuse2fs " + shellQuoted(image_) + " " + shellQuoted(mountPoint_);
        break;
    case FuseKind::bindfs:
        // From here image() names the source folder, where a test can reach the files without
        // passing through the mount.
        image_ = work_ / "underneath";
        ::mkdir(image_.c_str(), 0755);
        mount = "bindfs " + shellQuoted(image_) + " " + shellQuoted(mountPoint_);
        break;
    case FuseKind::bindfsOverFat32: {
        const std::string beneath = work_ / "fat";
        ::mkdir(beneath.c_str(), 0755);
        const std::string fat = "fusefat -o rw+ " + shellQuoted(image_) + " " +
                                shellQuoted(beneath);
        if (!run(fat + " >/dev/null 2>&1")) {
            problem_ = "the FUSE mount failed: " + fat;
            return;
        }
        // Set only once this mount succeeded, because unmount() takes a non-empty path as a mount
        // to remove.
        beneath_ = beneath;
        for (int i = 0; i < 1000 && !isMountPoint(beneath_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Looked up before bindfs starts: its arguments name this folder as well, and it could be
        // found in place of the fusefat daemon.
        beneathDaemon_ = daemonServing(beneath_);
        mount = "bindfs " + shellQuoted(beneath_) + " " + shellQuoted(mountPoint_);
        break;
    }
    }
    if (!run(mount + " >/dev/null 2>&1")) {
        problem_ = "the FUSE mount failed: " + mount;
        // mounted_ is still false, but a loop device or the mount beneath may already exist and is
        // released here.
        unmount();
        return;
    }
    // Set before the wait, so a mount that shows up late is still removed. If none came, umount2
    // answers EINVAL, which unmount() counts as gone.
    mounted_ = true;
    for (int i = 0; i < 1000 && !isMountPoint(mountPoint_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    daemon_ = daemonServing(mountPoint_);
    if (!isMountPoint(mountPoint_) || daemon_ == 0) {
        problem_ = "the FUSE mount did not appear: " + mount;
        unmount();
    }
}

FuseVolume::~FuseVolume()
{
    unmount();
}

void FuseVolume::unmount()
{
    if (mounted_) {
        // A file still open on it (a failed test's) keeps it busy: then it is detached.
        bool gone = false;
        for (int i = 0; i < 50 && !gone; ++i) {
            // errno is looked at only after a failure: EINVAL means nothing is mounted there,
            // ENOENT that the folder is gone. Other errors are tried again for about a second.
            gone = ::umount2(mountPoint_.c_str(), 0) == 0 || errno == EINVAL || errno == ENOENT;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!gone)
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        mounted_ = false;
        // The kernel may drop the mount before the daemon has finished writing to the image, so
        // its end is awaited, for about twenty seconds at most.
        for (int i = 0; i < 2000 && daemon_ != 0 && !hasEnded(daemon_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Comes after the upper mount, whose daemon keeps this one busy while it runs.
    if (!beneath_.empty()) {
        bool gone = false;
        for (int i = 0; i < 50 && !gone; ++i) {
            gone = ::umount2(beneath_.c_str(), 0) == 0 || errno != EBUSY;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!gone)
            ::umount2(beneath_.c_str(), MNT_DETACH);
        beneath_.clear();
        for (int i = 0; i < 2000 && beneathDaemon_ != 0 && !hasEnded(beneathDaemon_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Last, since the daemon of the exFAT mount has the device open until it ends.
    if (!loopDevice_.empty()) {
        run("losetup -d " + shellQuoted(loopDevice_) + " >/dev/null 2>&1");
        loopDevice_.clear();
    }
}

// Leaves the volume unmounted, and nothing here mounts it again, so call it when the test is done
// with the files.
std::string FuseVolume::checkImage()
{
    unmount();
    std::string command;
    switch (kind_) {
    case FuseKind::fat32:
    case FuseKind::bindfsOverFat32: command = "fsck.vfat -n "; break;
    case FuseKind::exfat: command = "fsck.exfat -n "; break;
    case FuseKind::ext4: command = "e2fsck -fn "; break;
    // A plain folder has no image to check, so the answer is empty, the same as for a clean one.
    case FuseKind::bindfs: return {};
    }
    auto [clean, said] = runCapturing(command + shellQuoted(image_));
    // A check that cannot be started also exits non-zero, and the shell's message is then returned
    // instead of an empty string.
    return clean ? std::string() : said;
}

}  // namespace quorvel::test
