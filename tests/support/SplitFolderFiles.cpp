#include "SplitFolderFiles.h"

#include "Files.h"
#include "engine/OutputLayout.h"

#include <stdexcept>

namespace quorvel::test {

std::string bytesOf(const SplitFolder& folder)
{
    std::string bytes;
    for (const SplitPiece& piece : folder.pieces)
        bytes += readFile(partPath(folder.path, piece.index)).substr(piece.offset, piece.length);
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
