#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvel {

// What a running job has done, as the window reads it at a tick.
struct JobFigures {
    int64_t total = 0;
    int64_t written = 0;
    int64_t verified = 0;
    // The part being read back once every byte is written, from 1; 0 until then.
    int64_t verifying = 0;
    // The part being written, from 1, of how many; no count before the job has begun one.
    int64_t part = 0;
    int64_t parts = 0;
};

// The line under the rings while a job runs: the part it is on, its speed and the time
// it has left. A job that reads back every byte it writes has that for half its work, and
// once every byte is written the read-back is reckoned at its own speed.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    void begin(Clock::time_point start, bool readsEverythingBack);
    bool readsEverythingBack() const { return readsBack_; }
    // The job reads back what is left, from the first figures that told it.
    bool isVerifying() const { return phaseStart_.has_value(); }
    // The line for the figures at `now`; figures of a read-back begin its phase.
    QString line(const JobFigures& figures, Clock::time_point now);
    // What the whole-file ring shows of a job that reads every byte back: the bytes
    // written and those read back, as halves of the whole.
    std::optional<double> wholeJobFraction(const JobFigures& figures) const;

private:
    Clock::time_point start_;
    bool readsBack_ = false;
    // When the job had written every byte and began to read the last back, and how much
    // it had read back by then.
    std::optional<Clock::time_point> phaseStart_;
    int64_t verifiedAtPhaseStart_ = 0;
};

}  // namespace quorvel
