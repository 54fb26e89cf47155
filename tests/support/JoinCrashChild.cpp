// Joins a split folder in place (or, given "copy", joins a copy, into DIR where it is given)
// with a small part size and a pause before every chunk, so that a test can kill it at many
// moments of one run.
//   join_crash_child FOLDER PART_SIZE CHUNK_SIZE PAUSE_MICROSECONDS [copy [DIR]]
#include "FaultyFileSystem.h"
#include "RecordingHost.h"
#include "engine/Job.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    using namespace quorvel;
    if (argc < 5 || argc > 7)
        return 2;
    const bool copy = argc >= 6 && std::string(argv[5]) == "copy";
    const std::string destination = argc == 7 ? argv[6] : "";
    test::FaultyFileSystem fileSystem;
    const auto pause = std::chrono::microseconds(std::atoll(argv[4]));
    fileSystem.beforeCopy = [pause](const File&, uint64_t) { std::this_thread::sleep_for(pause); };
    RunLoopQueue queue;
    auto host = std::make_shared<test::RecordingHost>(queue, std::strtoull(argv[2], nullptr, 10),
                                                      std::atoll(argv[3]), &fileSystem);
    quorvel::runJob(
        {copy ? JobKind::joinACopy : JobKind::joinInPlace, argv[1], destination, false, {}}, host);
    host->runPosted();
    if (!host->joinedFile.empty())
        return 0;
    // What the job told, for the test that expected it to be killed before its end.
    for (const std::string& told : host->posted)
        std::fprintf(stderr, "%s\n", told.c_str());
    return 1;
}
