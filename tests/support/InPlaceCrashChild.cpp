// Splits a file in place (or, given "copy", splits a copy) with a small part size and a
// pause before every chunk, so that a test can kill it at many moments of one run, or
// meet it with a second job while it runs. Given "slow-sync", every sync of a file takes
// as long as a part's copy, so that the copy of the next part runs beside it. Given
// "copy-to=DIR", it splits a copy into DIR; given "verify", it splits a copy and reads each
// part back, with the same pause before every read. Given "hold" as well, it stops itself
// (SIGSTOP) where a test acts on it: before the first chunk of part 01, or in "verify" at
// the first read back of part 00; the test goes on with it by SIGCONT. Prints the job's
// last status.
//   inplace_crash_child FILE PART_SIZE CHUNK_SIZE PAUSE_MICROSECONDS
//                       [in-place | copy | slow-sync | copy-to=DIR | verify] [hold]
#include "FaultyFileSystem.h"
#include "RecordingHost.h"
#include "engine/Job.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    using namespace quorvel;
    if (argc < 5 || argc > 7)
        return 2;
    const std::string path = argv[1];
    const bool hold = argc == 7 && std::string(argv[6]) == "hold";
    const uint64_t partSize = std::strtoull(argv[2], nullptr, 10);
    test::FaultyFileSystem fileSystem;
    const auto pause = std::chrono::microseconds(std::atoll(argv[4]));
    const std::string mode = argc >= 6 ? argv[5] : "";
    fileSystem.beforeCopy = [pause, hold, partSize, &mode](const File&, uint64_t offset) {
        if (hold && mode != "verify" && offset == partSize)
            ::raise(SIGSTOP);
        std::this_thread::sleep_for(pause);
    };
    RunLoopQueue queue;
    auto host = std::make_shared<test::RecordingHost>(queue, partSize, std::atoll(argv[3]),
                                                      &fileSystem);
    const std::string copyTo = "copy-to=";
    if (mode == "slow-sync") {
        const auto chunksPerPart = std::strtoull(argv[2], nullptr, 10) /
                                   std::strtoull(argv[3], nullptr, 10);
        fileSystem.beforeSync = [pause, chunksPerPart](const File&) {
            std::this_thread::sleep_for(pause * chunksPerPart);
        };
    }
    if (mode == "verify") {
        fileSystem.afterRead = [pause, hold](const File& file, uint64_t offset, std::span<char>) {
            if (hold && offset == 0 && file.path().ends_with("/00"))
                ::raise(SIGSTOP);
            std::this_thread::sleep_for(pause);
        };
    }
    if (mode == "copy")
        test::runJob(test::jobs::splitACopy, path, host);
    else if (mode == "verify" || mode.starts_with(copyTo))
        test::runBoundJob(
            [&mode, &copyTo](const std::string& file, std::shared_ptr<JobHost> jobHost) {
                const bool verify = mode == "verify";
                quorvel::runJob({JobKind::splitACopy,
                                 file,
                                 verify ? std::string() : mode.substr(copyTo.size()),
                                 verify,
                                 {}},
                                jobHost);
            },
            path, host);
    else
        test::runJob(test::jobs::splitInPlace, path, host);
    std::cout << host->statusText << std::endl;
    return host->completed ? 0 : 1;
}
