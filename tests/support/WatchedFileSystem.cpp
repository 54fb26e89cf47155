#include "WatchedFileSystem.h"

namespace quorvel::test {

template <class R>
R WatchedFileSystem::noted(R result, const std::string& entry, bool isChange)
{
    if (!result)
        return result;
    history_.push_back(entry);
    if (isChange && changed)
        changed(entry);
    return result;
}

Status WatchedFileSystem::removeItem(const std::string& path)
{
    return noted(FaultyFileSystem::removeItem(path), "remove " + path);
}

Status WatchedFileSystem::moveItemNoReplace(const std::string& from, const std::string& to)
{
    return noted(FaultyFileSystem::moveItemNoReplace(from, to), "move " + from + " " + to);
}

Status WatchedFileSystem::createEmptyFile(const std::string& path)
{
    return noted(FaultyFileSystem::createEmptyFile(path), "create " + path);
}

Result<File> WatchedFileSystem::open(const std::string& path, OpenMode mode)
{
    if (mode != OpenMode::createTruncate)
        return FaultyFileSystem::open(path, mode);
    return noted(FaultyFileSystem::open(path, mode), "create " + path);
}

Result<uint64_t> WatchedFileSystem::copyRange(File& in, uint64_t inOffset, File& out,
                                              uint64_t outOffset, uint64_t length)
{
    return noted(FaultyFileSystem::copyRange(in, inOffset, out, outOffset, length),
                 "copy " + in.path() + " " + out.path() + " " + std::to_string(outOffset));
}

Result<CloneOutcome> WatchedFileSystem::cloneRange(File& in, uint64_t inOffset, File& out,
                                                   uint64_t outOffset, uint64_t length)
{
    auto cloned = FaultyFileSystem::cloneRange(in, inOffset, out, outOffset, length);
    if (!cloned || *cloned == CloneOutcome::unsupported)
        return cloned;
    return noted(std::move(cloned),
                 "clone " + in.path() + " " + out.path() + " " + std::to_string(outOffset));
}

Status WatchedFileSystem::truncate(File& file, uint64_t length)
{
    return noted(FaultyFileSystem::truncate(file, length),
                 "truncate " + file.path() + " " + std::to_string(length));
}

Status WatchedFileSystem::sync(File& file)
{
    return noted(FaultyFileSystem::sync(file), "sync " + file.path(), false);
}

Status WatchedFileSystem::syncDirectory(const std::string& path)
{
    return noted(FaultyFileSystem::syncDirectory(path), "syncDirectory " + path, false);
}

Result<File> WatchedFileSystem::createNewFile(const std::string& path)
{
    return noted(FaultyFileSystem::createNewFile(path), "createNew " + path);
}

Status WatchedFileSystem::removeEmptyFolder(const std::string& path)
{
    return noted(FaultyFileSystem::removeEmptyFolder(path), "removeEmptyFolder " + path);
}

}  // namespace quorvel::test
