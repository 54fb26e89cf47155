#pragma once

#include "TempDir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct fuse_req;
struct fuse_session;

namespace quorvel::test {

// A read-only FUSE volume, served by this process, that holds one file of no data but
// marker bytes, as makeSparseFile makes it. Every read that reaches past the gate waits
// until the test moves the gate beyond it: a program reading the file, the product's own
// among them, is held at a known offset for as long as the test needs, however fast the
// machine. The file is opened for direct I/O, so that every read comes here. Needs root
// and /dev/fuse; problem() says what is missing.
class GatedFileVolume {
public:
    // The gate starts closed at offset 0.
    GatedFileVolume(const std::string& name, uint64_t length, std::vector<uint64_t> markers);
    // Lets every held read through, then unmounts.
    ~GatedFileVolume();
    GatedFileVolume(const GatedFileVolume&) = delete;
    GatedFileVolume& operator=(const GatedFileVolume&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& file() const { return file_; }

    // Lets reads through up to `offset` (never back), answering those held below it.
    void openTo(uint64_t offset);
    void openFully() { openTo(length_); }
    // Opens the gate fully when it goes, however far the test got, so that the job it
    // holds ends.
    class LetGo {
    public:
        explicit LetGo(GatedFileVolume& volume) : volume_(volume) {}
        ~LetGo() { volume_.openFully(); }
        LetGo(const LetGo&) = delete;
        LetGo& operator=(const LetGo&) = delete;

    private:
        GatedFileVolume& volume_;
    };
    uint64_t gate() const;
    // Waits until a read is held at the gate; false after two minutes.
    bool waitUntilHeld() const;

    // The FUSE callbacks' way in.
    void read(fuse_req* request, size_t size, uint64_t offset);
    uint64_t length() const { return length_; }
    const std::string& name() const { return name_; }

private:
    struct HeldRead {
        fuse_req* request;
        size_t size;
        uint64_t offset;
    };
    void answer(const HeldRead& read) const;

    TempDir mountPoint_;
    std::string name_;
    uint64_t length_;
    std::vector<uint64_t> markers_;
    std::string file_;
    std::string problem_;
    fuse_session* session_ = nullptr;
    std::thread loop_;

    mutable std::mutex mutex_;
    mutable std::condition_variable held_;
    uint64_t gate_ = 0;
    std::deque<HeldRead> waiting_;
};

}  // namespace quorvel::test

#define SKIP_UNLESS_GATED_VOLUME_MOUNTED(volume)                                                   \
    if (!(volume).problem().empty())                                                               \
    GTEST_SKIP() << "needs a FUSE volume of the test's own: " << (volume).problem()
