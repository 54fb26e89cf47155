#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// Bytes that differ at every offset, so a part written at the wrong place shows.
std::string patternBytes(uint64_t length, uint32_t seed = 1);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
uint64_t fileSize(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);
// The parts "00", "01", … of a folder joined in index order.
std::string joinParts(const std::string& folder, int64_t count);
// A file that holds [base, base + length) of the file makeSparseFile(…, markers) makes:
// no data but the markers that fall in that range.
void makeSparseRange(const std::string& path, uint64_t base, uint64_t length,
                     const std::vector<uint64_t>& markers);
// A file of `length` bytes with no data but a marker byte at each given offset.
void makeSparseFile(const std::string& path, uint64_t length, const std::vector<uint64_t>& markers);
// The parts "00", "01", … of `partSize` bytes (the last one shorter) that hold the file
// makeSparseFile(…, length, markers) makes, in a new folder.
void makeSparseParts(const std::string& folder, uint64_t partSize, uint64_t length,
                     const std::vector<uint64_t>& markers);
// Whether the parts joined are the file, read in pieces and only where data lies, so
// that gigabytes of sparse files cost neither memory nor time.
bool sameContent(const std::vector<std::string>& parts, const std::string& whole);
uint64_t freeBytesAt(const std::string& path);
// Waits until a change made now gives the file at `path` a change time later than the one
// it has: the clock of file times advances in steps of a few milliseconds.
void waitPastChangeTime(const std::string& path);
// Pages of the file at `path` that the page cache holds.
size_t cachedPages(const std::string& path);

}  // namespace quorvel::test
