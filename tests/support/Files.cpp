#include "Files.h"

#include "engine/OutputLayout.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvel::test {

std::string patternBytes(uint64_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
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

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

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
    std::sort(names.begin(), names.end());
    return names;
}

std::string joinParts(const std::string& folder, int64_t count)
{
    std::string joined;
    for (int64_t index = 0; index < count; ++index)
        joined += readFile(partPath(folder, index));
    return joined;
}

void makeSparseFile(const std::string& path, uint64_t length, const std::vector<uint64_t>& markers)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0)
        throw std::runtime_error("cannot make " + path);
    for (uint64_t offset : markers) {
        const char marker = static_cast<char>(0x5A ^ (offset & 0xFF));
        if (::pwrite(fd, &marker, 1, static_cast<off_t>(offset)) != 1)
            throw std::runtime_error("cannot mark " + path);
    }
    ::close(fd);
}

bool sameContent(const std::vector<std::string>& parts, const std::string& whole)
{
    constexpr size_t kPiece = 4 << 20;
    std::ifstream expected(whole, std::ios::binary);
    std::vector<char> a(kPiece), b(kPiece);
    for (const std::string& part : parts) {
        std::ifstream actual(part, std::ios::binary);
        if (!actual)
            return false;
        for (;;) {
            actual.read(a.data(), kPiece);
            const std::streamsize got = actual.gcount();
            if (got == 0)
                break;
            expected.read(b.data(), got);
            if (expected.gcount() != got || !std::equal(a.begin(), a.begin() + got, b.begin()))
                return false;
        }
    }
    expected.peek();
    return expected.eof();
}

uint64_t freeBytesAt(const std::string& path)
{
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0)
        return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace quorvel::test
