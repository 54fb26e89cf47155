/*
 * Reads equal stretches of two files into the two halves of one buffer and finds the first byte
 * that differs. stepFor sizes a step, read fills both halves and returns how each read went, and
 * firstDifference compares them, which means something only when both reads succeeded.
 */
#include "SideBySideRead.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

Status readExactly(FileSystem& fileSystem, File& file, uint64_t offset, std::span<char> bytes)
{
    auto read = fileSystem.readAt(file, offset, bytes);
    if (!read)
        return read.error();
    // Asked for 8 bytes at offset 100 and given 3, the error tells an end of file at 103 with 5
    // more bytes expected.
    if (*read != bytes.size()) {
        return Error::fromCheck("read", file.path(),
                                "end of file at offset " + std::to_string(offset + *read) +
                                    ", expected " + std::to_string(bytes.size() - *read) +
                                    " more bytes");
    }
    return {};
}

SideBySideRead::SideBySideRead(JobContext& context, std::span<char> buffer)
    : fileSystem_(context.fileSystem()), buffer_(buffer)
{
    const uint64_t chunk = static_cast<uint64_t>(context.chunkSize());
    // The smaller of the transfer size and half the buffer, rounded down to whole chunks but at
    // least one: chunk 4, transfer size 32 and buffer 20 give 10, then 8.
    transfer_ = std::max<uint64_t>(chunk,
                                   std::min<uint64_t>(static_cast<uint64_t>(context.transferSize()),
                                                      buffer_.size() / 2) /
                                       chunk * chunk);
}

size_t SideBySideRead::stepFor(uint64_t left) const
{
    return static_cast<size_t>(std::min(transfer_, left));
}

SideBySideRead::Step SideBySideRead::read(File& first, uint64_t firstOffset, File& second,
                                          uint64_t secondOffset, size_t length)
{
    Step step;
    step.firstBytes = buffer_.subspan(0, length);
    step.secondBytes = buffer_.subspan(buffer_.size() / 2, length);
    // The lambda refers to this call's step and arguments, so wait() must come before the return,
    // even when the second read failed.
    firstReader_.submit(
        [&] { step.first = readExactly(fileSystem_, first, firstOffset, step.firstBytes); });
    step.second = readExactly(fileSystem_, second, secondOffset, step.secondBytes);
    firstReader_.wait();
    return step;
}

std::optional<uint64_t> SideBySideRead::Step::firstDifference() const
{
    // memcmp answers at memory speed; the byte that differs is looked for only then.
    if (std::memcmp(firstBytes.data(), secondBytes.data(), firstBytes.size()) == 0)
        return std::nullopt;
    const auto differs = std::mismatch(firstBytes.begin(), firstBytes.end(), secondBytes.begin());
    return static_cast<uint64_t>(differs.first - firstBytes.begin());
}

}  // namespace quorvel
