#include "DeadJoins.h"

#include "platform/QuotedName.h"

#include <climits>
#include <string_view>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr std::string_view kJoiningSuffix = ".joining-";

// Whether `name` is a temporary name temporaryJoinPathFor gives `targetName`, for any process.
bool isTemporaryNameOf(std::string_view name, std::string_view targetName)
{
    const size_t at = name.rfind(kJoiningSuffix);
    if (at == std::string_view::npos || at + kJoiningSuffix.size() == name.size() ||
        name.find_first_not_of("0123456789", at + kJoiningSuffix.size()) != std::string_view::npos)
        return false;
    const std::string_view stem = name.substr(0, at);
    if (stem == targetName)
        return true;
    // A cut name fills the limit but for the bytes of a character it stopped before.
    return stem.size() < targetName.size() && targetName.substr(0, stem.size()) == stem &&
           name.size() + 3 >= NAME_MAX;
}

}  // namespace

std::string temporaryJoinPathFor(const std::string& target)
{
    const std::string suffix = std::string(kJoiningSuffix) + std::to_string(::getpid());
    const size_t slash = target.find_last_of('/');
    std::string name = target.substr(slash + 1);
    if (name.size() + suffix.size() > NAME_MAX) {
        size_t keep = NAME_MAX - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return target.substr(0, slash + 1) + name + suffix;
}

void removeDeadJoins(JobContext& host, const File& targetFolder, const std::string& target)
{
    FileSystem& fileSystem = host.fileSystem();
    const std::string targetName = target.substr(target.find_last_of('/') + 1);
    auto entries = fileSystem.listFolder(targetFolder);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        if (entry.info.kind != ItemKind::regularFile || !isTemporaryNameOf(entry.name, targetName))
            continue;
        const std::string path = targetFolder.path() + "/" + entry.name;
        if (auto removed = fileSystem.removeIn(targetFolder, entry.name, entry.info.kind); removed)
            host.printLine("Removed " + quotedName(path) + ", left by a join that was stopped");
        else
            host.printLine(removed.error().description());
    }
}

}  // namespace quorvel
