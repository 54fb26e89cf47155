#pragma once

#include "platform/Progress.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvel::cli {

// One line on a terminal's standard error telling how far the split is: whole-file
// percent, part percent, speed and time left.
class ProgressLine {
public:
    ProgressLine(const Progress& whole, const Progress& part, bool showPart);

    // Redraws the line from the progress objects' counts now.
    void redraw();
    void clear();

    // The text for the counts given, `elapsed` after the start.
    static std::string format(const Progress& whole, const Progress* part,
                              std::chrono::duration<double> elapsed);

private:
    const Progress& whole_;
    const Progress& part_;
    bool showPart_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quorvel::cli
