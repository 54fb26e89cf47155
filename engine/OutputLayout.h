#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Where the parts of a file go: a folder beside it named after it, with its last four
// characters (the ".nsp" extension, whatever its case) replaced by "_split.nsp".
std::string outputFolderPath(const std::string& filePath);
// That folder's name alone, and its path inside another folder the user chose.
std::string outputFolderName(const std::string& filePath);
std::string outputFolderPathIn(const std::string& folder, const std::string& filePath);
// "00", "01", … "99", "100": the index padded to two digits at least.
std::string partName(int64_t index);
std::string partPath(const std::string& outputFolder, int64_t index);
// The folder that holds `path`.
std::string parentFolder(const std::string& path);

}  // namespace quorvel
