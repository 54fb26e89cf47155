#pragma once

namespace quorvel {

// The application's delegate. It has nothing to do: the window's controller does the work.
class AppDelegate {
public:
    AppDelegate() = default;
    void applicationDidFinishLaunching() {}
    void applicationWillTerminate() {}
};

}  // namespace quorvel
