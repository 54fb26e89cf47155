/*
 * Creates a uniquely named folder under the given base, else TMPDIR, else /tmp, and removes it on
 * destruction. An empty variable counts as unset.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorvel::test {

TempDir::TempDir(const std::string& under)
{
    std::string base = under;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/quorvel-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed under " + base);
    path_ = buffer.data();
}

std::string diskScratch()
{
    const char* dir = std::getenv("QUORVEL_TEST_DISK_DIR");
    return dir && *dir ? dir : "/var/tmp";
}

TempDir::~TempDir()
{
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quorvel::test
