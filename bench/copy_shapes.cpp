// The shapes a copy around the page cache could take, for bench/shapes.sh to measure
// against each other on the same disk: how many bytes one read or write moves (the run
// in which reading and writing alternate), and whether a reader thread reads ahead of the
// writer through a ring of buffers, so that a read and a write are in flight at once, or
// io_uring keeps several reads and several writes in flight over a ring of buffers.
//
//   copy_shapes serial RUN FILE FOLDER PART
//   copy_shapes ring RUN BUFFERS FILE FOLDER PART
//   copy_shapes uring RUN BUFFERS[/GROUP] FILE FOLDER PART
//   copy_shapes behind RUN LAG FILE FOLDER PART
//   copy_shapes cached RUN LAG FILE FOLDER PART
//   copy_shapes dontcache RUN LAG FILE FOLDER PART
//   copy_shapes presized RUN BUFFERS[/GROUP] FILE FOLDER PART
//   copy_shapes reserved RUN BUFFERS FILE FOLDER PART
//
// "behind" reads around the page cache with a reader thread ahead over two buffers of
// RUN, and writes through the cache: each run's write-back is started as soon as it is
// written, and the run LAG runs back is waited for and dropped from the cache, so at most
// LAG runs are dirty or in flight. "cached" does the same, also reading through the cache
// (the kernel's read-ahead) and dropping what it read. "dontcache" reads as "behind" does
// and leaves the write-back to the kernel's uncached buffered writes (RWF_DONTCACHE, Linux
// 6.14 on), which start it at each write and drop the pages once written; LAG is unused.
// Splits FILE into FOLDER/00, 01, … of PART bytes the way a split a copy does (O_DIRECT
// both ways, every part and the folder synced). RUN and PART take a K or M suffix; the
// file, RUN and PART must be multiples of 4 KiB.
#include "platform/DirectMode.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <liburing.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using quorvel::AlignedBuffer;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "copy_shapes: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

uint64_t bytesOf(const char* text)
{
    char* end = nullptr;
    uint64_t value = std::strtoull(text, &end, 10);
    if (*end == 'K')
        value <<= 10;
    else if (*end == 'M')
        value <<= 20;
    if (value == 0 || !quorvel::isDirectAligned(value)) {
        errno = EINVAL;
        fail(std::string("size ") + text);
    }
    return value;
}

// One read or one write of the schedule: `length` bytes at `offset` of the file, into
// part `part` at `partOffset`. Runs never cross a part.
struct Run {
    uint64_t offset;
    uint64_t length;
    size_t part;
    uint64_t partOffset;
};

std::vector<Run> scheduleOf(uint64_t size, uint64_t partSize, uint64_t runSize)
{
    std::vector<Run> runs;
    for (uint64_t offset = 0; offset < size;) {
        const uint64_t partEnd = std::min(size, (offset / partSize + 1) * partSize);
        const uint64_t length = std::min(runSize, partEnd - offset);
        runs.push_back({offset, length, static_cast<size_t>(offset / partSize), offset % partSize});
        offset += length;
    }
    return runs;
}

void readRun(int in, char* buffer, const Run& run)
{
    for (uint64_t done = 0; done < run.length;) {
        const ssize_t got = ::pread(in, buffer + done, run.length - done,
                                    static_cast<off_t>(run.offset + done));
        if (got <= 0)
            fail("read");
        done += static_cast<uint64_t>(got);
    }
}

// With `flags` for pwritev2 (RWF_DONTCACHE), or none.
void writeRun(const std::vector<int>& parts, const char* buffer, const Run& run, int flags = 0)
{
    for (uint64_t done = 0; done < run.length;) {
        iovec bytes{const_cast<char*>(buffer + done), run.length - done};
        const ssize_t put = ::pwritev2(parts[run.part], &bytes, 1,
                                       static_cast<off_t>(run.partOffset + done), flags);
        if (put <= 0)
            fail("write");
        done += static_cast<uint64_t>(put);
    }
}

void copySerial(int in, const std::vector<int>& parts, const std::vector<Run>& runs,
                uint64_t runSize)
{
    AlignedBuffer buffer(runSize);
    if (!buffer.data())
        fail("allocate");
    for (const Run& run : runs) {
        readRun(in, buffer.data(), run);
        writeRun(parts, buffer.data(), run);
    }
}

// The reader fills slot i % buffers with run i once the writer has emptied it.
void copyThroughRing(int in, const std::vector<int>& parts, const std::vector<Run>& runs,
                     uint64_t runSize, size_t buffers)
{
    std::vector<AlignedBuffer> ring;
    for (size_t i = 0; i < buffers; ++i) {
        ring.emplace_back(runSize);
        if (!ring.back().data())
            fail("allocate");
    }
    std::mutex mutex;
    std::condition_variable changed;
    size_t filled = 0;
    size_t emptied = 0;
    std::thread reader([&] {
        for (size_t i = 0; i < runs.size(); ++i) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return i - emptied < buffers; });
            }
            readRun(in, ring[i % buffers].data(), runs[i]);
            std::lock_guard lock(mutex);
            filled = i + 1;
            changed.notify_all();
        }
    });
    for (size_t i = 0; i < runs.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return filled > i; });
        }
        writeRun(parts, ring[i % buffers].data(), runs[i]);
        std::lock_guard lock(mutex);
        emptied = i + 1;
        changed.notify_all();
    }
    reader.join();
}

// Run i is read into slot i % buffers as soon as run i - buffers was written from it, and
// written as soon as its read completed, so up to BUFFERS requests are in flight, reads and
// writes mixed. With `group` runs to a transfer, a transfer's writes start only once all
// those of the transfer before completed, as when each transfer is one call that returns
// only when its bytes are written. Short transfers are taken as failures: the bench's
// files are whole blocks.
void copyThroughUring(int in, const std::vector<int>& parts, const std::vector<Run>& runs,
                      uint64_t runSize, size_t buffers, size_t group)
{
    AlignedBuffer bytes(runSize * buffers);
    if (!bytes.data())
        fail("allocate");
    io_uring ring{};
    if (const int code = io_uring_queue_init(static_cast<unsigned>(2 * buffers), &ring, 0);
        code < 0) {
        errno = -code;
        fail("io_uring_queue_init");
    }
    auto slotOf = [&](size_t run) { return bytes.data() + (run % buffers) * runSize; };
    // The top bit of the user data tells a write from a read.
    constexpr uint64_t kWrite = uint64_t{1} << 63;
    std::vector<bool> readDone(runs.size());
    std::vector<bool> writeDone(runs.size());
    size_t nextRead = 0;
    size_t nextWrite = 0;
    size_t written = 0;
    // Writes complete out of order: slots free up, and transfers are released, in order.
    size_t writtenInOrder = 0;
    while (written < runs.size()) {
        while (nextRead < runs.size() && nextRead < writtenInOrder + buffers) {
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            const Run& run = runs[nextRead];
            io_uring_prep_read(sqe, in, slotOf(nextRead), static_cast<unsigned>(run.length),
                               run.offset);
            io_uring_sqe_set_data64(sqe, nextRead++);
        }
        const size_t released = group ? (writtenInOrder / group + 1) * group : runs.size();
        while (nextWrite < runs.size() && nextWrite < released && readDone[nextWrite]) {
            io_uring_sqe* sqe = io_uring_get_sqe(&ring);
            const Run& run = runs[nextWrite];
            io_uring_prep_write(sqe, parts[run.part], slotOf(nextWrite),
                                static_cast<unsigned>(run.length), run.partOffset);
            io_uring_sqe_set_data64(sqe, nextWrite++ | kWrite);
        }
        if (io_uring_submit_and_wait(&ring, 1) < 0)
            fail("io_uring_submit_and_wait");
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_for_each_cqe(&ring, head, cqe)
        {
            ++seen;
            const uint64_t data = io_uring_cqe_get_data64(cqe);
            const size_t index = data & ~kWrite;
            if (cqe->res < 0 || static_cast<uint64_t>(cqe->res) != runs[index].length) {
                errno = cqe->res < 0 ? -cqe->res : EIO;
                fail(data & kWrite ? "write" : "read");
            }
            if (data & kWrite) {
                writeDone[index] = true;
                ++written;
            } else {
                readDone[index] = true;
            }
        }
        io_uring_cq_advance(&ring, seen);
        while (writtenInOrder < runs.size() && writeDone[writtenInOrder])
            ++writtenInOrder;
    }
    io_uring_queue_exit(&ring);
}

// Starts the write-back of the run just written, and waits for the one `lag` runs back,
// then drops it from the cache, so the cache holds no more than `lag` runs of the copy.
class WriteBehind {
public:
    WriteBehind(const std::vector<int>& parts, const std::vector<Run>& runs, size_t lag)
        : parts_(parts), runs_(runs), lag_(std::max<size_t>(1, lag))
    {
    }

    void written(size_t index)
    {
        const Run& run = runs_[index];
        if (::sync_file_range(parts_[run.part], static_cast<off_t>(run.partOffset),
                              static_cast<off_t>(run.length), SYNC_FILE_RANGE_WRITE) != 0)
            fail("start a write-back");
        if (index >= lag_)
            settle(index - lag_);
    }

    void finish()
    {
        for (size_t index = runs_.size() > lag_ ? runs_.size() - lag_ : 0; index < runs_.size();
             ++index)
            settle(index);
    }

private:
    void settle(size_t index)
    {
        const Run& run = runs_[index];
        if (::sync_file_range(parts_[run.part], static_cast<off_t>(run.partOffset),
                              static_cast<off_t>(run.length),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            fail("wait for a write-back");
        if (::posix_fadvise(parts_[run.part], static_cast<off_t>(run.partOffset),
                            static_cast<off_t>(run.length), POSIX_FADV_DONTNEED) != 0)
            fail("drop written pages");
    }

    const std::vector<int>& parts_;
    const std::vector<Run>& runs_;
    size_t lag_;
};

// Direct reads on a thread one run ahead, over two buffers; the writes with `flags`, and
// followed by `behind`'s write-back where it is given.
void copyReadingAhead(int in, const std::vector<int>& parts, const std::vector<Run>& runs,
                      uint64_t runSize, int flags, WriteBehind* behind)
{
    AlignedBuffer first(runSize);
    AlignedBuffer second(runSize);
    if (!first.data() || !second.data())
        fail("allocate");
    char* halves[2] = {first.data(), second.data()};
    readRun(in, halves[0], runs[0]);
    for (size_t i = 0; i < runs.size(); ++i) {
        std::thread reader;
        if (i + 1 < runs.size())
            reader = std::thread([&, i] { readRun(in, halves[(i + 1) % 2], runs[i + 1]); });
        writeRun(parts, halves[i % 2], runs[i], flags);
        if (behind)
            behind->written(i);
        if (reader.joinable())
            reader.join();
    }
    if (behind)
        behind->finish();
}

void copyCached(int in, const std::vector<int>& parts, const std::vector<Run>& runs,
                uint64_t runSize, size_t lag)
{
    AlignedBuffer buffer(runSize);
    if (!buffer.data())
        fail("allocate");
    if (::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL) != 0)
        fail("advise sequential reads");
    WriteBehind behind(parts, runs, lag);
    for (size_t i = 0; i < runs.size(); ++i) {
        readRun(in, buffer.data(), runs[i]);
        if (::posix_fadvise(in, static_cast<off_t>(runs[i].offset),
                            static_cast<off_t>(runs[i].length), POSIX_FADV_DONTNEED) != 0)
            fail("drop read pages");
        writeRun(parts, buffer.data(), runs[i]);
        behind.written(i);
    }
    behind.finish();
}

}  // namespace

int main(int argc, char** argv)
{
    // "presized" gives each part its length before writing it: a direct write that
    // lengthens a file waits for the one before it on ext4, one that does not can overlap.
    const bool sized = argc == 7 && std::strcmp(argv[1], "presized") == 0;
    const bool uring = sized || (argc == 7 && std::strcmp(argv[1], "uring") == 0);
    // "reserved" is "ring" into parts whose blocks are allocated first past their end
    // (FALLOC_FL_KEEP_SIZE): their length still grows only with what is written.
    const bool reserved = argc == 7 && std::strcmp(argv[1], "reserved") == 0;
    const bool behind = argc == 7 && std::strcmp(argv[1], "behind") == 0;
    const bool cached = argc == 7 && std::strcmp(argv[1], "cached") == 0;
    const bool uncached = argc == 7 && std::strcmp(argv[1], "dontcache") == 0;
    const bool throughCache = behind || cached || uncached;
    const bool ring = uring || throughCache || reserved ||
                      (argc == 7 && std::strcmp(argv[1], "ring") == 0);
    if (!ring && !(argc == 6 && std::strcmp(argv[1], "serial") == 0)) {
        std::fprintf(stderr, "usage: copy_shapes serial RUN FILE FOLDER PART\n"
                             "       copy_shapes ring RUN BUFFERS FILE FOLDER PART\n"
                             "       copy_shapes uring RUN BUFFERS FILE FOLDER PART\n"
                             "       copy_shapes behind RUN LAG FILE FOLDER PART\n"
                             "       copy_shapes cached RUN LAG FILE FOLDER PART\n"
                             "       copy_shapes dontcache RUN LAG FILE FOLDER PART\n"
                             "       copy_shapes presized RUN BUFFERS FILE FOLDER PART\n"
                             "       copy_shapes reserved RUN BUFFERS FILE FOLDER PART\n");
        return 2;
    }
    const int first = ring ? 4 : 3;
    const uint64_t runSize = bytesOf(argv[2]);
    const std::string file = argv[first];
    const std::string folder = argv[first + 1];
    const uint64_t partSize = bytesOf(argv[first + 2]);

    const int in = ::open(file.c_str(), O_RDONLY | (cached ? 0 : O_DIRECT) | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0)
        fail(file);
    const auto size = static_cast<uint64_t>(st.st_size);
    if (!quorvel::isDirectAligned(size)) {
        errno = EINVAL;
        fail(file + " is not a whole number of 4 KiB blocks");
    }
    std::vector<int> parts;
    for (uint64_t offset = 0; offset < size; offset += partSize) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02zu", parts.size());
        const std::string path = folder + name;
        const int part = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | (throughCache ? 0 : O_DIRECT) | O_CLOEXEC,
            0666);
        if (part < 0)
            fail(path);
        const auto partLength = static_cast<off_t>(std::min(partSize, size - offset));
        if (sized && ::ftruncate(part, partLength) != 0)
            fail("size " + path);
        if (reserved && ::fallocate(part, FALLOC_FL_KEEP_SIZE, 0, partLength) != 0)
            fail("reserve " + path);
        parts.push_back(part);
    }
    const std::vector<Run> runs = scheduleOf(size, partSize, runSize);
    if (uncached) {
#ifndef RWF_DONTCACHE
        constexpr int RWF_DONTCACHE = 0x80;
#endif
        copyReadingAhead(in, parts, runs, runSize, RWF_DONTCACHE, nullptr);
    } else if (behind) {
        WriteBehind writeBehind(parts, runs, std::strtoul(argv[3], nullptr, 10));
        copyReadingAhead(in, parts, runs, runSize, 0, &writeBehind);
    } else if (cached) {
        copyCached(in, parts, runs, runSize, std::strtoul(argv[3], nullptr, 10));
    } else if (uring) {
        char* group = nullptr;
        const size_t buffers = std::max<size_t>(2, std::strtoul(argv[3], &group, 10));
        copyThroughUring(in, parts, runs, runSize, buffers,
                         *group == '/' ? std::strtoul(group + 1, nullptr, 10) : 0);
    } else if (ring) {
        copyThroughRing(in, parts, runs, runSize,
                        std::max<size_t>(2, std::strtoul(argv[3], nullptr, 10)));
    } else {
        copySerial(in, parts, runs, runSize);
    }
    for (const int part : parts)
        if (::fsync(part) != 0 || ::close(part) != 0)
            fail("sync a part");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        fail(folder);
    return 0;
}
