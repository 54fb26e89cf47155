#pragma once

namespace quorvel::cli {

// SIGINT, SIGTERM and SIGHUP cancel a running job. Their handler only records the first
// of them; the main loop hands it to the job's token, and the process ends with 128 plus
// its number. Any later one is ignored while the job winds down.
void installCancelSignals();

// The first cancel signal received, or 0.
int receivedCancelSignal();

// Blocks the cancel signals, and the terminal's SIGWINCH, in the calling thread while it
// lives. Threads started meanwhile inherit the mask, so these signals always reach the
// main thread and no worker's system call is interrupted by one.
class CancelSignalsBlocked {
public:
    CancelSignalsBlocked();
    ~CancelSignalsBlocked();
    CancelSignalsBlocked(const CancelSignalsBlocked&) = delete;
    CancelSignalsBlocked& operator=(const CancelSignalsBlocked&) = delete;
};

}  // namespace quorvel::cli
