/*
 * Compares what was known of a file when it was read with what is found now, and words the first
 * mismatch.
 */
#include "InputChange.h"

#include <algorithm>

namespace quorvel {
namespace {

std::string timeText(const ChangeTime& time)
{
    std::string nanoseconds = std::to_string(time.nanoseconds);
    // Pads to nine digits, so 12 s and 5000000 ns give "12.005000000" and not "12.5000000". The
    // min keeps the unsigned subtraction from wrapping.
    nanoseconds.insert(0, 9 - std::min<size_t>(9, nanoseconds.size()), '0');
    return std::to_string(time.seconds) + "." + nanoseconds;
}

}  // namespace

Status checkUnchanged(const std::string& path, const FileInfo& asRead, const Result<FileInfo>& now)
{
    if (!now)
        return now.error();
    if (!now->isSameFileAs(asRead))
        return Error::fromCheck("check", path, "another file has its name now");
    if (now->size != asRead.size)
        return Error::fromCheck("check", path,
                                "length changed from " + std::to_string(asRead.size) + " to " +
                                    std::to_string(now->size) + " bytes");
    // Catches a rewrite that kept the length, which the checks above let through.
    if (now->changed != asRead.changed)
        return Error::fromCheck("check", path,
                                "written to by another program: its change time moved from " +
                                    timeText(asRead.changed) + " to " + timeText(now->changed) +
                                    ", its length stayed " + std::to_string(now->size) + " bytes");
    return {};
}

}  // namespace quorvel
