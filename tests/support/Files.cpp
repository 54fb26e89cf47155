/*
 * Makes, reads and compares files for tests, from short strings held in memory to sparse files of
 * gigabytes. The sparse makers go through makeSparseRange, which takes marker offsets counted in
 * the whole file, so one list of markers yields both a whole file and the parts that match it.
 * sameContent then compares parts with a whole by jumping from data to data instead of reading the
 * holes.
 */
#include "Files.h"

#include "engine/OutputLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {

// The bytes follow from the seed alone, so the same seed gives the same bytes again and a shorter
// length gives a prefix of a longer one.
std::string patternBytes(uint64_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly: the lowest
        // one merely alternates.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses lstat, so a symbolic link counts even when its target is gone. Any failure of the call
// reads as absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The logical size, holes included; a symbolic link is followed to its target.
uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return static_cast<uint64_t>(st.st_size);
}

std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // The iterator gives entries in no set order. Sorting is by bytes, so "10" comes before "9".
    std::sort(names.begin(), names.end());
    return names;
}

// A missing part throws out of readFile, and a count of 0 gives an empty string.
std::string joinParts(const std::string& folder, int64_t count)
{
    std::string joined;
    for (int64_t index = 0; index < count; ++index)
        joined += readFile(partPath(folder, index));
    return joined;
}

void makeSparseRange(const std::string& path, uint64_t base, uint64_t length,
                     const std::vector<uint64_t>& markers)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate sets the length without writing data, which leaves the whole file a hole until the
    // markers go in.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0)
        throw std::runtime_error("cannot make " + path);
    for (uint64_t offset : markers) {
        // Markers outside the range are skipped rather than refused, so a caller can pass the list
        // of the whole file for every part.
        if (offset < base || offset >= base + length)
            continue;
        // The byte depends on its offset in the whole file, so a shifted range shows.
        const char marker = static_cast<char>(0x5A ^ (offset & 0xFF));
        // The place is relative to the range, the value is not: with base 4096, marker 5000 lands
        // at 904 and holds 0x5A ^ 0x88 = 0xD2.
        if (::pwrite(fd, &marker, 1, static_cast<off_t>(offset - base)) != 1)
            throw std::runtime_error("cannot mark " + path);
    }
    ::close(fd);
}

void makeSparseFile(const std::string& path, uint64_t length, const std::vector<uint64_t>& markers)
{
    makeSparseRange(path, 0, length, markers);
}

void makeSparseParts(const std::string& folder, uint64_t partSize, uint64_t length,
                     const std::vector<uint64_t>& markers)
{
    // An existing folder makes mkdir fail, so parts never mix with those of an earlier call.
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + folder);
    // Makes at least two parts, even when one would hold everything. `partSize` must not be 0, or
    // `base` would never reach `length`.
    for (uint64_t base = 0, index = 0; base < length || index < 2; base += partSize, ++index) {
        // The inner min keeps the subtraction from wrapping once `base` is past the end. Length 10
        // in parts of 4 gives 4, 4 and 2; length 3 gives 3 and then an empty part.
        const uint64_t partLength = std::min(partSize, length - std::min(base, length));
        makeSparseRange(partPath(folder, static_cast<int64_t>(index)), base, partLength, markers);
    }
}

namespace {

// A file opened twice for reading: around the page cache, where whole aligned blocks are
// read, because on this kind of machine filling the cache costs several times the disk's
// own time and gigabytes are compared; and through it for the rest.
class ComparedFile {
public:
    // The direct open may fail where the file system has no O_DIRECT; readAt then uses the cached
    // descriptor, which is the one isOpen() asks about.
    explicit ComparedFile(const std::string& path)
        : cached_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          direct_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT))
    {
    }
    ~ComparedFile()
    {
        for (int fd : {cached_, direct_})
            if (fd >= 0)
                ::close(fd);
    }
    ComparedFile(const ComparedFile&) = delete;
    ComparedFile& operator=(const ComparedFile&) = delete;

    bool isOpen() const { return cached_ >= 0; }

    // The first offset at or after `from` that holds data, or `end` when only holes are left.
    uint64_t nextData(uint64_t from, uint64_t end) const
    {
        const off_t found = ::lseek(cached_, static_cast<off_t>(from), SEEK_DATA);
        // SEEK_DATA fails when no data follows, which reads as `end`. Data found beyond the range
        // is clamped to `end` too.
        return found < 0 ? end : std::min<uint64_t>(static_cast<uint64_t>(found), end);
    }

    // Reads exactly `length` bytes at `offset` into `into`, which is aligned to kBlock and
    // has room for `length` rounded up to it.
    bool readAt(char* into, size_t length, uint64_t offset) const
    {
        if (direct_ >= 0 && offset % kBlock == 0) {
            // O_DIRECT wants whole blocks, so 5000 bytes are asked for as 8192. At the end of the
            // file the kernel returns just the 5000, which is enough.
            const size_t rounded = (length + kBlock - 1) / kBlock * kBlock;
            const ssize_t got = ::pread(direct_, into, rounded, static_cast<off_t>(offset));
            if (got >= static_cast<ssize_t>(length))
                return true;
            // A short read means the file ended early, and the cached descriptor would find the
            // same. An error falls through to it instead.
            if (got >= 0)
                return false;
        }
        return ::pread(cached_, into, length, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(length);
    }

    static constexpr size_t kBlock = 4096;

private:
    int cached_;
    int direct_;
};

struct AlignedBuffer {
    // aligned_alloc wants a size that is a multiple of the alignment; the windows of sameRange are
    // 1024 blocks.
    explicit AlignedBuffer(size_t size)
        : bytes(static_cast<char*>(std::aligned_alloc(ComparedFile::kBlock, size)))
    {
        if (!bytes)
            throw std::runtime_error("cannot allocate a buffer to compare");
    }
    ~AlignedBuffer() { std::free(bytes); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    char* bytes;
};

// Compares [0, length) of `a` with [base, base + length) of `b`, reading only where either
// holds data: holes read as zeros in both.
bool sameRange(const ComparedFile& a, const ComparedFile& b, uint64_t base, uint64_t length)
{
    constexpr uint64_t kWindow = 4 << 20;
    // Allocated once per thread and used again by later calls, so comparing many parts costs two
    // buffers, and threads do not share them.
    static thread_local AlignedBuffer x(kWindow), y(kWindow);
    for (uint64_t pos = 0; pos < length;) {
        // Both positions are counted from the start of the part. If `a` has data next at 8192 and
        // `b` at base + 4096, the window starts at 4096, since data facing a hole may differ from
        // zeros.
        const uint64_t start = std::min(a.nextData(pos, length),
                                        b.nextData(base + pos, base + length) - base);
        if (start >= length)
            return true;
        const size_t window = static_cast<size_t>(std::min(kWindow, length - start));
        if (!a.readAt(x.bytes, window, start) || !b.readAt(y.bytes, window, base + start) ||
            !std::equal(x.bytes, x.bytes + window, y.bytes))
            return false;
        pos = start + window;
    }
    return true;
}

}  // namespace

// The order of the parts matters. An empty list matches only an empty file.
bool sameContent(const std::vector<std::string>& parts, const std::string& whole)
{
    const ComparedFile wholeFile(whole);
    if (!wholeFile.isOpen())
        return false;
    const uint64_t wholeSize = fileSize(whole);
    uint64_t base = 0;
    for (const std::string& part : parts) {
        const ComparedFile partFile(part);
        if (!partFile.isOpen())
            return false;
        const uint64_t length = fileSize(part);
        // The size is checked before the bytes, so sameRange never looks past the end of the
        // whole.
        if (base + length > wholeSize || !sameRange(partFile, wholeFile, base, length))
            return false;
        base += length;
    }
    // Parts that match but stop short of the end of the whole file are caught here.
    return base == wholeSize;
}

uint64_t freeBytesAt(const std::string& path)
{
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, without those reserved for root. A
    // failed statvfs gives 0 above, the same as a full volume.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

size_t cachedPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // An empty file cannot be mapped, so it is answered here with 0, as is a file that cannot be
    // opened.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const auto length = static_cast<size_t>(st.st_size);
    // Mapping alone reads no page in, so the count is not changed by taking it.
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    // mincore fills one byte per page, a partial last page included: 5000 bytes need 2 entries.
    // Bit 0 of each tells whether the page is resident.
    std::vector<unsigned char> resident((length + 4095) / 4096);
    if (map == MAP_FAILED || ::mincore(map, length, resident.data()) != 0)
        throw std::runtime_error("mincore " + path);
    ::munmap(map, length);
    return static_cast<size_t>(std::count_if(resident.begin(), resident.end(),
                                             [](unsigned char page) { return page & 1; }));
}

void waitPastChangeTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    const auto past = [&] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Strictly later, because a change made within the same clock step would get an equal time
        // and go unnoticed.
        return now.tv_sec > st.st_ctim.tv_sec ||
               (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec);
    };
    for (int waited = 0; !past(); ++waited) {
        // After 10000 sleeps of a millisecond, at least ten seconds, the wait gives up, as with a
        // change time that lies in the future.
        if (waited == 10000)
            throw std::runtime_error("the clock of file times never passed that of " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace quorvel::test
