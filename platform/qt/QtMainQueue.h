#pragma once

#include "platform/MainQueue.h"

namespace quorvel {

// The main queue of a Qt application: tasks run on the GUI thread as queued calls on the
// application object, which Qt delivers one at a time in the order posted.
class QtMainQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override;
};

}  // namespace quorvel
