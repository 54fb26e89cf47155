#pragma once

#include "platform/Progress.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel::cli {

// Whether standard error takes a progress line: a terminal that can erase a line. On a
// "dumb" one (TERM=dumb, or no TERM at all) none is drawn, since it would need escape
// sequences or leave a trail of overwritten text.
bool standardErrorTakesProgressLine();

// One line on a terminal's standard error telling how far the job is: whole-file
// percent, part percent, then speed and time left, or that the last bytes are being
// saved to disk. It never wraps: it fits the terminal's width, which it follows as the
// terminal is resized.
class ProgressLine {
public:
    ProgressLine(const Progress& whole, const Progress& part, bool showPart);

    // Redraws the line from the progress objects' counts now.
    void redraw(bool savingToDisk);
    void clear();

    // The text for the counts given, `elapsed` after the start, in at most `columns`
    // columns: what does not fit is left out, the speed first, then the part's percent,
    // then the time left.
    static std::string format(const Progress& whole, const Progress* part,
                              std::chrono::duration<double> elapsed, bool savingToDisk = false,
                              size_t columns = SIZE_MAX);

private:
    const Progress& whole_;
    const Progress& part_;
    bool showPart_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quorvel::cli
