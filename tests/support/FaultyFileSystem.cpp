/*
 * Stands over PosixFileSystem so that tests can make chosen calls fail, replace some answers with
 * set figures, and act at chosen moments through hooks. A call that can fail first passes through
 * fault(), which counts it and looks for an armed error; without one, the call goes on to the real
 * file system. Selected calls also leave a line in the log, from which a test can read their
 * order. The counters, armed faults and log share one mutex, held only inside the small helpers
 * and not during hooks or real calls.
 */
#include "FaultyFileSystem.h"

namespace quorvel::test {

// Makes the `nth` call of `operation` fail with errno value `code`, or every call when `nth` is 0.
// Counting runs from the object's first call, not from the arming: after two calls, 3 hits the
// next one and 2 hits none. Arming the same operation again replaces its earlier fault.
void FaultyFileSystem::failCall(const std::string& operation, int nth, int code)
{
    std::lock_guard lock(mutex_);
    faults_[operation] = {nth, code};
}

// Counts only the calls of `operation` on this path. The path is compared as text, so it must be
// spelled as the call builds it, for example the folder's path, a slash and the name.
void FaultyFileSystem::failCallOn(const std::string& operation, const std::string& path, int nth,
                                  int code)
{
    std::lock_guard lock(mutex_);
    faultsOn_[{operation, path}] = {nth, code};
}

std::vector<std::string> FaultyFileSystem::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

// Failed calls count too. Only names given to fault() are known, so an operation that does not go
// through it stays at 0.
int FaultyFileSystem::callCount(const std::string& operation) const
{
    std::lock_guard lock(mutex_);
    auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

std::optional<Error> FaultyFileSystem::fault(const std::string& operation, const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Both counts rise before either table is searched, so a call failed by its path still uses up
    // a number of the operation-wide count.
    const int call = ++calls_[operation];
    const int callOn = ++callsOn_[{operation, path}];
    // A fault armed for the path wins over one for the whole operation; if its number does not
    // match this call, the operation-wide fault still gets its turn.
    if (auto on = faultsOn_.find({operation, path});
        on != faultsOn_.end() && (on->second.first == 0 || on->second.first == callOn))
        return Error::fromErrno(operation, path, on->second.second);
    auto it = faults_.find(operation);
    if (it == faults_.end() || (it->second.first != 0 && it->second.first != call))
        return std::nullopt;
    return Error::fromErrno(operation, path, it->second.second);
}

void FaultyFileSystem::record(const std::string& entry)
{
    std::lock_guard lock(mutex_);
    log_.push_back(entry);
}

Result<uint64_t> FaultyFileSystem::freeBytes(const std::string& path)
{
    if (auto error = fault("freeBytes", path))
        return *error;
    // A figure for this exact path comes before the general one, and the real volume is asked only
    // when neither is set.
    if (auto it = freeBytesOf.find(path); it != freeBytesOf.end())
        return it->second;
    if (freeBytesFigure)
        return *freeBytesFigure;
    return PosixFileSystem::freeBytes(path);
}

Result<std::string> FaultyFileSystem::resolvedPath(const std::string& path)
{
    if (auto error = fault("resolvedPath", path))
        return *error;
    return PosixFileSystem::resolvedPath(path);
}

Status FaultyFileSystem::removeIn(const File& folder, const std::string& name, ItemKind kind)
{
    if (auto error = fault("removeIn", folder.path() + "/" + name))
        return *error;
    // Reports success while the item stays in place, so a caller sees a removal that had no
    // effect.
    if (removeDoesNothing)
        return {};
    return PosixFileSystem::removeIn(folder, name, kind);
}

Status FaultyFileSystem::mkdirExclusiveAt(const File& folder, const std::string& name)
{
    const std::string path = folder.path() + "/" + name;
    if (auto error = fault("mkdirExclusiveAt", path))
        return *error;
    auto made = PosixFileSystem::mkdirExclusiveAt(folder, name);
    // Logged only after success, so the log shows folders that were really made.
    if (made)
        record("mkdir " + path);
    return made;
}

// Shared by both renames, which differ only in the real call passed as `rename`. Faults are
// matched on the destination path, and both kinds leave the same "move" line, written only after
// success.
template <class Rename>
Status FaultyFileSystem::renamed(const std::string& operation, const File& fromFolder,
                                 const std::string& fromName, const File& toFolder,
                                 const std::string& toName, Rename rename)
{
    const std::string to = toFolder.path() + "/" + toName;
    if (auto error = fault(operation, to))
        return *error;
    auto moved = rename();
    if (moved)
        record("move " + fromFolder.path() + "/" + fromName + " " + to);
    return moved;
}

Status FaultyFileSystem::renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                                           const File& toFolder, const std::string& toName)
{
    return renamed("renameNoReplaceAt", fromFolder, fromName, toFolder, toName, [&] {
        return PosixFileSystem::renameNoReplaceAt(fromFolder, fromName, toFolder, toName);
    });
}

Status FaultyFileSystem::renameReplacingAt(const File& fromFolder, const std::string& fromName,
                                           const File& toFolder, const std::string& toName)
{
    return renamed("renameReplacingAt", fromFolder, fromName, toFolder, toName, [&] {
        return PosixFileSystem::renameReplacingAt(fromFolder, fromName, toFolder, toName);
    });
}

namespace {

// Gives the operation name under which an open is counted and armed, so that each mode can fail on
// its own. The table is indexed by the mode's value: its order must follow OpenMode, and a new
// mode needs an entry.
const char* openName(OpenMode mode)
{
    static const char* const names[] = {"open.read",          "open.readWrite",
                                        "open.writeExisting", "open.createTruncate",
                                        "open.folder",        "open.folderOrLinkToOne"};
    return names[static_cast<int>(mode)];
}

}  // namespace

Status FaultyFileSystem::makeDirectory(const std::string& path)
{
    // Not counted, failed or logged here; the hook runs only once the folder exists.
    auto made = PosixFileSystem::makeDirectory(path);
    if (made && afterMakeDirectory)
        afterMakeDirectory(path);
    return made;
}

Result<File> FaultyFileSystem::open(const std::string& path, OpenMode mode)
{
    if (auto error = fault(openName(mode), path))
        return *error;
    return PosixFileSystem::open(path, mode);
}

Result<File> FaultyFileSystem::createFileIn(const File& folder, const std::string& name)
{
    const std::string path = folder.path() + "/" + name;
    // The hook runs ahead of the fault check, so it is called even for a creation that is then
    // made to fail.
    if (beforeCreate)
        beforeCreate(folder, name);
    if (auto error = fault("createFileIn", path))
        return *error;
    // Written before the real call, so the line marks an attempt and remains even if the creation
    // fails.
    record("create " + path);
    return PosixFileSystem::createFileIn(folder, name);
}

Result<File> FaultyFileSystem::openIn(const File& folder, const std::string& name, OpenMode mode)
{
    if (auto error = fault(openName(mode), folder.path() + "/" + name))
        return *error;
    return PosixFileSystem::openIn(folder, name, mode);
}

Status FaultyFileSystem::syncFolder(File& folder)
{
    // The name to arm is "syncDirectory", not the method's own name.
    if (auto error = fault("syncDirectory", folder.path()))
        return *error;
    record("syncDirectory " + folder.path());
    return PosixFileSystem::syncFolder(folder);
}

Result<uint64_t> FaultyFileSystem::copyRange(File& in, uint64_t inOffset, File& out,
                                             uint64_t outOffset, uint64_t length, CopyPath path,
                                             TransferBuffer& buffer, WrittenDigests* digests)
{
    if (beforeCopy)
        beforeCopy(in, inOffset);
    // Told as the real call tells its failures.
    if (auto error = fault("copyRange", out.path()))
        return error->on(CopySide::target);
    // A null `digests` passes the copy through without handing on the caller's digests.
    return PosixFileSystem::copyRange(in, inOffset, out, outOffset, length, path, buffer,
                                      copiesWithoutDigests ? nullptr : digests);
}

Result<CloneOutcome> FaultyFileSystem::cloneRange(File& in, uint64_t inOffset, File& out,
                                                  uint64_t outOffset, uint64_t length)
{
    if (auto error = fault("cloneRange", out.path()))
        return error->on(CopySide::target);
    auto cloned = PosixFileSystem::cloneRange(in, inOffset, out, outOffset, length);
    // A call can succeed with another outcome than `cloned`; such a call leaves no line.
    if (cloned && *cloned == CloneOutcome::cloned)
        record("clone " + out.path());
    return cloned;
}

Status FaultyFileSystem::truncate(File& file, uint64_t length)
{
    if (auto error = fault("truncate", file.path()))
        return *error;
    record("truncate " + file.path() + " " + std::to_string(length));
    return PosixFileSystem::truncate(file, length);
}

Status FaultyFileSystem::finishWriteBack(File& file, uint64_t offset, uint64_t length)
{
    if (auto error = fault("finishWriteBack", file.path()))
        return *error;
    return PosixFileSystem::finishWriteBack(file, offset, length);
}

Status FaultyFileSystem::sync(File& file)
{
    // Runs before the fault check and without the lock, so the hook can arm a fault that hits this
    // very sync.
    if (beforeSync)
        beforeSync(file);
    if (auto error = fault("sync", file.path()))
        return *error;
    record("sync " + file.path());
    return PosixFileSystem::sync(file);
}

Status FaultyFileSystem::close(File& file)
{
    if (beforeClose)
        beforeClose(file);
    return PosixFileSystem::close(file);
}

// --- Reading and joining split folders ---

Result<std::vector<FolderEntry>> FaultyFileSystem::listFolder(const File& folder)
{
    if (auto error = fault("listFolder", folder.path()))
        return *error;
    return PosixFileSystem::listFolder(folder);
}

Status FaultyFileSystem::removeEmptyFolder(const std::string& path)
{
    if (auto error = fault("removeEmptyFolder", path))
        return *error;
    auto removed = PosixFileSystem::removeEmptyFolder(path);
    if (removed)
        record("removeEmptyFolder " + path);
    return removed;
}

Result<File> FaultyFileSystem::createUnnamedFileIn(const std::string& folder,
                                                   const std::string& path)
{
    // Matched on the folder, not on `path`, which is only passed on to the real call.
    if (auto error = fault("createUnnamedFileIn", folder))
        return *error;
    // The error Linux gives when a file system has no support for unnamed files. The call has been
    // counted by then.
    if (withoutUnnamedFiles)
        return Error::fromErrno("open", folder, EOPNOTSUPP);
    auto created = PosixFileSystem::createUnnamedFileIn(folder, path);
    if (created)
        record("createUnnamed " + folder);
    return created;
}

Status FaultyFileSystem::nameUnnamedFile(const File& file, const std::string& path)
{
    // Matched on the name the file is to receive, since it has none before.
    if (auto error = fault("nameUnnamedFile", path))
        return *error;
    auto named = PosixFileSystem::nameUnnamedFile(file, path);
    if (named)
        record("link " + path);
    return named;
}

// --- Writing onto another volume and reading back what was written ---

Result<VolumeKind> FaultyFileSystem::volumeKind(const std::string& path)
{
    if (auto error = fault("volumeKind", path))
        return *error;
    if (volumeKindFigure)
        return *volumeKindFigure;
    return PosixFileSystem::volumeKind(path);
}

Status FaultyFileSystem::setArchiveAttribute(const File& item)
{
    if (auto error = fault("setArchiveAttribute", item.path()))
        return *error;
    record("setArchiveAttribute " + item.path());
    // With a set volume kind that can hold the attribute, success is reported without touching the
    // item, as the real volume under the test may be of another kind. The log line is written
    // either way.
    if (volumeKindFigure && volumeKindFigure->canSetArchiveAttribute())
        return {};
    return PosixFileSystem::setArchiveAttribute(item);
}

Result<uint64_t> FaultyFileSystem::readAt(File& file, uint64_t offset, std::span<char> bytes)
{
    if (auto error = fault("readAt", file.path()))
        return *error;
    auto read = PosixFileSystem::readAt(file, offset, bytes);
    // The hook gets just the part that was filled: a read of 100 bytes into a 4096-byte buffer
    // passes the first 100. That span is the caller's own memory, so bytes changed there are what
    // the caller sees.
    if (read && afterRead)
        afterRead(file, offset, bytes.first(static_cast<size_t>(*read)));
    return read;
}

Status FaultyFileSystem::dropCachedPages(File& file)
{
    if (auto error = fault("dropCachedPages", file.path()))
        return *error;
    // Logged ahead of the real call, so a test can check that the pages were dropped before the
    // reads that follow.
    record("dropCachedPages " + file.path());
    return PosixFileSystem::dropCachedPages(file);
}

}  // namespace quorvel::test
