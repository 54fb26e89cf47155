/*
 * Makes and reads split folders for tests, taking part names from partPath() and the model from
 * readSplitFolder(), so that a test can compare bytes with what the engine understands.
 */
#include "SplitFolderFiles.h"

#include "Files.h"
#include "engine/OutputLayout.h"

#include <stdexcept>
#include <sys/stat.h>

namespace quorvel::test {

std::string bytesOf(const SplitFolder& folder)
{
    std::string bytes;
    // Pieces are joined in the model's order. A part shorter than its piece adds fewer bytes, and
    // an offset past its end throws.
    for (const SplitPiece& piece : folder.pieces)
        bytes += readFile(partPath(folder.path, piece.index)).substr(piece.offset, piece.length);
    return bytes;
}

std::string makeOldSplit(const std::string& folder, uint64_t splitSize)
{
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw std::runtime_error("mkdir " + folder + " failed");
    // With a splitSize of 100 this makes 107 bytes: 100 go to part 0 and 7 to part 1.
    const std::string bytes = patternBytes(splitSize + 7, 77);
    writeFile(partPath(folder, 0), bytes.substr(0, splitSize));
    writeFile(partPath(folder, 1), bytes.substr(splitSize));
    return bytes;
}

SplitFolder modelOf(const std::string& path, uint64_t splitSize)
{
    auto folder = readSplitFolder(posixFileSystem(), path, splitSize);
    if (!folder)
        throw std::runtime_error(folder.error().description());
    return *folder;
}

}  // namespace quorvel::test
