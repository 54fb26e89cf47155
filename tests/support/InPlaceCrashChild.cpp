// Splits a file in place (or, given "copy", splits a copy) with a small part size and a
// pause before every chunk, so that a test can kill it at many moments of one run, or
// meet it with a second job while it runs. Given "slow-sync", every sync of a file takes
// as long as a part's copy, so that the copy of the next part runs beside it.
//   inplace_crash_child FILE PART_SIZE CHUNK_SIZE PAUSE_MICROSECONDS [copy | slow-sync]
#include "FaultyFileSystem.h"
#include "RecordingHost.h"
#include "engine/SplitACopy.h"
#include "engine/SplitInPlace.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    using namespace quorvel;
    if (argc != 5 && argc != 6)
        return 2;
    const std::string path = argv[1];
    test::FaultyFileSystem fileSystem;
    const auto pause = std::chrono::microseconds(std::atoll(argv[4]));
    fileSystem.beforeCopy = [pause](const File&, uint64_t) { std::this_thread::sleep_for(pause); };
    RunLoopQueue queue;
    auto host = std::make_shared<test::RecordingHost>(queue, std::strtoull(argv[2], nullptr, 10),
                                                      std::atoll(argv[3]), &fileSystem);
    const std::string mode = argc == 6 ? argv[5] : "";
    const bool copy = mode == "copy";
    if (mode == "slow-sync") {
        const auto chunksPerPart = std::strtoull(argv[2], nullptr, 10) /
                                   std::strtoull(argv[3], nullptr, 10);
        fileSystem.beforeSync = [pause, chunksPerPart](const File&) {
            std::this_thread::sleep_for(pause * chunksPerPart);
        };
    }
    test::runJob(copy ? &runSplitACopy : &runSplitInPlace, path, host);
    return host->completed ? 0 : 1;
}
