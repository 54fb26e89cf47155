/*
 * Serves a read-only FUSE volume from within the test process, with a single file whose bytes are
 * computed: zeros but for the markers. Requests arrive on the session's loop thread, where the
 * handlers find the volume through the session's user data. A read that ends at or below the gate
 * is answered there; one that reaches past it waits in waiting_ until openTo() raises the gate and
 * answers it from the caller's thread. mutex_ guards the gate and the waiting reads, and replies
 * are sent after it is released.
 */
#include "GatedFileVolume.h"

// Must come before the include, as it picks the libfuse interface the header declares.
#define FUSE_USE_VERSION 31
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {
namespace {

// The root folder has inode 1 (FUSE_ROOT_ID), so the file takes the next.
constexpr fuse_ino_t kFileInode = 2;
// Nothing here ever changes but the gate, which the kernel never sees.
constexpr double kForever = 3600;

GatedFileVolume& volumeOf(fuse_req_t request)
{
    // The pointer is the `this` given to fuse_session_new, so the volume must stay at its address
    // while the session lives.
    return *static_cast<GatedFileVolume*>(fuse_req_userdata(request));
}

struct stat attributes(const GatedFileVolume& volume, fuse_ino_t inode)
{
    struct stat st {};
    st.st_ino = inode;
    if (inode == FUSE_ROOT_ID) {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
    } else {
        st.st_mode = S_IFREG | 0444;
        st.st_nlink = 1;
        // The full length whatever the gate, so a reader plans for the whole file and waits for
        // bytes instead of meeting an early end.
        st.st_size = static_cast<off_t>(volume.length());
        st.st_blksize = 4096;
    }
    return st;
}

void lookUp(fuse_req_t request, fuse_ino_t parent, const char* name)
{
    const GatedFileVolume& volume = volumeOf(request);
    if (parent != FUSE_ROOT_ID || volume.name() != name) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    fuse_entry_param entry{};
    entry.ino = kFileInode;
    entry.attr = attributes(volume, kFileInode);
    entry.attr_timeout = kForever;
    entry.entry_timeout = kForever;
    fuse_reply_entry(request, &entry);
}

void getAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*)
{
    if (inode != FUSE_ROOT_ID && inode != kFileInode) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    const struct stat st = attributes(volumeOf(request), inode);
    fuse_reply_attr(request, &st, kForever);
}

void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info)
{
    if (inode != kFileInode) {
        // The root folder is the one other inode handed out, hence this error.
        fuse_reply_err(request, EISDIR);
        return;
    }
    if ((info->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(request, EROFS);
        return;
    }
    // Around the kernel's cache, so that no read is answered without asking the gate.
    info->direct_io = 1;
    fuse_reply_open(request, info);
}

void read(fuse_req_t request, fuse_ino_t, size_t size, off_t offset, fuse_file_info*)
{
    // The inode needs no check, as open() lets only the file through.
    volumeOf(request).read(request, size, static_cast<uint64_t>(offset));
}

// Builds the whole listing at each call and returns the slice the kernel asked for. The listing
// comes out the same every time, so offsets from an earlier call still fit.
void readFolder(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*)
{
    if (inode != FUSE_ROOT_ID) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    const GatedFileVolume& volume = volumeOf(request);
    const std::pair<const char*, fuse_ino_t> entries[] = {
        {".", FUSE_ROOT_ID}, {"..", FUSE_ROOT_ID}, {volume.name().c_str(), kFileInode}};
    std::vector<char> listing;
    for (const auto& [name, entryInode] : entries) {
        const struct stat st = attributes(volume, entryInode);
        // Without a buffer the call only measures the entry; the second call writes it. The offset
        // stored with an entry is where the next one begins, from which the kernel resumes.
        const size_t length = fuse_add_direntry(request, nullptr, 0, name, nullptr, 0);
        const size_t at = listing.size();
        listing.resize(at + length);
        fuse_add_direntry(request, listing.data() + at, length, name, &st,
                          static_cast<off_t>(listing.size()));
    }
    // An offset at the end leaves an empty slice, which tells the kernel that the folder is
    // finished.
    const size_t from = std::min(static_cast<size_t>(offset), listing.size());
    fuse_reply_buf(request, listing.data() + from, std::min(size, listing.size() - from));
}

}  // namespace

GatedFileVolume::GatedFileVolume(const std::string& name, uint64_t length,
                                 std::vector<uint64_t> markers)
    : name_(name), length_(length), markers_(std::move(markers)), file_(mountPoint_ / name)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        problem_ = "no /dev/fuse to use";
        return;
    }
    fuse_lowlevel_ops operations{};
    operations.lookup = lookUp;
    operations.getattr = getAttributes;
    operations.open = open;
    // Qualified because a plain `read` would name the member function here.
    operations.read = quorvel::test::read;
    operations.readdir = readFolder;
    char program[] = "quorvel-gated-file";
    char* argv[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    session_ = fuse_session_new(&args, &operations, sizeof operations, this);
    // The session keeps copies of what it took from the arguments, which it may have added to.
    fuse_opt_free_args(&args);
    if (!session_) {
        problem_ = "fuse_session_new failed";
        return;
    }
    if (fuse_session_mount(session_, mountPoint_.path().c_str()) != 0) {
        fuse_session_destroy(session_);
        // Cleared so that the destructor returns at once: no loop was started, and the session is
        // already destroyed.
        session_ = nullptr;
        problem_ = "mounting at " + mountPoint_.path() + " failed";
        return;
    }
    // One thread answers every request; a held read is queued and answered later from the
    // test's thread, so the volume keeps answering meanwhile.
    loop_ = std::thread([session = session_] { fuse_session_loop(session); });
}

GatedFileVolume::~GatedFileVolume()
{
    if (!session_)
        return;
    // Held reads need a live session for their replies, so the gate opens before the session is
    // ended.
    openFully();
    fuse_session_exit(session_);
    // Once unmounted the kernel ends the connection, and the loop with it.
    fuse_session_unmount(session_);
    // The loop uses the session until it returns, so it is joined before the session is destroyed.
    loop_.join();
    fuse_session_destroy(session_);
}

void GatedFileVolume::read(fuse_req* request, size_t size, uint64_t offset)
{
    const HeldRead read{request, size, offset};
    {
        // The test and the queueing share one lock; otherwise openTo() could raise the gate
        // between them and leave this read waiting.
        std::lock_guard lock(mutex_);
        // The end is capped at the length, so a large read at the tail needs no gate beyond the
        // file. With length 100 and gate 50, bytes 0 to 49 are answered, while 4096 bytes asked at
        // 0 wait for gate 100.
        if (std::min(offset + size, length_) > gate_) {
            waiting_.push_back(read);
            held_.notify_all();
            return;
        }
    }
    answer(read);
}

// Uses no state that mutex_ guards, so both the loop thread and the caller of openTo() can run it.
// Each request gets exactly one reply.
void GatedFileVolume::answer(const HeldRead& read) const
{
    // A read at or past the end gets 0 bytes, which readers take as the end of the file.
    const size_t size = read.offset < length_
                            ? static_cast<size_t>(
                                  std::min<uint64_t>(read.size, length_ - read.offset))
                            : 0;
    std::vector<char> bytes(size, 0);
    // The same marker values as makeSparseRange writes, so the file equals a sparse one made with
    // the same length and markers.
    for (uint64_t marker : markers_) {
        if (marker >= read.offset && marker < read.offset + size)
            bytes[marker - read.offset] = static_cast<char>(0x5A ^ (marker & 0xFF));
    }
    fuse_reply_buf(read.request, bytes.data(), size);
}

void GatedFileVolume::openTo(uint64_t offset)
{
    std::vector<HeldRead> due;
    {
        std::lock_guard lock(mutex_);
        // The gate only rises and stops at the length: with length 100, openTo(200) gives 100, and
        // a later openTo(30) changes nothing.
        gate_ = std::max(gate_, std::min(offset, length_));
        // The condition is the exact opposite of the one in read(), so no read is both let through
        // and held. The stable partition keeps the order of arrival.
        const auto stillHeld = std::stable_partition(
            waiting_.begin(), waiting_.end(), [&](const HeldRead& read) {
                return std::min(read.offset + read.size, length_) <= gate_;
            });
        due.assign(waiting_.begin(), stillHeld);
        waiting_.erase(waiting_.begin(), stillHeld);
    }
    for (const HeldRead& read : due)
        answer(read);
}

uint64_t GatedFileVolume::gate() const
{
    std::lock_guard lock(mutex_);
    return gate_;
}

// Returns at once if a read is already held, and false if none comes within two minutes.
bool GatedFileVolume::waitUntilHeld() const
{
    std::unique_lock lock(mutex_);
    return held_.wait_for(lock, std::chrono::minutes(2), [&] { return !waiting_.empty(); });
}

}  // namespace quorvel::test
