#pragma once

#include <string>

namespace quorvel::test {

// A fresh folder for one test, removed with everything in it when the test ends.
class TempDir {
public:
    explicit TempDir(const std::string& under = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A folder on a real disk for the tests that write gigabytes: the default folder of the
// others may be held in memory. QUORVEL_TEST_DISK_DIR names it, else /var/tmp.
std::string diskScratch();

}  // namespace quorvel::test
