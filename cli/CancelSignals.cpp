/*
 * Carries the first cancel signal from its handler to ordinary code in one atomic number, and
 * keeps such signals off threads started under a CancelSignalsBlocked. The number is never set
 * back to 0, so it holds for the whole process, not for one job.
 */
#include "CancelSignals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace quorvel::cli {
namespace {

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Kept off the workers too: the progress line's SIGWINCH.
constexpr int kAlsoBlockedInWorkers[] = {SIGWINCH};

// A lock-free atomic is all a signal handler may touch.
std::atomic<int> firstSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void recordSignal(int signal)
{
    // Stores only while the value is still 0: SIGINT (2) followed by SIGTERM (15) leaves 2.
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
}

sigset_t blockedInWorkers()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCancelSignals)
        sigaddset(&set, signal);
    for (int signal : kAlsoBlockedInWorkers)
        sigaddset(&set, signal);
    return set;
}

}  // namespace

void installCancelSignals()
{
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kCancelSignals)
        ::sigaction(signal, &action, nullptr);
}

int receivedCancelSignal()
{
    return firstSignal.load();
}

CancelSignalsBlocked::CancelSignalsBlocked()
{
    const sigset_t set = blockedInWorkers();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CancelSignalsBlocked::~CancelSignalsBlocked()
{
    const sigset_t set = blockedInWorkers();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace quorvel::cli
