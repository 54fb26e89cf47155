#include "ProgressLine.h"

#include "platform/Console.h"

#include <cstdio>

namespace quorvel::cli {
namespace {

std::string percent(const Progress& progress)
{
    const auto fraction = progress.fractionCompleted();
    if (!fraction)
        return "  --%";
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", *fraction * 100.0);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(const Progress& whole, const Progress& part, bool showPart)
    : whole_(whole), part_(part), showPart_(showPart)
{
}

void ProgressLine::redraw()
{
    console::setTransientLine(format(whole_, showPart_ ? &part_ : nullptr,
                                     std::chrono::steady_clock::now() - start_));
}

void ProgressLine::clear()
{
    console::setTransientLine("");
}

std::string ProgressLine::format(const Progress& whole, const Progress* part,
                                 std::chrono::duration<double> elapsed)
{
    std::string line = "whole " + percent(whole);
    if (part)
        line += "  part " + percent(*part);
    const double seconds = elapsed.count();
    const int64_t done = whole.completedUnitCount();
    const int64_t total = whole.totalUnitCount();
    if (seconds > 0.0 && done > 0) {
        const double bytesPerSecond = static_cast<double>(done) / seconds;
        char text[64];
        std::snprintf(text, sizeof text, "  %.1f MB/s", bytesPerSecond / 1e6);
        line += text;
        if (total > done) {
            const auto left = static_cast<long long>(static_cast<double>(total - done) / bytesPerSecond);
            std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
            line += text;
        }
    }
    return line;
}

}  // namespace quorvel::cli
