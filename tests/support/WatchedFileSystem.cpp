/*
 * Passes file system calls on to FaultyFileSystem and records those that succeed. The overrides
 * hand noted() the base call as a lambda together with a line of text; it runs the call under
 * changeMutex_, appends the text to history_ and then tells changed. A failed call leaves no entry
 * and triggers no callback. Syncs are logged without the callback, so history() shows which
 * changes came before a sync.
 */
#include "WatchedFileSystem.h"

namespace quorvel::test {

// Defined ahead of its callers because its return type is deduced from the body. The callback runs
// on the calling thread with changeMutex_ still held, so it must not make another logged call on
// this object: the mutex is not recursive.
template <class Call>
auto WatchedFileSystem::noted(Call call, const std::string& entry, bool isChange)
{
    // A change and the look at it that follows are one step: a split in place cuts on a
    // thread of its own, and a look must never see half of another change.
    std::lock_guard change(changeMutex_);
    auto result = call();
    if (!result)
        return result;
    {
        // Held only for the append, so that changed can call history(), whose last entry is then
        // the change being reported.
        std::lock_guard lock(historyMutex_);
        history_.push_back(entry);
    }
    if (isChange && changed)
        changed(entry);
    return result;
}

Status WatchedFileSystem::removeIn(const File& folder, const std::string& name, ItemKind kind)
{
    return noted([&] { return FaultyFileSystem::removeIn(folder, name, kind); },
                 "remove " + folder.path() + "/" + name);
}

Status WatchedFileSystem::nameUnnamedFile(const File& file, const std::string& path)
{
    return noted([&] { return FaultyFileSystem::nameUnnamedFile(file, path); }, "link " + path);
}

Status WatchedFileSystem::mkdirExclusiveAt(const File& folder, const std::string& name)
{
    return noted([&] { return FaultyFileSystem::mkdirExclusiveAt(folder, name); },
                 "mkdir " + folder.path() + "/" + name);
}

Status WatchedFileSystem::renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                                            const File& toFolder, const std::string& toName)
{
    return noted(
        [&] { return FaultyFileSystem::renameNoReplaceAt(fromFolder, fromName, toFolder, toName); },
        "move " + fromFolder.path() + "/" + fromName + " " + toFolder.path() + "/" + toName);
}

// Logs the same "move" entry as renameNoReplaceAt(), so the history does not tell which of the two
// ran.
Status WatchedFileSystem::renameReplacingAt(const File& fromFolder, const std::string& fromName,
                                            const File& toFolder, const std::string& toName)
{
    return noted(
        [&] { return FaultyFileSystem::renameReplacingAt(fromFolder, fromName, toFolder, toName); },
        "move " + fromFolder.path() + "/" + fromName + " " + toFolder.path() + "/" + toName);
}

Result<File> WatchedFileSystem::createFileIn(const File& folder, const std::string& name)
{
    return noted([&] { return FaultyFileSystem::createFileIn(folder, name); },
                 "create " + folder.path() + "/" + name);
}

Status WatchedFileSystem::syncFolder(File& folder)
{
    return noted([&] { return FaultyFileSystem::syncFolder(folder); },
                 "syncDirectory " + folder.path(), false);
}

Result<File> WatchedFileSystem::open(const std::string& path, OpenMode mode)
{
    // Other modes go straight through, with no lock, entry or callback.
    if (mode != OpenMode::createTruncate)
        return FaultyFileSystem::open(path, mode);
    return noted([&] { return FaultyFileSystem::open(path, mode); }, "create " + path);
}

Result<uint64_t> WatchedFileSystem::copyRange(File& in, uint64_t inOffset, File& out,
                                              uint64_t outOffset, uint64_t length, CopyPath path,
                                              TransferBuffer& buffer, WrittenDigests* digests)
{
    // The entry holds the target offset but not the length: copying /a to offset 4096 of /b gives
    // "copy /a /b 4096", however many bytes were copied.
    return noted(
        [&] {
            return FaultyFileSystem::copyRange(in, inOffset, out, outOffset, length, path, buffer,
                                               digests);
        },
        "copy " + in.path() + " " + out.path() + " " + std::to_string(outOffset));
}

Result<CloneOutcome> WatchedFileSystem::cloneRange(File& in, uint64_t inOffset, File& out,
                                                   uint64_t outOffset, uint64_t length)
{
    std::unique_lock change(changeMutex_);
    auto cloned = FaultyFileSystem::cloneRange(in, inOffset, out, outOffset, length);
    // An unsupported clone is still a successful Result, which noted() would log as a change, so
    // it returns here.
    if (!cloned || *cloned == CloneOutcome::unsupported)
        return cloned;
    change.unlock();
    // The lambda only hands over the result already obtained; the range is not cloned a second
    // time.
    return noted([&] { return std::move(cloned); },
                 "clone " + in.path() + " " + out.path() + " " + std::to_string(outOffset));
}

Status WatchedFileSystem::truncate(File& file, uint64_t length)
{
    return noted([&] { return FaultyFileSystem::truncate(file, length); },
                 "truncate " + file.path() + " " + std::to_string(length));
}

Status WatchedFileSystem::sync(File& file)
{
    return noted([&] { return FaultyFileSystem::sync(file); }, "sync " + file.path(), false);
}

Status WatchedFileSystem::removeEmptyFolder(const std::string& path)
{
    return noted([&] { return FaultyFileSystem::removeEmptyFolder(path); },
                 "removeEmptyFolder " + path);
}

}  // namespace quorvel::test
