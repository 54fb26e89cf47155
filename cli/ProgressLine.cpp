#include "ProgressLine.h"

#include "engine/Messages.h"
#include "engine/ProgressEstimate.h"
#include "platform/Console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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

bool standardErrorTakesProgressLine()
{
    const char* term = std::getenv("TERM");
    if (!term || *term == '\0' || std::strcmp(term, "dumb") == 0)
        return false;
    return ::isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(const Progress& whole, const Progress& part, bool showPart)
    : whole_(whole), part_(part), showPart_(showPart)
{
}

void ProgressLine::redraw(bool savingToDisk)
{
    console::setTransientLine(format(whole_, showPart_ ? &part_ : nullptr,
                                     std::chrono::steady_clock::now() - start_, savingToDisk));
}

void ProgressLine::clear()
{
    console::setTransientLine("");
}

std::string ProgressLine::format(const Progress& whole, const Progress* part,
                                 std::chrono::duration<double> elapsed, bool savingToDisk)
{
    std::string line = "whole " + percent(whole);
    if (part)
        line += "  part " + percent(*part);
    // The syncs may take seconds, with nothing left to count.
    if (savingToDisk)
        return line + "  " + messages::kSavingToDisk;
    const ProgressEstimate estimate = estimateProgress(whole.completedUnitCount(),
                                                       whole.totalUnitCount(), elapsed);
    char text[64];
    if (estimate.bytesPerSecond) {
        std::snprintf(text, sizeof text, "  %.1f MB/s", *estimate.bytesPerSecond / 1e6);
        line += text;
    }
    if (estimate.secondsLeft) {
        const auto left = static_cast<long long>(*estimate.secondsLeft);
        std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
        line += text;
    }
    return line;
}

}  // namespace quorvel::cli
