#pragma once

#include <functional>

namespace quorvel {

// A serial queue on the thread that owns the user interface: posted tasks run there one
// at a time, in the order posted. Posting never waits.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace quorvel
