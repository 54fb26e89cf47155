#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Where the parts of a file go: a folder beside it named after it, with its last four
// characters (the ".nsp" extension, whatever its case) replaced by "_split.nsp".
std::string outputFolderPath(const std::string& filePath);
// That folder's name alone, and its path inside another folder the user chose.
std::string outputFolderName(const std::string& filePath);
std::string outputFolderPathIn(const std::string& folder, const std::string& filePath);
// "Title_split.nsp.new": where a split in place makes its output folder, which takes its
// name only once the job holds it.
std::string newFolderPath(const std::string& outputFolder);
// "00", "01", … "99", "100": the index padded to two digits at least.
std::string partName(int64_t index);
std::string partPath(const std::string& outputFolder, int64_t index);
// The folder that holds `path`, and the item's own name in it.
std::string parentFolder(const std::string& path);
std::string itemName(const std::string& path);

// The index a part's name stands for, the inverse of partName: "00" is 0, "100" is 100;
// nothing for any other name ("0", "007", "01.bak").
std::optional<int64_t> partIndex(std::string_view name);
// Where the file that a split folder holds goes when it is joined: beside the folder,
// named after it, "Title_split.nsp" giving "Title.nsp" (and "Title_split.NSP" giving
// "Title.NSP": the extension in any case, as for the files that are split). Empty for a
// path whose last component does not end so.
std::string joinedFilePath(const std::string& folderPath);

}  // namespace quorvel
