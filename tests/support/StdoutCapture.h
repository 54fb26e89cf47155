#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

// Sends the process's standard output to a file while it lives, so a test sees the very
// lines the program writes. A test that fails shows them afterwards.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Every line written so far, without their line feeds.
    std::vector<std::string> lines() const;
    // How a capture knows that the running test failed: GoogleTest's own unless a QtTest
    // program gives its test library's, whose failures are written to standard output too.
    static void knowFailuresBy(bool (*testFailed)());

private:
    int savedStdout_ = -1;
    int captureFd_ = -1;
};

}  // namespace quorvel::test
