/*
 * Removes the old name of a file whose move into its split folder stopped while both names
 * existed. It looks up both names, compares them, removes the old one, syncs the folder that held
 * it and prints a line. The first step that fails returns a moveNotFinished failure, and the later
 * steps do not run.
 */
#include "UnfinishedMove.h"

#include "ItemRemoval.h"
#include "OutputLayout.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/QuotedName.h"

namespace quorvel {

JobStatus finishUnfinishedMove(JobContext& host, const SplitFolder& folder, const File& held00)
{
    FileSystem& fileSystem = host.fileSystem();
    const std::string& oldName = folder.unmovedName;
    // Only that one name of the file goes: checked again now that "00" is held.
    auto moved = fileSystem.infoOf(held00);
    if (!moved)
        return messages::moveNotFinished(moved.error(), folder.path);
    auto named = fileSystem.infoAt(oldName);
    if (!named)
        return messages::moveNotFinished(named.error(), folder.path);
    // Two links are "00" and the old name. A third hard link, or another file now at the old name,
    // fails this test before anything is removed.
    if (moved->links != 2 || named->kind != ItemKind::regularFile || !named->isSameFileAs(*moved))
        return messages::moveNotFinished(
            Error::fromCheck("check", oldName, "it is no longer the one other name of '00'"),
            folder.path);
    if (auto removed = removeItem(fileSystem, oldName); !removed)
        return messages::moveNotFinished(removed.error(), folder.path);
    if (auto synced = syncFolderAt(fileSystem, parentFolder(oldName)); !synced)
        return messages::moveNotFinished(synced.error(), folder.path);
    host.printLine("The move into " + quotedName(folder.path) + " was not finished: " +
                   quotedName(oldName) + ", the file's old name, is removed.");
    return {};
}

}  // namespace quorvel
