#pragma once

#include "ViewController.h"
#include "engine/SplitConstants.h"

#include <QMainWindow>
#include <memory>

namespace quorvel {

struct LoadedWindow {
    std::unique_ptr<QMainWindow> window;
    std::shared_ptr<ViewController> controller;
};

// What the window's controller is made with. The application always takes the defaults:
// the product's part size and chunk step, the real file system and the real desktop.
// Only tests and benchmarks pass others, so no user can reach them.
struct ControllerSetup {
    uint64_t splitSize = kSplitSize;
    int64_t chunkSize = kChunkSize;
    FileSystem* fileSystem = &posixFileSystem();
    // Any seam left empty is given the real one.
    DesktopSeams seams;
    int64_t transferSize = kTransferSize;
};

// Builds the main window from its interface file, makes its controller, connects every
// outlet through its setter and each button to its action, then calls viewDidLoad. The
// only place a controller is made.
LoadedWindow loadMainWindow(ControllerSetup setup = {});

}  // namespace quorvel
