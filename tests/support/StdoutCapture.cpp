/*
 * Points file descriptor 1 at an unlinked temporary file and puts the old one back on destruction.
 * Stdio's buffer is flushed before each switch and each read, so text lands on the side it was
 * printed for. When the test has failed, the captured lines are printed again on the restored
 * output.
 */
#include "StdoutCapture.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace quorvel::test {
namespace {

bool (*currentTestFailed)() = [] { return ::testing::Test::HasFailure(); };

}  // namespace

void StdoutCapture::knowFailuresBy(bool (*testFailed)())
{
    currentTestFailed = testFailed;
}

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    char name[] = "/tmp/quorvel-stdout-XXXXXX";
    captureFd_ = ::mkstemp(name);
    if (captureFd_ < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(captureFd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    // A failing test shows what it printed, the failure's own messages among it.
    const bool replay = currentTestFailed();
    // Read before descriptor 1 is restored, while the flush in lines() still goes to the capture
    // file.
    const std::vector<std::string> captured = replay ? lines() : std::vector<std::string>{};
    ::dup2(savedStdout_, STDOUT_FILENO);
    for (const std::string& line : captured)
        std::printf("%s\n", line.c_str());
    ::close(savedStdout_);
    ::close(captureFd_);
}

std::vector<std::string> StdoutCapture::lines() const
{
    std::fflush(stdout);
    std::string text;
    char buffer[4096];
    // pread leaves the file offset alone; descriptor 1 shares it, so reading does not move where
    // the next output goes.
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(captureFd_, buffer, sizeof buffer, offset);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    return splitLines(text);
}

}  // namespace quorvel::test
