#include "SplitACopy.h"

#include "FileServices.h"
#include "Messages.h"
#include "OutputLayout.h"
#include "StatusPosts.h"
#include "platform/Console.h"

#include <algorithm>

namespace quorvel {
namespace {

Status copyChunk(InputStream& input, JobHost& host, PartFile& part, uint64_t length,
                 int64_t& partCounter, int64_t& jobCounter)
{
    auto copied =
        copyChunkIntoPart(host, input.file, input.position, part, length, partCounter, jobCounter);
    if (copied)
        input.position += length;
    return copied;
}

// A part copied by extent sharing moves the stream as the chunks would have.
Result<bool> cloneStreamPart(InputStream& input, JobHost& host, PartFile& part, uint64_t length,
                             int64_t& partCounter, int64_t& jobCounter, bool& cloneRefused)
{
    auto cloned = clonePart(host, input.file, input.position, part, length, partCounter, jobCounter,
                            cloneRefused);
    if (cloned && *cloned)
        input.position += length;
    return cloned;
}

// The parts are only worth "NSP split completed!" once they and their names survive a
// power cut.
Status syncOutput(FileSystem& fileSystem, const std::string& outputFolder, int64_t partCount)
{
    for (int64_t index = 0; index < partCount; ++index) {
        if (auto synced = syncClosedPart(fileSystem, partPath(outputFolder, index), partName(index));
            !synced)
            return synced;
    }
    for (const std::string& folder : {outputFolder, parentFolder(outputFolder)}) {
        if (auto synced = fileSystem.syncDirectory(folder); !synced)
            return synced.error().withUserMessage("The output folder could not be saved: " +
                                                  synced.error().reason() + ".");
    }
    return {};
}

}  // namespace

Status copyFullStreamChunk(InputStream& input, JobHost& host, PartFile& part, int64_t& partCounter,
                           int64_t& jobCounter)
{
    return copyChunk(input, host, part, static_cast<uint64_t>(host.chunkSize()), partCounter,
                     jobCounter);
}

Status copyStreamChunk(InputStream& input, JobHost& host, PartFile& part, uint64_t partLength,
                       int64_t& partCounter, int64_t& jobCounter)
{
    // Never more than the part still needs: a file that grew must not spill into it.
    const uint64_t length = std::min(static_cast<uint64_t>(host.chunkSize()),
                                     partLength - static_cast<uint64_t>(partCounter));
    return copyChunk(input, host, part, length, partCounter, jobCounter);
}

Status writeCopyPart(int64_t partNumber, int64_t partCount, const std::shared_ptr<JobHost>& host,
                     const std::string& outputFolder, uint64_t& remainingCount, InputStream& input,
                     int64_t& jobCounter, bool& cloneRefused)
{
    FileSystem& fileSystem = host->fileSystem();
    const uint64_t splitSize = host->splitSize();
    postWritingPart(host, partNumber, partCount);
    int64_t partCounter = 0;

    PartFile part;
    part.name = partName(partNumber - 1);
    // Created or emptied: a part always holds exactly its own bytes, even where an older
    // file of the same name survived.
    auto opened = fileSystem.open(partPath(outputFolder, partNumber - 1), OpenMode::createTruncate);
    if (!opened)
        return opened.error().withUserMessage("Part " + part.name + " could not be created: " +
                                              opened.error().reason() + ".");
    part.file = std::move(*opened);

    const bool fullPart = remainingCount >= splitSize;
    const uint64_t partLength = fullPart ? splitSize : remainingCount;
    host->partProgressValue().setTotalUnitCount(static_cast<int64_t>(partLength));
    auto cloned = cloneStreamPart(input, *host, part, partLength, partCounter, jobCounter, cloneRefused);
    if (!cloned)
        return cloned.error();
    while (static_cast<uint64_t>(partCounter) < partLength) {
        Status copied = fullPart ? copyFullStreamChunk(input, *host, part, partCounter, jobCounter)
                                 : copyStreamChunk(input, *host, part, partLength, partCounter,
                                                   jobCounter);
        if (!copied)
            return copied;
    }
    if (fullPart)
        remainingCount -= splitSize;

    // Synced with the others at the end: a sync here would stop the copy until the disk
    // has caught up with the whole part (benchmark: 1.46 x split+sync, against 1.02 x).
    if (auto closed = closePart(fileSystem, part); !closed)
        return closed;
    console::printLine("Part " + std::to_string(partNumber) + " completed");
    return {};
}

void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host)
{
    FileSystem& fileSystem = host->fileSystem();
    const uint64_t splitSize = host->splitSize();

    const uint64_t size = sizeOfFile(*host, path);
    console::printLine(std::to_string(size));
    host->nspProgressValue().setCompletedUnitCount(0);
    host->partProgressValue().setCompletedUnitCount(0);

    auto freeSpace = freeDiskSpace(*host, path);
    if (!freeSpace) {
        console::printLine(messages::kFreeSpaceFailed);
        postError(host, freeSpace.error());
        return;
    }
    console::printLine("free space: " + std::to_string(*freeSpace));
    console::printLine(messages::kCalculating);

    if (size < splitSize) {
        postStatus(host, messages::kUnderSplitSize);
        return;
    }
    if (static_cast<unsigned __int128>(*freeSpace) < 2 * static_cast<unsigned __int128>(size)) {
        postStatus(host, messages::kNotEnoughFreeSpace);
        return;
    }

    const int64_t partCount = static_cast<int64_t>(size / splitSize) + 1;
    console::printLine("Splitting NSP into " + std::to_string(partCount) + " parts...\n");

    const std::string outputFolder = prepareOutputFolder(path, host);
    if (outputFolder.empty())
        return;

    uint64_t remainingCount = size;
    int64_t jobCounter = 0;

    InputStream input;
    auto opened = fileSystem.open(path, OpenMode::read);
    if (!opened) {
        postError(host, opened.error().withUserMessage("The file could not be opened for reading: " +
                                                       opened.error().reason() + "."));
        return;
    }
    input.file = std::move(*opened);
    fileSystem.adviseSequential(input.file);

    bool cloneRefused = false;
    for (int64_t partNumber = 1; partNumber <= partCount; ++partNumber) {
        if (auto written = writeCopyPart(partNumber, partCount, host, outputFolder, remainingCount,
                                         input, jobCounter, cloneRefused);
            !written) {
            postError(host, written.error());
            return;
        }
    }

    // The parts hold the file as it was measured; a file that changed meanwhile would make
    // them a snapshot of something that no longer exists.
    auto length = fileSystem.lengthOf(input.file);
    if (!length) {
        postError(host, length.error());
        return;
    }
    if (*length != size) {
        postError(host, Error::fromCheck(
                            "split", path,
                            "length changed from " + std::to_string(size) + " to " +
                                std::to_string(*length) + " bytes during the split",
                            "The file changed while it was being split; the parts do not hold it."));
        return;
    }
    if (auto closed = fileSystem.close(input.file); !closed) {
        postError(host, closed.error());
        return;
    }
    if (auto synced = syncOutput(fileSystem, outputFolder, partCount); !synced) {
        postError(host, synced.error());
        return;
    }
    postSplitCompleted(host);
}

}  // namespace quorvel
