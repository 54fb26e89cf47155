#include "ProgressLine.h"

#include "TerminalWidth.h"
#include "engine/ProgressEstimate.h"
#include "platform/Console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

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

// Columns on a terminal: one per character of UTF-8, every byte but the continuing ones.
size_t columnsOf(const std::string& text)
{
    size_t columns = 0;
    for (const char c : text)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

// One piece of the line; when the line is too wide, the piece of the lowest rank goes first.
struct Piece {
    std::string text;
    int rank = 0;
};

std::string joined(const std::vector<Piece>& pieces)
{
    std::string line;
    for (const Piece& piece : pieces)
        line += (line.empty() ? "" : "  ") + piece.text;
    return line;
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
    // The last column stays free: a line that fills it leaves some terminals at the next
    // row, where erasing the line would no longer reach it.
    console::setTransientLine(format(whole_, showPart_ ? &part_ : nullptr,
                                     std::chrono::steady_clock::now() - start_, savingToDisk,
                                     terminalColumns() - 1));
}

void ProgressLine::clear()
{
    console::setTransientLine("");
}

std::string ProgressLine::format(const Progress& whole, const Progress* part,
                                 std::chrono::duration<double> elapsed, bool savingToDisk,
                                 size_t columns)
{
    // What matters most stays longest: the whole job's percent, the time left (or that the
    // syncs run), the part's percent, the speed.
    std::vector<Piece> pieces = {{"whole " + percent(whole), 4}};
    if (part)
        pieces.push_back({"part " + percent(*part), 2});
    // The syncs may take seconds, with nothing left to count.
    if (savingToDisk) {
        pieces.push_back({"saving to disk\u2026", 3});
    } else {
        const ProgressEstimate estimate = estimateProgress(whole.completedUnitCount(),
                                                           whole.totalUnitCount(), elapsed);
        char text[64];
        if (estimate.bytesPerSecond) {
            std::snprintf(text, sizeof text, "%.1f MB/s", *estimate.bytesPerSecond / 1e6);
            pieces.push_back({text, 1});
        }
        if (estimate.secondsLeft) {
            const auto left = static_cast<long long>(*estimate.secondsLeft);
            std::snprintf(text, sizeof text, "%lld:%02lld left", left / 60, left % 60);
            pieces.push_back({text, 3});
        }
    }
    std::string line = joined(pieces);
    while (columnsOf(line) > columns && pieces.size() > 1) {
        auto lowest = pieces.begin() + 1;
        for (auto piece = lowest; piece != pieces.end(); ++piece) {
            if (piece->rank < lowest->rank)
                lowest = piece;
        }
        pieces.erase(lowest);
        line = joined(pieces);
    }
    // Narrower than the whole job's percent: as much of it as fits (it is ASCII).
    if (columnsOf(line) > columns)
        line.resize(columns);
    return line;
}

}  // namespace quorvel::cli
