#include "SplitFolder.h"

#include "OutputLayout.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace quorvel {
namespace {

std::string bytes(uint64_t count)
{
    return std::to_string(count) + " bytes";
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

SplitFolder refused(SplitFolder folder, std::string problem)
{
    folder.state = SplitFolderState::notASplitFolder;
    folder.problem = std::move(problem);
    folder.pieces.clear();
    folder.leftovers.clear();
    folder.fileLength = 0;
    folder.unmovedName.clear();
    return folder;
}

// The parts in the folder's entries, or why an entry is not one.
std::string collectParts(const std::vector<FolderEntry>& entries, std::vector<SplitPart>& parts)
{
    for (const FolderEntry& entry : entries) {
        const auto index = partIndex(entry.name);
        if (!index)
            return quotedName(entry.name) + " is not a part";
        if (entry.info.kind == ItemKind::symbolicLink)
            return "part " + quotedName(entry.name) + " is a link";
        if (entry.info.kind != ItemKind::regularFile)
            return "part " + quotedName(entry.name) + " is not a file";
        parts.push_back({*index, entry.info.size});
    }
    std::sort(parts.begin(), parts.end(),
              [](const SplitPart& a, const SplitPart& b) { return a.index < b.index; });
    return {};
}

using PartAt = std::vector<SplitPart>::const_iterator;

// Why the parts can hold no file, whatever else the folder holds: no "00", a "00" shorter
// than one part, or a part after it longer than one; or nothing.
std::string lengthProblem(const SplitFolder& folder)
{
    const uint64_t S = folder.splitSize;
    const auto& parts = folder.parts;
    if (parts.empty() || parts.front().index != 0)
        return "it holds no part '00'";
    const uint64_t L = parts.front().length;
    if (L < S)
        return "part '00' is " + bytes(L) + " long, shorter than one part of " + bytes(S);
    for (const SplitPart& part : parts) {
        if (part.index > 0 && part.length > S)
            return "part " + partName(part.index) + " is " + bytes(part.length) +
                   " long, longer than one part of " + bytes(S);
    }
    return {};
}

// Why the parts from `above`, the first from part k on, do not follow on from "00"; or
// nothing.
std::string sequenceProblem(const SplitFolder& folder, PartAt above)
{
    const uint64_t S = folder.splitSize;
    const auto& parts = folder.parts;
    // From part k on, every index up to the last must be there, except part k itself
    // when nothing follows it.
    int64_t expected = folder.continuingPart;
    for (auto it = above; it != parts.end(); ++it, ++expected) {
        if (it->index != expected)
            return "part " + partName(expected) + " is missing, but part " + partName(it->index) +
                   " follows it";
    }
    const int64_t last = parts.back().index;

    // Only the file's last piece may be shorter than a part: anything else shifts every
    // byte after it. Part k is never shorter than the rest of "00" when a part follows it.
    for (auto it = above; it != parts.end() && it->index < last; ++it) {
        if (it->length != S)
            return "part " + partName(it->index) + " is " + bytes(it->length) +
                   " long, but only the last part may be shorter than " + bytes(S);
    }
    return {};
}

// The pieces of the file, its length, and the parts between "00" and part k, which "00"
// holds already.
void collectPieces(SplitFolder& folder, PartAt above, bool hasPartK, bool partKIsTheFiles)
{
    const int64_t k = folder.continuingPart;
    const auto& parts = folder.parts;
    folder.pieces.push_back(
        {0, 0,
         partKIsTheFiles ? static_cast<uint64_t>(k) * folder.splitSize : parts.front().length});
    if (partKIsTheFiles)
        folder.pieces.push_back({k, 0, above->length});
    for (auto it = hasPartK ? above + 1 : above; it != parts.end(); ++it) {
        if (it->length > 0)
            folder.pieces.push_back({it->index, 0, it->length});
    }

    for (const SplitPart& part : parts) {
        if (part.index > 0 && part.index < k)
            folder.leftovers.push_back(part.index);
    }
    for (const SplitPiece& piece : folder.pieces)
        folder.fileLength += piece.length;
}

// A finished split has at least two parts: a file of a whole number of parts ends in an
// empty one. "00" of one part alone is a split in place stopped right after its move.
void setState(SplitFolder& folder, bool hasPartK, bool partKIsTheFiles)
{
    const int64_t k = folder.continuingPart;
    const uint64_t rest = folder.restOf00;
    if (folder.parts.front().length == folder.splitSize && folder.parts.size() > 1 &&
        !folder.moveUnfinished()) {
        folder.state = SplitFolderState::complete;
        return;
    }
    folder.state = SplitFolderState::interrupted;
    if (partKIsTheFiles && rest > 0)
        folder.unfinishedAppend = k;
    else if (!hasPartK || rest > 0)
        folder.unfinishedPart = k;
}

// Applies the rule to the parts; answers why they hold no file, or nothing.
std::string applyRule(SplitFolder& folder)
{
    if (std::string problem = lengthProblem(folder); !problem.empty())
        return problem;
    const uint64_t S = folder.splitSize;
    const auto& parts = folder.parts;
    const uint64_t L = parts.front().length;
    const int64_t k = static_cast<int64_t>(L / S);
    const uint64_t rest = L - static_cast<uint64_t>(k) * S;
    folder.continuingPart = k;
    folder.restOf00 = rest;

    const PartAt above = std::find_if(parts.begin(), parts.end(),
                                      [k](const SplitPart& part) { return part.index >= k; });
    const bool hasPartK = above != parts.end() && above->index == k;
    if (std::string problem = sequenceProblem(folder, above); !problem.empty())
        return problem;
    // The longer of the rest of "00" and part k is the file's.
    const bool partKIsTheFiles = hasPartK && above->length > rest;
    collectPieces(folder, above, hasPartK, partKIsTheFiles);
    setState(folder, hasPartK, partKIsTheFiles);
    return {};
}

// The first file beside the folder named FILE.nsp, with the extension in any case (as the
// file a split in place moved in may have had it), for which `matches` holds.
std::string fileBesideWhere(FileSystem& fileSystem, const SplitFolder& folder,
                            const std::function<bool(const FileInfo&)>& matches)
{
    const std::string file = folder.filePath();
    const size_t extension = file.size() - 3;
    for (unsigned variant = 0; variant < 8; ++variant) {
        std::string candidate = file;
        for (size_t i = 0; i < 3; ++i) {
            const auto letter = static_cast<unsigned char>(candidate[extension + i]);
            candidate[extension + i] = static_cast<char>((variant >> i) & 1 ? std::toupper(letter)
                                                                            : std::tolower(letter));
        }
        auto beside = fileSystem.infoAt(candidate);
        if (beside && beside->kind == ItemKind::regularFile && matches(*beside))
            return candidate;
    }
    return {};
}

// How many names "00" has, and the one beside the folder that is "00" under another name.
void readNamesOf00(FileSystem& fileSystem, SplitFolder& folder)
{
    if (folder.parts.empty() || folder.parts.front().index != 0)
        return;
    auto moved = fileSystem.infoAt(partPath(folder.path, 0));
    if (!moved || moved->links < 2)
        return;
    folder.namesOf00 = moved->links;
    folder.nameBeside = fileBesideWhere(fileSystem, folder, [&](const FileInfo& beside) {
        return beside.isSameFileAs(*moved);
    });
    // The file beside that is "00" under another name, when these are its only two names.
    if (moved->links == 2)
        folder.unmovedName = folder.nameBeside;
}

// Whether the split in place's new folder stands beside the folder, holding nothing: one
// that holds anything is not the job's.
bool emptyNewFolderBeside(FileSystem& fileSystem, const SplitFolder& folder)
{
    const std::string path = newFolderPath(folder.path);
    auto made = fileSystem.infoAt(path);
    if (!made || made->kind != ItemKind::directory)
        return false;
    auto opened = fileSystem.open(path, OpenMode::folder);
    if (!opened)
        return false;
    auto entries = fileSystem.listFolder(*opened);
    return entries && entries->empty();
}

// The file beside the folder for whose split in place the folder holds nothing but what the
// job reserved: an empty "00" for the move, or, when the folder is empty, the folder itself
// for the job's new folder, which is still there beside it, empty.
std::string reservedForOf(FileSystem& fileSystem, const SplitFolder& folder)
{
    if (folder.empty) {
        if (!emptyNewFolderBeside(fileSystem, folder))
            return {};
    } else {
        if (folder.parts.size() != 1 || folder.parts.front().index != 0 ||
            folder.parts.front().length != 0)
            return {};
        auto reserved = fileSystem.infoAt(partPath(folder.path, 0));
        if (!reserved || reserved->links != 1)
            return {};
    }
    return fileBesideWhere(fileSystem, folder,
                           [&](const FileInfo& beside) { return beside.size >= folder.splitSize; });
}

std::string partsWord(int64_t count)
{
    return std::to_string(count) + (count == 1 ? " part" : " parts");
}

}  // namespace

std::optional<uint64_t> SplitFolder::lengthOfPart(int64_t index) const
{
    for (const SplitPart& part : parts) {
        if (part.index == index)
            return part.length;
    }
    return std::nullopt;
}

std::string SplitFolder::filePath() const
{
    return joinedFilePath(path);
}

PartsCut SplitFolder::partsCut() const
{
    PartsCut cut{0, static_cast<int64_t>(fileLength / splitSize) + 1};
    for (const SplitPart& part : parts)
        cut.done += part.index >= continuingPart && part.index > 0 ? 1 : 0;
    if (unfinishedPart && lengthOfPart(*unfinishedPart))
        --cut.done;
    return cut;
}

std::string SplitFolder::description() const
{
    switch (state) {
    case SplitFolderState::complete: return partsWord(partCount()) + ", complete";
    case SplitFolderState::interrupted: {
        const PartsCut cut = partsCut();
        const std::string move = moveUnfinished() ? "; the move was not finished" : "";
        if (cut.done == 0)
            return "a split in place stopped before the first of " + partsWord(cut.total) + move;
        return "a split in place stopped after " + std::to_string(cut.done) + " of " +
               partsWord(cut.total) + move;
    }
    case SplitFolderState::notASplitFolder: break;
    }
    return "not a split folder: " + problem;
}

Result<SplitFolder> readSplitFolder(FileSystem& fileSystem, const std::string& folderPath,
                                    uint64_t splitSize)
{
    SplitFolder folder;
    folder.path = withoutTrailingSlashes(folderPath);
    folder.splitSize = splitSize;
    if (joinedFilePath(folder.path).empty())
        return refused(std::move(folder), "its name does not end in '_split.nsp'");

    auto attributes = fileSystem.infoAt(folder.path);
    if (!attributes)
        return attributes.error();
    if (attributes->kind == ItemKind::symbolicLink)
        return refused(std::move(folder), "it is a link");
    if (attributes->kind != ItemKind::directory)
        return refused(std::move(folder), "it is not a folder");

    auto held = fileSystem.open(folder.path, OpenMode::folder);
    if (!held)
        return held.error();
    auto entries = fileSystem.listFolder(*held);
    if (!entries)
        return entries.error();
    QUORVEL_TRY(fileSystem.close(*held));
    folder.empty = entries->empty();
    if (std::string problem = collectParts(*entries, folder.parts); !problem.empty())
        return refused(std::move(folder), std::move(problem));
    readNamesOf00(fileSystem, folder);
    if (std::string reservedFor = reservedForOf(fileSystem, folder); !reservedFor.empty()) {
        const std::string what = folder.empty ? "nothing: it is the folder"
                                              : "nothing but an empty '00', the name";
        folder = refused(std::move(folder), "it holds " + what + " a split in place of " +
                                                quotedName(reservedFor) +
                                                " reserved and stopped before moving the file "
                                                "there; the file is as it was");
        folder.reservedFor = std::move(reservedFor);
        return folder;
    }
    if (std::string problem = applyRule(folder); !problem.empty())
        return refused(std::move(folder), std::move(problem));
    return folder;
}

}  // namespace quorvel
