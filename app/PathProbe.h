#pragma once

#include "engine/SplitFolder.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// What the item a path names is, links followed as a path a user names is taken; none
// when the path leads nowhere.
std::optional<ItemKind> kindThroughLinks(FileSystem& fileSystem, const std::string& path);

// What a path the window is given, dropped or named, stands for: a split folder, a file,
// or why the window takes neither. Every check goes through the file-system seam, as the
// jobs' own do.
class PathProbe {
public:
    PathProbe(FileSystem& fileSystem, uint64_t splitSize);

    // The folder at `path` as the engine reads it with this window's part size.
    Result<SplitFolder> folderAt(const std::string& path) const;
    // The split folder that stands at `path` itself, when one does.
    std::optional<SplitFolder> splitFolderAt(const std::string& path) const;
    // What the folder at `path` is not, when it is named as a split folder and yet is
    // none: "not a split folder: …". Empty for any other path.
    std::string folderRefusal(const std::string& path) const;
    // Why a path the drop target would refuse is not taken, as one sentence.
    std::string notTaken(const std::string& path) const;
    bool isFolder(const std::string& path) const;
    // The path with its links resolved; one that leads nowhere keeps its name.
    std::string resolvedOrAsGiven(const std::string& path) const;
    // What stands where Restore File would put the file of `folder` back, or empty.
    std::string nameInTheWayOfRestore(const SplitFolder& folder) const;

private:
    FileSystem& fileSystem_;
    const uint64_t splitSize_;
};

}  // namespace quorvel
