#include "DeadJoins.h"

#include "NameLength.h"
#include "OutputFolder.h"
#include "platform/QuotedName.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr std::string_view kJoiningSuffix = ".joining-";

// Whether `name` is a temporary name temporaryJoinPathFor gives `targetName` on a volume of
// `kind`, for any process.
bool isTemporaryNameOf(std::string_view name, std::string_view targetName, const VolumeKind& kind)
{
    const size_t at = name.rfind(kJoiningSuffix);
    if (at == std::string_view::npos || at + kJoiningSuffix.size() == name.size() ||
        name.find_first_not_of("0123456789", at + kJoiningSuffix.size()) != std::string_view::npos)
        return false;
    const std::string_view stem = name.substr(0, at);
    if (stem == targetName)
        return true;
    // A cut name fills the limit but for the units of a character it stopped before.
    return stem.size() < targetName.size() && targetName.substr(0, stem.size()) == stem &&
           nameLengthOn(kind, name) + 3 >= kLongestName;
}

// Whether another join holds the file's lock: it is still writing it.
bool isBeingWritten(FileSystem& fileSystem, const File& folder, const std::string& name)
{
    auto opened = fileSystem.openIn(folder, name, OpenMode::read);
    if (!opened)
        return false;
    auto locked = fileSystem.lockExclusive(*opened);
    // Closed before the removal, which a FUSE daemon would otherwise keep as a hidden entry.
    if (auto closed = fileSystem.close(*opened); !closed)
        return false;
    return !locked && locked.error().code() == EWOULDBLOCK;
}

}  // namespace

std::string temporaryJoinPathFor(const std::string& target, const VolumeKind& kind)
{
    const std::string suffix = std::string(kJoiningSuffix) + std::to_string(::getpid());
    const size_t slash = target.find_last_of('/');
    return target.substr(0, slash + 1) +
           withSuffixThatFits(kind, std::string_view(target).substr(slash + 1), suffix);
}

void removeDeadJoins(JobContext& host, const File& targetFolder, const std::string& target)
{
    FileSystem& fileSystem = host.fileSystem();
    const std::string targetName = target.substr(target.find_last_of('/') + 1);
    const VolumeKind kind = kindAround(fileSystem, target);
    auto entries = fileSystem.listFolder(targetFolder);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        if (entry.info.kind != ItemKind::regularFile ||
            !isTemporaryNameOf(entry.name, targetName, kind) ||
            isBeingWritten(fileSystem, targetFolder, entry.name))
            continue;
        const std::string path = targetFolder.path() + "/" + entry.name;
        if (auto removed = fileSystem.removeIn(targetFolder, entry.name, entry.info.kind); removed)
            host.printLine("Removed " + quotedName(path) + ", left by a join that was stopped");
        else
            host.printLine(removed.error().description());
    }
}

}  // namespace quorvel
