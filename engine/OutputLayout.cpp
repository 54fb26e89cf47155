/*
 * Builds and parses the path names that a split and a join use, working on strings alone. One
 * direction turns a file path into its output folder and an index into a part name; the other
 * takes such names apart and answers with nothing, or an empty string, when one does not fit.
 */
#include "OutputLayout.h"

#include "InputName.h"

#include <cstdio>

namespace quorvel {
namespace {

bool isUtf8Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string outputFolderPath(const std::string& filePath)
{
    // Characters, not bytes: a name that ends in non-ASCII letters keeps all of them.
    size_t end = filePath.size();
    for (int dropped = 0; dropped < 4 && end > 0; ++dropped) {
        --end;
        // `end` is on the byte just dropped: for "é" (C3 A9) it lands on A9 and steps back to C3,
        // so both go as one character.
        while (end > 0 && isUtf8Continuation(static_cast<unsigned char>(filePath[end])))
            --end;
    }
    return filePath.substr(0, end) + "_split.nsp";
}

std::string outputFolderName(const std::string& filePath)
{
    const std::string path = outputFolderPath(filePath);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of('/') + 1);
}

std::string outputFolderPathIn(const std::string& folder, const std::string& filePath)
{
    const bool endsInSlash = !folder.empty() && folder.back() == '/';
    return folder + (endsInSlash ? "" : "/") + outputFolderName(filePath);
}

std::string partName(int64_t index)
{
    // Room for the sign, 19 digits and terminator of the longest int64_t.
    char name[24];
    std::snprintf(name, sizeof name, "%02lld", static_cast<long long>(index));
    return name;
}

std::string partPath(const std::string& outputFolder, int64_t index)
{
    return outputFolder + "/" + partName(index);
}

std::optional<int64_t> partIndex(std::string_view name)
{
    // Eighteen digits cannot overflow; no folder holds that many parts.
    if (name.size() < 2 || name.size() > 18)
        return std::nullopt;
    int64_t index = 0;
    for (char digit : name) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        index = index * 10 + (digit - '0');
    }
    // Printing the index back rejects other spellings: "007" parses to 7, which prints as "07".
    if (partName(index) != name)
        return std::nullopt;
    return index;
}

std::string joinedFilePath(const std::string& folderPath)
{
    // "_split" as a split names it, then ".nsp" in any case, as the files it takes.
    constexpr std::string_view stem = "_split";
    const size_t slash = folderPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t extension = 1 + kInputExtension.size();
    // The length is checked first, so that the subtraction below cannot wrap or reach into the
    // parent's name.
    if (folderPath.size() - nameStart < stem.size() + extension || !hasExtension(folderPath))
        return {};
    const size_t stemStart = folderPath.size() - extension - stem.size();
    if (folderPath.compare(stemStart, stem.size(), stem) != 0)
        return {};
    return folderPath.substr(0, stemStart) + folderPath.substr(folderPath.size() - extension);
}

std::string newFolderPath(const std::string& outputFolder)
{
    return outputFolder + ".new";
}

std::string parentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // The general case would cut "/name" down to an empty string.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string itemName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace quorvel
